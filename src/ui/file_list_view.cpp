#include "ui/file_list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace sw {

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
  viewport()->installEventFilter(this);
  setColumnWidth(1, 90);
  setColumnWidth(2, 70);
}

QStringList TFileListView::DroppedFiles(const QMimeData& data, Qt::DropActions actions) {
  QStringList names;
  if (!(actions & (Qt::CopyAction | Qt::LinkAction))) return names;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const QString name = url.toLocalFile();
    if (!QFileInfo(name).isDir()) names << name;
  }
  return names;
}

QStringList TFileListView::Captions() const {
  QStringList captions;
  for (int i = 0; i < topLevelItemCount(); ++i) captions << topLevelItem(i)->text(0);
  return captions;
}

bool TFileListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != viewport()) return QTreeWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->mimeData()->hasUrls()) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList names = DroppedFiles(*drop->mimeData(), drop->possibleActions());
      if (names.isEmpty()) {
        drop->ignore();
      } else {
        drop->acceptProposedAction();
        emit filesDropped(names);
      }
      return true;
    }
    default:
      return QTreeWidget::eventFilter(watched, event);
  }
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
