/*
 * Runs the settings browser inside a real main window on a temporary program folder. The tests
 * write settings files, start the window on one of them and then switch by selecting a list entry
 * or by adding a file through a replaced save dialog. Ressource()->SettingName is the state shared
 * by window and browser: it names the file in force, which the list marks. A switch by selection
 * saves into the old file, changes the name and loads the new file, in that order; the results are
 * read back with TIniFile. The last test docks a browser without a main window.
 */
#include "ui/setting_browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "../test_folder.h"
#include "../write_limit.h"
#include "app/component_tree.h"
#include "app/error_report.h"
#include "base/ini_file.h"
#include "app/multilanguage.h"
#include "run/program_folder.h"
#include "app/ressource.h"
#include "ui/main_window.h"
#include "ui/numeric_edit.h"

namespace sw {
namespace {

// GoogleTest makes a new fixture object for each test, so every test has a folder of its own and
// starts with empty saves and loads.
class SettingBrowserTest : public ::testing::Test {
 protected:
  // The language files are copied, not used in place, so that a test can add one of its own, such
  // as Language/test.lng, without touching the originals.
  void SetUp() override {
    SetProgramFolder(folder.Path());
    std::filesystem::copy(SHRINKWELL_LANGUAGE_DIR, folder.File("Language"),
                          std::filesystem::copy_options::recursive);
  }
  // Reporters set by the tests refer to their local lists. Those tests declare the list before the
  // window, so that a report made while the window closes still finds it; the reporter itself is
  // removed here, also after a failed ASSERT.
  void TearDown() override {
    SetErrorReporter(nullptr);
    SetProgramFolder("");
  }

  // A main window on settingName (relative to the program folder), "Settings" tab open.
  std::unique_ptr<TForm1> Start(const QString& settingName) {
    // "prog" takes the place of the program's name, the first argument. The check below matters
    // because a refused file does not stop the start: another name would then be in force and the
    // test would work on the wrong file.
    auto form = std::make_unique<TForm1>(QStringList{"prog", "/Ini=" + settingName});
    EXPECT_EQ(form->Ressource()->SettingName, settingName);
    // Opening the tab is what fills the browser's list; without it Entry would find nothing to
    // select.
    form->pcList->setCurrentWidget(form->tsSettings);
    return form;
  }

  // Wraps the main window's handlers to record which file was current at each call.
  void Record(TForm1& form) {
    // The replaced handlers still call the window's own save and load, so a recorded switch has
    // its full effect. The name is noted before the call: going from a.ini to b.ini gives "a.ini"
    // in saves and "b.ini" in loads.
    TfrmSettingBrowser* browser = form.SettingBrowser();
    browser->OnSaveSettings = [this, &form] {
      saves << form.Ressource()->SettingName;
      form.SaveAllSettings();
    };
    browser->OnLoadSettings = [this, &form] {
      loads << form.Ressource()->SettingName;
      form.LoadAllSettings();
    };
  }

  // The names come in the order shown, so a comparison with a list checks the sorting too.
  static QStringList Entries(const TfrmSettingBrowser* browser) {
    QStringList names;
    for (int i = 0; i < browser->lvSettings->topLevelItemCount(); ++i) {
      names << browser->lvSettings->topLevelItem(i)->text(0);
    }
    return names;
  }

  // The selected entry; "" when none, "<several>" when more than one.
  static QString Selected(const TfrmSettingBrowser* browser) {
    const auto items = browser->lvSettings->selectedItems();
    if (items.size() > 1) return "<several>";
    if (items.isEmpty()) return "";
    // Arrow keys move from the current item, not from the selected one; if the two differed, the
    // next key press would start at the wrong entry.
    EXPECT_EQ(browser->lvSettings->currentItem(), items.first());
    return items.first()->text(0);
  }

  // Finds by the exact spelling, case included, and gives nullptr when the name is not listed.
  static QTreeWidgetItem* Entry(const TfrmSettingBrowser* browser, const QString& name) {
    const auto found = browser->lvSettings->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
  }

  test::TempFolder folder;
  // Filled only after Record was called; a test that expects them to be empty must call it first,
  // or the check proves nothing.
  QStringList saves, loads;
};

TEST_F(SettingBrowserTest, ListsIniFilesAndSelectsTheCurrentOne) {
  folder.Write("a.ini", "");
  folder.Write("B.INI", "");
  folder.Write("c.Ini", "");
  folder.Write("Shrinkwell.ini", "[Main]\nSetting=a.ini\n");
  folder.Write("notes.txt", "");
  // Three more names end in .ini: a folder, a link to a file and a link that leads nowhere. Of
  // these only link.ini is expected in the list.
  std::filesystem::create_directories(folder.File("folder.ini"));
  std::filesystem::create_symlink(folder.File("c.Ini"), folder.File("link.ini"));
  std::filesystem::create_symlink(folder.File("gone"), folder.File("broken.ini"));
  auto form = Start("a.ini");
  TfrmSettingBrowser* browser = form->SettingBrowser();
  // Recording starts once the window is up, so that only calls caused by RefreshList are counted.
  Record(*form);
  // Sorted without regard to case: by byte values "B.INI" and "Shrinkwell.ini" would come before
  // "a.ini".
  const QStringList listed = {"a.ini", "B.INI", "c.Ini", "link.ini", "Shrinkwell.ini"};
  struct Case {
    QString current;
    QString selected;
  };
  // A name that differs only in case still marks its entry, "b.ini" for example the file "B.INI".
  // Nothing is marked for a missing file, nor for notes.txt, which exists but is not listed.
  const Case cases[] = {
      {"a.ini", "a.ini"}, {"b.ini", "B.INI"},
      {"C.INI", "c.Ini"}, {"Shrinkwell.ini", "Shrinkwell.ini"},  // the master file too
      {"gone.ini", ""},   {"notes.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current.toStdString());
    // Set directly, past any switch, so that RefreshList alone has to find the entry for it.
    form->Ressource()->SettingName = c.current;
    browser->RefreshList();
    EXPECT_EQ(Entries(browser), listed);
    EXPECT_EQ(Selected(browser), c.selected);
    EXPECT_FALSE(browser->Updating);
  }
  EXPECT_TRUE(saves.isEmpty());  // refilling the list switches nothing
  EXPECT_TRUE(loads.isEmpty());
}

// Needs a file system that tells upper from lower case, as the two files would otherwise be one.
// Both spellings are tried in turn, so simply taking the first match that ignores case would fail
// for one of them.
TEST_F(SettingBrowserTest, SameNameButForCasePrefersTheExactSpelling) {
  folder.Write("Work.ini", "");
  folder.Write("work.ini", "");
  auto form = Start("work.ini");
  EXPECT_EQ(Selected(form->SettingBrowser()), "work.ini");
  form->Ressource()->SettingName = "Work.ini";
  form->SettingBrowser()->RefreshList();
  EXPECT_EQ(Selected(form->SettingBrowser()), "Work.ini");
}

TEST_F(SettingBrowserTest, OpeningTheSettingsTabRefreshesTheList) {
  folder.Write("a.ini", "");
  // Built without Start, which would open the tab and so fill the list before the first check.
  TForm1 form({"prog", "/Ini=a.ini"});
  TfrmSettingBrowser* browser = form.SettingBrowser();
  EXPECT_EQ(browser->parentWidget(), form.tsSettings);
  EXPECT_FALSE(browser->isWindow());
  EXPECT_TRUE(Entries(browser).isEmpty());  // nothing until the tab is opened
  form.pcList->setCurrentWidget(form.tsSettings);
  EXPECT_EQ(Entries(browser), QStringList({"a.ini"}));
  // The new file must not show up when the tab is left, only when it is opened again.
  folder.Write("b.ini", "");
  form.pcList->setCurrentWidget(form.tsFiles);
  EXPECT_EQ(Entries(browser), QStringList({"a.ini"}));
  form.pcList->setCurrentWidget(form.tsSettings);
  EXPECT_EQ(Entries(browser), QStringList({"a.ini", "b.ini"}));
  EXPECT_EQ(Selected(browser), "a.ini");
}

TEST_F(SettingBrowserTest, SelectingSavesIntoTheOldFileAndLoadsTheNewOne) {
  folder.Write("a.ini", "[Main]\nResize=1\nResizeWidth=800\n");
  folder.Write("b.ini", "[Main]\nResize=0\nResizeWidth=321\nExif=0\n");
  auto form = Start("a.ini");
  ASSERT_TRUE(form->cbResize->isChecked());
  ASSERT_EQ(form->dfWidth->AsInteger(), 800);
  // This value is in no file yet. It has to reach a.ini through the switch, replacing the 800
  // there, and come back when a.ini is selected again.
  form->dfWidth->SetValue(640);

  form->SettingBrowser()->lvSettings->setCurrentItem(Entry(form->SettingBrowser(), "b.ini"));
  EXPECT_EQ(form->Ressource()->SettingName, "b.ini");
  EXPECT_EQ(TIniFile(folder.File("a.ini")).ReadInteger("Main", "ResizeWidth", 0), 640);
  EXPECT_FALSE(form->cbResize->isChecked());
  EXPECT_EQ(form->dfWidth->AsInteger(), 321);
  EXPECT_FALSE(form->cbExif->isChecked());

  form->SettingBrowser()->lvSettings->setCurrentItem(Entry(form->SettingBrowser(), "a.ini"));
  EXPECT_EQ(form->Ressource()->SettingName, "a.ini");
  EXPECT_TRUE(form->cbResize->isChecked());
  EXPECT_EQ(form->dfWidth->AsInteger(), 640);
  // Going back to a.ini saved the window into b.ini, so its Exif=0 must have survived the way
  // through the check box. The default is true, so a lost key fails as well.
  EXPECT_TRUE(TIniFile(folder.File("b.ini")).ReadBool("Main", "Exif", true) == false);
}

// A first start without any settings file: a settings file added in the browser (and any
// later switch) is recorded in the master settings file at once, so that the next start comes
// back to it with its language and options; the title names the file in force.
TEST_F(SettingBrowserTest, TheFileInForceIsRecordedWhenItChanges) {
  ASSERT_FALSE(std::filesystem::exists(folder.File("Shrinkwell.ini")));
  const auto master = [this] {
    return TIniFile(folder.File("Shrinkwell.ini")).ReadString("Main", "Setting", "<none>");
  };
  {
    // The window lives only in this block. It is gone before the second start, which therefore
    // knows nothing but what was written to disk.
    auto form = std::make_unique<TForm1>(QStringList{"prog"});
    form->show();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Shrinkwell \u2013 Shrinkwell.ini"));
    form->SelectLanguage("english");
    form->pcList->setCurrentWidget(form->tsSettings);
    TfrmSettingBrowser* browser = form->SettingBrowser();
    // Answers in place of the dialog, which would otherwise wait for a user.
    browser->SaveDialog1 = [this](QWidget*, const QString&) {
      return QString::fromStdString(folder.File("web.ini"));
    };
    // Neither change is in a file yet; pbSaveSetting stores them in web.ini, where the second
    // start must find them.
    form->cbResize->click();
    form->dfWidth->SetValue(640);
    browser->pbSaveSetting->click();
    EXPECT_EQ(form->Ressource()->SettingName, "web.ini");
    EXPECT_EQ(master(), "web.ini");  // before the program ends
    EXPECT_EQ(TIniFile(folder.File("web.ini")).ReadString("Main", "Language", ""), "english");
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Shrinkwell \u2013 web.ini"));

    // A switch by selection is recorded as well, and so is the way back.
    folder.Write("mail.ini", "[Main]\nResizeWidth=321\n");
    // mail.ini was written after the list was filled, so Entry would return nullptr for it without
    // this refresh.
    browser->RefreshList();
    browser->lvSettings->setCurrentItem(Entry(browser, "mail.ini"));
    EXPECT_EQ(master(), "mail.ini");
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Shrinkwell \u2013 mail.ini"));
    browser->lvSettings->setCurrentItem(Entry(browser, "web.ini"));
    EXPECT_EQ(master(), "web.ini");
  }
  // The next start: the file, its language and its options.
  auto again = std::make_unique<TForm1>(QStringList{"prog"});
  // Started without /Ini, so this name can only come from the master settings file.
  EXPECT_EQ(again->Ressource()->SettingName, "web.ini");
  EXPECT_EQ(again->Options.Language, "english");
  EXPECT_TRUE(again->cbResize->isChecked());
  EXPECT_EQ(again->dfWidth->AsInteger(), 640);
  EXPECT_EQ(again->windowTitle(), QString::fromUtf8("Shrinkwell \u2013 web.ini"));
}

TEST_F(SettingBrowserTest, SettingsInASubFolderStayThere) {
  // The three widths tell the files apart: 321 after the switch means sub/b.ini was loaded, 999
  // would mean the file of the same name in the program folder.
  folder.Write("sub/a.ini", "[Main]\nResizeWidth=800\n");
  folder.Write("sub/b.ini", "[Main]\nResizeWidth=321\n");
  folder.Write("b.ini", "[Main]\nResizeWidth=999\n");
  auto form = Start("sub/a.ini");
  TfrmSettingBrowser* browser = form->SettingBrowser();
  EXPECT_EQ(Entries(browser), QStringList({"a.ini", "b.ini"}));
  EXPECT_EQ(Selected(browser), "a.ini");
  browser->lvSettings->setCurrentItem(Entry(browser, "b.ini"));
  EXPECT_EQ(form->Ressource()->SettingName, "sub/b.ini");  // the listed file, not ./b.ini
  EXPECT_EQ(form->dfWidth->AsInteger(), 321);
}

TEST_F(SettingBrowserTest, ClickOnTheSelectedEntryDoesNothing) {
  folder.Write("a.ini", "");
  folder.Write("b.ini", "");
  auto form = Start("a.ini");
  Record(*form);
  // The rows are clicked at their position on screen, so the list has to be shown and laid out
  // first.
  form->show();
  QTreeWidget* list = form->SettingBrowser()->lvSettings;
  const QRect row = list->visualItemRect(Entry(form->SettingBrowser(), "a.ini"));
  // visualItemRect counts from the viewport, so the click goes to the viewport and not to the list
  // around it.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_TRUE(saves.isEmpty());
  // A click on another entry does switch. This shows that clicks reach the list, so the empty
  // record above is not just a missed click.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(Entry(form->SettingBrowser(), "b.ini")).center());
  EXPECT_EQ(saves, QStringList({"a.ini"}));
  EXPECT_EQ(loads, QStringList({"b.ini"}));
}

TEST_F(SettingBrowserTest, ThreeKeyboardStepsSaveAndLoadThreeTimes) {
  for (const char* name : {"1.ini", "2.ini", "3.ini", "4.ini"}) {
    // The first character of the name gives the width: "4.ini" holds 400, the value expected at
    // the end.
    folder.Write(name, std::string("[Main]\nResizeWidth=") + name[0] + "00\n");
  }
  auto form = Start("1.ini");
  Record(*form);
  form->show();
  QTreeWidget* list = form->SettingBrowser()->lvSettings;
  // Each key press is a full switch of its own; the files passed on the way are loaded and saved
  // again, not skipped.
  for (int i = 0; i < 3; ++i) QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(saves, QStringList({"1.ini", "2.ini", "3.ini"}));
  EXPECT_EQ(loads, QStringList({"2.ini", "3.ini", "4.ini"}));
  EXPECT_EQ(form->Ressource()->SettingName, "4.ini");
  EXPECT_EQ(form->dfWidth->AsInteger(), 400);
  EXPECT_EQ(Selected(form->SettingBrowser()), "4.ini");
}

TEST_F(SettingBrowserTest, AddingUnderAnExistingNameReplacesIt) {
  // After adding, b.ini holds three kinds of content: the width 640 from the window, the Folder
  // entry copied from a.ini, and nothing of its former self, so [Old] is gone.
  folder.Write("a.ini", "[Main]\nResizeWidth=800\n[Destination]\nFolder=/home/ann/web\n");
  folder.Write("b.ini", "[Main]\nResizeWidth=5\n[Old]\nKey=1\n");
  auto form = Start("a.ini");
  Record(*form);
  TfrmSettingBrowser* browser = form->SettingBrowser();
  QString askedIn;
  browser->SaveDialog1 = [&](QWidget*, const QString& start) {
    askedIn = start;
    return QString::fromStdString(folder.File("b.ini"));
  };
  form->dfWidth->SetValue(640);
  browser->pbSaveSetting->click();
  // The dialog is told to start in the folder that holds the settings files.
  EXPECT_EQ(askedIn.toStdString(), folder.Path());
  EXPECT_EQ(form->Ressource()->SettingName, "b.ini");
  EXPECT_EQ(saves, QStringList({"b.ini"}));  // the present settings go into the new file
  // Nothing is loaded, because the window already shows the settings that were just written.
  EXPECT_TRUE(loads.isEmpty());
  const TIniFile b(folder.File("b.ini"));
  EXPECT_EQ(b.ReadInteger("Main", "ResizeWidth", 0), 640);
  EXPECT_EQ(b.ReadString("Destination", "Folder", ""), "/home/ann/web");  // from the copy
  EXPECT_FALSE(b.SectionExists("Old"));
  // Still 800: the name changes before the save, so the unsaved 640 goes into the new file and
  // a.ini stays as it was.
  EXPECT_EQ(TIniFile(folder.File("a.ini")).ReadInteger("Main", "ResizeWidth", 0), 800);
  EXPECT_EQ(Selected(browser), "b.ini");
}

TEST_F(SettingBrowserTest, AddedNamesGoIntoTheSettingsFolderWithAnExtension) {
  test::TempFolder elsewhere;
  std::filesystem::create_directories(folder.File("sub"));
  folder.Write("sub/a.ini", "[Main]\nResizeWidth=800\n");
  struct Case {
    std::string chosen;  // what the dialog returns
    QString created;     // the new settings name
  };
  // Of the chosen path only the file name counts; the folder is that of the file in force, here
  // sub. ".INI" is added only to a name without an extension, so "plain" becomes "sub/plain.INI"
  // while "dotted.name.cfg" stays.
  const Case cases[] = {
      {folder.File("sub/new"), "sub/new.INI"},
      {elsewhere.File("other.ini"), "sub/other.ini"},
      {elsewhere.File("plain"), "sub/plain.INI"},
      {folder.File("sub/dotted.name.cfg"), "sub/dotted.name.cfg"},
  };
  auto form = Start("sub/a.ini");
  TfrmSettingBrowser* browser = form->SettingBrowser();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Each case starts from sub/a.ini again; otherwise it would start from the file that the case
    // before had just made.
    form->Ressource()->SettingName = "sub/a.ini";
    browser->SaveDialog1 = [&](QWidget*, const QString&) {
      return QString::fromStdString(c.chosen);
    };
    browser->pbSaveSettingClick();
    EXPECT_EQ(form->Ressource()->SettingName, c.created);
    const std::string path = folder.File(c.created.toStdString());
    // The 800 stands only in sub/a.ini at first, so finding it here shows that the new file
    // received the present settings.
    EXPECT_EQ(TIniFile(path).ReadInteger("Main", "ResizeWidth", 0), 800);
  }
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
  EXPECT_EQ(Entries(browser),
            QStringList({"a.ini", "new.INI", "other.ini", "plain.INI"}));  // .cfg not listed
}

TEST_F(SettingBrowserTest, SaveDialogOffersSettingsFilesAndAddsTheExtension) {
  folder.Write("a.ini", "");
  const auto cwd = std::filesystem::current_path();
  QStringList filters;
  QString suffix;
  // Starts as the opposite of what is expected, so the test also fails when the function below
  // never runs.
  bool asksBeforeReplacing = true;
  // The save dialog blocks its caller, so this is queued beforehand and runs inside the dialog's
  // own event loop, when it is the active modal window.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    suffix = dialog->defaultSuffix();
    asksBeforeReplacing = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    // Typed without an extension; the dialog's default suffix makes it "typed.INI".
    dialog->selectFile("typed");
    // Called by name through the meta-object, since accept is a protected slot of QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  const QString chosen = ShowSettingsSaveDialog(nullptr, QString::fromStdString(folder.Path()));
  EXPECT_EQ(filters, QStringList({"Settings (*.ini)"}));
  EXPECT_EQ(suffix, "INI");
  EXPECT_FALSE(asksBeforeReplacing);
  EXPECT_EQ(chosen.toStdString(), folder.File("typed.INI"));
  EXPECT_EQ(std::filesystem::current_path(), cwd);
}

TEST_F(SettingBrowserTest, CancelledDialogChangesNothing) {
  folder.Write("a.ini", "[Main]\nResizeWidth=800\n");
  auto form = Start("a.ini");
  Record(*form);
  const auto before = std::filesystem::directory_iterator(folder.Path());
  // An empty string is the answer of a cancelled dialog; no file may be made from it and nothing
  // saved.
  form->SettingBrowser()->SaveDialog1 = [](QWidget*, const QString&) { return QString(); };
  form->SettingBrowser()->pbSaveSettingClick();
  form->SettingBrowser()->SaveDialog1 = [this](QWidget*, const QString&) {
    return QString::fromStdString(folder.Path());  // a folder, no file name
  };
  form->SettingBrowser()->pbSaveSettingClick();
  EXPECT_EQ(form->Ressource()->SettingName, "a.ini");
  EXPECT_TRUE(saves.isEmpty());
  EXPECT_EQ(Entries(form->SettingBrowser()), QStringList({"a.ini"}));
}

TEST_F(SettingBrowserTest, DamagedFilesSwitchToDefaults) {
  std::string garbage;
  // 7919 is odd, so 256 steps in a row give 256 different values: the 4096 bytes hold every byte
  // value 16 times, zero bytes included. The sequence is fixed, so the file is the same in each
  // run.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"garbage.ini", garbage},
      {"longline.ini", "[Main]\nResizeWidth=" + std::string(1 << 20, '9') + "\nResize=\n"},
      {"nosections.ini", "Resize=1\nResizeWidth=800\nExif=0\n"},
      {"empty.ini", ""},
  };
  // Each value is the opposite of its default or differs from it, so a control that kept its old
  // state after a switch to a damaged file is noticed.
  folder.Write("good.ini", "[Main]\nResize=1\nResizeWidth=800\nExif=0\nReduce=1\n");
  for (const Case& c : cases) folder.Write(c.name, c.text);
  QStringList reports;
  SetErrorReporter([&](const QString& text) { reports << text; });
  auto form = Start("good.ini");
  TfrmSettingBrowser* browser = form->SettingBrowser();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Returning to good.ini also saves the window into the damaged file of the case before. In the
    // first case good.ini is in force already and nothing is switched.
    browser->lvSettings->setCurrentItem(Entry(browser, "good.ini"));
    ASSERT_EQ(form->Ressource()->SettingName, "good.ini");
    ASSERT_TRUE(form->cbResize->isChecked());
    browser->lvSettings->setCurrentItem(Entry(browser, c.name));
    EXPECT_EQ(form->Ressource()->SettingName, c.name);
    EXPECT_FALSE(form->cbResize->isChecked());
    EXPECT_EQ(form->dfWidth->AsInteger(), 0);
    EXPECT_FALSE(form->cbReduce->isChecked());
    EXPECT_TRUE(form->cbExif->isChecked());
  }
  // The next switch wrote the settings into the damaged file; they read back.
  browser->lvSettings->setCurrentItem(Entry(browser, "good.ini"));
  // With -1 as the default, a 0 can only come from an entry that is there and readable, not from a
  // missing one.
  EXPECT_EQ(TIniFile(folder.File("longline.ini")).ReadInteger("Main", "ResizeWidth", -1), 0);
  // Binary bytes are no damaged settings but another kind of file: said once when it was
  // taken, and never written.
  EXPECT_TRUE(folder.Read("garbage.ini") == garbage);
  ASSERT_EQ(reports.size(), 1) << reports.join("\n").toStdString();
  EXPECT_TRUE(reports[0].contains("garbage.ini\" is not a settings file (it holds binary bytes)"))
      << reports[0].toStdString();
}

TEST_F(SettingBrowserTest, FailedSaveKeepsTheCurrentFileMarked) {
  folder.Write("a.ini", "[Main]\n");
  folder.Write("b.ini", "[Main]\nResizeWidth=321\n");
  QStringList reports;
  SetErrorReporter([&](const QString& text) { reports << text; });
  auto form = Start("a.ini");
  TfrmSettingBrowser* browser = form->SettingBrowser();
  {
    // A disk that takes no more bytes, for root as well: the save before the switch fails.
    const test::TWriteLimit full(1);
    // The present settings have to be saved before the new file is taken. As that fails, the name
    // stays a.ini and the width 321 of b.ini must not appear in the window.
    browser->lvSettings->setCurrentItem(Entry(browser, "b.ini"));
  }
  EXPECT_EQ(form->Ressource()->SettingName, "a.ini");
  EXPECT_NE(form->dfWidth->AsInteger(), 321);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("a.ini")) << reports[0].toStdString();
  // Lets pending events run before the selection is read, so that a selection put back by a queued
  // call counts too.
  QCoreApplication::processEvents();
  EXPECT_EQ(Selected(browser), "a.ini");
}

// An entry that is a link (here to a file outside the settings folder) is never made the file
// in force: every later write would go where it leads.
TEST_F(SettingBrowserTest, ALinkLeadingOutOfTheFolderIsNotTaken) {
  test::TempFolder elsewhere;
  elsewhere.Write("target.ini", "[Main]\nResizeWidth=321\n");
  folder.Write("a.ini", "[Main]\n");
  std::filesystem::create_symlink(elsewhere.File("target.ini"), folder.File("link.ini"));
  QStringList reports;
  SetErrorReporter([&](const QString& text) { reports << text; });
  auto form = Start("a.ini");
  TfrmSettingBrowser* browser = form->SettingBrowser();
  browser->lvSettings->setCurrentItem(Entry(browser, "link.ini"));
  // The fallback is the master settings file, not a.ini, which was in force before the selection.
  EXPECT_EQ(form->Ressource()->SettingName, "Shrinkwell.ini");
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("\"link.ini\" is a symbolic link"))
      << reports[0].toStdString();
  // Closes the window now rather than at the end of the test, so that the comparison below comes
  // after its last save.
  form.reset();  // the exit sequence saves
  EXPECT_EQ(elsewhere.Read("target.ini"), "[Main]\nResizeWidth=321\n");
}

TEST_F(SettingBrowserTest, TranslatesItsColumnThroughTheHiddenList) {
  // The section name is the path of object names from the main window to the browser's own
  // translator. The doubled backslash puts the two characters \n into the file; they end the first
  // line of ListBox1, and that line becomes the column's title.
  folder.Write("Language/test.lng",
               "[Form1.frmSettingBrowser.Multilanguage1]\r\n"
               "pbSaveSetting.Caption = 'Neu...'\r\n"
               "ListBox1.Items = 'Datei\\n'\r\n");
  TForm1 form({"prog"});
  TfrmSettingBrowser* browser = form.SettingBrowser();
  EXPECT_EQ(FindOwnedComponent(&form, "frmSettingBrowser"), browser);
  // Browser and main window each own a ListBox1. A search from the main window must find its own,
  // or a translation could land in the wrong list.
  EXPECT_EQ(FindOwnedComponent(&form, "ListBox1"), form.ListBox1);
  EXPECT_EQ(browser->lvSettings->headerItem()->text(0), "Name");
  form.SelectLanguage("test");
  EXPECT_EQ(browser->pbSaveSetting->text(), "Neu...");
  EXPECT_EQ(browser->lvSettings->headerItem()->text(0), "Datei");
  EXPECT_EQ(form.ListBox1->item(0)->text(), "Filename");  // the main window's list untouched
  // A second language has to replace the title as well, so no "Datei" may be left in the column.
  form.SelectLanguage("german");
  EXPECT_EQ(browser->pbSaveSetting->text(),
            QString::fromUtf8("aktuelle Einstellung hin&zufügen..."));
  EXPECT_EQ(browser->lvSettings->headerItem()->text(0), "Name");
}

TEST_F(SettingBrowserTest, SpreadingReachesTheBrowserAfterTheResourceWindow) {
  TForm1 form({"prog"});
  QStringList lines;
  form.lngSync->ExportLanguage("english", lines);
  // Gives -1 for a section that is not there, so the browser's section is required first; the
  // order checks and the slice below rest on its position.
  const auto at = [&](const char* section) { return lines.indexOf(section); };
  ASSERT_GE(at("[Form1.frmSettingBrowser.Multilanguage1]"), 0);
  EXPECT_LT(at("[Form1.frmRessource.lng]"), at("[Form1.frmSettingBrowser.Multilanguage1]"));
  EXPECT_LT(at("[Form1.frmSettingBrowser.Multilanguage1]"), at("[Form1.frmMsgBox.Multilanguage1]"));
  const int section = at("[Form1.frmSettingBrowser.Multilanguage1]");
  // The two lines right after the section's title: the button's text first, then the hidden list.
  EXPECT_EQ(lines.mid(section + 1, 2),
            QStringList({"pbSaveSetting.Caption = 'add c&urrent setting...'",
                         "ListBox1.Items = 'Name\\n'"}));
}

TEST(SettingBrowserDock, DockedFormStaysOwnedByItsCreator) {
  test::TempFolder folder;
  SetProgramFolder(folder.Path());
  // There is no fixture here, so a destructor resets the program folder, also when the test ends
  // early. Being declared before ressource, it runs after ressource is gone.
  struct Reset {
    ~Reset() { SetProgramFolder(""); }
  } reset;
  TfrmRessource ressource(nullptr, QStringList{"prog"});
  QWidget owner(nullptr, Qt::Window);
  owner.setObjectName("Owner");
  auto* tabs = new QTabWidget(&owner);
  tabs->setObjectName("pcList");
  auto* sheet = new QWidget;
  sheet->setObjectName("tsSettings");
  new QVBoxLayout(sheet);
  tabs->addTab(sheet, "Settings");
  // One window is made before the browser and one after it, so that the browser's place in the
  // order of creation can be seen.
  auto* first = new QWidget(&owner, Qt::Window);
  first->setObjectName("frmFirst");
  auto* browser = new TfrmSettingBrowser(ressource, &owner);
  browser->DockInto(sheet);
  auto* last = new QWidget(&owner, Qt::Window);
  last->setObjectName("frmLast");
  // Keeps only names that start with "frm", which leaves out the tab control and its page.
  const auto windows = [&owner] {
    QList<QObject*> out;
    for (QObject* c : OwnedComponents(&owner)) {
      if (c->objectName().startsWith("frm")) out << c;
    }
    return out;
  };
  EXPECT_EQ(browser->parentWidget(), sheet);
  EXPECT_TRUE(browser->isVisibleTo(sheet));
  // A window of its creator, after the windows created before it, not among the tab's controls.
  EXPECT_EQ(windows(), QList<QObject*>({first, browser, last}));
  // The button belongs to the browser although it now sits on the owner's tab, so a search among
  // the owner's components must not find it.
  EXPECT_EQ(FindOwnedComponent(&owner, "pbSaveSetting"), nullptr);
  EXPECT_EQ(FindOwnedComponent(browser, "pbSaveSetting"), browser->pbSaveSetting);
  browser->Undock();
  EXPECT_EQ(browser->parentWidget(), nullptr);
  EXPECT_FALSE(browser->isVisible());
  EXPECT_EQ(windows(), QList<QObject*>({first, last}));
  // Undock left the browser without a parent, so the owner no longer deletes it and the test has
  // to. Afterwards the owner's list must still be the same, with no trace of the deleted window.
  delete browser;
  EXPECT_EQ(windows(), QList<QObject*>({first, last}));
}

}  // namespace
}  // namespace sw
