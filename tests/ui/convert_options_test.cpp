/*
 * Drives the convert settings window through its widgets and checks the destination names it
 * builds, the options it keeps in Shrinkwell.ini and the questions it asks about existing files.
 * Each test gets its own temporary folder, set as the program folder, so the windows opened within
 * one test share an ini file: destroying a window stores its options and constructing the next one
 * loads them. The fixture's single message box is handed to these windows, and a handler on its
 * Asking signal replies in place of a user. Tests that depend on the counter call StartRun before
 * BuildDestinationName, because StartRun takes over the typed start number.
 */
#include "ui/convert_options.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "../qstring_printer.h"
#include "../test_folder.h"
#include "base/ini_file.h"
#include "run/program_folder.h"
#include "app/ressource.h"
#include "base/error.h"
#include "ui/browse_folder.h"
#include "ui/msg_box.h"
#include "ui/numeric_edit.h"

namespace sw {
namespace {

using Answer = TfrmConvertOpt::TOverwriteAnswer;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The message box is a widget held as a member, so a QApplication has to exist before a test
// object is constructed. The windows are given raw pointers to question and ressource; they are
// locals of the test bodies and so are gone before TearDown.
class ConvertOptionsTest : public ::testing::Test {
 protected:
  // The program folder comes first, so that what is created afterwards finds its settings in the
  // temporary folder. The texts are fixed here because tests compare them literally; %1% marks
  // where the path of the existing file goes.
  void SetUp() override {
    SetProgramFolder(folder.Path());
    ressource = std::make_unique<TfrmRessource>(nullptr, QStringList{"prog"});
    ressource->Texts.existsQuestion = "exists:\n%1%\nreplace?";
    ressource->Texts.existsCaption = "File exists";
    ressource->Texts.selectFolder = "Select Directory";
  }
  void TearDown() override {
    ressource.reset();
    SetProgramFolder("");
  }
  // Opens the ini file anew on each call. Options reach the file when a window is destroyed, so
  // call this after the scope of the writing window has ended.
  TIniFile Settings() const { return TIniFile(folder.File("Shrinkwell.ini")); }
  // Only builds the path: the file is there only if the test has written it, which decides whether
  // a name counts as taken.
  QString Pics(const std::string& name = "") const { return Q(folder.File("pics/" + name)); }

  // Answers every question with button (nullptr: closes the window), ticking "Choose for all"
  // when asked to; counts the questions and keeps the last text.
  void AnswerAll(QPushButton* button, bool tickAll) {
    // Drops the handler of an earlier call. With two connected, each question would be counted
    // twice, and the tests that call this once per case would fail. On the first call the handle
    // is empty and this does nothing.
    QObject::disconnect(answering);
    answering =
        QObject::connect(&question, &TfrmMsgBox::Asking, &question, [this, button, tickAll] {
          ++asked;
          lastText = question.memMsg->toPlainText();
          lastCaption = question.windowTitle();
          // Set before the click, since the click ends the question. It is also set when false, so
          // no tick from an earlier question remains.
          question.cbAll->setChecked(tickAll);
          if (button != nullptr) {
            QTest::mouseClick(button, Qt::LeftButton);
          } else {
            question.reject();
          }
        });
  }

  test::TempFolder folder;
  std::unique_ptr<TfrmRessource> ressource;
  TfrmMsgBox question;
  QMetaObject::Connection answering;
  // Grows over the whole test; tests that loop over cases set it back to 0 before each count.
  int asked = 0;
  QString lastText, lastCaption;
};

// The temporary folder holds no ini file yet, so these are the designed values. The name check
// also shows that the source's extension, here .JPG, is replaced by a lower-case .jpg.
TEST_F(ConvertOptionsTest, DefaultsOfANewWindow) {
  TfrmConvertOpt w(nullptr, &question, ressource.get());
  EXPECT_EQ(w.objectName(), "frmConvertOpt");
  EXPECT_EQ(w.windowTitle(), "Convert Settings");
  EXPECT_TRUE(w.rbDirSource->isChecked());
  EXPECT_FALSE(w.rbDirFixed->isChecked());
  EXPECT_TRUE(w.rbNamePrefix->isChecked());
  EXPECT_EQ(w.dfPrefix->text(), "comp_");
  EXPECT_EQ(w.dfNewName->text(), "Compressed_####");
  EXPECT_EQ(w.dfCountStart->text(), "0");
  EXPECT_FALSE(w.cbUseOrigFiledate->isChecked());
  EXPECT_EQ(w.Counter, 0);
  EXPECT_EQ(w.OverwriteAnswer, Answer::None);
  EXPECT_FALSE(w.Loading);
  EXPECT_EQ(w.BuildDestinationName("/pics/IMG_1.JPG"), "/pics/comp_IMG_1.jpg");
  EXPECT_EQ(w.pbDestDir->text(), "...");
  EXPECT_EQ(w.Label1->text(), "Options");
}

// Counter patterns through the window: the name, and "Start counting at:" after the call.
TEST_F(ConvertOptionsTest, CounterPatternsShowTheNextNumber) {
  struct Case {
    QString pattern;
    int start;
    QString name;
    QString shown;
  };
  // The number of # signs is the width, and the number goes where the first one stands: in A#B#C
  // two signs turn 3 into 03 and the second sign vanishes. A number that is too long keeps its
  // last digits, so 123 in two places gives 23, while the counter itself goes on to 124. Text
  // after the last dot is taken as an extension and replaced, which is why photo.v# loses its
  // number.
  const Case cases[] = {
      {"Compressed_####", 7, "Compressed_0007.jpg", "8"},
      {"###", 1, "001.jpg", "2"},
      {"A#B#C", 3, "A03BC.jpg", "4"},
      {"x##", 123, "x23.jpg", "124"},
      {"photo.v#", 5, "photo.jpg", "6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern.toStdString());
    TfrmConvertOpt w(nullptr, &question, ressource.get());
    w.rbNameCounter->setChecked(true);
    w.dfNewName->setText(c.pattern);
    w.dfCountStart->SetValue(c.start);
    w.StartRun();
    EXPECT_EQ(w.BuildDestinationName("/in/a.png"), "/in/" + c.name);
    EXPECT_EQ(w.dfCountStart->text(), c.shown);
  }
}

// Building a name writes the counter back into the start field in prefix mode too, but without
// adding one.
TEST_F(ConvertOptionsTest, PrefixModeShowsTheUnchangedCounter) {
  TfrmConvertOpt w(nullptr, &question, ressource.get());
  w.dfCountStart->SetValue(12);
  w.StartRun();
  EXPECT_EQ(w.BuildDestinationName("/in/a.png"), "/in/comp_a.jpg");
  EXPECT_EQ(w.dfCountStart->text(), "12");
  // Without the start steps the counter of a new window, 0, is shown.
  TfrmConvertOpt fresh(nullptr, &question, ressource.get());
  fresh.dfCountStart->SetValue(12);
  fresh.BuildDestinationName("/in/a.png");
  EXPECT_EQ(fresh.dfCountStart->text(), "0");
}

TEST_F(ConvertOptionsTest, ThreeNamesThenTheNextNumberIsStored) {
  {
    TfrmConvertOpt w(nullptr, &question, ressource.get());
    w.rbNameCounter->setChecked(true);
    w.dfCountStart->SetValue(7);
    w.StartRun();
    QStringList names;
    for (const char* source : {"/p/a.jpg", "/p/b.png", "/p/c.bmp"}) {
      names << w.BuildDestinationName(source);
    }
    EXPECT_EQ(names, QStringList({"/p/Compressed_0007.jpg", "/p/Compressed_0008.jpg",
                                  "/p/Compressed_0009.jpg"}));
    EXPECT_EQ(w.dfCountStart->text(), "10");
  }
  // The window has been destroyed at the end of the block above, which stored 10, the number after
  // the three names 7, 8 and 9.
  EXPECT_EQ(Settings().ReadInteger("Destination", "StartCounting", 0), 10);
  EXPECT_TRUE(Settings().ReadBool("Destination", "NameCounter", false));
}

TEST_F(ConvertOptionsTest, FoldersThroughTheWindow) {
  struct Case {
    const char* name;
    bool fixed;
    QString destDir;
    QString prefix, suffix;
    QString source;
    QString expected;
  };
  // In source mode the prefix is put straight before the base name, so a prefix of web/ leads into
  // a subfolder of the source folder. A slash at the end of the fixed folder is not doubled.
  const Case cases[] = {
      {"fixed folder, suffix", true, "/out", "", "_web", "/in/photo.png", "/out/photo_web.jpg"},
      {"fixed folder with slash", true, "/out/", "", "", "/in/photo.png", "/out/photo.jpg"},
      {"empty fixed folder: refused", true, "", "comp_", "", "/in/a.bmp", ""},
      {"relative fixed folder", true, "rel/out", "comp_", "", "/in/a.bmp", "rel/out/comp_a.jpg"},
      {"prefix holding a folder", false, "", "web/", "", "/in/a.bmp", "/in/web/a.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmConvertOpt w(nullptr, &question, ressource.get());
    // Goes before the radio button, because a change of this text can check rbDirFixed by itself.
    // Windows of earlier cases have stored their options in the same ini file, so each case sets
    // every field it depends on: the last one starts with rel/out and the fixed folder from the
    // case before it.
    w.dfDestDir->setText(c.destDir);
    (c.fixed ? w.rbDirFixed : w.rbDirSource)->setChecked(true);
    w.dfPrefix->setText(c.prefix);
    w.dfSuffix->setText(c.suffix);
    // An empty expected name stands for a refusal by exception, not for an empty result.
    if (c.expected.isEmpty()) {
      EXPECT_THROW(w.BuildDestinationName(c.source), Error);
    } else {
      EXPECT_EQ(w.BuildDestinationName(c.source), c.expected);
    }
  }
}

// Reading trims values, so a leading blank in the suffix would be lost; it is stored as #SP and
// turned back into a blank on loading.
TEST_F(ConvertOptionsTest, SuffixBlanksAreStoredAsSP) {
  {
    TfrmConvertOpt w(nullptr, &question, ressource.get());
    w.dfSuffix->setText(" small");
    w.dfPrefix->setText("pre ");
  }
  EXPECT_EQ(Settings().ReadString("Destination", "Suffix", ""), "#SPsmall");
  TfrmConvertOpt back(nullptr, &question, ressource.get());
  EXPECT_EQ(back.dfSuffix->text(), " small");
  EXPECT_EQ(back.dfPrefix->text(), "pre");  // values are read back trimmed
}

TEST_F(ConvertOptionsTest, LoadingNeverChecksTheFixedFolderButTypingDoes) {
  // Written before the window is constructed, because the constructor loads it. Loading changes
  // the folder text as well, yet must leave the stored radio choice alone.
  folder.Write("Shrinkwell.ini", "[Destination]\nDirSource=1\nDirFixed=0\nDestDir=/stored\n");
  TfrmConvertOpt w(nullptr, &question, ressource.get());
  EXPECT_EQ(w.dfDestDir->text(), "/stored");
  EXPECT_TRUE(w.rbDirSource->isChecked());
  EXPECT_FALSE(w.rbDirFixed->isChecked());
  QTest::keyClicks(w.dfDestDir, "x");
  EXPECT_EQ(w.dfDestDir->text(), "/storedx");
  EXPECT_TRUE(w.rbDirFixed->isChecked());
  EXPECT_FALSE(w.rbDirSource->isChecked());
}

TEST_F(ConvertOptionsTest, StoredRadioValuesThroughTheWindow) {
  struct Case {
    const char* text;
    bool dirSource, dirFixed, namePrefix, nameCounter;
  };
  // All four at 0 leave both pairs unchecked. With both of a pair at 1, the fixed folder and the
  // counter win. Absent keys give the designed defaults.
  const Case cases[] = {
      {"DirSource=0\nDirFixed=0\nNamePrefix=0\nNameCounter=0\n", false, false, false, false},
      {"DirSource=1\nDirFixed=1\nNamePrefix=1\nNameCounter=1\n", false, true, false, true},
      {"DirSource=0\nDirFixed=1\nNamePrefix=0\nNameCounter=1\n", false, true, false, true},
      {"", true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Replaces what the window of the previous case stored on closing, so the cases do not affect
    // each other.
    folder.Write("Shrinkwell.ini", std::string("[Destination]\n") + c.text);
    TfrmConvertOpt w(nullptr, &question, ressource.get());
    EXPECT_EQ(w.rbDirSource->isChecked(), c.dirSource);
    EXPECT_EQ(w.rbDirFixed->isChecked(), c.dirFixed);
    EXPECT_EQ(w.rbNamePrefix->isChecked(), c.namePrefix);
    EXPECT_EQ(w.rbNameCounter->isChecked(), c.nameCounter);
  }
}

// Three existing destinations in a row, answered in turn as the case says.
TEST_F(ConvertOptionsTest, OverwriteAnswerWithAndWithoutChooseForAll) {
  struct Case {
    const char* name;
    bool yes, tickAll, closeBox;
    int questions;
    Answer remembered;
  };
  // An answer is remembered only if a button was clicked with the tick set: then one question
  // serves three files, otherwise each file asks again. Closing the box counts as No for that one
  // file, and its tick is ignored.
  const Case cases[] = {
      {"No", false, false, false, 3, Answer::None},
      {"No for all", false, true, false, 1, Answer::No},
      {"Yes", true, false, false, 3, Answer::None},
      {"Yes for all", true, true, false, 1, Answer::Yes},
      {"closed without answer", false, true, true, 3, Answer::None},
  };
  folder.Write("pics/comp_a.jpg", "old");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asked = 0;
    AnswerAll(c.closeBox ? nullptr : c.yes ? question.pbYes : question.pbNo, c.tickAll);
    TfrmConvertOpt w(nullptr, &question, ressource.get());
    w.StartRun();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(w.BuildDestinationName(Pics("a.png")), c.yes ? Pics("comp_a.jpg") : QString());
    }
    EXPECT_EQ(asked, c.questions);
    EXPECT_EQ(w.OverwriteAnswer, c.remembered);
    EXPECT_EQ(lastCaption, "File exists");
    EXPECT_EQ(lastText, "exists:\n" + Pics("comp_a.jpg") + "\nreplace?");
    // A remembered answer lasts for one run; the next start forgets it.
    w.StartRun();
    EXPECT_EQ(w.OverwriteAnswer, Answer::None);
  }
}

// "If the file exists:" is stored under [Destination] IfExists when the window closes, shown
// again by the next window, and decides what becomes of an existing destination.
TEST_F(ConvertOptionsTest, IfExistsChoiceIsStoredAndReadBack) {
  {
    TfrmConvertOpt w(nullptr, &question, ressource.get());  // no key: ask, as before
    EXPECT_EQ(w.cmbIfExists->currentIndex(), 0);
    EXPECT_EQ(w.cmbIfExists->currentText(), "ask");
    EXPECT_EQ(w.Policy().Exists(), ExistsPolicy::Ask);
  }
  // Closing a window whose choice was not touched adds no key, so the default stays implicit.
  EXPECT_FALSE(Settings().ValueExists("Destination", "IfExists"));
  struct Case {
    int index;
    const char* stored;
    ExistsPolicy policy;
    QString name;  // for a.png, whose comp_a.jpg and comp_a (2).jpg exist
    int questions;
  };
  // Each index differs from the one stored by the case before (0, then 3, 1, 2, 0), so every
  // selection is a real change. With comp_a.jpg and comp_a (2).jpg taken, numbering arrives at
  // (3). Ask comes last, to show that it is written out once chosen.
  const Case cases[] = {
      {3, "number", ExistsPolicy::Number, "comp_a (3).jpg", 0},
      {1, "replace", ExistsPolicy::Replace, "comp_a.jpg", 0},
      {2, "skip", ExistsPolicy::Skip, "", 0},
      {0, "ask", ExistsPolicy::Ask, "", 1},  // answered No
  };
  folder.Write("pics/comp_a.jpg", "old");
  folder.Write("pics/comp_a (2).jpg", "old");
  AnswerAll(question.pbNo, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    {
      TfrmConvertOpt w(nullptr, &question, ressource.get());
      w.cmbIfExists->setFocus();
      w.cmbIfExists->setCurrentIndex(c.index);
    }  // closing stores the options
    EXPECT_EQ(Settings().ReadString("Destination", "IfExists", ""), c.stored);
    TfrmConvertOpt w(nullptr, &question, ressource.get());
    EXPECT_EQ(w.cmbIfExists->currentIndex(), c.index);
    EXPECT_EQ(w.Options().ifExists, c.policy);
    EXPECT_EQ(w.Policy().Exists(), c.policy);
    asked = 0;
    w.StartRun();
    EXPECT_EQ(w.BuildDestinationName(Pics("a.png")),
              c.name.isEmpty() ? "" : Pics(c.name.toStdString()));
    EXPECT_EQ(asked, c.questions);
    // Building a name leaves the existing file untouched, even under replace.
    EXPECT_EQ(folder.Read("pics/comp_a.jpg"), "old");
  }
}

// The counter moves on when the name is built, before the answer is known: N1 is refused, and the
// next file gets N2, which is free and needs no question.
TEST_F(ConvertOptionsTest, CounterNumberOfASkippedFileIsNotReused) {
  folder.Write("pics/N1.jpg", "old");
  AnswerAll(question.pbNo, false);
  TfrmConvertOpt w(nullptr, &question, ressource.get());
  w.rbNameCounter->setChecked(true);
  w.dfNewName->setText("N#");
  w.dfCountStart->SetValue(1);
  w.StartRun();
  EXPECT_EQ(w.BuildDestinationName(Pics("a.png")), QString());
  EXPECT_EQ(w.BuildDestinationName(Pics("b.png")), Pics("N2.jpg"));
  EXPECT_EQ(asked, 1);
}

// A pattern without "#" would give every file one name: no file is named with it, nobody is
// asked, and the counter stays.
TEST_F(ConvertOptionsTest, PatternWithoutHashNamesNoFile) {
  // Yes is wired up so that an unexpected question would be counted and answered instead of
  // leaving the test waiting.
  AnswerAll(question.pbYes, false);
  folder.Write("pics/same.jpg", "first");
  TfrmConvertOpt w(nullptr, &question, ressource.get());
  w.rbNameCounter->setChecked(true);
  w.dfNewName->setText("same");
  w.dfCountStart->SetValue(9);
  w.StartRun();
  EXPECT_THROW(w.BuildDestinationName(Pics("a.png")), Error);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(w.dfCountStart->text(), "9");
  EXPECT_EQ(folder.Read("pics/same.jpg"), "first");
}

TEST_F(ConvertOptionsTest, SkipsWithoutAskingWhenNobodyCanAnswerOrTheNameIsTheSource) {
  folder.Write("pics/comp_a.jpg", "old");
  folder.Write("pics/b.jpg", "source");
  AnswerAll(question.pbYes, false);
  TfrmConvertOpt w(nullptr, &question, ressource.get());
  // The file exists and the policy is to ask, so with nobody to ask the file is skipped and not
  // overwritten.
  w.NoOneToAsk = true;
  EXPECT_EQ(w.BuildDestinationName(Pics("a.png")), QString());
  w.NoOneToAsk = false;
  w.dfPrefix->setText("");  // b.jpg would be written over itself
  EXPECT_EQ(w.BuildDestinationName(Pics("b.jpg")), QString());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(folder.Read("pics/b.jpg"), "source");
}

TEST_F(ConvertOptionsTest, FileDateOnlyWhenKept) {
  folder.Write("pics/a.png", "a");
  folder.Write("pics/out.jpg", "o");
  const QString source = Pics("a.png"), dest = Pics("out.jpg");
  const QDateTime old = QDateTime(QDate(2020, 2, 3), QTime(10, 15, 37));
  QFile file(source);
  // Qt sets a file time only on an open file.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.setFileTime(old, QFileDevice::FileModificationTime);
  file.close();
  TfrmConvertOpt w(nullptr, &question, ressource.get());
  w.ApplyFileDate(source, dest);
  // Without the option the destination keeps its own recent date.
  EXPECT_NE(QFileInfo(dest).lastModified(), old.addSecs(-1));
  w.cbUseOrigFiledate->setChecked(true);
  w.ApplyFileDate(source, dest);
  // The kept date is expected one second earlier than the source's: 10:15:37 arrives as 10:15:36.
  EXPECT_EQ(QFileInfo(dest).lastModified(), old.addSecs(-1));
}

TEST_F(ConvertOptionsTest, FolderButtonStartsNearTheTypedFolder) {
  struct Case {
    QString typed;
    QString start;
    bool choose;
  };
  std::filesystem::create_directories(folder.File("pics/out"));
  // With nothing typed, browsing starts in the program folder. A typed folder that does not exist
  // gives its parent, so /a/b/c starts in /a/b/.
  const Case cases[] = {
      {"", Q(folder.Path()), true},
      {"/a/b/c", "/a/b/", true},
      {"/a/b/c", "/a/b/", false},
      {Pics("out"), Pics("out"), false},  // a chosen folder opens as itself
      {Pics("out/"), Pics("out/"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // The previous window stored its folder and radio choice on closing; without the removal they
    // would be loaded here.
    std::filesystem::remove(folder.File("Shrinkwell.ini"));  // the designed defaults
    TfrmConvertOpt w(nullptr, &question, ressource.get());
    w.Loading = true;  // as stored: the fixed folder stays unchecked
    w.dfDestDir->setText(c.typed);
    w.Loading = false;
    QString title, start;
    // Takes the place of the real dialog. The last argument comes in as the folder to start in and
    // goes out as the chosen one; returning false means cancelled, which must leave the text and
    // the radio button as they were.
    w.ChooseFolder = [&](const QString& t, const QString& root, QString& f) {
      title = t;
      start = f;
      EXPECT_TRUE(root.isEmpty());
      if (c.choose) f = "/chosen";
      return c.choose;
    };
    QTest::mouseClick(w.pbDestDir, Qt::LeftButton);
    EXPECT_EQ(title, "Select Directory");
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(w.rbDirFixed->isChecked(), c.choose);
    EXPECT_EQ(w.dfDestDir->text(), c.choose ? "/chosen" : c.typed);
  }
}

TEST_F(ConvertOptionsTest, BrowseForFolderStartsInAnExistingFolderOnly) {
  std::filesystem::create_directories(folder.File("pics/sub"));
  QString seen;
  // Has to be called before BrowseForFolder, which blocks until its dialog closes: the timer then
  // fires inside the dialog's event loop. The flag is captured by value because this call has
  // returned by that time, while seen outlives both.
  const auto closeDialog = [&seen](bool accept) {
    QTimer::singleShot(0, [&seen, accept] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w);
            dialog != nullptr && dialog->isVisible()) {
          seen = dialog->directory().absolutePath();
          // accept() through QDialog: QFileDialog makes its override protected.
          accept ? static_cast<QDialog*>(dialog)->accept() : dialog->reject();
        }
      }
    });
  };
  QString chosen = Pics("sub");
  closeDialog(false);
  EXPECT_FALSE(BrowseForFolder("Select Directory", "", chosen));
  EXPECT_EQ(seen, Pics("sub"));
  EXPECT_EQ(chosen, Pics("sub"));
  chosen = "/no/such/folder";
  closeDialog(false);
  EXPECT_FALSE(BrowseForFolder("Select Directory", "", chosen));
  // A start folder that does not exist is cleared, and cancelling does not bring it back. An
  // existing one survives a cancel, as checked above.
  EXPECT_TRUE(chosen.isEmpty());
  chosen = Pics("sub");
  closeDialog(true);
  EXPECT_TRUE(BrowseForFolder("Select Directory", "", chosen));
  EXPECT_EQ(chosen, Pics("sub"));
}

}  // namespace
}  // namespace sw
