#pragma once

#include <QEvent>
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "app/options.h"
#include "batch/job.h"
#include "batch/main_settings.h"
#include "pipeline/parallel.h"
#include "ui/window_run.h"

class QAbstractScrollArea;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class QUrl;

namespace sw {

class TFileListView;
class TFnpNumericEdit;
class TImgView32;
class TMultilanguage;
class TMultilanguageSync;
class TRunProgress;
class TPreviewRunner;
class TWindowRun;
struct LanguageInfo;
struct TPreviewOutcome;
struct TRunTexts;
class TfrmFrameOpt;
class TfrmConvertOpt;
class TfrmMsgBox;
class TfrmRessource;
class TfrmRunSummary;
class TfrmTextOpt;
class TfrmSettingBrowser;

// A list entry's folder below the folder it was added with ("" for files added one by one).
inline constexpr int kSubFolderRole = Qt::UserRole + 1;

// The program's name, first in the main window's title.
inline constexpr char kProgramName[] = "Shrinkwell";
// The empty file list's hint, %1 and %2 for the captions of "Add Files..." and "Add Folder...".
inline constexpr char kEmptyListHint[] =
    "Add pictures with \u201c%1\u201d or \u201c%2\u201d,\nor drop files and folders here.";
// The preview's accessible name while it shows a file: its name, the size shown, the file's
// size and its quality.
inline constexpr char kPreviewName[] = "Preview of %1: %2 \u00d7 %3, %4 at quality %5";

// Posted by the main window to itself after it has been shown.
inline constexpr QEvent::Type WM_AUTOSTART = static_cast<QEvent::Type>(0x2401);

// The main window: options, file list, preview with its compressed size and quality.
class TForm1 : public QMainWindow, private TRunView {
  Q_OBJECT

 public:
  // arguments: the command line, argument 0 included (empty: the process's own). beforeRun
  // is called on each run's thread before it converts (tests hold a run there).
  explicit TForm1(const QStringList& arguments = QStringList(), QWidget* parent = nullptr,
                  TBeforeRun beforeRun = {});
  ~TForm1() override;

  TfrmRessource* Ressource() const { return frmRessource_; }
  // The language in use, loaded from and stored into the settings file in force.
  TOptions Options;
  TfrmMsgBox* MsgBox() const { return frmMsgBox_; }
  TfrmFrameOpt* FrameOpt() const { return frmFrameOpt_; }
  // The frame widths of the last computation, which the preview and the batch jobs start from.
  const TFrameWidths& FrameWidths() const { return frameWidths_; }
  TfrmTextOpt* TextOpt() const { return frmTextOpt_; }
  TfrmSettingBrowser* SettingBrowser() const { return frmSettingBrowser_; }

  // File list. A folder among names adds every picture below it (ScanFolder).
  void AddFiles(const QStringList& names);
  // Starts the job for the entry's file on the preview's thread (superseding the one that
  // runs) and returns; when it ends, the window shows the file it wrote decoded, decorations
  // included, with its size and quality, and fills the entry's size columns. While a
  // decoration window is open, its decorations are also laid over the view as layers.
  void PreviewItem(QTreeWidgetItem* item);
  // The same for a file, waiting for the result; the entry of that name, if any, gets the
  // sizes. False when nothing was shown.
  bool PreviewFile(const QString& fileName, QTreeWidgetItem* item = nullptr);
  void PreviewSelected();
  // Previews the selected entry delayMs after the last call (options that change while the
  // user types or drags give one preview).
  void SchedulePreview(int delayMs = kLivePreviewDelayMs);
  static constexpr int kLivePreviewDelayMs = 300;
  // Lets the window's events run until no preview is pending or running (false when
  // timeoutMs passed first).
  bool WaitForPreview(int timeoutMs = 60000);
  bool PreviewBusy() const;
  // Tests: the preview's thread, to hold a job at its start.
  TPreviewRunner& Previewer();
  // Does nothing while a run goes: the run fills the entries by their place in the list.
  void DeleteSelectedFiles();
  QStringList Files() const;

  // Options and settings.
  void UpdateOptionFields();
  // Selects the stored metadata choice in cmbMetadata (none when the list is too short).
  void ShowMetadataChoice();
  // Names the output format in force in the quality's caption (labJpgQualTitel).
  void ShowQualityCaption();
  void LoadMainSettings();
  void SaveMainSettings();
  // The option panel as the stored settings, and back.
  MainSettings ReadMainSettings() const;
  void SetMainSettings(const MainSettings& settings);
  void SaveAllSettings();
  void LoadAllSettings();
  // "Shrinkwell – <settings file in force>".
  void UpdateWindowTitle();
  // "Convert All..." is there while the list holds a file and no run goes.
  void UpdateConvertAllAction();
  // The empty list's hint in the language in force (labEmptyList with the buttons' captions).
  void ShowEmptyListHint();
  // What assistive technology reads for the preview and the result labels: "Preview of
  // NAME: 1600 × 1067, 294 KB at quality 92" (labPreviewName), the sizes and the quality
  // with their captions; the tooltips of the actions and buttons with their shortcuts.
  void UpdateAccessibleTexts();

  // The job's settings as the windows show them.
  JobSettings ReadJobSettings() const;
  // Renders the file shown last again, with the options as they are now.
  void RenderAndCompress();
  // The result labels: size and quality, shown as over the limit when the file does not fit,
  // and the picture's size when it was made smaller to fit; "kept" instead of the quality for
  // a file written as it was.
  void ShowResultLabels(std::int64_t bytes, int quality, bool fits = true, bool downscaled = false,
                        int width = 0, int height = 0, bool kept = false);

  // Languages. The menu lists every language file by the language's own name, the one in
  // force checked.
  void FillLanguageMenu();
  void ReloadLanguage();
  // Reads the language file (English may lack it), imports it, installs its conventions
  // (Qt's translations and the tr() texts, the numbers' locale, the plural rule) and translates
  // every window; the first time a file lacks texts, one warning names it.
  void SelectLanguage(const QString& language);  // miLngSelected with the item's text
  void ExportEnglish();                          // Button1Click
  // The source texts of the program's tr() calls, as the English file lists them.
  static QStringList TrSourceTexts();

  // The batch run: converts every listed file into the destination the options give, on a
  // thread of its own; returns at once. The window shows the run as it goes and its final
  // message when it ends (then RunEnded); the options are released then, which stores them.
  void ConvertAll(std::unique_ptr<TfrmConvertOpt> options);
  // Shows the final message of an interactive run, built but not shown; empty: shown modally.
  // Tests set it to read the message.
  std::function<void(TfrmRunSummary& box)> ShowRunSummary;
  // Opens a folder with the desktop's file manager ("Open Folder" of the final message);
  // QDesktopServices::openUrl, tests replace it.
  std::function<bool(const QUrl&)> OpenUrl;
  bool BatchRunning() const { return run_ != nullptr; }
  // The run's texts as the language in force gives them (lbRunTexts).
  TRunTexts RunTexts() const;
  // When a run starts with the file list's result column out of view: the options panel
  // takes room from the preview (which keeps a third of the width) until the column shows,
  // and the list scrolls to it if that is not enough. The list keeps that room afterwards.
  void MakeRoomForResults();

  bool InternalJpeg = false;
  bool AbortRequested = false;  // Cancel, Escape or a close during a run
  bool LoadingSettings = false;

  // Controls, named as the language files address them.
  QToolBar* ToolBar1;
  QAction* acAddFiles;
  QAction* acAddFolder;
  QAction* acConvertAll;
  QAction* acAbout;
  QAction* acSwitchLng;
  QAction* acFrameOpt;
  QAction* acTextOpt;
  // Removes the selected entries (Delete in the file list and its menu).
  QAction* acRemove;
  // The preview's zoom, by keys and in the preview's menu: the buttons' actions.
  QAction* acZoomIn;
  QAction* acZoomOut;
  QAction* acZoomFit;
  QAction* acZoom100;
  QToolButton* pbSwitchLng;
  QMenu* pmLng;
  QCheckBox* cbResize;
  QLabel* labWidthHeight;
  TFnpNumericEdit* dfWidth;
  QLabel* labX;
  TFnpNumericEdit* dfHeight;
  QLabel* labSharpen;
  QSlider* tbSharpen;
  QLabel* labSharpenVal;
  TFnpNumericEdit* dfSharpen;
  QCheckBox* cbReduce;
  TFnpNumericEdit* dfSizeKB;
  QLabel* labKB;
  QCheckBox* cbDownscale;
  TFnpNumericEdit* dfDownscaleMinQuality;
  QLabel* labMinQuality;
  QCheckBox* cbKeepFitting;  // "KeepFitting"
  QCheckBox* cbExif;
  QLabel* labMetadata;
  QComboBox* cmbMetadata;  // "MetadataKeep", items in the order of MetadataKeep
  QLabel* labFormat;
  QComboBox* cmbFormat;  // the output formats in the order of kOutputFormats
  QCheckBox* cbFrame;
  QToolButton* pbFrameOptions;
  QCheckBox* cbText;
  QToolButton* pbTextOptions;
  QTabWidget* pcList;
  QWidget* tsFiles;
  QWidget* tsSettings;
  TFileListView* lvFiles;
  TImgView32* imgv1;
  QSlider* GaugeBarZoom;  // the scale as 100 * log10(scale)
  QToolButton* pbZoomOut;
  QToolButton* pbZoomIn;
  QToolButton* pbZoomFit;  // the picture fitted to the view, and kept so for the next previews
  QToolButton* pbZoom100;
  QLabel* labPictureSize;  // "source size -> output size"
  QLabel* labCompressedSize;
  QLabel* labNewSize;
  QLabel* labJpgQualTitel;
  QLabel* labJpgQual;
  QProgressBar* pbPreviewBusy;  // moves while a preview is being made
  TFnpNumericEdit* dfJPGQual;
  QTimer* Timer1;
  QListWidget* ListBox1;
  TRunProgress* pnlRun;     // progress and Cancel while a run goes
  QListWidget* lbRunTexts;  // hidden: the run's texts, for language files (TRunTexts)
  QLabel* labEmptyList;     // hidden: the empty list's hint (kEmptyListHint), for language files
  // hidden: the preview's name for assistive technology while it shows a file (kPreviewName)
  QLabel* labPreviewName;
  QPushButton* Button1;
  TMultilanguage* lng;
  TMultilanguageSync* lngSync;

 signals:
  void AutoStartHandled();
  // A preview ended: shown, or failed.
  void PreviewEnded();
  // A batch run ended, and its final message was read.
  void RunEnded();

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // During a run the window closes once the files in progress are written.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  QWidget* CreateOptionsPanel();
  QWidget* CreatePreviewPanel();
  // Shortcuts, the menus of the list and the preview, buddies and the Tab order.
  void CreateKeyboardAccess();
  // The options take the height they need, and the width their captions need while the
  // preview keeps a third of the window (after a show and a change of language).
  void FitOptionsPanel();
  // The menu of the list or the preview, opened by Shift+F10 as the menu key opens it.
  void OpenMenuByKey(QAbstractScrollArea* view);
  void CreateLanguageComponents();
  void ConnectHandlers();
  void FormCreate();
  void FormShow();

  void tbSharpenChange();
  void labSharpenValClick();
  void dfSharpenExit();
  void labJpgQualClick();
  void dfJPGQualExit();
  void GaugeBarZoomChange();
  // The scale at which the picture fills the view (at most 1), and that scale shown.
  void FitPreview();
  void lngTranslate();
  void UseLanguageConventions(const LanguageInfo& info, const QStringList& lines);
  void WarnOfMissingTexts(const QString& fileName, const LanguageInfo& info);
  QSet<QString> warnedLanguageFiles_;  // language files a warning named
  // The result labels as last shown, to show them anew in another language.
  struct TResultLabels {
    bool shown = false;
    std::int64_t bytes = 0;
    int quality = 0;
    bool fits = true;
    bool downscaled = false;
    int width = 0;
    int height = 0;
    bool kept = false;
  } resultLabels_;
  void acAddFilesExecute();
  void acAddFolderExecute();
  void acAboutExecute();
  void acConvertAllExecute();
  void acSwitchLngExecute();


  QSplitter* splitter_ = nullptr;  // options panel | preview
  TfrmRessource* frmRessource_ = nullptr;
  TfrmMsgBox* frmMsgBox_ = nullptr;
  TfrmFrameOpt* frmFrameOpt_ = nullptr;
  TfrmTextOpt* frmTextOpt_ = nullptr;
  TfrmSettingBrowser* frmSettingBrowser_ = nullptr;
  QString previewed_;  // the file the preview shows
  // What the preview shows, for its accessible name.
  struct ShownFacts {
    int width = 0, height = 0;
    std::int64_t bytes = 0;
    int quality = 0;
    bool kept = false;
  } shownFacts_;
  QString previewName_;        // the preview's accessible name as last set
  QString previewEmptyName_;   // as the language names the view without a picture
  MainSettings mainSettings_;  // the last loaded, for the keys no control shows
  QString qualityCaption_ = "JPEG-Quality:";  // as translated, naming JPEG
  TFrameWidths frameWidths_;   // drawn with by frmFrameOpt_, handed to every job
  // The window's threads: the batch run's workers and the preview's parallel parts, sized by
  // "Threads" when first needed.
  std::unique_ptr<TThreadPool> pool_;
  TThreadPool& Pool();
  // The preview's thread, on pool_ (and so declared after it, to end first).
  std::unique_ptr<TPreviewRunner> preview_;
  QTimer* previewDelay_ = nullptr;
  bool previewShown_ = false;  // whether the last preview that ended showed a picture
  bool fitView_ = true;  // previews are fitted to the view until the user zooms
  bool fitting_ = false;  // the slider moves for FitPreview, not for the user
  void ShowPreview(TPreviewOutcome& outcome);
  QString lastAddedFolder_;
  bool shown_ = false;
  bool closeAfterRun_ = false;
  // The batch run that goes, on pool_ (and so declared after it, to end first).
  std::unique_ptr<TWindowRun> run_;
  const TBeforeRun beforeRun_;
  // Cancel, Escape, a close: the run stops after the file it delivers next.
  void StopRun();
  // The run, shown: the entry's size columns, its result, the progress, the result labels.
  void RunFileLoaded(int index, int width, int height, std::int64_t sourceBytes) override;
  void RunFileDone(const BatchFileResult& result, int done) override;
  void RunStopping() override;
  // The run's end, posted by its thread: the final message, then run_ is released.
  void RunFinished() override;
  // The result column: red for a failure or a result over the limit, grey for a skip; the
  // whole reason and the warnings as tooltip.
  void ShowRunResult(const BatchFileResult& result);
};

}  // namespace sw
