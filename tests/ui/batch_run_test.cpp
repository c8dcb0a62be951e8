#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QUrl>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSplitter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include "../qstring_printer.h"
#include "base/ini_file.h"
#include "run/program_folder.h"
#include "batch_fixtures.h"
#include "pipeline/processing/size_search.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"
#include "ui/msg_box.h"
#include "ui/numeric_edit.h"
#include "ui/run_progress.h"
#include "ui/run_summary.h"
#include "batch/size_text.h"
#include "run/run_context.h"
#include "run/run_options.h"
#include "run/unattended_run.h"

namespace sw {
namespace {

class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(folder.Path());
    test::CopyLanguageFolder(folder);
    folder.Write("Shrinkwell.ini", "[Main]\nLanguage=english\n");
  }
  void TearDown() override {
    form.reset();
    SetProgramFolder("");
  }

  // The main window, shown, with pictures a.jpg, b.png, ... of the given count listed.
  void StartWith(int files, TBeforeRun beforeRun = {}) {
    const char* names[] = {"a.jpg", "b.png", "c.bmp", "d.jpg", "e.png"};
    QStringList list;
    for (int i = 0; i < files; ++i) {
      test::WritePicture(folder.File(std::string("pics/") + names[i]),
                         test::WavePicture(64 + 8 * i, 48, i));
      list << Pics(names[i]);
    }
    form = std::make_unique<TForm1>(QStringList{"prog"}, nullptr, std::move(beforeRun));
    form->show();
    QCoreApplication::processEvents();
    form->AddFiles(list);
    form->ShowRunSummary = [this](TfrmRunSummary& box) {
      messages << box.windowTitle() + "|" + box.Summary().text;
      summaries << box.Summary();
    };
  }

  // "Convert All..." with the options window handled by act (which closes it).
  void ConvertAll(const std::function<void(TfrmConvertOpt&)>& act) {
    QTimer::singleShot(0, form.get(), [this, act] {
      auto* options = form->findChild<TfrmConvertOpt*>();
      ASSERT_NE(options, nullptr);
      ASSERT_TRUE(options->isModal());
      act(*options);
    });
    form->acConvertAll->trigger();
    WaitForTheRun();
  }
  // The run goes on a thread of its own; the window shows its end and releases it.
  void WaitForTheRun() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->BatchRunning(); }, 120000));
  }
  void Start() {
    ConvertAll([](TfrmConvertOpt& o) { QTest::mouseClick(o.pbStart, Qt::LeftButton); });
  }

  QString Pics(const std::string& name) const {
    return QString::fromStdString(folder.File("pics/" + name));
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(folder.File("pics/" + name));
  }

  test::TempFolder folder;
  std::unique_ptr<TForm1> form;
  QStringList messages;
  QList<TRunSummary> summaries;  // of the final messages
};

TEST_F(BatchRunTest, ThreeFilesGiveThreeOutputs) {
  StartWith(3);
  Start();
  EXPECT_EQ(messages, QStringList({"Convert all|Finished\r\n3 files converted"}));
  for (const char* name : {"comp_a.jpg", "comp_b.jpg", "comp_c.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Exists(name));
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QTreeWidgetItem* item = form->lvFiles->topLevelItem(i);
    EXPECT_EQ(item->text(1), QString("%1 x 48").arg(64 + 8 * i));
    EXPECT_FALSE(item->text(2).isEmpty());
  }
  EXPECT_FALSE(std::filesystem::exists("##TMPCompress##.JPG"));
  EXPECT_TRUE(form->acConvertAll->isEnabled());
  ASSERT_EQ(summaries.size(), 1);
  EXPECT_FALSE(summaries[0].warning);  // the information icon: all converted
  EXPECT_EQ(summaries[0].folder, QString::fromStdString(folder.File("pics")));
}

// "Convert All..." waits for a file: off while the list is empty, on once a file is added,
// off again when the last one is deleted. A run of an empty list (called directly) finishes
// at once.
TEST_F(BatchRunTest, EmptyListFinishesAtOnce) {
  StartWith(0);
  EXPECT_FALSE(form->acConvertAll->isEnabled());
  form->acConvertAll->trigger();  // nothing opens
  EXPECT_EQ(form->findChild<TfrmConvertOpt*>(), nullptr);
  EXPECT_TRUE(messages.isEmpty());
  form->ConvertAll(std::make_unique<TfrmConvertOpt>(form.get(), form->MsgBox(), form->Ressource()));
  WaitForTheRun();
  EXPECT_EQ(messages, QStringList({"Convert all|Finished\r\n0 files converted"}));
  ASSERT_EQ(summaries.size(), 1);
  EXPECT_FALSE(summaries[0].warning);

  test::WritePicture(folder.File("pics/a.jpg"), test::WavePicture(64, 48));
  form->AddFiles({Pics("a.jpg")});
  EXPECT_TRUE(form->acConvertAll->isEnabled());
  form->lvFiles->topLevelItem(0)->setSelected(true);
  QTest::keyClick(form->lvFiles, Qt::Key_Delete);
  ASSERT_EQ(form->lvFiles->topLevelItemCount(), 0);
  EXPECT_FALSE(form->acConvertAll->isEnabled());
}

// A run with a file over the limit, one converted and one damaged: the final message counts
// each, with the warning icon; "Details" lists every file and copies the list; "Open
// Folder" hands the destination folder to the desktop as a file URL.
TEST_F(BatchRunTest, FinalMessageCountsOverLimitAndFailedFilesWithAWarning) {
  StartWith(3);
  test::WritePicture(folder.File("pics/a.jpg"), test::WavePicture(1200, 900, 5));
  folder.Write("pics/c.bmp", "BM" + std::string(300, 'Z'));
  form->cbReduce->click();
  form->dfSizeKB->SetValue(2);  // the photo misses it at the lowest quality; b.png fits
  QList<QUrl> opened;
  form->OpenUrl = [&opened](const QUrl& url) {
    opened << url;
    return true;
  };
  QString copied;
  form->ShowRunSummary = [this, &copied](TfrmRunSummary& box) {
    summaries << box.Summary();
    EXPECT_TRUE(box.IsWarning());
    EXPECT_FALSE(box.memDetails->isVisible());
    box.show();
    QTest::mouseClick(box.pbDetails, Qt::LeftButton);
    EXPECT_TRUE(box.memDetails->isVisible());
    QTest::mouseClick(box.pbCopy, Qt::LeftButton);
    copied = QApplication::clipboard()->text();
    QTest::mouseClick(box.pbOpenFolder, Qt::LeftButton);
    QTest::mouseClick(box.pbOk, Qt::LeftButton);
  };
  Start();
  ASSERT_EQ(summaries.size(), 1);
  const TRunSummary& summary = summaries[0];
  EXPECT_EQ(summary.counts.converted, 1);
  EXPECT_EQ(summary.counts.overLimit, 1);
  EXPECT_EQ(summary.counts.skipped, 0);
  EXPECT_EQ(summary.counts.failed, 1);
  EXPECT_TRUE(summary.warning);
  EXPECT_TRUE(summary.text.startsWith(
      "Finished\r\n1 file converted\r\n1 file over the limit\r\n1 file failed\r\n\r\n\"" +
      Pics("c.bmp") + "\": "))
      << summary.text.toStdString();
  const QStringList details = summary.details.split('\n');
  ASSERT_EQ(details.size(), 3) << summary.details.toStdString();
  EXPECT_TRUE(details[0].startsWith(Pics("a.jpg") + ": ")) << details[0].toStdString();
  EXPECT_TRUE(details[0].contains("(over the limit) -> " + Pics("comp_a.jpg")))
      << details[0].toStdString();
  EXPECT_TRUE(details[1].startsWith(Pics("b.png") + ": ")) << details[1].toStdString();
  EXPECT_TRUE(details[1].endsWith(" -> " + Pics("comp_b.jpg"))) << details[1].toStdString();
  EXPECT_TRUE(details[2].startsWith(Pics("c.bmp") + ": failed: ")) << details[2].toStdString();
  EXPECT_EQ(copied, summary.details);
  EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(QString::fromStdString(folder.File("pics")))}));
}

TEST_F(BatchRunTest, EscapeDuringTheSecondOfFiveStopsAfterIt) {
  StartWith(5);
  // The second entry's sub-items are filled just before its compression; the key arrives at
  // the next point where the run lets messages through.
  QObject::connect(form->lvFiles, &QTreeWidget::itemChanged, form.get(),
                   [this](QTreeWidgetItem* item, int column) {
                     if (form->lvFiles->indexOfTopLevelItem(item) == 1 && column == 1) {
                       QCoreApplication::postEvent(
                           form->lvFiles, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
                     }
                   });
  Start();
  EXPECT_EQ(messages, QStringList({"Convert all|Aborted\r\n2 files converted"}));
  EXPECT_TRUE(Exists("comp_a.jpg"));
  EXPECT_TRUE(Exists("comp_b.jpg"));
  EXPECT_FALSE(Exists("comp_c.jpg"));
  EXPECT_TRUE(form->AbortRequested);
}

// A damaged second file of three: the bar reaches its end, the result column shows the others'
// sizes and qualities and the damaged file's reason, and the final message names it.
TEST_F(BatchRunTest, ProgressAndResultColumnAfterARunWithADamagedFile) {
  StartWith(3);
  folder.Write("pics/b.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, 'Z'));
  QString barAtMessage;
  form->ShowRunSummary = [this, &barAtMessage](TfrmRunSummary& box) {
    messages << box.windowTitle() + "|" + box.Summary().text;
    const QProgressBar* bar = form->pnlRun->pbRun;
    barAtMessage = QString("%1 %2/%3 %4").arg(form->pnlRun->isVisible()).arg(bar->value())
                       .arg(bar->maximum()).arg(form->pnlRun->labRunProgress->text());
  };
  Start();
  EXPECT_EQ(barAtMessage, "1 3/3 3 of 3");
  EXPECT_FALSE(form->pnlRun->isVisible());  // gone once the message is read
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Convert all|Finished\r\n2 files converted\r\n1 file failed\r\n\r\n\"" +
                                     Pics("b.png") + "\": "))
      << messages[0].toStdString();

  EXPECT_EQ(form->lvFiles->headerItem()->text(kResultColumn), "Result");
  for (const char* name : {"a", "c"}) {
    SCOPED_TRACE(name);
    const QTreeWidgetItem* item = form->lvFiles->topLevelItem(name[0] == 'a' ? 0 : 2);
    const QString kb = FormatKB(std::filesystem::file_size(folder.File(std::string("pics/comp_") + name + ".jpg")));
    EXPECT_TRUE(item->text(kResultColumn).startsWith(kb + " KB, 90%, "))
        << item->text(kResultColumn).toStdString();
  }
  const QString failed = form->lvFiles->topLevelItem(1)->text(kResultColumn);
  EXPECT_TRUE(failed.startsWith("failed: ")) << failed.toStdString();
  EXPECT_FALSE(failed.contains(Pics("b.png"))) << failed.toStdString();  // the row names the file already
  EXPECT_GT(failed.size(), QString("failed: ").size());
  EXPECT_TRUE(form->lvFiles->topLevelItem(1)->toolTip(kResultColumn).contains(Pics("b.png")));
}

// At the window's default size the result column starts right of the list's visible part; a
// run makes room for it: the options panel grows (the preview keeps a third), the file names
// stay in view, and every result is seen whole. With stored wide columns the list scrolls to
// the results instead.
TEST_F(BatchRunTest, ResultColumnInViewAfterARunAtTheDefaultSize) {
  for (const char* stored : {"", "FileColumns=420,90,70,230\n"}) {
    SCOPED_TRACE(stored);
    folder.Write("Shrinkwell.ini", std::string("[Main]\nLanguage=english\n[MainFormPos]\n") + stored);
    std::filesystem::remove_all(folder.File("pics"));  // no "file exists" question
    StartWith(3);
    folder.Write("pics/b.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, 'Z'));
    ASSERT_EQ(form->size(), QSize(845, 634));
    auto* splitter = form->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    const int before = splitter->sizes()[0];
    EXPECT_GT(form->lvFiles->ResultColumnCut(), 0);
    QHeaderView* header = form->lvFiles->header();
    Start();
    ASSERT_EQ(messages.size(), 1);
    messages.clear();
    const int left = header->sectionViewportPosition(kResultColumn);
    const int visible = form->lvFiles->viewport()->width();
    EXPECT_GE(left, 0);
    EXPECT_GT(splitter->sizes()[0], before);
    EXPECT_GE(splitter->sizes()[1] * 3 + 3, splitter->sizes()[0] + splitter->sizes()[1]);
    if (stored[0] == '\0') {
      EXPECT_EQ(form->lvFiles->ResultColumnCut(), 0);
      EXPECT_EQ(header->sectionViewportPosition(0), 0);
    }
    const QFontMetrics metrics(form->lvFiles->font());
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const QString text = form->lvFiles->topLevelItem(i)->text(kResultColumn);
      EXPECT_FALSE(text.isEmpty());
      if (i != 1) EXPECT_LE(left + metrics.horizontalAdvance(text), visible) << text.toStdString();
    }
    form.reset();
  }
}

// Cancel stops the run as Escape does: the file in progress is written, no later one.
TEST_F(BatchRunTest, CancelDuringTheSecondOfFiveStopsAfterIt) {
  StartWith(5);
  QObject::connect(form->lvFiles, &QTreeWidget::itemChanged, form.get(),
                   [this](QTreeWidgetItem* item, int column) {
                     if (form->lvFiles->indexOfTopLevelItem(item) == 1 && column == 1) {
                       QTimer::singleShot(0, form.get(), [this] {
                         QTest::mouseClick(form->pnlRun->pbCancelRun, Qt::LeftButton);
                       });
                     }
                   });
  Start();
  EXPECT_EQ(messages, QStringList({"Convert all|Aborted\r\n2 files converted"}));
  EXPECT_TRUE(Exists("comp_b.jpg"));
  EXPECT_FALSE(Exists("comp_c.jpg"));
  EXPECT_TRUE(form->lvFiles->topLevelItem(2)->text(kResultColumn).isEmpty());
}

// Closing the window (or a termination signal, which closes it) during a run stops the run
// after the file in progress; the window closes then, without a final message.
TEST_F(BatchRunTest, ClosingDuringARunStopsItAndThenCloses) {
  StartWith(5);
  QObject::connect(form->lvFiles, &QTreeWidget::itemChanged, form.get(),
                   [this](QTreeWidgetItem* item, int column) {
                     if (form->lvFiles->indexOfTopLevelItem(item) == 1 && column == 1) {
                       QTimer::singleShot(0, form.get(), [this] { form->close(); });
                     }
                   });
  Start();
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_TRUE(Exists("comp_b.jpg"));
  EXPECT_FALSE(Exists("comp_c.jpg"));
  EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 2000));
}

// A window that goes while its run still converts (the program ends) gives the run up: the
// window waits for the run's thread, no file is written after it, and nothing the run still
// had to show reaches the window that is gone.
TEST_F(BatchRunTest, WindowDestroyedDuringARunGivesItUp) {
  // The run is held before its first file until it is given up, which only the window's
  // destruction does.
  StartWith(5, [](const TBatchRun& run) {
    while (!run.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  form->ConvertAll(std::make_unique<TfrmConvertOpt>(form.get(), form->MsgBox(), form->Ressource()));
  ASSERT_TRUE(form->BatchRunning());
  form.reset();
  QCoreApplication::processEvents();  // a posted end must find nothing to do
  EXPECT_TRUE(messages.isEmpty());
  for (const char* name : {"comp_a.jpg", "comp_b.jpg", "comp_c.jpg", "comp_d.jpg", "comp_e.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Exists(name));
  }
}

TEST_F(BatchRunTest, CancelStoresTheEditedOptionsAndConvertsNothing) {
  StartWith(2);
  ConvertAll([](TfrmConvertOpt& o) {
    o.dfPrefix->setText("edited_");
    QTest::mouseClick(o.pbCancel, Qt::LeftButton);
  });
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_FALSE(Exists("edited_a.jpg"));
  EXPECT_FALSE(Exists("comp_a.jpg"));
  EXPECT_EQ(form->findChild<TfrmConvertOpt*>(), nullptr);  // released
  EXPECT_EQ(TIniFile(folder.File("Shrinkwell.ini")).ReadString("Destination", "Prefix", ""),
            "edited_");
}

TEST_F(BatchRunTest, ReadOnlyDestinationAnsweredYesIsNotCounted) {
  StartWith(3);
  folder.Write("pics/comp_b.jpg", "old");
  // The read-only mark holds for root as well: the copy looks at the permission bits.
  chmod(folder.File("pics/comp_b.jpg").c_str(), 0444);
  int asked = 0;
  QObject::connect(form->MsgBox(), &TfrmMsgBox::Asking, form.get(), [this, &asked] {
    ++asked;
    QTest::mouseClick(form->MsgBox()->pbYes, Qt::LeftButton);
  });
  Start();
  EXPECT_EQ(asked, 1);
  // The final message names the file that could not be written.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Convert all|Finished\r\n2 files converted\r\n1 file failed\r\n\r\n\"" +
                                     Pics("comp_b.jpg") + "\": cannot be written: "))
      << messages[0].toStdString();
  EXPECT_EQ(folder.Read("pics/comp_b.jpg"), "old");
  EXPECT_TRUE(Exists("comp_a.jpg"));
  EXPECT_TRUE(Exists("comp_c.jpg"));
}

// Two sources that give one name (a.jpg and a.png: comp_a.jpg) never replace each other and
// never stop the run with a question: the later one takes "comp_a (2).jpg". "add a number",
// chosen in the options window, then numbers existing files too, and is kept for the next
// run.
TEST_F(BatchRunTest, SameNamesInOneRunAndTheNumberChoice) {
  StartWith(2);
  test::WritePicture(folder.File("pics/a.png"), test::WavePicture(40, 48, 7));
  form->AddFiles({Pics("a.png")});
  int asked = 0;
  QObject::connect(form->MsgBox(), &TfrmMsgBox::Asking, form.get(), [this, &asked] {
    ++asked;
    QTest::mouseClick(form->MsgBox()->pbNo, Qt::LeftButton);
  });
  const auto widthOf = [this](const std::string& name) {
    TBitmap32 decoded;
    ReadJpegFile(&decoded, folder.File("pics/" + name));
    return decoded.Width();
  };
  Start();  // "ask", as stored settings without the choice are
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(messages.value(0), "Convert all|Finished\r\n3 files converted");
  EXPECT_EQ(widthOf("comp_a.jpg"), 64);
  EXPECT_EQ(widthOf("comp_a (2).jpg"), 40);
  EXPECT_EQ(widthOf("comp_b.jpg"), 72);

  messages.clear();
  ConvertAll([](TfrmConvertOpt& o) {
    o.cmbIfExists->setCurrentIndex(3);  // add a number
    QTest::mouseClick(o.pbStart, Qt::LeftButton);
  });
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(messages.value(0), "Convert all|Finished\r\n3 files converted");
  EXPECT_EQ(widthOf("comp_a (3).jpg"), 64);
  EXPECT_EQ(widthOf("comp_b (2).jpg"), 72);
  EXPECT_EQ(widthOf("comp_a (4).jpg"), 40);
  EXPECT_FALSE(Exists("comp_a (5).jpg"));
  EXPECT_EQ(TIniFile(folder.File("Shrinkwell.ini")).ReadString("Destination", "IfExists", ""),
            "number");
}

TEST_F(BatchRunTest, MissingFolderIsCreatedAndTheSourceIsNeverWritten) {
  StartWith(2);
  ConvertAll([](TfrmConvertOpt& o) {
    o.dfPrefix->setText("web/");
    QTest::mouseClick(o.pbStart, Qt::LeftButton);
  });
  EXPECT_TRUE(Exists("web/a.jpg"));
  EXPECT_TRUE(Exists("web/b.jpg"));
  EXPECT_EQ(messages.value(0), "Convert all|Finished\r\n2 files converted");

  // With neither prefix nor suffix a.jpg would land on itself: skipped, not counted.
  const std::string before = folder.Read("pics/a.jpg");
  messages.clear();
  ConvertAll([](TfrmConvertOpt& o) {
    o.dfPrefix->setText("");
    QTest::mouseClick(o.pbStart, Qt::LeftButton);
  });
  EXPECT_EQ(messages.value(0), "Convert all|Finished\r\n1 file converted\r\n1 file skipped");
  EXPECT_EQ(folder.Read("pics/a.jpg"), before);
  EXPECT_TRUE(Exists("b.jpg"));
}

// The same names give the same run whichever way they came: the files the window lists and
// writes are those an unattended run plans, with the same names, for folders (with the fixed
// destination folder inside them and a sub-folder kept, overlapping ones), repeated and
// relative names.
TEST_F(BatchRunTest, SameNamesGiveTheSamePlanInTheWindowAndUnattended) {
  for (const char* name : {"in/a.jpg", "in/sub/b.png", "in/sub/deeper/c.bmp", "in/out/old.jpg"}) {
    test::WritePicture(folder.File(name), test::WavePicture(40, 30));
  }
  folder.Write("in/notes.txt", "no picture");
  const std::string out = folder.File("in/out");
  folder.Write("Shrinkwell.ini", "[Main]\nLanguage=english\n[Destination]\nDirSource=0\n"
                                 "DirFixed=1\nDestDir=" + out + "\nKeepFolders=1\n"
                                 "IfExists=number\n");
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  const std::vector<std::vector<std::string>> cases = {
      {"in"},
      {"in/sub", "in/a.jpg"},
      {"in/sub", "in"},  // overlapping folders: the outer one gives the place
      {"in/a.jpg", "in", "in/sub/b.png"},
      {folder.File("in/sub/deeper"), "in/notes.txt"},
  };
  for (const auto& names : cases) {
    SCOPED_TRACE(::testing::PrintToString(names));
    std::filesystem::remove_all(out);
    test::WritePicture(folder.File("in/out/old.jpg"), test::WavePicture(40, 30));
    // Unattended, as a dry run: the sources and their planned outputs.
    std::vector<std::string> arguments = {"--dry-run", "--report", "-"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    RunContext context;
    context.settingsFolder = folder.Path();
    context.settingsFile = folder.File("Shrinkwell.ini");
    context.languageFolder = folder.File("Language/");
    std::FILE* report = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    RunUnattended(ParseArguments(arguments), context, {}, report, errors);
    std::rewind(report);
    QStringList plannedSources;
    std::set<std::string> plannedOutputs;
    for (char line[4096]; std::fgets(line, sizeof line, report) != nullptr;) {
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      if (o["status"].toString() != "planned") continue;
      plannedSources << o["source"].toString();
      plannedOutputs.insert(o["destination"].toString().toStdString());
    }
    std::fclose(report);
    std::fclose(errors);
    ASSERT_FALSE(plannedSources.isEmpty());

    // The window: the same names added, then converted.
    form = std::make_unique<TForm1>(QStringList{"prog"});
    form->show();
    form->ShowRunSummary = [](TfrmRunSummary&) {};
    QStringList added;
    for (const std::string& name : names) added << QString::fromStdString(name);
    form->AddFiles(added);
    EXPECT_EQ(form->Files(), plannedSources);
    Start();
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
      if (entry.is_regular_file() && entry.path() != folder.File("in/out/old.jpg")) {
        written.insert(entry.path().string());
      }
    }
    EXPECT_EQ(written, plannedOutputs);
    form.reset();
  }
  std::filesystem::current_path(here);
}

}  // namespace
}  // namespace sw
