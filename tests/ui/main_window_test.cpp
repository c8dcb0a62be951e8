#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QSlider>
#include <QProgressBar>
#include <QTabBar>
#include <QToolButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "../qstring_printer.h"
#include "base/file_name.h"
#include "base/ini_file.h"
#include "batch/size_text.h"
#include "main_window_fixture.h"
#include "pipeline/formats/format_table.h"
#include "pipeline/formats/jpeg_codec.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/image_view.h"
#include "ui/numeric_edit.h"
#include "ui/option_settings.h"
#include "ui/preview_runner.h"
#include "ui/run_summary.h"
#include "ui/picture_filter.h"

namespace sw {
namespace {

using MainWindow = test::MainWindowTest;

// A busy picture, so that the size search has work to do.
void WritePhoto(const std::string& file, int width, int height) {
  TBitmap32 b(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto v = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.21) * std::cos(y * 0.17));
      b.Pixel(x, y) = Color32(v, static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(255 - v));
    }
  }
  WriteJpegFile(b, file, 95);
}

// What a file manager's drop hands to the list: URLs whose escapes are the names' bytes.
void Drop(TForm1& f, const QStringList& paths, Qt::DropActions actions = Qt::CopyAction) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& p : paths) {
    const std::string bytes = FileNameBytes(p);
    urls << QUrl::fromEncoded("file://" + QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                              .toPercentEncoding("/"));
  }
  mime.setUrls(urls);
  f.AddFiles(TFileListView::DroppedFiles(mime, actions));
}

// Types text into a field and moves the focus away, as a user leaving the field.
void TypeAndLeave(TFnpNumericEdit* field, const QString& text, QWidget* elsewhere) {
  field->show();
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
  elsewhere->setFocus();
  QCoreApplication::processEvents();
}

TEST_F(MainWindow, AddsDropsAndDeletesFiles) {
  TForm1& f = Start();
  folder.Write("sub/x.jpg", "");
  folder.Write("sub/X.jpg", "");                 // names differing in case are two files
  folder.Write("sub/\xff\xfe.jpg", "");           // a name that is not UTF-8
  const QString odd = FileNameFromBytes(folder.File("odd\xe9.png"));
  f.AddFiles({Path("a.jpg"), Path("b.PNG"), Path("c.xyz"), Path("A.JPG"), Path("noext")});
  folder.Write("folder.jpg/y.jpg", "");  // a folder with a picture's name
  Drop(f, {Path("sub"), Path("folder.jpg"), Path("d.bmp"), Path("e.txt"), Path("a.jpg"), odd});
  Drop(f, {Path("moved.jpg")}, Qt::MoveAction);  // only copy and link drops count
  // Dropped folders bring the pictures below them; a name already listed is not added again.
  const QString sub = FileNameFromBytes(folder.File("sub/\xff\xfe.jpg"));
  EXPECT_EQ(f.Files(), QStringList({Path("a.jpg"), Path("b.PNG"), Path("A.JPG"), Path("sub/X.jpg"),
                                    Path("sub/x.jpg"), sub, Path("folder.jpg/y.jpg"),
                                    Path("d.bmp"), odd}));
  // Each name keeps its bytes on the way in.
  EXPECT_EQ(FileNameBytes(f.Files()[5]), folder.File("sub/\xff\xfe.jpg"));
  EXPECT_EQ(FileNameBytes(f.Files().last()), folder.File("odd\xe9.png"));
  EXPECT_EQ(f.lvFiles->topLevelItem(0)->text(1), "");  // nothing loaded yet

  f.lvFiles->topLevelItem(0)->setSelected(true);
  f.lvFiles->topLevelItem(2)->setSelected(true);
  f.lvFiles->setFocus();
  QTest::keyClick(f.lvFiles, Qt::Key_Delete);
  EXPECT_EQ(f.Files(), QStringList({Path("b.PNG"), Path("sub/X.jpg"), Path("sub/x.jpg"), sub,
                                    Path("folder.jpg/y.jpg"), Path("d.bmp"), odd}));
  QTest::keyClick(f.lvFiles, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(f.lvFiles, Qt::Key_Backspace);
  EXPECT_TRUE(f.Files().isEmpty());
}

// A first start: the program's name with the settings file in the title, and an empty list
// that says how to add pictures, in the language in force, until it holds a file.
TEST_F(MainWindow, FirstStartTitleAndEmptyListHint) {
  TForm1& f = Start();  // German, the default
  EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Shrinkwell \u2013 Shrinkwell.ini"));
  EXPECT_EQ(f.lvFiles->EmptyHint(),
            QString::fromUtf8("Bilder mit \u201eDateien hinzuf\u00fcgen\u201c oder \u201eOrdner "
                              "hinzuf\u00fcgen\u201c hinzuf\u00fcgen\noder Dateien und Ordner "
                              "hierher ziehen."));
  f.SelectLanguage("english");
  EXPECT_EQ(f.lvFiles->EmptyHint(),
            QString::fromUtf8("Add pictures with \u201cAdd Files\u201d or \u201cAdd Folder\u201d,\n"
                              "or drop files and folders here."));
  // Painted while the list is empty, and only then.
  const auto painted = [&f] { return f.lvFiles->viewport()->grab().toImage(); };
  const QString hint = f.lvFiles->EmptyHint();
  const QImage withHint = painted();
  f.lvFiles->SetEmptyHint(QString());
  EXPECT_NE(painted(), withHint);
  f.lvFiles->SetEmptyHint(hint);
  f.AddFiles({Path("a.jpg")});
  const QImage listed = painted();
  f.lvFiles->SetEmptyHint(QString());
  EXPECT_EQ(painted(), listed);
}

TEST(WindowBounds, FitToScreen) {
  const QRect screen(0, 0, 1280, 720);  // a 2560 x 1440 screen at twice the scale
  const QSize frame(0, 30);
  struct Case {
    const char* name;
    QRect saved;
    QRect fitted;
  };
  const Case cases[] = {
      {"fits", {100, 50, 845, 634}, {100, 50, 845, 634}},
      {"too large", {0, 0, 1900, 1100}, {0, 0, 1280, 690}},
      {"too large, placed past the middle", {600, 400, 1900, 1100}, {0, 0, 1280, 690}},
      {"right and bottom edges off the screen", {1000, 600, 800, 600}, {480, 90, 800, 600}},
      {"left and top off the screen", {-300, -50, 800, 600}, {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitToScreen(c.saved, frame, screen), c.fitted);
  }
  // A second screen right of the first.
  EXPECT_EQ(FitToScreen({1500, 100, 3000, 900}, frame, {1280, 0, 1920, 1080}),
            QRect(1280, 100, 1920, 900));
}

// A geometry saved on a larger screen (or at a smaller scaling) comes back fitted to the
// screen: the status bar and "Switch Language" stay on it.
TEST_F(MainWindow, SavedGeometryLargerThanTheScreenIsFitted) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  folder.Write("Shrinkwell.ini", "[MainFormPos]\nWidth=" + std::to_string(available.width() * 2) +
                                     "\nHeight=" + std::to_string(available.height() * 2) +
                                     "\nLeft=40\nTop=30\n");
  TForm1& f = Start();
  EXPECT_LE(f.width(), available.width());
  EXPECT_LE(f.height(), available.height());
  EXPECT_TRUE(available.contains(QRect(f.pos(), f.size()))) << f.x() << "," << f.y();
  EXPECT_TRUE(available.contains(f.pbSwitchLng->mapToGlobal(f.pbSwitchLng->rect().bottomRight())));
}

TEST_F(MainWindow, ClickPreviewsWithSizeSearch) {
  WritePhoto(folder.File("photo.jpg"), 640, 480);
  TForm1& f = Start();
  f.SelectLanguage("english");
  f.cbReduce->click();
  f.dfSizeKB->SetValue(30);
  f.AddFiles({Path("photo.jpg")});
  QTreeWidgetItem* item = f.lvFiles->topLevelItem(0);
  const QRect row = f.lvFiles->visualItemRect(item);
  QTest::mouseClick(f.lvFiles->viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_TRUE(f.WaitForPreview());
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_EQ(item->text(1), "640 x 480");
  EXPECT_FALSE(item->text(2).isEmpty());
  const int quality = f.dfJPGQual->AsInteger();
  EXPECT_GE(quality, 10);
  EXPECT_LT(quality, 100);
  EXPECT_EQ(f.labJpgQual->text(), QString::number(quality) + "%");
  EXPECT_TRUE(f.labNewSize->text().endsWith(" KB"));
  EXPECT_LE(f.locale().toDouble(f.labNewSize->text().chopped(3)), 30.0);
  EXPECT_FALSE(std::filesystem::exists(folder.File("##TMPCompress##.JPG")));
  EXPECT_EQ(f.imgv1->Bitmap().Width(), 640);
}

TEST_F(MainWindow, FieldRules) {
  TForm1& f = Start();
  f.cbResize->click();
  QWidget* elsewhere = f.lvFiles;

  TypeAndLeave(f.dfWidth, "3", elsewhere);
  EXPECT_EQ(f.dfWidth->AsInteger(), 5);
  TypeAndLeave(f.dfWidth, "0", elsewhere);
  EXPECT_EQ(f.dfWidth->AsInteger(), 0);

  struct SharpenCase {
    const char* typed;
    int position;
  };
  const QString point = f.locale().decimalPoint();  // the language's numbers
  for (const SharpenCase c : {SharpenCase{"0,29", 29}, SharpenCase{"7", 300}}) {
    SCOPED_TRACE(c.typed);
    QTest::mouseClick(f.labSharpenVal, Qt::LeftButton);
    ASSERT_TRUE(f.dfSharpen->isVisible());
    TypeAndLeave(f.dfSharpen, QString(c.typed).replace(",", point), elsewhere);
    EXPECT_EQ(f.tbSharpen->value(), c.position);
    EXPECT_FALSE(f.dfSharpen->isVisible());
  }
  EXPECT_EQ(f.labSharpenVal->text(), f.locale().toString(3.0, 'f', 2));

  f.cbReduce->click();
  QTest::mouseClick(f.labJpgQual, Qt::LeftButton);
  TypeAndLeave(f.dfJPGQual, "250", elsewhere);
  EXPECT_EQ(f.dfJPGQual->AsInteger(), 100);
  EXPECT_FALSE(f.cbReduce->isChecked());
  EXPECT_FALSE(f.dfSizeKB->isEnabled());

  // Enter in the quality field ends its editing.
  QTest::mouseClick(f.labJpgQual, Qt::LeftButton);
  f.dfJPGQual->selectAll();
  QTest::keyClicks(f.dfJPGQual, "0");
  QTest::keyClick(f.dfJPGQual, Qt::Key_Return);
  EXPECT_FALSE(f.dfJPGQual->isVisible());
  EXPECT_EQ(f.dfJPGQual->AsInteger(), 1);
}

TEST_F(MainWindow, ZoomAndEscape) {
  TForm1& f = Start();
  for (const auto& [position, scale] : {std::pair{-100, 0.1}, {0, 1.0}, {100, 10.0}}) {
    f.GaugeBarZoom->setValue(position);
    EXPECT_NEAR(f.imgv1->Scale(), scale, 1e-9);
  }
  QTest::mouseClick(f.GaugeBarZoom, Qt::RightButton);
  EXPECT_EQ(f.GaugeBarZoom->value(), 0);
  EXPECT_FALSE(f.AbortRequested);
  QTest::keyClick(f.lvFiles, Qt::Key_Escape);
  EXPECT_TRUE(f.AbortRequested);
}

TEST_F(MainWindow, SettingsRoundTrip) {
  {
    TForm1& f = Start();
    EXPECT_FALSE(f.cbResize->isChecked());  // no settings file: the defaults
    EXPECT_TRUE(f.cbExif->isChecked());
    EXPECT_FALSE(f.InternalJpeg);
    f.cbResize->click();
    f.dfWidth->SetValue(800);
    f.dfHeight->SetValue(600);
    f.tbSharpen->setValue(150);
    f.cbReduce->click();
    f.dfSizeKB->SetValue(250);
    f.cbFrame->setChecked(true);
    f.cbText->setChecked(true);
    f.cbExif->setChecked(false);
    f.InternalJpeg = true;
    EXPECT_EQ(f.cmbFormat->currentText(), "JPEG");
    f.cmbFormat->setCurrentText("WebP");
    f.resize(900, 700);
    form.reset();
  }
  const TIniFile ini(folder.File("Shrinkwell.ini"));
  struct Key {
    const char* section;
    const char* key;
    int value;
  };
  for (const Key& k : {Key{"Main", "Resize", 1}, {"Main", "ResizeWidth", 800},
                       {"Main", "ResizeHeight", 600}, {"Main", "Sharpen", 150},
                       {"Main", "Reduce", 1}, {"Main", "ReduceToKB", 250}, {"Main", "Frame", 1},
                       {"Main", "Text", 1}, {"Main", "Exif", 0}, {"Main", "InternalJPG", 1},
                       {"MainFormPos", "Width", 900}, {"MainFormPos", "Height", 700}}) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(ini.ReadInteger(k.section, k.key, -1), k.value);
  }
  EXPECT_TRUE(ini.ValueExists("MainFormPos", "Top"));
  EXPECT_TRUE(ini.ValueExists("MainFormPos", "Left"));
  EXPECT_EQ(ini.ReadString("Main", "Format", ""), "webp");

  TForm1& again = Start();
  EXPECT_EQ(again.cmbFormat->currentText(), "WebP");
  EXPECT_EQ(again.labJpgQualTitel->text(), "WebP-Qualität:");
  EXPECT_EQ(again.ReadMainSettings().format, OutputFormat::Webp);
  EXPECT_TRUE(again.cbResize->isChecked());
  EXPECT_TRUE(again.dfWidth->isEnabled());
  EXPECT_EQ(again.dfWidth->AsInteger(), 800);
  EXPECT_EQ(again.dfHeight->AsInteger(), 600);
  EXPECT_EQ(again.tbSharpen->value(), 150);
  EXPECT_TRUE(again.cbReduce->isChecked());
  EXPECT_EQ(again.dfSizeKB->AsInteger(), 250);
  EXPECT_TRUE(again.cbFrame->isChecked());
  EXPECT_TRUE(again.cbText->isChecked());
  EXPECT_FALSE(again.cbExif->isChecked());
  EXPECT_TRUE(again.InternalJpeg);
  EXPECT_EQ(again.size(), QSize(900, 700));
  EXPECT_EQ(again.dfJPGQual->AsInteger(), 90);  // never stored
}

// Stored values beyond their ranges reach the jobs as the controls show them: the preview
// converts with what an unattended run of the same file converts with.
TEST_F(MainWindow, StoredValuesOutOfRangeAreTheControlsLimits) {
  folder.Write("Shrinkwell.ini",
               "[Main]\nLanguage=english\nResize=1\nResizeWidth=-3\nResizeHeight=99999\n"
               "Sharpen=5000\nReduce=1\nReduceToKB=-1\nDownscaleMinQuality=400\n");
  TForm1& f = Start();
  MainSettings stored;
  stored.Load(TIniFile(folder.File("Shrinkwell.ini")));
  const MainSettings shown = f.ReadJobSettings().main;
  EXPECT_EQ(shown, stored);
  EXPECT_EQ(shown.sharpen, 300);
  EXPECT_EQ(shown.resizeWidth, 0);
  EXPECT_EQ(shown.resizeHeight, 65535);
  EXPECT_EQ(shown.reduceToKB, 0);
  EXPECT_EQ(shown.downscaleMinQuality, 100);
}

// The metadata choice and "Keep files that already fit": chosen by the keyboard, kept through
// a change of language, shown in the preview, stored and shown again.
TEST_F(MainWindow, MetadataChoiceAndKeepFitting) {
  WritePhoto(folder.File("photo.jpg"), 64, 48);
  {
    TForm1& f = Start();  // German
    EXPECT_EQ(f.cmbMetadata->count(), 4);
    EXPECT_EQ(f.cmbMetadata->itemText(2), "nur Urheber und Copyright");
    EXPECT_EQ(f.cmbMetadata->currentIndex(), 0);
    EXPECT_FALSE(f.cbKeepFitting->isEnabled());  // no size limit
    f.cmbMetadata->setFocus();
    QTest::keyClick(f.cmbMetadata, Qt::Key_Down);
    QTest::keyClick(f.cmbMetadata, Qt::Key_Down);
    EXPECT_EQ(f.ReadMainSettings().metadataKeep, MetadataKeep::Author);
    f.SelectLanguage("english");
    EXPECT_EQ(f.cmbMetadata->itemText(2), "only author and copyright");
    EXPECT_EQ(f.cmbMetadata->currentIndex(), 2);
    EXPECT_EQ(f.ReadMainSettings().metadataKeep, MetadataKeep::Author);
    // The choice only matters while metadata is kept at all.
    f.cbExif->click();
    EXPECT_FALSE(f.cmbMetadata->isEnabled());
    f.cbExif->click();
    EXPECT_TRUE(f.cmbMetadata->isEnabled());

    f.cbReduce->click();
    f.dfSizeKB->SetValue(200);
    ASSERT_TRUE(f.cbKeepFitting->isEnabled());
    f.cbKeepFitting->click();
    EXPECT_TRUE(f.ReadMainSettings().keepFitting);
    // Kept only with all metadata: with "author" the file is encoded anew.
    ASSERT_TRUE(f.PreviewFile(Path("photo.jpg")));
    EXPECT_TRUE(f.labJpgQual->text().endsWith("%")) << f.labJpgQual->text().toStdString();
    f.cmbMetadata->setFocus();
    QTest::keyClick(f.cmbMetadata, Qt::Key_Home);
    ASSERT_TRUE(f.PreviewFile(Path("photo.jpg")));
    EXPECT_EQ(f.labJpgQual->text(), "kept");
    EXPECT_EQ(f.labNewSize->text(),
              SizeLabelText(static_cast<std::int64_t>(std::filesystem::file_size(folder.File("photo.jpg"))),
                            "KB"));
    QTest::keyClick(f.cmbMetadata, Qt::Key_Down);  // no-location, to be stored
    form.reset();
  }
  const TIniFile ini(folder.File("Shrinkwell.ini"));
  EXPECT_EQ(ini.ReadString("Main", "MetadataKeep", ""), "no-location");
  EXPECT_EQ(ini.ReadString("Main", "KeepFitting", ""), "1");
  TForm1& again = Start();
  EXPECT_EQ(again.cmbMetadata->currentIndex(), 1);
  EXPECT_TRUE(again.cbKeepFitting->isChecked());
  EXPECT_TRUE(again.cbKeepFitting->isEnabled());
}

// The quality's caption names the format in force, in the language in force.
TEST_F(MainWindow, QualityCaptionNamesTheFormat) {
  TForm1& f = Start();  // German
  struct Step {
    const char* language;  // nullptr: unchanged
    const char* format;
    const char* caption;
  };
  for (const Step& s : {Step{nullptr, "JPEG", "JPEG-Qualität:"}, {nullptr, "AVIF", "AVIF-Qualität:"},
                        {"english", "AVIF", "AVIF-Quality:"}, {nullptr, "WebP", "WebP-Quality:"},
                        {"german", "WebP", "WebP-Qualität:"}, {nullptr, "JPEG", "JPEG-Qualität:"}}) {
    SCOPED_TRACE(std::string(s.language ? s.language : "-") + " " + s.format);
    if (s.language != nullptr) f.SelectLanguage(s.language);
    f.cmbFormat->setCurrentText(s.format);
    EXPECT_EQ(f.labJpgQualTitel->text(), QString::fromUtf8(s.caption));
  }
}

// Counts the paint events a widget gets.
// A worker held at a test hook until released; released at the latest when the test ends.
// The hook keeps the flags alive for as long as the worker may still look at them.
class THold {
 public:
  ~THold() { Release(); }
  std::function<void()> Hook() const {
    return [flags = flags_] {
      flags->started = true;
      while (!flags->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }
  bool Started() const { return flags_->started; }
  void Release() { flags_->release = true; }

 private:
  struct Flags {
    std::atomic<bool> started{false}, release{false};
  };
  std::shared_ptr<Flags> flags_ = std::make_shared<Flags>();
};

class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// Clicks the list's second tab: true when the window took the click and painted the tabs.
bool SecondTabClickIsPainted(TForm1& f) {
  QTabBar* tabs = f.pcList->tabBar();
  const PaintCounter painted(tabs);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  return f.pcList->currentIndex() == 1 && QTest::qWaitFor([&] { return painted.count > 0; }, 2000);
}

// The preview runs beside the window: while a 20-megapixel photo is being made ready (held at
// its start here, so that it surely still runs), a click on a tab is handled and painted; the
// result then arrives by itself.
TEST_F(MainWindow, PreviewLeavesTheWindowResponsive) {
  WritePhoto(folder.File("big.jpg"), 5472, 3648);
  TForm1& f = Start();
  f.AddFiles({Path("big.jpg")});
  THold hold;
  f.Previewer().SetBeforeJobHook(hold.Hook());
  QTreeWidgetItem* item = f.lvFiles->topLevelItem(0);
  QTest::mouseClick(f.lvFiles->viewport(), Qt::LeftButton, {},
                    f.lvFiles->visualItemRect(item).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return hold.Started(); }));
  EXPECT_TRUE(f.pbPreviewBusy->isVisible());
  EXPECT_TRUE(SecondTabClickIsPainted(f));
  EXPECT_TRUE(f.PreviewBusy());  // still held at its start
  hold.Release();
  ASSERT_TRUE(f.WaitForPreview());
  EXPECT_FALSE(f.pbPreviewBusy->isVisible());
  EXPECT_EQ(item->text(1), "5472 x 3648");
  EXPECT_EQ(f.imgv1->Bitmap().Width(), 5472);
}

// A batch run goes beside the window as well: while it runs (held before its first file
// here), a click on a tab is handled and painted, Delete leaves the list alone, and no second
// run can start; the run then ends by itself with its file written and its result shown.
TEST_F(MainWindow, BatchRunLeavesTheWindowResponsive) {
  WritePhoto(folder.File("photo.jpg"), 1600, 1200);
  THold hold;
  TForm1& f = Start({"shrinkwell"}, [held = hold.Hook()](const TBatchRun&) { held(); });
  f.SelectLanguage("english");
  f.AddFiles({Path("photo.jpg")});
  QStringList messages;
  f.ShowRunSummary = [&messages](TfrmRunSummary& box) { messages << box.Summary().text; };
  f.ConvertAll(std::make_unique<TfrmConvertOpt>(&f, f.MsgBox(), f.Ressource()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return hold.Started(); }));
  EXPECT_TRUE(f.BatchRunning());
  EXPECT_FALSE(f.acConvertAll->isEnabled());
  EXPECT_TRUE(SecondTabClickIsPainted(f));
  f.lvFiles->topLevelItem(0)->setSelected(true);
  f.DeleteSelectedFiles();
  EXPECT_EQ(f.lvFiles->topLevelItemCount(), 1);
  EXPECT_TRUE(f.BatchRunning());  // still held
  EXPECT_TRUE(messages.isEmpty());
  hold.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.BatchRunning(); }, 60000));
  EXPECT_EQ(messages, QStringList({"Finished\r\n1 file converted"}));
  EXPECT_TRUE(std::filesystem::exists(folder.File("comp_photo.jpg")));
  EXPECT_FALSE(f.lvFiles->topLevelItem(0)->text(kResultColumn).isEmpty());
  EXPECT_TRUE(f.acConvertAll->isEnabled());
}

// Options that change the file preview it again by themselves, once the typing pauses; a
// newer request supersedes the one before.
TEST_F(MainWindow, ChangedLimitPreviewsAgainWithoutAClick) {
  WritePhoto(folder.File("photo.jpg"), 640, 480);
  TForm1& f = Start();
  f.SelectLanguage("english");
  f.cbReduce->click();
  f.dfSizeKB->SetValue(60);
  f.AddFiles({Path("photo.jpg")});
  f.lvFiles->topLevelItem(0)->setSelected(true);
  ASSERT_TRUE(f.WaitForPreview());
  const QString before = f.labNewSize->text();
  ASSERT_TRUE(before.endsWith(" KB")) << before.toStdString();
  f.dfSizeKB->setFocus();
  f.dfSizeKB->selectAll();
  QTest::keyClicks(f.dfSizeKB, "20");
  EXPECT_TRUE(f.PreviewBusy());  // waiting for the pause
  ASSERT_TRUE(f.WaitForPreview());
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_NE(f.labNewSize->text(), before);
  EXPECT_LE(f.locale().toDouble(f.labNewSize->text().chopped(3)), 20.0);
  EXPECT_EQ(f.dfJPGQual->AsInteger(), f.labJpgQual->text().chopped(1).toInt());
}

// A picture opens fitted to the view; a scale the user chooses stays for the next previews of
// that file, until Fit.
TEST_F(MainWindow, PreviewOpensFittedAndKeepsTheChosenScale) {
  WritePhoto(folder.File("photo.jpg"), 1200, 900);
  TForm1& f = Start();
  if (f.cbResize->isChecked()) f.cbResize->click();
  f.AddFiles({Path("photo.jpg")});
  f.lvFiles->topLevelItem(0)->setSelected(true);
  ASSERT_TRUE(f.WaitForPreview());
  ASSERT_LT(f.imgv1->contentsRect().width(), 1200);
  const auto fitted = [&] {
    const QSize room = f.imgv1->contentsRect().size();  // without scroll bars
    const double s = f.imgv1->Scale();
    return s < 1 && 1200 * s <= room.width() + 0.5 && 900 * s <= room.height() + 0.5 &&
           (1200 * s > room.width() - 2 || 900 * s > room.height() - 2);
  };
  EXPECT_TRUE(fitted()) << f.imgv1->Scale();
  EXPECT_EQ(f.labPictureSize->text(), "1200 x 900 \u2192 1200 x 900");
  // Seen whole beside the size and quality, at the window's first size.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_GE(f.labPictureSize->width(), f.labPictureSize->sizeHint().width());
  f.pbZoom100->click();
  EXPECT_EQ(f.imgv1->Scale(), 1.0);
  f.cbExif->click();  // an option changes: the same file again
  f.cbExif->click();
  ASSERT_TRUE(f.WaitForPreview());
  EXPECT_EQ(f.imgv1->Scale(), 1.0);
  f.pbZoomFit->click();
  EXPECT_TRUE(fitted()) << f.imgv1->Scale();
}

// The window fits an 800 x 600 screen, with a preview shown: neither the zoom row nor the
// picture's sizes make it wider.
TEST_F(MainWindow, FitsASmallScreen) {
  WritePhoto(folder.File("photo.jpg"), 640, 480);
  TForm1& f = Start();
  f.AddFiles({Path("photo.jpg")});
  ASSERT_TRUE(f.PreviewFile(Path("photo.jpg")));
  EXPECT_LE(f.minimumSizeHint().width(), 800);
  EXPECT_LE(f.minimumSizeHint().height(), 600);
}

TEST_F(MainWindow, UnknownExtensionIsReported) {
  folder.Write("x.xyz", "GIF89b: no picture that any reader knows");
  TForm1& f = Start();
  f.SelectLanguage("english");
  EXPECT_FALSE(f.PreviewFile(Path("x.xyz")));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], "Unknown file extension:.XYZ");
  EXPECT_TRUE(f.imgv1->Bitmap().Empty());
}

TEST_F(MainWindow, DamagedFileLeavesTheWindowUsable) {
  folder.Write("bad.jpg", "not a jpeg at all");
  WritePhoto(folder.File("good.jpg"), 64, 48);
  TForm1& f = Start();
  f.AddFiles({Path("bad.jpg"), Path("good.jpg")});
  f.lvFiles->topLevelItem(0)->setSelected(true);
  f.PreviewSelected();
  ASSERT_TRUE(f.WaitForPreview());
  ASSERT_EQ(errors.size(), 1) << errors.join("|").toStdString();
  EXPECT_TRUE(errors[0].contains("bad.jpg")) << errors[0].toStdString();
  EXPECT_EQ(f.lvFiles->topLevelItem(0)->text(1), "");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the busy cursor is gone
  f.lvFiles->clearSelection();
  f.lvFiles->topLevelItem(1)->setSelected(true);
  f.PreviewSelected();
  ASSERT_TRUE(f.WaitForPreview());
  EXPECT_EQ(f.lvFiles->topLevelItem(1)->text(1), "64 x 48");
}

TEST(OpenDialog, ListsEveryReadableExtensionWithAllPicturesFirst) {
  const QStringList filters = PictureFileFilters();
  ASSERT_EQ(filters.size(), static_cast<qsizetype>(PictureFormats().size()) + 1);
  EXPECT_TRUE(filters[0].startsWith("All pictures (*.jpg *.jpeg ")) << filters[0].toStdString();
  for (const std::string& ext : AllPictureExtensions()) {
    const QString pattern = "*" + QString::fromStdString(ext).toLower();
    EXPECT_TRUE(filters[0].contains(pattern + " ") || filters[0].endsWith(pattern + ")"))
        << ext;
  }
  EXPECT_TRUE(filters.contains("JPEG (*.jpg *.jpeg *.jpe)"));
  EXPECT_TRUE(filters.contains("Paint Shop Pro (*.psp *.pspimage)"));
}

}  // namespace
}  // namespace sw
