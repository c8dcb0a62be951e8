#include "ui/browse_folder.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace sw {

bool BrowseForFolder(const QString& title, const QString& root, QString& folder, QWidget* owner) {
  if (!QFileInfo(folder).isDir()) folder.clear();
  const QString start = folder.isEmpty() ? root : folder;
  // Modal to the application, so every other window is disabled while it is open.
  const QString chosen =
      QFileDialog::getExistingDirectory(owner != nullptr ? owner : QApplication::activeWindow(),
                                        title, start, QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return false;
  folder = chosen;
  return true;
}

}  // namespace sw
