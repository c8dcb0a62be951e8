#include "ui/main_window.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QComboBox>
#include <QFileInfo>
#include <QSet>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/application.h"
#include "ui/preview_runner.h"
#include "ui/window_run.h"
#include "app/component_tree.h"
#include "app/error_report.h"
#include "base/file_name.h"
#include "base/ini_file.h"
#include "app/multilanguage.h"
#include "app/options.h"
#include "app/qt_translation.h"
#include "app/ressource.h"
#include "batch/destination.h"
#include "batch/run_plan.h"
#include "batch/main_settings.h"
#include "pipeline/formats/load_picture.h"
#include "ui/about.h"
#include "ui/accessibility.h"
#include "ui/browse_folder.h"
#include "ui/file_list_view.h"
#include "ui/frame_options.h"
#include "ui/image_view.h"
#include "ui/msg_box.h"
#include "ui/numeric_edit.h"
#include "ui/option_settings.h"
#include "ui/picture_file_dialog.h"
#include "ui/picture_filter.h"
#include "ui/run_progress.h"
#include "ui/setting_browser.h"
#include "ui/text_options.h"
#include "ui/wait_cursor.h"

namespace sw {
namespace {

// Option windows are not modal; showing one again brings it forward.
void ShowOptionWindow(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

template <class Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

TFnpNumericEdit* WholeNumberField(QWidget* parent, const char* name) {
  auto* field = Named(new TFnpNumericEdit(parent), name);
  field->SetDecimals(0);
  field->setFixedWidth(57);
  return field;
}

// A field for a whole-number setting, with the setting's range.
TFnpNumericEdit* WholeNumberField(QWidget* parent, const Parameter& p) {
  TFnpNumericEdit* field = WholeNumberField(parent, p.control.data());
  field->SetMinValue(p.low);
  field->SetMaxValue(p.high);
  return field;
}

}  // namespace

TForm1::TForm1(const QStringList& arguments, QWidget* parent, TBeforeRun beforeRun)
    : QMainWindow(parent), beforeRun_(std::move(beforeRun)) {
  setObjectName("Form1");
  setWindowTitle(kProgramName);
  resize(845, 634);
  SetApplicationOwned(this);
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  CreateLanguageComponents();
  // The resource window comes first: it decides which settings file is in force.
  frmRessource_ = new TfrmRessource(this, arguments);
  UpdateWindowTitle();
  CreateControls();
  ConnectHandlers();
  lng->Loaded();
  FormCreate();
}

TForm1::~TForm1() {
  qApp->removeEventFilter(this);
  run_.reset();  // a run that still goes is given up: its files in progress are not written
  preview_.reset();  // no preview ends into a window that is going
  // The window's parts go after this object's own members (the list empties, a field that
  // loses the focus reports its edit): nothing they say may reach the window any more.
  for (QObject* part : findChildren<QObject*>()) disconnect(part, nullptr, this, nullptr);
  // Exit sequence: own settings, the language, and the resource window last of all.
  RunGuarded([this] { SaveMainSettings(); });
  if (frmSettingBrowser_ != nullptr) frmSettingBrowser_->Undock();
  delete frmSettingBrowser_;
  RunGuarded([this] {
    Options.Language = lngSync->Language();
    Options.Save(FileNameBytes(frmRessource_->GetSettingsFileName()));
  });
  delete frmFrameOpt_;  // each saves its own sections
  delete frmTextOpt_;
  delete frmMsgBox_;
  delete frmRessource_;
  InstallTranslations(QString(), {});  // the texts of Qt and of tr() in English again
}

void TForm1::FormCreate() {
  frmRessource_->CheckSettingsReadable();
  RunGuarded([this] {
    Options.Load(FileNameBytes(frmRessource_->GetSettingsFileName()),
                 frmRessource_->GetLanguageFolder());
  });
  // The option windows follow the resource window; their order is that of the language files.
  frmFrameOpt_ = new TfrmFrameOpt(frameWidths_, *frmRessource_, this);
  frmFrameOpt_->SetPreviewView(imgv1);
  frmFrameOpt_->OnFrameInsideChanged = [this] { PreviewSelected(); };
  frmFrameOpt_->OnChanged = [this] { SchedulePreview(); };
  frmTextOpt_ = new TfrmTextOpt(*frmRessource_, this);
  frmTextOpt_->SetPreviewView(imgv1);
  frmTextOpt_->OnChanged = [this] { SchedulePreview(); };
  frmSettingBrowser_ = new TfrmSettingBrowser(*frmRessource_, this);
  frmSettingBrowser_->DockInto(tsSettings);
  frmSettingBrowser_->OnSaveSettings = [this] { SaveAllSettings(); };
  frmSettingBrowser_->OnLoadSettings = [this] { LoadAllSettings(); };
  frmSettingBrowser_->OnSettingChanged = [this] { UpdateWindowTitle(); };
  connect(pcList, &QTabWidget::currentChanged, this, [this] {
    if (pcList->currentWidget() == tsSettings) frmSettingBrowser_->RefreshList();
  });
  frmMsgBox_ = new TfrmMsgBox(this);
  pcList->setCurrentWidget(tsFiles);
  UpdateOptionFields();
  LoadMainSettings();
  // "Convert All..." waits for the first file.
  QAbstractItemModel* files = lvFiles->model();
  connect(files, &QAbstractItemModel::rowsInserted, this, [this] { UpdateConvertAllAction(); });
  connect(files, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateConvertAllAction(); });
  connect(files, &QAbstractItemModel::modelReset, this, [this] { UpdateConvertAllAction(); });
  UpdateConvertAllAction();
  ShowEmptyListHint();
  qApp->installEventFilter(this);  // Escape anywhere in the window, before its controls
}

void TForm1::UpdateWindowTitle() {
  setWindowTitle(QString("%1 \u2013 %2").arg(kProgramName, DisplayFileName(frmRessource_->SettingName)));
}

void TForm1::UpdateConvertAllAction() {
  // A run keeps the action off until it ends (and the list cannot change meanwhile).
  if (!run_) acConvertAll->setEnabled(lvFiles->topLevelItemCount() > 0);
}

void TForm1::ShowEmptyListHint() {
  // The buttons by the names the language gives them, without the dots of a menu entry.
  const auto caption = [](const QAction* action) { return PlainCaption(action->text()); };
  lvFiles->SetEmptyHint(labEmptyList->text().replace("\r\n", "\n").replace("%1", caption(acAddFiles))
                            .replace("%2", caption(acAddFolder)));
}

void TForm1::CreateControls() {
  acAddFiles = Named(new QAction("Add Files...", this), "acAddFiles");
  acAddFolder = Named(new QAction("Add Folder...", this), "acAddFolder");
  acConvertAll = Named(new QAction("Convert All...", this), "acConvertAll");
  acAbout = Named(new QAction("About", this), "acAbout");
  acSwitchLng = Named(new QAction("Switch Language", this), "acSwitchLng");
  acFrameOpt = Named(new QAction("Options...", this), "acFrameOpt");
  acTextOpt = Named(new QAction("Options...", this), "acTextOpt");
  acRemove = Named(new QAction("Remove", this), "acRemove");
  acZoomIn = Named(new QAction("Zoom in", this), "acZoomIn");
  acZoomOut = Named(new QAction("Zoom out", this), "acZoomOut");
  acZoomFit = Named(new QAction("Fit", this), "acZoomFit");
  acZoom100 = Named(new QAction("100 %", this), "acZoom100");

  ToolBar1 = Named(new QToolBar(this), "ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolBar1->addAction(acAddFiles);
  ToolBar1->widgetForAction(acAddFiles)->setObjectName("pbAddFiles");
  ToolBar1->addAction(acAddFolder);
  ToolBar1->widgetForAction(acAddFolder)->setObjectName("pbAddFolder");
  ToolBar1->addAction(acConvertAll);
  ToolBar1->widgetForAction(acConvertAll)->setObjectName("pbConvertAll");
  ToolBar1->addSeparator();
  ToolBar1->addAction(acAbout);
  ToolBar1->widgetForAction(acAbout)->setObjectName("pbAbout");
  auto* spacer = new QWidget(ToolBar1);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar1->addWidget(spacer);
  pmLng = Named(new QMenu(this), "pmLng");
  pbSwitchLng = Named(new QToolButton(ToolBar1), "pbSwitchLng");
  pbSwitchLng->setDefaultAction(acSwitchLng);
  pbSwitchLng->setAutoRaise(true);
  ToolBar1->addWidget(pbSwitchLng);
  ToolBar1->setContentsMargins(0, 0, 5, 0);  // the button keeps 5 pixels from the right edge
  addToolBar(Qt::TopToolBarArea, ToolBar1);

  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->addWidget(CreateOptionsPanel());
  splitter_->addWidget(CreatePreviewPanel());
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({330, 515});

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(splitter_, 1);
  auto* result = new QHBoxLayout;
  labCompressedSize = Named(new QLabel("Compressed Filesize:", central), "labCompressedSize");
  labNewSize = Named(new QLabel("...", central), "labNewSize");
  labJpgQualTitel = Named(new QLabel("JPEG-Quality:", central), "labJpgQualTitel");
  auto* quality = new TClickLabel("...", central);
  quality->onClick = [this] { labJpgQualClick(); };
  labJpgQual = Named<QLabel>(quality, "labJpgQual");
  dfJPGQual = WholeNumberField(central, parameter::kQuality);
  dfJPGQual->SetValue(parameter::kQuality.defaultValue);
  dfJPGQual->hide();
  result->addWidget(labCompressedSize);
  result->addWidget(labNewSize);
  result->addSpacing(24);
  result->addWidget(labJpgQualTitel);
  result->addWidget(labJpgQual);
  result->addSpacing(24);
  labPictureSize = Named(new QLabel(central), "labPictureSize");
  // The sizes take the room that is left (a stretch of their own: beside an empty stretch
  // they would get none); they never make the window wider.
  labPictureSize->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  result->addWidget(labPictureSize, 1);
  result->addSpacing(12);
  pbPreviewBusy = Named(new QProgressBar(central), "pbPreviewBusy");
  pbPreviewBusy->setRange(0, 0);  // moves without a measure
  pbPreviewBusy->setTextVisible(false);
  pbPreviewBusy->setFixedSize(80, 12);
  pbPreviewBusy->hide();
  result->addWidget(pbPreviewBusy);
  pnlRun = Named(new TRunProgress(central), "pnlRun");
  result->addWidget(pnlRun);
  layout->addLayout(result);
  setCentralWidget(central);

  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setInterval(500);
  Timer1->setSingleShot(true);
  previewDelay_ = new QTimer(this);
  previewDelay_->setSingleShot(true);
  ListBox1 = Named(new QListWidget(this), "ListBox1");
  ListBox1->addItems({"Filename", "Size", "KB"});
  ListBox1->hide();
  lbRunTexts = Named(new QListWidget(this), "lbRunTexts");
  lbRunTexts->addItems(TRunTexts::EnglishLines());
  lbRunTexts->hide();
  labEmptyList = Named(new QLabel(kEmptyListHint, this), "labEmptyList");
  labEmptyList->hide();
  labPreviewName = Named(new QLabel(kPreviewName, this), "labPreviewName");
  labPreviewName->hide();
  Button1 = Named(new QPushButton("Sprache 'english' speichern", this), "Button1");
  Button1->hide();
  CreateKeyboardAccess();
}

QWidget* TForm1::CreateOptionsPanel() {
  // The options above the file list: they take the height they need when the window has it
  // (FitOptionsPanel); on a small screen they scroll rather than hold the window larger than
  // the screen, and the list keeps a few rows.
  auto* column = new QWidget(this);
  auto* options = Named(new QScrollArea(column), "sbOptions");
  options->setWidgetResizable(true);
  options->setFrameShape(QFrame::NoFrame);
  options->setFocusPolicy(Qt::NoFocus);  // its controls take the focus, the area itself not
  options->setMinimumWidth(120);
  auto* panel = new QWidget;
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 4, 0);
  int row = 0;

  cbResize = Named(new QCheckBox("Resize", panel), "cbResize");
  grid->addWidget(cbResize, row++, 0, 1, 4);
  labWidthHeight = Named(new QLabel("Width x Height:", panel), "labWidthHeight");
  dfWidth = WholeNumberField(panel, parameter::kResizeWidth);
  labX = Named(new QLabel(" x ", panel), "labX");
  dfHeight = WholeNumberField(panel, parameter::kResizeHeight);
  auto* size = new QHBoxLayout;
  size->addWidget(dfWidth);
  size->addWidget(labX);
  size->addWidget(dfHeight);
  size->addStretch(1);
  grid->addWidget(labWidthHeight, row, 0);
  grid->addLayout(size, row++, 1, 1, 3);

  labSharpen = Named(new QLabel("Sharpen", panel), "labSharpen");
  tbSharpen = Named(new QSlider(Qt::Horizontal, panel), "tbSharpen");
  tbSharpen->setRange(parameter::kSharpen.low, parameter::kSharpen.high);
  auto* sharpenValue = new TClickLabel("0", panel);
  sharpenValue->onClick = [this] { labSharpenValClick(); };
  labSharpenVal = Named<QLabel>(sharpenValue, "labSharpenVal");
  labSharpenVal->setMinimumWidth(32);
  dfSharpen = Named(new TFnpNumericEdit(panel), "dfSharpen");
  dfSharpen->setFixedWidth(57);
  dfSharpen->hide();
  grid->addWidget(labSharpen, row, 0);
  grid->addWidget(tbSharpen, row, 1, 1, 2);
  grid->addWidget(labSharpenVal, row++, 3);

  cbReduce = Named(new QCheckBox("Reduce Quality to max.", panel), "cbReduce");
  dfSizeKB = WholeNumberField(panel, parameter::kReduceToKB);
  labKB = Named(new QLabel("KB", panel), "labKB");
  auto* reduce = new QHBoxLayout;
  reduce->addWidget(dfSizeKB);
  reduce->addWidget(labKB);
  reduce->addStretch(1);
  grid->addWidget(cbReduce, row, 0);
  grid->addLayout(reduce, row++, 1, 1, 3);
  cbDownscale = Named(new QCheckBox("Reduce dimensions when needed", panel), "cbDownscale");
  dfDownscaleMinQuality = WholeNumberField(panel, parameter::kDownscaleMinQuality);
  dfDownscaleMinQuality->SetValue(MainSettings{}.downscaleMinQuality);
  labMinQuality = Named(new QLabel("min. quality", panel), "labMinQuality");
  auto* downscale = new QHBoxLayout;
  downscale->addWidget(dfDownscaleMinQuality);
  downscale->addWidget(labMinQuality);
  downscale->addStretch(1);
  grid->addWidget(cbDownscale, row, 0);
  grid->addLayout(downscale, row++, 1, 1, 3);
  cbKeepFitting = Named(new QCheckBox("Keep files that already fit", panel), "cbKeepFitting");
  grid->addWidget(cbKeepFitting, row++, 0, 1, 4);

  cbExif = Named(new QCheckBox("Retain EXIF Data", panel), "cbExif");
  cbExif->setChecked(true);
  grid->addWidget(cbExif, row++, 0, 1, 4);
  labMetadata = Named(new QLabel("Metadata:", panel), "labMetadata");
  cmbMetadata = Named(new QComboBox(panel), "cmbMetadata");
  cmbMetadata->addItems(
      {"all", "without location and serial numbers", "only author and copyright", "none"});
  // As wide as its longest choice in the language in force.
  cmbMetadata->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  grid->addWidget(labMetadata, row, 0);
  grid->addWidget(cmbMetadata, row++, 1, 1, 3);
  labFormat = Named(new QLabel("Format:", panel), "labFormat");
  cmbFormat = Named(new QComboBox(panel), "cmbFormat");
  // The formats' own names, the same in every language.
  for (const OutputFormat format : kOutputFormats) cmbFormat->addItem(OutputFormatOf(format).title);
  grid->addWidget(labFormat, row, 0);
  grid->addWidget(cmbFormat, row++, 1, 1, 3, Qt::AlignLeft);
  cbFrame = Named(new QCheckBox("Draw Frame", panel), "cbFrame");
  pbFrameOptions = Named(new QToolButton(panel), "pbFrameOptions");
  pbFrameOptions->setDefaultAction(acFrameOpt);
  pbFrameOptions->setAutoRaise(true);
  grid->addWidget(cbFrame, row, 0);
  grid->addWidget(pbFrameOptions, row++, 1, 1, 3, Qt::AlignLeft);
  cbText = Named(new QCheckBox("Draw Text", panel), "cbText");
  pbTextOptions = Named(new QToolButton(panel), "pbTextOptions");
  pbTextOptions->setDefaultAction(acTextOpt);
  pbTextOptions->setAutoRaise(true);
  grid->addWidget(cbText, row, 0);
  grid->addWidget(pbTextOptions, row++, 1, 1, 3, Qt::AlignLeft);

  grid->setRowStretch(row, 1);  // the options keep to the top when there is room
  grid->setColumnStretch(2, 1);
  options->setWidget(panel);

  pcList = Named(new QTabWidget(column), "pcList");
  pcList->setDocumentMode(true);
  pcList->setFocusPolicy(Qt::NoFocus);  // its tab bar takes the focus
  tsFiles = Named(new QWidget, "tsFiles");
  tsSettings = Named(new QWidget, "tsSettings");
  lvFiles = Named(new TFileListView(tsFiles), "lvFiles");
  auto* files = new QVBoxLayout(tsFiles);
  files->setContentsMargins(0, 0, 0, 0);
  files->addWidget(lvFiles);
  new QVBoxLayout(tsSettings);
  pcList->addTab(tsFiles, "Files");
  pcList->addTab(tsSettings, "Settings");
  pcList->setMinimumHeight(7 * pcList->fontMetrics().height());
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(options);
  layout->addWidget(pcList, 1);
  return column;
}

QWidget* TForm1::CreatePreviewPanel() {
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(4, 0, 0, 0);
  imgv1 = Named(new TImgView32(panel), "imgv1");
  layout->addWidget(imgv1, 1);
  auto* zoom = new QHBoxLayout;
  const auto button = [panel](const QString& text, const char* name) {
    auto* b = Named(new QToolButton(panel), name);
    b->setText(text);
    b->setAutoRaise(true);
    return b;
  };
  pbZoomOut = button("\u2212", "pbZoomOut");
  pbZoomIn = button("+", "pbZoomIn");
  pbZoomFit = button("Fit", "pbZoomFit");
  pbZoom100 = button("100 %", "pbZoom100");
  GaugeBarZoom = Named(new QSlider(Qt::Horizontal, panel), "GaugeBarZoom");
  GaugeBarZoom->setRange(-200, 100);  // 1 % to 1000 %
  GaugeBarZoom->setValue(0);
  zoom->addStretch(2);
  zoom->addWidget(pbZoomFit);
  zoom->addWidget(pbZoom100);
  zoom->addWidget(pbZoomOut);
  zoom->addWidget(GaugeBarZoom, 1);
  zoom->addWidget(pbZoomIn);
  layout->addLayout(zoom);
  return panel;
}

void TForm1::ConnectHandlers() {
  connect(acAddFiles, &QAction::triggered, this, [this] { RunGuarded([this] { acAddFilesExecute(); }); });
  connect(acAddFolder, &QAction::triggered, this,
          [this] { RunGuarded([this] { acAddFolderExecute(); }); });
  connect(acAbout, &QAction::triggered, this, [this] { RunGuarded([this] { acAboutExecute(); }); });
  connect(acConvertAll, &QAction::triggered, this,
          [this] { RunGuarded([this] { acConvertAllExecute(); }); });
  connect(acSwitchLng, &QAction::triggered, this,
          [this] { RunGuarded([this] { acSwitchLngExecute(); }); });
  connect(acFrameOpt, &QAction::triggered, this, [this] {
    cbFrame->setChecked(true);
    ShowOptionWindow(frmFrameOpt_);
  });
  connect(acTextOpt, &QAction::triggered, this, [this] {
    cbText->setChecked(true);
    ShowOptionWindow(frmTextOpt_);
  });
  connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([this] { ExportEnglish(); }); });
  connect(acRemove, &QAction::triggered, this, [this] { DeleteSelectedFiles(); });
  const std::pair<QAction*, QToolButton*> zoom[] = {
      {acZoomIn, pbZoomIn}, {acZoomOut, pbZoomOut}, {acZoomFit, pbZoomFit}, {acZoom100, pbZoom100}};
  for (const auto& [action, button] : zoom) {
    connect(action, &QAction::triggered, button, &QToolButton::click);
  }

  connect(cbResize, &QCheckBox::clicked, this, [this] {
    UpdateOptionFields();
    if (cbResize->isChecked() && !LoadingSettings) dfWidth->setFocus();
  });
  connect(cbReduce, &QCheckBox::clicked, this, [this] {
    UpdateOptionFields();
    if (cbReduce->isChecked() && !LoadingSettings) dfSizeKB->setFocus();
  });
  connect(cbDownscale, &QCheckBox::clicked, this, [this] { UpdateOptionFields(); });
  connect(cbExif, &QCheckBox::clicked, this, [this] { UpdateOptionFields(); });
  // Both change the file a job writes, and so the preview's size.
  connect(cbKeepFitting, &QCheckBox::clicked, this, [this] { PreviewSelected(); });
  // The choice lives in mainSettings_, so that a language file, which fills the list anew,
  // does not change it.
  connect(cmbMetadata, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index <= static_cast<int>(MetadataKeep::None)) {
      mainSettings_.metadataKeep = static_cast<MetadataKeep>(index);
    }
    PreviewSelected();
  });
  connect(dfDownscaleMinQuality, &TFnpNumericEdit::exit, this, [this] {
    RunGuarded([this] {
      dfDownscaleMinQuality->SetValue(std::clamp(dfDownscaleMinQuality->AsInteger(), 1, 100));
    });
  });
  for (TFnpNumericEdit* field : {dfWidth, dfHeight}) {
    connect(field, &TFnpNumericEdit::exit, this, [field] {
      RunGuarded([field] {
        const int v = field->AsInteger();
        if (v >= 1 && v <= 4) field->SetValue(5);
      });
    });
  }
  connect(cmbFormat, &QComboBox::currentIndexChanged, this, [this] {
    ShowQualityCaption();
    if (!LoadingSettings) PreviewSelected();
  });
  connect(cbFrame, &QCheckBox::toggled, this, [this] { SchedulePreview(0); });
  connect(cbText, &QCheckBox::toggled, this, [this] { SchedulePreview(0); });
  connect(tbSharpen, &QSlider::valueChanged, this, [this] { tbSharpenChange(); });
  connect(dfSharpen, &TFnpNumericEdit::exit, this, [this] { RunGuarded([this] { dfSharpenExit(); }); });
  connect(dfJPGQual, &TFnpNumericEdit::exit, this, [this] { RunGuarded([this] { dfJPGQualExit(); }); });
  dfSharpen->installEventFilter(this);
  dfJPGQual->installEventFilter(this);
  GaugeBarZoom->installEventFilter(this);
  connect(GaugeBarZoom, &QSlider::valueChanged, this, [this] { GaugeBarZoomChange(); });
  connect(pbZoomOut, &QToolButton::clicked, this, [this] { GaugeBarZoom->setValue(GaugeBarZoom->value() - 10); });
  connect(pbZoomIn, &QToolButton::clicked, this, [this] { GaugeBarZoom->setValue(GaugeBarZoom->value() + 10); });
  connect(pbZoom100, &QToolButton::clicked, this, [this] { GaugeBarZoom->setValue(0); });
  connect(pbZoomFit, &QToolButton::clicked, this, [this] {
    fitView_ = true;
    FitPreview();
  });
  connect(Timer1, &QTimer::timeout, this, [this] {
    Timer1->stop();
    PreviewSelected();
  });
  // A click and the selection it makes (or one moved with the keys) give one preview.
  connect(lvFiles, &QTreeWidget::itemClicked, this, [this] { SchedulePreview(0); });
  connect(lvFiles, &QTreeWidget::itemSelectionChanged, this, [this] { SchedulePreview(0); });
  connect(previewDelay_, &QTimer::timeout, this, [this] { PreviewSelected(); });
  // Every option that changes the file a run writes previews it anew, once the user paused.
  const auto live = [this] { SchedulePreview(); };
  for (TFnpNumericEdit* field : {dfSizeKB, dfWidth, dfHeight, dfDownscaleMinQuality}) {
    connect(field, &TFnpNumericEdit::change, this, live);
  }
  for (QCheckBox* box : {cbResize, cbReduce, cbDownscale, cbExif}) {
    connect(box, &QCheckBox::toggled, this, live);
  }
  connect(lvFiles, &TFileListView::filesDropped, this, [this](const QStringList& names) {
    RunGuarded([this, &names] { AddFiles(names); });
  });
  connect(lvFiles, &TFileListView::deleteRequested, this, [this] { DeleteSelectedFiles(); });
  connect(pnlRun, &TRunProgress::cancelClicked, this, [this] { StopRun(); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() == Qt::Key_Escape && widget != nullptr && widget->window() == this) {
      StopRun();  // the key is passed on unchanged
    }
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier &&
        (watched == lvFiles || watched == imgv1)) {
      OpenMenuByKey(static_cast<QAbstractScrollArea*>(watched));
      return true;
    }
    if ((watched == dfSharpen || watched == dfJPGQual) &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      static_cast<QWidget*>(watched)->hide();  // ends the editing; the leave handler runs
      return true;
    }
  }
  if (watched == GaugeBarZoom && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    GaugeBarZoom->setValue(0);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::UpdateOptionFields() {
  dfWidth->setEnabled(cbResize->isChecked());
  dfHeight->setEnabled(cbResize->isChecked());
  dfSizeKB->setEnabled(cbReduce->isChecked());
  cbDownscale->setEnabled(cbReduce->isChecked());
  dfDownscaleMinQuality->setEnabled(cbReduce->isChecked() && cbDownscale->isChecked());
  cbKeepFitting->setEnabled(cbReduce->isChecked());
  cmbMetadata->setEnabled(cbExif->isChecked());
}

void TForm1::ShowMetadataChoice() {
  // The items stand in the order of the choices.
  const int index = static_cast<int>(mainSettings_.metadataKeep);
  cmbMetadata->setCurrentIndex(index < cmbMetadata->count() ? index : -1);
}

void TForm1::ShowQualityCaption() {
  // The caption as the language writes it for JPEG ("JPEG-Quality:", "JPEG-Qualität:"), with
  // the name of the format in force in place of "JPEG". A language without the entry keeps the
  // caption it had.
  const QString translated = lng->GetText("labJpgQualTitel.Caption");
  if (!translated.isEmpty()) qualityCaption_ = translated;
  QString caption = qualityCaption_;
  if (cmbFormat->currentIndex() >= 0) {
    caption.replace(OutputFormatOf(OutputFormat::Jpeg).title, cmbFormat->currentText());
  }
  labJpgQualTitel->setText(caption);
}

void TForm1::LoadMainSettings() {
  const TIniFile ini(FileNameBytes(frmRessource_->GetSettingsFileName()));
  MainSettings stored;
  stored.Load(ini);
  SetMainSettings(stored);
  ReadWindowBounds(ini, "MainFormPos", *this);
  lvFiles->ReadColumnWidths(ini, "MainFormPos");
}

void TForm1::SaveMainSettings() {
  TIniFile ini(FileNameBytes(frmRessource_->GetSettingsFileName()));
  TIniUpdate update(ini);  // one write of the file for all keys
  ReadMainSettings().Save(ini);
  WriteWindowBounds(ini, "MainFormPos", *this);
  lvFiles->WriteColumnWidths(ini, "MainFormPos");
  update.Commit();
}

MainSettings TForm1::ReadMainSettings() const {
  MainSettings s = mainSettings_;  // keeps what no control shows
  s.resize = cbResize->isChecked();
  s.resizeWidth = parameter::kResizeWidth.Clamp(dfWidth->AsInteger());
  s.resizeHeight = parameter::kResizeHeight.Clamp(dfHeight->AsInteger());
  s.sharpen = tbSharpen->value();
  s.reduce = cbReduce->isChecked();
  s.reduceToKB = parameter::kReduceToKB.Clamp(dfSizeKB->AsInteger());
  s.frame = cbFrame->isChecked();
  s.text = cbText->isChecked();
  s.exif = cbExif->isChecked();
  s.internalJpeg = InternalJpeg;
  s.downscale = cbDownscale->isChecked();
  s.downscaleMinQuality = parameter::kDownscaleMinQuality.Clamp(dfDownscaleMinQuality->AsInteger());
  s.keepFitting = cbKeepFitting->isChecked();
  const int format = cmbFormat->currentIndex();
  if (format >= 0 && format < static_cast<int>(std::size(kOutputFormats))) {
    s.format = kOutputFormats[format];
  }
  return s;
}

void TForm1::SetMainSettings(const MainSettings& s) {
  LoadingSettings = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{LoadingSettings};
  mainSettings_ = s;
  // Setting a check box runs its handler as a click would.
  const auto check = [](QCheckBox* box, bool on) {
    if (box->isChecked() != on) box->click();
  };
  check(cbResize, s.resize);
  dfWidth->SetValue(s.resizeWidth);
  dfHeight->SetValue(s.resizeHeight);
  tbSharpen->setValue(s.sharpen);
  check(cbReduce, s.reduce);
  dfSizeKB->SetValue(s.reduceToKB);
  check(cbDownscale, s.downscale);
  dfDownscaleMinQuality->SetValue(s.downscaleMinQuality);
  check(cbFrame, s.frame);
  check(cbText, s.text);
  check(cbKeepFitting, s.keepFitting);
  cbExif->setChecked(s.exif);
  ShowMetadataChoice();
  for (int i = 0; i < static_cast<int>(std::size(kOutputFormats)); ++i) {
    if (kOutputFormats[i] == s.format) cmbFormat->setCurrentIndex(i);
  }
  InternalJpeg = s.internalJpeg;
  UpdateOptionFields();
}

void TForm1::SaveAllSettings() {
  SaveMainSettings();
  // The language too: a file made in the settings browser is whole before the program ends.
  Options.Language = lngSync->Language();
  Options.Save(FileNameBytes(frmRessource_->GetSettingsFileName()));
  frmFrameOpt_->SaveSettings();
  frmTextOpt_->SaveSettings();
}

void TForm1::LoadAllSettings() {
  const QList<QTreeWidgetItem*> selected = lvFiles->selectedItems();
  QTreeWidgetItem* remembered = selected.isEmpty() ? nullptr : selected.first();
  LoadMainSettings();
  frmFrameOpt_->LoadSettings();
  frmTextOpt_->LoadSettings();
  PreviewItem(remembered);
}

void TForm1::AddFiles(const QStringList& names) {
  // Files already listed stay where they are.
  TSourceList sources;
  QHash<QString, QTreeWidgetItem*> listed;
  for (int i = 0; i < lvFiles->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvFiles->topLevelItem(i);
    listed.insert(item->text(0), item);
    sources.Listed(item->text(0), item->data(0, kSubFolderRole).toString());
  }
  std::vector<std::string> excluded;
  if (frmRessource_ != nullptr) {
    DestinationOptions destination;
    destination.Load(TIniFile(FileNameBytes(frmRessource_->GetSettingsFileName())));
    excluded = ExcludedFolders(destination);
  }
  {
    const TWaitCursor wait;
    for (const QString& name : names) sources.Add(FileNameBytes(name), excluded);
  }
  // Found again below another folder, a listed picture keeps the place below the outer one.
  for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
    if (sources.subFolders.contains(it.key())) {
      it.value()->setData(0, kSubFolderRole, sources.subFolders.value(it.key()));
    }
  }
  const auto add = [this, &listed](const QString& name, const QString& subFolder) {
    auto* item = new QTreeWidgetItem(lvFiles, {name, QString(), QString()});
    listed.insert(name, item);
    item->setData(0, kSubFolderRole, subFolder);
    item->setTextAlignment(1, Qt::AlignHCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    return item;
  };
  for (const QString& name : sources.files) add(name, sources.subFolders.value(name));
  // What a folder scan could not take is listed with the reason in the result column, where a
  // run reports its failures. Names that are no pictures or name nothing are only told by an
  // unattended run: here they come from the file dialog or a drop, which offer pictures.
  for (const BatchFileResult& r : sources.notTaken) {
    if (r.fault != FileFault::PassedOver || listed.contains(r.source)) continue;
    QTreeWidgetItem* item = add(r.source, QString());
    item->setText(kResultColumn, DisplayFileName(r.reason));
    item->setToolTip(kResultColumn, DisplayFileName(r.reason));
    item->setForeground(kResultColumn, QColor(0xc0, 0, 0));
  }
}

QStringList TForm1::Files() const { return lvFiles->Captions(); }

void TForm1::DeleteSelectedFiles() {
  if (run_) return;
  qDeleteAll(lvFiles->selectedItems());
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!run_) {
    QMainWindow::closeEvent(event);
    return;
  }
  // Closing in the middle of a run would leave it running unseen; it stops as Cancel does
  // and the window closes when it has ended.
  closeAfterRun_ = true;
  StopRun();
  event->ignore();
}

void TForm1::PreviewSelected() {
  previewDelay_->stop();  // a preview asked for meanwhile is this one
  const QList<QTreeWidgetItem*> selected = lvFiles->selectedItems();
  // The first selected entry in list order, as the list view reports it.
  QTreeWidgetItem* first = nullptr;
  for (int i = 0; i < lvFiles->topLevelItemCount() && first == nullptr; ++i) {
    if (lvFiles->topLevelItem(i)->isSelected()) first = lvFiles->topLevelItem(i);
  }
  RunGuarded([this, first] { PreviewItem(first); });
}

void TForm1::tbSharpenChange() {
  Timer1->stop();
  const double amount = tbSharpen->value() / 100.0;
  labSharpenVal->setText(locale().toString(amount, 'f', 2));
  dfSharpen->SetValue(amount);
  dfSharpen->hide();
  UpdateAccessibleTexts();
  Timer1->start();
}

void TForm1::labSharpenValClick() {
  // The field lies over the value, kept inside the options panel (the splitter would cut it
  // off) and wide enough for the largest value.
  QWidget* panel = dfSharpen->parentWidget();
  const int width = std::max(57, dfSharpen->fontMetrics().horizontalAdvance(locale().toString(3.0, 'f', 2)) +
                                     dfSharpen->width() - dfSharpen->contentsRect().width() + 12);
  dfSharpen->setFixedWidth(std::min(width, panel->width()));
  QPoint at = labSharpenVal->mapTo(panel, QPoint(0, -4));
  at.setX(std::clamp(at.x(), 0, std::max(0, panel->width() - dfSharpen->width())));
  dfSharpen->move(at);
  dfSharpen->SetValue(tbSharpen->value() / 100.0);
  dfSharpen->show();
  dfSharpen->raise();
  dfSharpen->setFocus();
}

void TForm1::dfSharpenExit() {
  double v = dfSharpen->Value();
  if (std::lround(v * 100) == tbSharpen->value()) return;  // the field stays as it is
  v = std::clamp(v, 0.0, tbSharpen->maximum() / 100.0);
  tbSharpen->setValue(static_cast<int>(std::lround(v * 100)));
  dfSharpen->hide();
  RenderAndCompress();
}

void TForm1::FitPreview() {
  const TBitmap32& picture = imgv1->Bitmap();
  // The room without scroll bars: a fitted picture needs none.
  const QSize room = imgv1->contentsRect().size();
  if (picture.Empty() || room.isEmpty()) return;
  const double scale = std::min({1.0, double(room.width()) / picture.Width(),
                                 double(room.height()) / picture.Height()});
  fitting_ = true;
  GaugeBarZoom->setValue(static_cast<int>(std::floor(100 * std::log10(scale))));
  fitting_ = false;
  imgv1->SetScale(scale);  // exactly, not in the slider's steps
}

void TForm1::labJpgQualClick() {
  dfJPGQual->move(labJpgQual->mapTo(dfJPGQual->parentWidget(), QPoint(0, 0)));
  dfJPGQual->show();
  dfJPGQual->raise();
  dfJPGQual->setFocus();
}

void TForm1::dfJPGQualExit() {
  const int q = dfJPGQual->AsInteger();
  dfJPGQual->SetValue(std::clamp(q, 1, 100));
  dfJPGQual->hide();
  cbReduce->setChecked(false);
  UpdateOptionFields();
  RenderAndCompress();
}

void TForm1::GaugeBarZoomChange() {
  if (!fitting_) fitView_ = false;  // the user's own scale stays for the next previews
  imgv1->SetScale(std::pow(10.0, GaugeBarZoom->value() / 100.0));
}

void TForm1::acAddFilesExecute() {
  AddFiles(TPictureFileDialog::GetOpenFileNames(this, PictureFileFilters().join(";;")));
}

void TForm1::acAddFolderExecute() {
  QString folder = lastAddedFolder_;
  if (!BrowseForFolder(frmRessource_->Texts.selectFolder, QString(), folder, this)) return;
  lastAddedFolder_ = folder;
  AddFiles({folder});
}

void TForm1::acAboutExecute() {
  TfrmAbout about(this);
  ReloadLanguage();
  about.exec();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FitOptionsPanel();
  RunGuarded([this] { FormShow(); });
}

void TForm1::FormShow() {
  lngSync->SetLanguage(Options.Language);
  ReloadLanguage();  // an error here skips the rest
  AddFiles(frmRessource_->FileNames);
  lvFiles->setFocus();  // the Tab order starts at the list
  QCoreApplication::postEvent(this, new QEvent(WM_AUTOSTART));
}

bool TForm1::event(QEvent* event) {
  if (event->type() == WM_AUTOSTART) {
    emit AutoStartHandled();
    return true;
  }
  return QMainWindow::event(event);
}

}  // namespace sw
