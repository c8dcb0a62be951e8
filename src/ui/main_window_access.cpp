// Keyboard access and what assistive technology reads in the main window: shortcuts, menus,
// buddies and the Tab order; the accessible names that follow the preview and the language;
// the options panel's room.

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <iterator>

#include "app/ressource.h"
#include "batch/size_text.h"
#include "base/file_name.h"
#include "ui/accessibility.h"
#include "ui/file_list_view.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/numeric_edit.h"
#include "ui/run_progress.h"

namespace sw {

void TForm1::CreateKeyboardAccess() {
  // Shortcuts of the whole window, but Delete only in the list: in a field it deletes text.
  acAddFiles->setShortcut(QKeySequence::Open);
  acAddFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  acConvertAll->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  acRemove->setShortcut(QKeySequence::Delete);
  acRemove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // Ctrl++ arrives as Ctrl+= on keyboards where "+" needs Shift.
  acZoomIn->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  acZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  acZoomFit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  for (QAction* action :
       {acAddFiles, acAddFolder, acConvertAll, acZoomIn, acZoomOut, acZoomFit, acZoom100}) {
    addAction(action);
  }
  // The menus of the list and the preview show the actions with their keys; the menu key
  // opens them (the platform sends the menu), and Shift+F10 (OpenMenuByKey).
  lvFiles->addAction(acAddFiles);
  lvFiles->addAction(acAddFolder);
  auto* separator = new QAction(lvFiles);
  separator->setSeparator(true);
  lvFiles->addAction(separator);
  lvFiles->addAction(acConvertAll);
  lvFiles->addAction(acRemove);
  lvFiles->setContextMenuPolicy(Qt::ActionsContextMenu);
  for (QAction* action : {acZoomIn, acZoomOut, acZoomFit, acZoom100}) imgv1->addAction(action);
  imgv1->setContextMenuPolicy(Qt::ActionsContextMenu);
  imgv1->setFocusPolicy(Qt::StrongFocus);  // the arrow keys scroll a picture larger than the view

  labWidthHeight->setBuddy(dfWidth);
  labSharpen->setBuddy(tbSharpen);
  labMinQuality->setBuddy(dfDownscaleMinQuality);
  labMetadata->setBuddy(cmbMetadata);
  labFormat->setBuddy(cmbFormat);

  // From the list to the options from the top, the preview, and back to the list.
  // clang-format off
  QWidget* const order[] = {
      lvFiles, pcList->tabBar(),
      cbResize, dfWidth, dfHeight, tbSharpen, labSharpenVal, cbReduce, dfSizeKB, cbDownscale,
      dfDownscaleMinQuality, cbKeepFitting, cbExif, cmbMetadata, cmbFormat, cbFrame,
      pbFrameOptions, cbText, pbTextOptions,
      imgv1, pbZoomFit, pbZoom100, pbZoomOut, GaugeBarZoom, pbZoomIn, labJpgQual, pbSwitchLng};
  // clang-format on
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  for (QToolButton* button :
       {pbFrameOptions, pbTextOptions, pbZoomFit, pbZoom100, pbZoomOut, pbZoomIn, pbSwitchLng}) {
    button->setFocusPolicy(Qt::StrongFocus);
  }
}

void TForm1::OpenMenuByKey(QAbstractScrollArea* view) {
  // At the current entry of the list, else in the middle of the view.
  QPoint at = view->viewport()->rect().center();
  if (view == lvFiles && lvFiles->currentItem() != nullptr) {
    at = lvFiles->visualItemRect(lvFiles->currentItem()).center();
  }
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, view->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(view, &menu);
}

void TForm1::FitOptionsPanel() {
  auto* area = findChild<QScrollArea*>("sbOptions");
  QWidget* panel = area->widget();
  area->setMaximumHeight(panel->sizeHint().height() + 2 * area->frameWidth());
  // As wide as its captions need when the preview keeps a third of the window; the splitter
  // moves no further, and the rest scrolls.
  const int wanted = panel->minimumSizeHint().width() +
                     area->verticalScrollBar()->sizeHint().width() + 2 * area->frameWidth();
  const QList<int> sizes = splitter_->sizes();
  if (sizes.size() != 2) return;
  const int total = sizes[0] + sizes[1];
  const int left = std::min(std::max(sizes[0], wanted), total * 2 / 3);
  if (left != sizes[0]) splitter_->setSizes({left, total - left});
}

void TForm1::UpdateAccessibleTexts() {
  // Buttons showing a sign or a short word are named by their actions; the tooltips (the
  // language's hints, else the captions) name their keys. The hint is kept apart from the
  // tooltip shown, so that keys are added once and in the language in force.
  const auto withKeys = [](auto* widget, const QString& caption, const QKeySequence& keys) {
    QString hint = widget->property("languageTip").toString();
    // A translation since the last time set a hint of its own.
    if (widget->toolTip() != widget->property("shownTip").toString()) hint = widget->toolTip();
    if (hint.isEmpty()) hint = caption;
    widget->setProperty("languageTip", hint);
    const QString tip = WithShortcut(hint, keys);
    widget->setToolTip(tip);
    widget->setProperty("shownTip", tip);
  };
  for (QAction* action : {acAddFiles, acAddFolder, acConvertAll}) {
    withKeys(action, PlainCaption(action->text()), action->shortcut());
  }
  const std::pair<QToolButton*, QAction*> zoom[] = {
      {pbZoomIn, acZoomIn}, {pbZoomOut, acZoomOut}, {pbZoomFit, acZoomFit}, {pbZoom100, acZoom100}};
  for (const auto& [button, action] : zoom) {
    button->setAccessibleName(PlainCaption(action->text()));
    withKeys(button, PlainCaption(action->text()), action->shortcut());
    action->setToolTip(button->toolTip());  // the menus' entries say what the buttons say
  }
  // The values with their captions: "Sharpen: 0.40", "JPEG-Quality: 92%".
  const auto captioned = [](const QLabel* caption, const QLabel* value) {
    return QString("%1: %2").arg(PlainCaption(caption->text()), value->text());
  };
  labSharpenVal->setAccessibleName(captioned(labSharpen, labSharpenVal));
  labJpgQual->setAccessibleName(captioned(labJpgQualTitel, labJpgQual));
  labNewSize->setAccessibleName(captioned(labCompressedSize, labNewSize));
  // The fields that open over the values.
  dfSharpen->setAccessibleName(PlainCaption(labSharpen->text()));
  dfJPGQual->setAccessibleName(PlainCaption(labJpgQualTitel->text()));
  // The preview by what it shows; empty, by the name the language gives the view.
  if (imgv1->accessibleName() != previewName_) previewEmptyName_ = imgv1->accessibleName();
  previewName_ = previewEmptyName_;
  if (previewShown_ && !previewed_.isEmpty()) {
    const QString kb = frmRessource_ != nullptr ? frmRessource_->Texts.kb : QString("KB");
    // In one pass, so that a "%" in the file's name stays as it is.
    previewName_ = labPreviewName->text().arg(
        QFileInfo(DisplayFileName(previewed_)).fileName(), QString::number(shownFacts_.width),
        QString::number(shownFacts_.height), SizeLabelText(shownFacts_.bytes, kb),
        shownFacts_.kept ? RunTexts().kept : QString::number(shownFacts_.quality));
  }
  imgv1->setAccessibleName(previewName_);
}

}  // namespace sw
