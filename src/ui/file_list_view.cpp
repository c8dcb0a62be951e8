/*
 * Builds the list of pictures with four columns, and handles its column widths, file drops, keys
 * and hint text. Two delegates shape what is painted: one adjusts an entry's colour to the theme,
 * and the other, for the first column only, also turns the stored path into name and folder. The
 * items keep the full path as their text, which Captions hands back and the tooltip shows. Drops
 * and delete keys change nothing here; they leave as signals, and whoever receives them edits the
 * list. Widths are read from and written to a settings section that the caller names.
 */
#include "ui/file_list_view.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <iterator>

#include "base/file_name.h"
#include "base/ini_file.h"
#include "ui/accessibility.h"

namespace sw {
namespace {

constexpr const char* kColumnsKey = "FileColumns";
// Wide enough for a file name and the start of its folder; picture size; file size; the
// result of the last run.
constexpr int kDefaultWidths[] = {160, 90, 70, 230};
// Follows the number of widths above, so a new column needs a width there, a label in the
// constructor, and kResultColumn kept on the result.
constexpr int kColumns = static_cast<int>(std::size(kDefaultWidths));

}  // namespace

void TReadableDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
  const QPalette theme = option->palette;  // before the entry's colour replaces its text
  QStyledItemDelegate::initStyleOption(option, index);
  const QVariant foreground = index.data(Qt::ForegroundRole);
  if (!foreground.canConvert<QBrush>()) return;
  const QColor colour = qvariant_cast<QBrush>(foreground).color();
  // Saturation runs from 0 to 255: pure red has 255 and is adjusted, while a dull (200, 150, 150)
  // has about 63 and stays as the base class set it.
  if (colour.hsvSaturation() < 96) return;  // a grey
  // A list paints Text on Base, so these two theme colours are passed in the Window and WindowText
  // roles of a palette made just for ReadableOn.
  QPalette list;
  list.setColor(QPalette::Window, theme.color(QPalette::Base));
  list.setColor(QPalette::WindowText, theme.color(QPalette::Text));
  option->palette.setColor(QPalette::Text, ReadableOn(list, colour));
}

QString TFileNameDelegate::NameThenFolder(const QString& path) {
  const auto slash = path.lastIndexOf('/');
  if (slash < 0) return path;
  // For "/photo.jpg" the slash is at 0 and left(0) would be empty, so the root folder is written
  // out.
  const QString folder = slash == 0 ? QString("/") : path.left(slash);
  return path.mid(slash + 1) + QString::fromUtf8(" \u2014 ") + folder;
}

QString TFileNameDelegate::displayText(const QVariant& value, const QLocale&) const {
  return NameThenFolder(DisplayFileName(value.toString()));
}

bool TFileNameDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid()) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  // The tooltip starts from the item's own text instead of displayText, which would give the
  // rearranged form.
  QToolTip::showText(event->globalPos(), DisplayFileName(index.data(Qt::DisplayRole).toString()),
                     view);
  return true;
}

TFileListView::TFileListView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(kColumns);
  setHeaderLabels({"Filename", "Size", "KB", "Result"});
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
  setItemDelegate(new TReadableDelegate(this));
  // A column delegate goes before the one for the whole view. The view does not own its delegates;
  // they are deleted with it because it is their parent.
  setItemDelegateForColumn(0, new TFileNameDelegate(this));
  viewport()->installEventFilter(this);
  for (int i = 0; i < kColumns; ++i) setColumnWidth(i, kDefaultWidths[i]);
}

QStringList TFileListView::DroppedFiles(const QMimeData& data, Qt::DropActions actions) {
  QStringList names;
  // A drag that offers only a move gives an empty list, and eventFilter then ignores the drop.
  if (!(actions & (Qt::CopyAction | Qt::LinkAction))) return names;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    names << FileNameFromUrl(url);  // folders too: the list adds the pictures below them
  }
  return names;
}

QStringList TFileListView::Captions() const {
  QStringList captions;
  for (int i = 0; i < topLevelItemCount(); ++i) captions << topLevelItem(i)->text(0);
  return captions;
}

// With the designed widths the columns end at 160 + 90 + 70 + 230 = 550, so an unscrolled viewport
// of 500 pixels cuts off 50.
int TFileListView::ResultColumnCut() const {
  const int right =
      header()->sectionViewportPosition(kResultColumn) + header()->sectionSize(kResultColumn);
  return std::max(0, right - viewport()->width());
}

void TFileListView::ScrollToResultColumn() {
  const int left = header()->sectionViewportPosition(kResultColumn);
  const int cut = ResultColumnCut();
  if (cut <= 0 || left < 0) return;
  QScrollBar* bar = horizontalScrollBar();
  // Moving by no more than left keeps the column's start in view. With the designed widths and a
  // viewport of 200, cut is 350 and left is 320, so it scrolls by 320 and the column starts at the
  // left edge.
  bar->setValue(bar->value() + std::min(cut, left));
}

void TFileListView::ReadColumnWidths(const TIniFile& ini, std::string_view section) {
  const QStringList parts =
      QString::fromStdString(ini.ReadString(section, kColumnsKey, "")).split(',');
  // Files written before the result column hold three widths; the result column keeps its own.
  if (parts.size() < 3 || parts.size() > columnCount()) return;
  // Widths are collected first and applied only when every part is a number from 0 to 4000, so one
  // bad part leaves all columns as they were.
  QList<int> widths;
  for (const QString& part : parts) {
    bool ok = false;
    const int width = part.trimmed().toInt(&ok);
    if (!ok || width < 0 || width > 4000) return;
    widths << width;
  }
  for (int i = 0; i < widths.size(); ++i) setColumnWidth(i, widths[i]);
}

void TFileListView::WriteColumnWidths(TIniFile& ini, std::string_view section) const {
  QStringList widths;
  bool designed = true;
  for (int i = 0; i < columnCount(); ++i) {
    widths << QString::number(columnWidth(i));
    designed = designed && columnWidth(i) == kDefaultWidths[i];
  }
  // A settings file that never held the key stays as it was while the widths are the designed.
  if (designed && !ini.ValueExists(section, kColumnsKey)) return;
  ini.WriteString(section, kColumnsKey, widths.join(',').toStdString());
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
      // Returning true ends the event here, also for an ignored drag, so the tree's own drag
      // handling does not run on it.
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

void TFileListView::SetEmptyHint(const QString& hint) {
  if (hint == emptyHint_) return;
  emptyHint_ = hint;
  viewport()->update();
}

void TFileListView::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  if (topLevelItemCount() > 0 || emptyHint_.isEmpty()) return;
  // The hint goes on top of what the base class has painted, and the painter must be opened on the
  // viewport, since that is the surface a scroll area paints in its paint event.
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
  const QRect area = viewport()->rect().adjusted(12, 12, -12, -12);
  painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, emptyHint_);
}

}  // namespace sw
