/*
 * Runs translation scripts against real Qt widgets, from script lines to the captions shown. Each
 * test window carries a translator holding its script, and one switcher in the main form passes a
 * language change to the translators in creation order. Importing only extends the scripts, so a
 * test must call SetLanguage afterwards before it looks at widgets. The fixture builds the same
 * window tree for each test, and the last test goes without a switcher to show a translator
 * working alone.
 */
#include "app/multilanguage.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "../test_folder.h"
#include "app/component_tree.h"
#include "run/language_file.h"
#include "app/multilanguage_utils.h"
#include "base/error.h"

namespace sw {
namespace {

// A window of the test application: a translation component created first, then a label and
// a check box nested in a group box and a layout.
QWidget* NewWindow(QWidget* owner, const QString& name, const QString& lngName) {
  auto* window = new QWidget(owner, Qt::Window);
  SetUniqueWindowName(window, name);
  // The window owns the translator, so no pointer is kept here; LngOf finds it again through the
  // object tree.
  new TMultilanguage(window, lngName);
  auto* layout = new QVBoxLayout(window);
  auto* group = new QGroupBox("Options");
  auto* inner = new QVBoxLayout(group);
  auto* label = new QLabel("label");
  label->setObjectName("labA");
  auto* check = new QCheckBox("check");
  check->setObjectName("cbExif");
  inner->addWidget(label);
  inner->addWidget(check);
  layout->addWidget(group);
  return window;
}

// The main form also owns windows with translators of their own. findChild prefers the object
// closest to the window, so the form's own translator is the one returned.
TMultilanguage* LngOf(QWidget* window) {
  return window->findChild<TMultilanguage*>();
}

class MultilanguageTest : public ::testing::Test {
 protected:
  // The order of creation is part of what the tests check: the form comes first, then frmFrameOpt,
  // then frmMsgBox, and both spreading and export follow it. The windows, the switcher and the
  // widgets belong to the form, so the raw pointers below are valid as long as form is.
  void SetUp() override {
    form.reset(NewWindow(nullptr, "Form1", "lng"));
    // Of the windows without an owner only this one is registered. The splash window in the export
    // test is not, and its texts do not appear in the exported list.
    SetApplicationOwned(form.get());
    sync = new TMultilanguageSync(form.get());
    list = new QListWidget(form.get());
    list->setObjectName("ListBox1");
    list->addItems({"Filename", "Size", "KB"});
    files = new QTreeWidget(form.get());
    files->setObjectName("lvFiles");
    files->setHeaderLabels({"a", "b", "c"});
    auto* tabs = new QTabWidget(form.get());
    auto* page = new QWidget;
    page->setObjectName("tsFiles");
    // addTab takes ownership of the page, which was created without a parent.
    tabs->addTab(page, "Files");
    auto* close = new QPushButton("Close", page);
    close->setObjectName("pbClose");
    frameOpt = NewWindow(form.get(), "frmFrameOpt", "Multilanguage1");
    msgBox = NewWindow(form.get(), "frmMsgBox", "Multilanguage1");
  }

  // Looks for a label first and then for a button. The name must belong to one of the two, because
  // the second lookup is used unchecked.
  QString Caption(QWidget* window, const char* name) {
    if (auto* label = window->findChild<QLabel*>(name)) return label->text();
    return window->findChild<QAbstractButton*>(name)->text();
  }

  std::unique_ptr<QWidget> form;
  TMultilanguageSync* sync = nullptr;
  QListWidget* list = nullptr;
  QTreeWidget* files = nullptr;
  QWidget* frameOpt = nullptr;
  QWidget* msgBox = nullptr;
};

// Sends one script through the reading rules and the widgets at once. Entries that name no
// component or have no equals sign are passed over without an error, and names are matched without
// case, so cbEXIF reaches cbExif.
TEST_F(MultilanguageTest, BuiltInScriptRules) {
  LngOf(form.get())
      ->AppendScript({
          "[ENGLISH]",
          "labA.Caption = ' x '",
          "cbEXIF.Caption = 'Retain EXIF Data'",
          "; pbClose.Caption = 'comment'",
          "pbClose.Caption without equals",
          "",
          "labMissing.Caption = 'gone'",
          "pbClose.Caption =   Close it   ",
          "ListBox1.Items = 'Name\\nSize\\nKB\\n'",
          "lvFiles.Columns[1].Caption = 'Size'",
          "tsFiles.Caption = 'Files\\nand more'",
          "Caption = 'Main'",
          "pbClose.Hint = 'a\\Nb'",
          "[german]",
          "labA.Caption = 'deutsch'",
      });
  sync->SetLanguage("english");
  EXPECT_EQ(Caption(form.get(), "labA"), " x ");
  EXPECT_EQ(Caption(form.get(), "cbExif"), "Retain EXIF Data");
  EXPECT_EQ(Caption(form.get(), "pbClose"), "Close it");
  const QStringList items = {"Name", "Size", "KB"};
  // Stops here on a wrong count, because item(i) returns null beyond the end and the loop would
  // dereference it.
  ASSERT_EQ(list->count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->item(i)->text(), items[i]);
  // Column indexes start at 0, so Columns[1] is the second header and the first keeps its text.
  EXPECT_EQ(files->headerItem()->text(1), "Size");
  EXPECT_EQ(files->headerItem()->text(0), "a");
  auto* tabs = form->findChild<QTabWidget*>();
  // The caption of a tab page goes to its tab, with \n turned into CR LF.
  EXPECT_EQ(tabs->tabText(0), "Files\r\nand more");
  // A name without a component path addresses the window itself.
  EXPECT_EQ(form->windowTitle(), "Main");
  EXPECT_EQ(form->findChild<QPushButton*>("pbClose")->toolTip(), "a\\Nb");
  // Comments and blank lines are left out, but the line without an equals sign and the one for
  // labMissing still count, which gives ten.
  EXPECT_EQ(LngOf(form.get())->CurrentLines().size(), 10);
}

TEST_F(MultilanguageTest, ListLinesWithAndWithoutClosingBreak) {
  for (const char* value : {"'A\\nB\\nC\\n'", "'A\\nB\\nC'"}) {
    SCOPED_TRACE(value);
    // Empties the list so that the second pass cannot succeed on items left by the first.
    list->clear();
    ApplyLines(form.get(), {QString("ListBox1.Items = ") + value});
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "C");
  }
}

TEST_F(MultilanguageTest, GetTextGivesTheFirstEntryOrNothing) {
  TMultilanguage* lng = LngOf(form.get());
  lng->SetScript({"[english]", "Str1 = 'first'", "Str1 = 'second'", "str2 = 'lower'"});
  sync->SetLanguage("english");
  // The first of two equal names wins, and this lookup minds case: the entry str2 does not answer
  // to Str2.
  EXPECT_EQ(lng->GetText("Str1"), "first");
  EXPECT_EQ(lng->GetText("Str2"), "");
  EXPECT_EQ(lng->GetText("Str3"), "");
}

TEST_F(MultilanguageTest, SpreadingFollowsCreationOrderAndStopsAtAnError) {
  QStringList order;
  for (QWidget* w : {form.get(), frameOpt, msgBox}) {
    QObject::connect(LngOf(w), &TMultilanguage::translated,
                     [&order, w](TMultilanguage*) { order << w->objectName(); });
  }
  sync->SetLanguage("english");
  EXPECT_EQ(order, QStringList({"Form1", "frmFrameOpt", "frmMsgBox"}));

  order.clear();
  LngOf(form.get())->AppendScript({"[english]", "labA.Caption = 'main'"});
  // The values wide and maybe cannot be read for their properties. The caption stands before them
  // and the hint after them, which shows where the pass breaks off.
  LngOf(frameOpt)->AppendScript({"[english]", "labA.Caption = 'before'", "labA.Width = wide",
                                 "cbExif.Visible = maybe", "labA.Hint = 'after'"});
  LngOf(msgBox)->AppendScript({"[english]", "labA.Caption = 'later window'"});
  EXPECT_THROW(sync->SetLanguage("english"), Error);
  EXPECT_EQ(order, QStringList({"Form1"}));  // no OnTranslate for the failing pass
  // Nothing is rolled back: windows already done keep their new texts, the failing window keeps
  // the lines applied before the error, and frmMsgBox is not reached and still shows its initial
  // text.
  EXPECT_EQ(Caption(form.get(), "labA"), "main");
  EXPECT_EQ(Caption(frameOpt, "labA"), "before");
  EXPECT_EQ(frameOpt->findChild<QLabel*>("labA")->toolTip(), "");
  EXPECT_EQ(Caption(msgBox, "labA"), "label");
  EXPECT_EQ(sync->Language(), "english");
}

// The tree has three columns, so 0 to 2 are valid and 3 is the first index past the end.
TEST_F(MultilanguageTest, ColumnIndexOutsideTheCollectionIsAnError) {
  EXPECT_THROW(ApplyLines(form.get(), {"lvFiles.Columns[3].Caption = 'x'"}), Error);
  EXPECT_THROW(ApplyLines(form.get(), {"lvFiles.Columns[-1].Caption = 'x'"}), Error);
  // An index that does not read leaves the collection itself, which has no caption.
  ApplyLines(form.get(), {"lvFiles.Columns[x].Caption = 'x'", "lvFiles.Columns[2].Caption = 'KB'"});
  EXPECT_EQ(files->headerItem()->text(2), "KB");
}

// Covers the cases an import has to sort out: a section split in two with different case, a window
// that does not exist, and a path that stops at a window without naming its translator. Only the
// sections for Form1.lng and frmFrameOpt's translator reach a script.
const QStringList kGermanFile = {
    "; translated by hand",
    "[Form1.lng]",
    "labA.Caption = 'Hauptfenster'",
    "[Form1.frmFrameOpt.Multilanguage1]",
    "labA.Caption = 'Rahmen'",
    "[Form1.frmGone.Multilanguage1]",
    "labA.Caption = 'nie'",
    "[Form1.frmFrameOpt]",
    "labA.Caption = 'kein Übersetzer'",
    "[FORM1.LNG]",
    "cbExif.Caption = 'EXIF behalten'",
};

TEST_F(MultilanguageTest, ImportAppendsSectionsOfExistingComponents) {
  TMultilanguage* main = LngOf(form.get());
  main->AppendScript({"[english]", "labA.Caption = 'Main'"});
  sync->ImportLanguage("German", kGermanFile);
  EXPECT_EQ(Caption(form.get(), "labA"), "label");  // importing does not translate
  // Both parts of the Form1.lng section end up under one header, which is spelled as the language
  // was passed in and set off by an empty line.
  EXPECT_EQ(main->Script(),
            QStringList({"[english]", "labA.Caption = 'Main'", "", "[German]",
                         "labA.Caption = 'Hauptfenster'", "cbExif.Caption = 'EXIF behalten'"}));
  // A translator without a section in the file gets no header either.
  EXPECT_EQ(LngOf(msgBox)->Script(), QStringList());
  sync->SetLanguage("german");
  EXPECT_EQ(Caption(form.get(), "labA"), "Hauptfenster");
  EXPECT_EQ(Caption(form.get(), "cbExif"), "EXIF behalten");
  // The section [Form1.frmFrameOpt] has no effect, otherwise its later caption would have replaced
  // this one.
  EXPECT_EQ(Caption(frameOpt, "labA"), "Rahmen");
  EXPECT_EQ(Caption(msgBox, "labA"), "label");
}

TEST_F(MultilanguageTest, TwoImportsGiveTheSameTexts) {
  sync->ImportLanguage("german", kGermanFile);
  sync->SetLanguage("german");
  const QString once = Caption(frameOpt, "labA") + Caption(form.get(), "cbExif");
  sync->ImportLanguage("german", kGermanFile);
  sync->SetLanguage("german");
  EXPECT_EQ(Caption(frameOpt, "labA") + Caption(form.get(), "cbExif"), once);
  // A second import appends its section again and does not replace the first. The texts stay the
  // same because both sections hold equal lines.
  EXPECT_EQ(LngOf(frameOpt)->Script().count("[german]"), 2);
}

// No script here has an English section, so there is nothing to fall back on, and cbExif keeps the
// German text that French does not cover.
TEST_F(MultilanguageTest, PreviousTextStaysWhenANewLanguageLacksIt) {
  sync->ImportLanguage("german", kGermanFile);
  sync->ImportLanguage("french", {"[Form1.lng]", "labA.Caption = 'Principal'"});
  sync->SetLanguage("german");
  sync->SetLanguage("french");
  EXPECT_EQ(Caption(form.get(), "labA"), "Principal");
  EXPECT_EQ(Caption(form.get(), "cbExif"), "EXIF behalten");
}

TEST_F(MultilanguageTest, TextsALanguageLacksAreEnglishOneByOne) {
  LngOf(form.get())->AppendScript({"[english]", "labA.Caption = 'Main'", "cbExif.Caption = 'Exif'"});
  LngOf(frameOpt)->AppendScript({"[english]", "labA.Caption = 'Frame'"});
  sync->ImportLanguage("german", kGermanFile);
  sync->ImportLanguage("french", {"[Form1.lng]", "labA.Caption = 'Principal'", "cbExif.Caption = ''"});
  sync->SetLanguage("german");
  sync->SetLanguage("french");
  EXPECT_EQ(Caption(form.get(), "labA"), "Principal");
  EXPECT_EQ(Caption(form.get(), "cbExif"), "Exif");  // empty in French: English, not German
  // This window has no French section, so its English text replaces the German one set just
  // before.
  EXPECT_EQ(Caption(frameOpt, "labA"), "Frame");
  // The lookup sees the completed texts, not just the French lines, so an empty translation yields
  // English here too.
  EXPECT_EQ(LngOf(form.get())->GetText("cbExif.Caption"), "Exif");
  // Each entry joins the translator's path and the text name. frmMsgBox has no English texts and
  // therefore cannot lack any.
  EXPECT_EQ(sync->MissingTexts("french"),
            QStringList({"Form1.lng cbExif.Caption", "Form1.frmFrameOpt.Multilanguage1 labA.Caption"}));
  EXPECT_TRUE(sync->MissingTexts("german").isEmpty());
  EXPECT_TRUE(sync->MissingTexts("english").isEmpty());
}

TEST_F(MultilanguageTest, ExportOrderAndWindowNameSuffixes) {
  // A window outside the ownership tree, like the start-up splash, still takes its name.
  std::unique_ptr<QWidget> splash(NewWindow(nullptr, "frmAbout", "lng"));
  LngOf(splash.get())->AppendScript({"[english]", "Caption = 'About'"});
  // The splash already holds the plain name, so this window gets the suffix _1, which also becomes
  // part of its path in the export.
  QWidget* about = NewWindow(form.get(), "frmAbout", "lng");
  QWidget* second = NewWindow(form.get(), "frmMsgBox", "Multilanguage1");
  EXPECT_EQ(splash->objectName(), "frmAbout");
  EXPECT_EQ(about->objectName(), "frmAbout_1");
  EXPECT_EQ(second->objectName(), "frmMsgBox_1");
  // Taken names are compared without case, but the new name keeps its own spelling: after
  // frmMsgBox and frmMsgBox_1 the next free number is 2.
  EXPECT_EQ(NewWindow(form.get(), "FRMMSGBOX", "x")->objectName(), "FRMMSGBOX_2");

  LngOf(form.get())->AppendScript({"[english]", "labA.Caption = 'Main'", "[german]", "x = 1"});
  LngOf(frameOpt)->AppendScript({"[English]", "; note", "labA.Caption = 'Frame'"});
  LngOf(about)->AppendScript({"[english]", "Caption = 'About'"});
  QStringList out = {"stale"};
  sync->ExportLanguage("english", out);
  // Each translator contributes an empty line and a header even if it has no English lines.
  // Comments and other languages are dropped, the old content of out is gone, and frmAbout_1
  // stands before frmMsgBox_1 because it was created first.
  EXPECT_EQ(out, QStringList({"", "[Form1.lng]", "labA.Caption = 'Main'", "",
                              "[Form1.frmFrameOpt.Multilanguage1]", "labA.Caption = 'Frame'", "",
                              "[Form1.frmMsgBox.Multilanguage1]", "", "[Form1.frmAbout_1.lng]",
                              "Caption = 'About'", "", "[Form1.frmMsgBox_1.Multilanguage1]", "",
                              "[Form1.FRMMSGBOX_2.x]"}));
}

// The blanks in ' x ' and the \n escape are the parts most easily lost on the way through a file.
// Both survive only if the export writes the values still quoted and escaped.
TEST_F(MultilanguageTest, ExportedFileImportedAgainChangesNothing) {
  LngOf(form.get())->AppendScript({"[english]", "labA.Caption = ' x '", "cbEXIF.Caption = 'Exif'"});
  LngOf(frameOpt)->AppendScript({"[english]", "labA.Caption = 'Frame\\nsecond'"});
  sync->SetLanguage("english");
  QStringList exported;
  sync->ExportLanguage("english", exported);
  test::TempFolder folder;
  const QString file = QString::fromStdString(folder.File("english.lng"));
  WriteLanguageFile(file, exported);
  const QString before =
      Caption(form.get(), "labA") + Caption(form.get(), "cbExif") + Caption(frameOpt, "labA");
  sync->ImportLanguage("english", ReadLanguageFile(file));
  sync->SetLanguage("english");
  EXPECT_EQ(Caption(form.get(), "labA") + Caption(form.get(), "cbExif") + Caption(frameOpt, "labA"),
            before);
}

TEST_F(MultilanguageTest, Windows1252FileWithUmlauts) {
  test::TempFolder folder;
  // The bytes F6, DF and FC are ö, ß and ü in Windows-1252 and do not form valid UTF-8. The
  // literal is split after DF and FC because a hex escape would otherwise take the following e or
  // b as another digit.
  folder.Write("german.lng",
               "[Form1.frmFrameOpt.Multilanguage1]\r\nlabA.Caption = 'Gr\xF6\xDF"
               "e \xFC"
               "ber'\r\n");
  sync->ImportLanguage("german",
                       ReadLanguageFile(QString::fromStdString(folder.File("german.lng"))));
  sync->SetLanguage("german");
  EXPECT_EQ(Caption(frameOpt, "labA"), QString::fromUtf8("Größe über"));
}

TEST_F(MultilanguageTest, LoadedWindowTranslatesWithTheCurrentLanguage) {
  sync->SetLanguage("english");
  QWidget* later = NewWindow(form.get(), "frmConvertOpt", "Multilanguage1");
  TMultilanguage* lng = LngOf(later);
  lng->AppendScript({"[english]", "labA.Caption = 'Destination'"});
  QSignalSpy translated(lng, &TMultilanguage::translated);
  // The language was chosen before this window existed, so Loaded has to catch up by applying the
  // current one, and it signals translated once.
  lng->Loaded();
  EXPECT_EQ(Caption(later, "labA"), "Destination");
  EXPECT_EQ(translated.count(), 1);
  EXPECT_EQ(lng->Language(), "english");
  lng->SetLanguage("german");  // through the switcher: every window
  EXPECT_EQ(sync->Language(), "german");
  EXPECT_EQ(translated.count(), 2);
}

TEST(MultilanguageAloneTest, WithoutSwitcherOnlyTheOwnWindowTranslates) {
  std::unique_ptr<QWidget> window(NewWindow(nullptr, "frmAlone", "lng"));
  TMultilanguage* lng = LngOf(window.get());
  // Later expectations hold only without a switcher, so the test stops if one is still registered.
  ASSERT_EQ(TMultilanguageSync::Find(), nullptr);
  EXPECT_EQ(lng->Language(), "");
  // With the empty language current, lines ahead of the first header are the active ones, and
  // SetScript applies them at once without a call to SetLanguage.
  lng->SetScript({"labA.Caption = 'no section'", "[english]", "labA.Caption = 'own'"});
  EXPECT_EQ(window->findChild<QLabel*>("labA")->text(), "no section");  // the empty language
  lng->SetLanguage("English");
  // The language keeps the spelling it was set with, although it selects the section [english].
  EXPECT_EQ(lng->Language(), "English");
  EXPECT_EQ(window->findChild<QLabel*>("labA")->text(), "own");
}

}  // namespace
}  // namespace sw
