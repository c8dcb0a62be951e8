#include "app/ressource.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "../process_probe.h"
#include "../test_folder.h"
#include "base/ini_file.h"
#include "app/multilanguage.h"
#include "app/options.h"
#include "run/program_folder.h"
#include "ui/main_window.h"

namespace sw {
namespace {

class RessourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(folder.Path());
    // The shipped language files, as the build lays them beside the program.
    std::filesystem::copy(SHRINKWELL_LANGUAGE_DIR, folder.File("Language"),
                          std::filesystem::copy_options::recursive);
  }
  void TearDown() override { SetProgramFolder(""); }
  test::TempFolder folder;
};

TEST_F(RessourceTest, PathsParamsAndFiles) {
  folder.Write("sub/a.ini", "");
  TfrmRessource r(nullptr, {"prog", "/ini=sub/a.ini", "x.jpg", "/x", "/AUTO=1", "/p/y.png"});
  EXPECT_FALSE(r.isVisible());
  EXPECT_EQ(r.SettingName, "sub/a.ini");
  EXPECT_EQ(r.GetSettingsFileName().toStdString(), folder.File("sub/a.ini"));
  EXPECT_EQ(r.GetMasterSettingsFileName().toStdString(), folder.File("Shrinkwell.ini"));
  EXPECT_EQ(r.GetLanguageFolder().toStdString(), folder.File("Language"));
  EXPECT_EQ(r.Params, QStringList({"/ini=sub/a.ini", "/AUTO=1"}));
  EXPECT_EQ(r.FileNames, QStringList({"x.jpg", "/p/y.png"}));
  EXPECT_EQ(r.GetParam("/Auto"), "1");
}

TEST_F(RessourceTest, RecordsSettingOnlyWhenMasterExists) {
  folder.Write("work.ini", "");
  { TfrmRessource r(nullptr, {"prog", "/Ini=work.ini"}); }
  EXPECT_FALSE(std::filesystem::exists(folder.File("Shrinkwell.ini")));
  folder.Write("Shrinkwell.ini", "[Other]\nK=v\n");
  { TfrmRessource r(nullptr, {"prog", "/Ini=work.ini"}); }
  EXPECT_EQ(folder.Read("Shrinkwell.ini"), "[Other]\nK=v\n\n[Main]\nSetting=work.ini\n");
}

TEST_F(RessourceTest, SaveSettingsAsCopiesIntoTheSettingsFolder) {
  folder.Write("sub/a.ini", "[Main]\nResize=1\n");
  TfrmRessource r(nullptr, {"prog", "/Ini=sub/a.ini"});
  r.SaveSettingsAs("/somewhere/else/b.ini");
  EXPECT_EQ(folder.Read("sub/b.ini"), "[Main]\nResize=1\n");
  EXPECT_EQ(r.SettingName, "sub/a.ini");
}

TEST_F(RessourceTest, MessageTextsByKeyAndAsScript) {
  MessageTexts texts;
  EXPECT_EQ(texts.ByKey("str1"), &texts.unknownExtension);
  EXPECT_EQ(texts.ByKey("Str8"), &texts.aborted);
  EXPECT_EQ(texts.ByKey("Str9"), nullptr);
  // The built-in English script gives back the built-in texts, line breaks included.
  MessageTexts read;
  for (int i = 1; i <= 8; ++i) read.ByKey(QString("Str%1").arg(i))->clear();
  QStringList script = texts.Script();
  script.replace(0, "[Form1.frmRessource.lng]");
  read.Take(script);
  for (int i = 1; i <= 8; ++i) {
    const QString key = QString("Str%1").arg(i);
    EXPECT_EQ(*read.ByKey(key), *texts.ByKey(key)) << key.toStdString();
  }
}

TEST_F(RessourceTest, MessageTextsKeepEnglishForWhatAFileLacks) {
  const QStringList file = {
      "[Language]", "Plural = 'n == 1 ? 0 : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? 1 : 2'",
      "[Form1.frmRessource.lng]",
      "Str1 = 'Nieznane rozszerzenie pliku:'",
      "Str2 = ''",                                   // empty
      "Str3 = 'Gotowe bez liczby'",                  // lacks %1%
      "Str5 = 'Plik %1 istnieje'",                   // %1 instead of %1%
      "Str8 = 'Przerwano\\n%1% plik|Przerwano\\n%1% pliki|Przerwano\\n%1% plików'",
  };
  MessageTexts texts;
  texts.Take(file);
  const MessageTexts english;
  EXPECT_EQ(texts.unknownExtension, "Nieznane rozszerzenie pliku:");
  EXPECT_EQ(texts.kb, english.kb);
  EXPECT_EQ(texts.finished, english.finished);
  EXPECT_EQ(texts.existsQuestion, english.existsQuestion);
  EXPECT_EQ(texts.aborted, "Przerwano\r\n%1% plik|Przerwano\r\n%1% pliki|Przerwano\r\n%1% plików");
  EXPECT_EQ(PluralText(texts.aborted, 3, texts.plural), "Przerwano\r\n%1% pliki");
  EXPECT_EQ(MessageTexts::Missing(file), QStringList({"Str2", "Str3", "Str4", "Str5", "Str6", "Str7"}));

  // A run reads the file and is told what it lacks.
  folder.Write("Language/polish_part.lng", file.join("\r\n").toStdString());
  RunContext context;
  context.languageFolder = folder.File("Language/");
  QString warning;
  EXPECT_EQ(ReadLanguage(context, "polish_part", warning).size(), file.size());
  EXPECT_TRUE(warning.contains(QString::fromStdString(folder.File("Language/polish_part.lng"))))
      << warning.toStdString();
  EXPECT_TRUE(warning.contains("Str2, Str3")) << warning.toStdString();
  warning.clear();
  ReadLanguage(context, "german", warning);
  EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
  ReadLanguage(context, "missing", warning);
  EXPECT_TRUE(warning.contains("missing.lng")) << warning.toStdString();
}

TEST_F(RessourceTest, ExitSequenceWritesSettingsAndLanguage) {
  folder.Write("Shrinkwell.ini", "[Main]\nSetting=work.ini\n");
  folder.Write("work.ini", "[Main]\nLanguage=english\n");
  {
    TForm1 form({"prog"});
    EXPECT_EQ(form.Options.Language, "english");
    form.lngSync->SetLanguage("german");  // the language in use at exit is stored
  }
  const TIniFile work(folder.File("work.ini"));
  EXPECT_EQ(work.ReadString("Main", "Language", ""), "german");
  EXPECT_TRUE(work.SectionExists("MainFormPos"));
  const TIniFile master(folder.File("Shrinkwell.ini"));
  EXPECT_EQ(master.ReadString("Main", "Setting", ""), "work.ini");
  EXPECT_FALSE(master.ValueExists("Main", "Language"));
}

// The window never converts by itself: the program runs "/Auto=1" without it, so a window
// given the parameter stays open whatever its value.
TEST_F(RessourceTest, WindowStaysOpenWhateverAutoSays) {
  for (const char* value : {"1", "yes", "01"}) {
    SCOPED_TRACE(value);
    TForm1 form({"prog", QString("/Auto=") + value});
    QSignalSpy handled(&form, &TForm1::AutoStartHandled);
    form.show();
    ASSERT_TRUE(handled.wait(5000));
    EXPECT_TRUE(form.isVisible());
  }
}

// The built program, started unattended from a copy in a fresh program folder: it ends with
// status 0 and writes no settings (there is no master file to record a choice in).
TEST_F(RessourceTest, ProgramStartedWithAutoExitsAndWritesNoSettings) {
  const std::string exe = folder.File("shrinkwell");
  std::filesystem::copy_file(SHRINKWELL_EXE, exe);
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  process.start(QString::fromStdString(exe), {"/Auto=1"});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  EXPECT_FALSE(std::filesystem::exists(folder.File("Shrinkwell.ini")));
}

// An interactive start ended by SIGTERM (a session that ends) closes like the close box.
TEST_F(RessourceTest, TerminatedProgramClosesNormally) {
  const std::string exe = folder.File("shrinkwell");
  std::filesystem::copy_file(SHRINKWELL_EXE, exe);
  folder.Write("work.ini", "[Main]\nResize=1\n");
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  process.start(QString::fromStdString(exe), {"/Ini=work.ini"});
  ASSERT_TRUE(process.waitForStarted(10000));
  // A signal that comes once the handler is in place closes the window, also when it comes
  // before the window is up.
  ASSERT_TRUE(QTest::qWaitFor(
      [&process] { return test::CatchesTermination(process.processId()); }, 30000));
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const TIniFile work(folder.File("work.ini"));
  EXPECT_TRUE(work.ReadBool("Main", "Resize", false));
  EXPECT_TRUE(work.ValueExists("MainFormPos", "Width"));
  EXPECT_EQ(work.ReadString("Main", "Language", ""), "german");
  // The master settings file does not exist, so nothing records the choice.
  EXPECT_FALSE(std::filesystem::exists(folder.File("Shrinkwell.ini")));
}

}  // namespace
}  // namespace sw
