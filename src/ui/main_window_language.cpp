// Languages of the main window: its translation components, the language menu, reloading
// the language file, and the export of the english texts.

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

#include "app/error_report.h"
#include "base/file_name.h"
#include "app/language_file.h"
#include "app/multilanguage.h"
#include "app/ressource.h"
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
    "and %1 more\\nkept\\n%1 over the limit\\n%1 skipped\\n%1 failed\\n&Open Folder\\n&Details\\n"
    "&Copy\\n'",
    "labEmptyList.Caption = 'Add pictures with \u201c%1\u201d or \u201c%2\u201d,\\nor drop files "
    "and folders here.'",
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
  UpdateAccessibleTexts();
  FitOptionsPanel();
}

void TForm1::FillLanguageMenu() {
  pmLng->clear();
  const QDir folder(frmRessource_->GetLanguageFolder());
  // Ordinary, visible files only; sorted so that the menu reads the same on every machine.
  const QStringList files =
      folder.entryList({"*.lng"}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& file : files) {
    const QString language = QFileInfo(file).completeBaseName();
    QAction* item = pmLng->addAction(language);
    item->setObjectName("miLng_" + language);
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
  const QStringList lines = ReadLanguageFile(fileName);
  lngSync->ImportLanguage(language, lines);
  lngSync->SetLanguage(language);
}

void TForm1::ReloadLanguage() { SelectLanguage(lngSync->Language()); }

void TForm1::ExportEnglish() {
  // Windows that exist only at times take part with their built-in texts.
  TfrmConvertOpt convertOpt(this, frmMsgBox_, nullptr);  // its texts only: no settings
  TfrmAbout about(this);
  TfrmMsgBox question(this);
  QStringList lines;
  lngSync->ExportLanguage("english", lines);
  WriteLanguageFile(frmRessource_->GetLanguageFolder() + "/english.lng", lines);
}

}  // namespace sw
