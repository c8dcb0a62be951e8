#pragma once

#include <QStringList>
#include <QTreeWidget>

class QMimeData;

namespace sw {

// The file list: full paths with their picture size and file size, several entries
// selectable, files dropped from a file manager handed on in order.
class TFileListView : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TFileListView(QWidget* parent = nullptr);

  // The local files of a drop offered for copying or linking, in order, folders left out.
  static QStringList DroppedFiles(const QMimeData& data, Qt::DropActions actions);

  // The captions (full paths) of every entry, in list order.
  QStringList Captions() const;

 signals:
  void filesDropped(const QStringList& names);
  void deleteRequested();

 protected:
  // Drops arrive at the viewport; they are taken there before the item view's own handling.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace sw
