#pragma once

#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <string_view>

class QMimeData;

namespace sw {

class TIniFile;

// The list's columns beyond the path: picture size, file size, and the last run's result.
inline constexpr int kResultColumn = 3;

// Paints an entry's signal colour (the red of a failure) as red as the theme's list background
// allows while it reads with the contrast of body text (ReadableOn); greys, which dim an entry
// (a skipped file), keep the theme's dimming.
class TReadableDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Shows an entry's full path as its file name with the folder after it, so that entries of
// one folder differ at their start; the full path is the tooltip.
class TFileNameDelegate : public TReadableDelegate {
  Q_OBJECT

 public:
  using TReadableDelegate::TReadableDelegate;
  QString displayText(const QVariant& value, const QLocale& locale) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // "photo.jpg — /home/ann/Pictures" for "/home/ann/Pictures/photo.jpg"; a name without
  // folder stays as it is.
  static QString NameThenFolder(const QString& path);
};

// The file list: full paths with their picture size and file size, several entries
// selectable, files dropped from a file manager handed on in order.
class TFileListView : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TFileListView(QWidget* parent = nullptr);

  // The local files and folders of a drop offered for copying or linking, in order.
  static QStringList DroppedFiles(const QMimeData& data, Qt::DropActions actions);

  // The captions (full paths) of every entry, in list order.
  QStringList Captions() const;

  // How many pixels of the result column lie past the right edge of the visible area (0 when
  // it is all in view).
  int ResultColumnCut() const;
  // Scrolls sideways, when the result column starts past the visible area, until its start
  // (and as much of it as fits) is in view.
  void ScrollToResultColumn();

  // The column widths under the key "FileColumns" ("150,90,70"); a missing or damaged value
  // keeps the present widths.
  void ReadColumnWidths(const TIniFile& ini, std::string_view section);
  void WriteColumnWidths(TIniFile& ini, std::string_view section) const;

  // The text painted in the middle of the list while it has no entries (how to add pictures).
  void SetEmptyHint(const QString& hint);
  QString EmptyHint() const { return emptyHint_; }

 signals:
  void filesDropped(const QStringList& names);
  void deleteRequested();

 protected:
  // Drops arrive at the viewport; they are taken there before the item view's own handling.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString emptyHint_;
};

}  // namespace sw
