#pragma once

#include <QString>

class QWidget;

namespace sw {

// The folder chooser: a modal folder dialog with title, starting at folder when that exists
// as a folder. root, when not empty, is where the dialog starts without a folder (the dialog
// cannot be confined to a sub-tree). On confirmation the chosen folder replaces folder and the
// result is true; otherwise folder is cleared when it named no folder, and the result is false.
bool BrowseForFolder(const QString& title, const QString& root, QString& folder,
                     QWidget* owner = nullptr);

}  // namespace sw
