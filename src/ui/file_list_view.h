#pragma once

#include <QStringList>
#include <QTreeWidget>

namespace sw {

// The file list: full paths with their picture size and file size, several entries
// selectable, files dropped from a file manager handed on in order.
class TFileListView : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TFileListView(QWidget* parent = nullptr);

  // The captions (full paths) of every entry, in list order.
  QStringList Captions() const;

 signals:
  void filesDropped(const QStringList& names);
  void deleteRequested();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace sw
