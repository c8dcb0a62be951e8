// Languages of the main window: its translation components, the language menu, reloading
// the language file, and the export of the english texts.

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QSlider>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

#include "app/error_report.h"
#include "base/file_name.h"
#include "run/language_catalog.h"
#include "run/language_file.h"
#include "app/multilanguage.h"
#include "app/qt_translation.h"
#include "app/ressource.h"
#include "batch/size_text.h"
#include "base/error.h"
#include "ui/about.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"
#include "ui/msg_box.h"
#include "ui/run_progress.h"

namespace sw {
namespace {

const QStringList kEnglishScript = {
    "[english]",
    "acAddFiles.Caption = '&Add Files...'",
    "acAddFolder.Caption = 'Add F&older...'",
    "acConvertAll.Caption = '&Convert All...'",
    "acAbout.Caption = 'A&bout'",
    "acFrameOpt.Caption = 'O&ptions...'",
    "acTextOpt.Caption = 'Optio&ns...'",
    "labCompressedSize.Caption = 'Compressed Filesize:'",
    "cbFrame.Caption = 'Draw &Frame'",
    "cbReduce.Caption = 'Reduce &Quality to max.'",
    "labKB.Caption = 'KB'",
    "cbDownscale.Caption = 'Reduce &dimensions when needed'",
    "labMinQuality.Caption = 'min. qualit&y'",
    "cbKeepFitting.Caption = '&Keep files that already fit'",
    "cbResize.Caption = '&Resize'",
    "cbText.Caption = 'Draw Te&xt'",
    "labWidthHeight.Caption = '&Width x Height:'",
    "labX.Caption = ' x '",
    "ListBox1.Items = 'Filename\\nSize\\nKB\\n'",
    "acSwitchLng.Caption = 'Switc&h Language'",
    "labSharpen.Caption = '&Sharpen'",
    "labJpgQualTitel.Caption = 'JPEG-Quality:'",
    "tsFiles.Caption = 'Fi&les'",
    "tsSettings.Caption = 'Settin&gs'",
    "cbEXIF.Caption = 'Retain &EXIF Data'",
    "labMetadata.Caption = '&Metadata:'",
    "cmbMetadata.Items = 'all\\nwithout location and serial numbers\\nonly author and copyright\\n"
    "none\\n'",
    "labFormat.Caption = 'Forma&t:'",
    "pbCancelRun.Caption = '&Cancel'",
    "pbZoomFit.Caption = 'F&it'",
    "pbZoom100.Caption = '100 %'",
    "lbRunTexts.Items = 'Result\\n%1 of %2\\nabout %1 s left\\nabout %1 min left\\n"
    "stopping after the files in progress\\nskipped\\nfailed\\nover the limit\\n"
    "and %1 more\\nkept\\n%1 file over the limit|%1 files over the limit\\n"
    "%1 file skipped|%1 files skipped\\n%1 file failed|%1 files failed\\n&Open Folder\\n"
    "&Details\\n&Copy\\n'",
    "labEmptyList.Caption = 'Add pictures with \u201c%1\u201d or \u201c%2\u201d,\\nor drop files "
    "and folders here.'",
    // Tooltips: what each option does, in one sentence.
    "acAddFiles.Hint = 'Add pictures to the list.'",
    "acAddFolder.Hint = 'Add every picture in a folder and its sub-folders to the list.'",
    "acConvertAll.Hint = 'Convert every picture in the list with these settings.'",
    "acAbout.Hint = 'Show the version of the program.'",
    "acSwitchLng.Hint = 'Choose the language of the program.'",
    "acFrameOpt.Hint = 'Set the colors, widths and blur of the frame.'",
    "acTextOpt.Hint = 'Set the text and its font, color, position and shadow.'",
    "cbResize.Hint = 'Scale each picture to fit into the box of width and height.'",
    "dfWidth.Hint = 'The largest width of the picture, in pixels.'",
    "dfHeight.Hint = 'The largest height of the picture, in pixels.'",
    "tbSharpen.Hint = 'How strongly the pictures are sharpened; 0 turns sharpening off.'",
    "labSharpenVal.Hint = 'Click to type the amount of sharpening.'",
    "dfSharpen.Hint = 'The amount of sharpening, from 0 to 3.'",
    "cbReduce.Hint = 'Save each picture at the highest quality that stays within the size "
    "limit.'",
    "dfSizeKB.Hint = 'The largest size of each written file, in kilobytes.'",
    "cbDownscale.Hint = 'Make a picture smaller when the size limit would need a quality below "
    "the minimum.'",
    "dfDownscaleMinQuality.Hint = 'The lowest quality accepted before a picture is made "
    "smaller.'",
    "cbKeepFitting.Hint = 'Copy a JPEG that already fits and needs no change as it is, without "
    "compressing it again.'",
    "cbEXIF.Hint = 'Keep the metadata of the source (EXIF, XMP, IPTC and comment) in the written "
    "file.'",
    "cmbMetadata.Hint = 'Which part of the metadata the written file keeps.'",
    "cmbFormat.Hint = 'The kind of file that is written: JPEG, WebP or AVIF.'",
    "cbFrame.Hint = 'Draw a decorative frame on each picture.'",
    "cbText.Hint = 'Write a text, such as a watermark, onto each picture.'",
    "labJpgQual.Hint = 'Click to set a fixed quality instead of the size limit.'",
    "dfJPGQual.Hint = 'A fixed quality from 1 to 100; it turns the size limit off.'",
    "pbZoomFit.Hint = 'Fit the whole picture into the preview.'",
    "pbZoom100.Hint = 'Show the picture at its actual size.'",
    "pbZoomOut.Hint = 'Zoom out of the preview.'",
    "pbZoomIn.Hint = 'Zoom into the preview.'",
    "GaugeBarZoom.Hint = 'The zoom of the preview; a right-click sets it to 100 %.'",
    "pbCancelRun.Hint = 'Stop the conversion once the files in progress are finished.'",
    "acRemove.Caption = '&Remove'",
    "acZoomIn.Caption = 'Zoom &in'",
    "acZoomOut.Caption = 'Zoom &out'",
    "acZoomFit.Caption = '&Fit to view'",
    "acZoom100.Caption = '&Actual size (100 %)'",
    "pbFrameOptions.AccessibleName = 'Frame options...'",
    "pbTextOptions.AccessibleName = 'Text options...'",
    "dfWidth.AccessibleName = 'Width'",
    "dfHeight.AccessibleName = 'Height'",
    "dfSizeKB.AccessibleName = 'Maximum file size in KB'",
    "dfDownscaleMinQuality.AccessibleDescription = 'The lowest quality before the picture is made "
    "smaller'",
    "labSharpenVal.AccessibleDescription = 'Press to type the amount'",
    "labJpgQual.AccessibleDescription = 'Press to type a fixed quality'",
    "labPictureSize.AccessibleDescription = 'Picture size before and after'",
    "lvFiles.AccessibleName = 'Files to convert'",
    "lvFiles.AccessibleDescription = 'Name and folder, picture size, file size and the result of "
    "the last run of each file'",
    "GaugeBarZoom.AccessibleName = 'Zoom'",
    "imgv1.AccessibleName = 'Preview'",
    "labPreviewName.Caption = 'Preview of %1: %2 \u00d7 %3, %4 at quality %5'",
};

// The texts the program builds with tr() (any context), for the English file's tr section,
// where a translation gives each its own.
const QStringList kTrTexts = {"Cu&t",         "&Copy",    "&Paste", "Delete",
                              "Select All",   "All pictures", "Settings", "OK"};

// The head of the exported English file: what a language says about itself.
const QStringList kLanguageHead = {
    "; Shrinkwell language file (UTF-8). [Language]: the language by its own name, its locale",
    "; (language_TERRITORY, for the desktop's language and the numbers) and its plural rule",
    "; (gettext's expression in n). Texts with a count give their plural forms separated by",
    "; \"|\", in the order the rule numbers them; placeholders (%1, %2, %1%) stay as they are.",
    "[Language]",
    "Name = 'English'",
    "Locale = 'en_US'",
    "Plural = 'n != 1'",
};

// At most this many missing texts are named in the warning.
constexpr int kMissingNamed = 8;

}  // namespace

void TForm1::CreateLanguageComponents() {
  lngSync = new TMultilanguageSync(this, "lngSync");
  lng = new TMultilanguage(this, "lng");
  lng->SetScript(kEnglishScript);
  connect(lng, &TMultilanguage::translated, this, [this] { lngTranslate(); });
}

void TForm1::lngTranslate() {
  // Tool buttons would drop the "..." of a caption; show captions exactly as translated.
  for (QAction* action : {acAddFiles, acAddFolder, acConvertAll, acAbout, acSwitchLng, acFrameOpt, acTextOpt}) {
    action->setIconText(action->text());
  }
  // Column captions come from the hidden list, which language lines can reach.
  for (int column = 0; column < 3 && column < ListBox1->count(); ++column) {
    lvFiles->headerItem()->setText(column, ListBox1->item(column)->text());
  }
  lvFiles->headerItem()->setText(kResultColumn, RunTexts().resultColumn);
  ShowMetadataChoice();  // a translation fills the list anew
  ShowQualityCaption();  // the translation wrote the JPEG caption
  ShowEmptyListHint();
  labSharpenVal->setText(locale().toString(tbSharpen->value() / 100.0, 'f', 2));
  UpdateAccessibleTexts();
  FitOptionsPanel();
}

void TForm1::FillLanguageMenu() {
  pmLng->clear();
  qDeleteAll(pmLng->findChildren<QActionGroup*>());
  auto* group = new QActionGroup(pmLng);
  const QList<LanguageInfo> languages = ListLanguages(frmRessource_->GetLanguageFolder());
  const QString current = lngSync->Language();
  for (const LanguageInfo& info : languages) {
    // Each language by its own name; two files that give the same name, by their files too.
    const bool shared = std::count_if(languages.begin(), languages.end(), [&](const LanguageInfo& other) {
                          return other.name == info.name;
                        }) > 1;
    QAction* item = pmLng->addAction(shared ? info.name + " (" + info.file + ")" : info.name);
    item->setObjectName("miLng_" + info.file);
    item->setCheckable(true);
    item->setChecked(info.file.compare(current, Qt::CaseInsensitive) == 0);
    group->addAction(item);
    const QString language = info.file;
    connect(item, &QAction::triggered, this,
            [this, language] { RunGuarded([this, &language] { SelectLanguage(language); }); });
  }
}

void TForm1::acSwitchLngExecute() {
  FillLanguageMenu();
  pmLng->popup(pbSwitchLng->mapToGlobal(QPoint(0, pbSwitchLng->height())));
}

void TForm1::SelectLanguage(const QString& language) {
  const QString fileName = frmRessource_->GetLanguageFolder() + "/" + language + ".lng";
  // English is built in: its file may be missing.
  const bool english = language.compare(QLatin1String(kEnglishLanguage), Qt::CaseInsensitive) == 0;
  const QStringList lines =
      english && !QFileInfo::exists(fileName) ? QStringList() : ReadLanguageFile(fileName);
  const LanguageInfo info = ReadLanguageInfo(language, lines);
  lngSync->ImportLanguage(language, lines);
  UseLanguageConventions(info, lines);
  try {
    lngSync->SetLanguage(language);
  } catch (const Error& e) {
    // A value that does not convert stops the pass there; the message names the file.
    throw Error("Language file \"" + FileNameBytes(fileName) + "\": " + e.what());
  }
  // The result labels anew: the language's numbers and unit (a message text, which the
  // resource window takes after this window's texts).
  if (resultLabels_.shown) {
    const TResultLabels r = resultLabels_;
    ShowResultLabels(r.bytes, r.quality, r.fits, r.downscaled, r.width, r.height, r.kept);
  }
  WarnOfMissingTexts(fileName, info);
}

void TForm1::UseLanguageConventions(const LanguageInfo& info, const QStringList& lines) {
  // Qt's own texts (dialogs, standard menus) and the texts built with tr().
  InstallTranslations(info.locale, TrTexts(lines));
  frmRessource_->Texts.plural = info.plural;
  // Numbers: the window and every window it owns (a window does not pass its locale on to
  // the windows it owns). The sizes already listed are written anew.
  const QLocale before = locale();
  const QLocale numbers = NumberLocale(info.locale);
  setLocale(numbers);
  for (QWidget* widget : findChildren<QWidget*>()) {
    if (widget->isWindow()) widget->setLocale(numbers);
  }
  if (numbers == before) return;
  for (int i = 0; i < lvFiles->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvFiles->topLevelItem(i);
    if (!item->text(2).isEmpty()) item->setText(2, ReformatKB(item->text(2), before, numbers));
  }
}

void TForm1::WarnOfMissingTexts(const QString& fileName, const LanguageInfo& info) {
  if (warnedLanguageFiles_.contains(fileName)) return;
  const QStringList missing = lngSync->MissingTexts(info.file);
  if (missing.isEmpty() && info.pluralValid) return;
  warnedLanguageFiles_.insert(fileName);  // one warning for a file
  QStringList parts;
  if (!missing.isEmpty()) {
    QStringList named = missing.mid(0, kMissingNamed);
    if (missing.size() > kMissingNamed) named << QString("%1 more").arg(missing.size() - kMissingNamed);
    parts << QString("lacks %1 text%2, shown in English instead (%3)")
                 .arg(missing.size())
                 .arg(missing.size() == 1 ? "" : "s")
                 .arg(named.join(", "));
  }
  if (!info.pluralValid) parts << "has a plural rule that does not read (the English rule is used)";
  ReportError("Language file \"" + fileName + "\" " + parts.join("; and ") + ".");
}

void TForm1::ReloadLanguage() { SelectLanguage(lngSync->Language()); }

void TForm1::ExportEnglish() {
  // Windows that exist only at times take part with their built-in texts.
  TfrmConvertOpt convertOpt(this, frmMsgBox_, nullptr);  // its texts only: no settings
  TfrmAbout about(this);
  TfrmMsgBox question(this);
  QStringList lines;
  lngSync->ExportLanguage(kEnglishLanguage, lines);
  lines = kLanguageHead + lines;
  lines << QString() << QString("[%1]").arg(kTrSection);
  for (const QString& text : kTrTexts) lines << text + " = '" + text + "'";
  WriteLanguageFile(frmRessource_->GetLanguageFolder() + "/english.lng", lines);
}

QStringList TForm1::TrSourceTexts() { return kTrTexts; }

}  // namespace sw
