#include "ui/file_list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace sw {
namespace {

// Local files of a drop offered for copying or linking, in order; folders are left out.
QStringList DroppedFiles(const QDropEvent* event) {
  QStringList names;
  if (!(event->possibleActions() & (Qt::CopyAction | Qt::LinkAction))) return names;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    const QString name = url.toLocalFile();
    if (!QFileInfo(name).isDir()) names << name;
  }
  return names;
}

}  // namespace

TFileListView::TFileListView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(3);
  setHeaderLabels({"Filename", "Size", "KB"});
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformRowHeights(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  header()->setSectionsClickable(false);
  header()->setStretchLastSection(false);
  header()->setDefaultAlignment(Qt::AlignLeft);
  headerItem()->setTextAlignment(1, Qt::AlignHCenter);
  headerItem()->setTextAlignment(2, Qt::AlignRight);
  setColumnWidth(0, 120);
  setColumnWidth(1, 90);
  setColumnWidth(2, 70);
}

QStringList TFileListView::Captions() const {
  QStringList captions;
  for (int i = 0; i < topLevelItemCount(); ++i) captions << topLevelItem(i)->text(0);
  return captions;
}

void TFileListView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TFileListView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TFileListView::dropEvent(QDropEvent* event) {
  const QStringList names = DroppedFiles(event);
  if (names.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit filesDropped(names);
}

void TFileListView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
    emit deleteRequested();
  } else {
    QTreeWidget::keyPressEvent(event);
  }
}

}  // namespace sw
