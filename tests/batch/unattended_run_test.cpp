// A whole run without windows: the list, the settings with the command line's options, the
// destination policy, the batch and the account, as the program runs them for "/Auto=1" and
// "--fit ... --limit ...".

#include "run/unattended_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "../qstring_printer.h"
#include "../ui/batch_fixtures.h"
#include "base/atomic_file.h"
#include "base/file_name.h"
#include "base/ini_file.h"
#include "batch/batch_run.h"
#include "batch/destination.h"
#include "batch/job.h"
#include "batch/memory_budget.h"
#include "pipeline/formats/jpeg_codec.h"

namespace sw {
namespace {

// A stream in memory whose text can be read back.
class Captured {
 public:
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  std::FILE* get() const { return file_; }
  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  std::FILE* file_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class UnattendedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("Shrinkwell.ini",
                 "[Main]\nLanguage=english\n[Destination]\nNamePrefix=0\nNameCounter=1\n"
                 "NumberName=Trip_###\nStartCounting=41\n");
    folder.Write("Language/english.lng", "[Form1.frmRessource.lng]\nStr6 = 'File exists'\n");
    for (int i = 0; i < 3; ++i) {
      test::WritePicture(folder.File("pics/" + std::string(1, char('a' + i)) + ".jpg"),
                         test::WavePicture(900, 600, i));
    }
  }

  // Runs with these arguments, the settings folder being the test folder; the streams' texts
  // go to output and errors.
  int Run(const std::vector<std::string>& arguments) { return Run(arguments, output, errors); }
  int Run(const std::vector<std::string>& arguments, std::string& out, std::string& err) const {
    const ParsedArguments parsed = ParseArguments(arguments);
    EXPECT_EQ(parsed.error, "");
    RunContext context;
    context.settingsFolder = folder.Path();
    context.settingsFile = folder.File("Shrinkwell.ini");
    context.languageFolder = folder.File("Language/");
    Captured outStream, errStream;
    const int status = RunUnattended(parsed, context, {}, outStream.get(), errStream.get());
    out = outStream.Text();
    err = errStream.Text();
    return status;
  }

  int StoredCounter() const {
    return TIniFile(folder.File("Shrinkwell.ini")).ReadInteger("Destination", "StartCounting", 0);
  }
  std::string Pic(const char* name) const { return folder.File(std::string("pics/") + name); }

  test::TempFolder folder;
  std::string output, errors;
};

// Names from the counter pattern, the next number stored, an existing destination handled by
// the policy, one report line per file whose bytes are the file's; a dry run writes nothing.
TEST_F(UnattendedRunTest, NamesCounterExistingFilesAndReport) {
  folder.Write("out/Trip_042.jpg", "someone else's");
  folder.Write("notes.txt", "no picture");
  const std::string report = folder.File("run.jsonl");
  EXPECT_EQ(Run({"--fit", "300x300", "--limit", "20K", "--out", folder.File("out"), "--exists",
                 "skip", "--report", report, Pic("a.jpg"), Pic("b.jpg"), Pic("c.jpg"),
                 folder.File("notes.txt")}),
            1);
  EXPECT_EQ(StoredCounter(), 44);  // the skipped file's number is not used again
  EXPECT_EQ(folder.Read("out/Trip_042.jpg"), "someone else's");
  const auto reportLines = Lines(folder.Read("run.jsonl"));
  ASSERT_EQ(reportLines.size(), 4u) << folder.Read("run.jsonl");
  EXPECT_NE(reportLines[0].find("\"status\":\"skipped\",\"bytes\":0"), std::string::npos);
  EXPECT_NE(reportLines[0].find("unknown file extension .TXT"), std::string::npos);
  EXPECT_NE(reportLines[0].find("\"fits\":false"), std::string::npos) << reportLines[0];
  for (const int i : {1, 3}) {
    const std::string name = i == 1 ? "Trip_041.jpg" : "Trip_043.jpg";
    SCOPED_TRACE(name);
    const auto bytes = std::filesystem::file_size(folder.File("out/" + name));
    EXPECT_LE(bytes, 20u * 1024);
    EXPECT_NE(reportLines[i].find("\"destination\":\"" + folder.File("out/" + name) +
                                  "\",\"status\":\"converted\",\"bytes\":" + std::to_string(bytes) +
                                  ","),
              std::string::npos)
        << reportLines[i];
    EXPECT_NE(reportLines[i].find("\"width\":300,\"height\":200,\"fits\":true"), std::string::npos);
    TBitmap32 decoded;
    ASSERT_NO_THROW(ReadJpegFile(&decoded, folder.File("out/" + name)));
    EXPECT_EQ(decoded.Width(), 300);
  }
  EXPECT_NE(reportLines[2].find("\"status\":\"skipped\""), std::string::npos) << reportLines[2];
  EXPECT_NE(reportLines[2].find("\"fits\":false"), std::string::npos) << reportLines[2];
  EXPECT_NE(reportLines[2].find("Trip_042.jpg\\\": file exists"), std::string::npos)
      << reportLines[2];
  EXPECT_EQ(Lines(output).size(), 2u) << output;
  EXPECT_NE(errors.find("Trip_042.jpg\": file exists; skipped"), std::string::npos) << errors;
  EXPECT_NE(errors.find("notes.txt\": unknown file extension .TXT; skipped"), std::string::npos);

  // Replace: the file of the same name is replaced; the counter goes on from the file.
  folder.Write("out/Trip_045.jpg", "old");
  EXPECT_EQ(Run({"--out", folder.File("out"), "--exists", "replace", Pic("a.jpg"), Pic("b.jpg")}),
            0)
      << errors;
  EXPECT_NE(folder.Read("out/Trip_045.jpg"), "old");
  EXPECT_EQ(StoredCounter(), 46);

  // A dry run names the files as a run would, writes nothing and keeps the counter.
  const std::string settings = folder.Read("Shrinkwell.ini");
  EXPECT_EQ(Run({"--out", folder.File("dry"), "--dry-run", "--report", "-", Pic("a.jpg"),
                 Pic("b.jpg")}),
            0)
      << errors;
  EXPECT_FALSE(std::filesystem::exists(folder.File("dry")));
  EXPECT_EQ(folder.Read("Shrinkwell.ini"), settings);
  const auto planned = Lines(output);
  ASSERT_EQ(planned.size(), 2u) << output;
  EXPECT_NE(planned[0].find(folder.File("dry/Trip_046.jpg") + "\",\"status\":\"planned\""),
            std::string::npos)
      << planned[0];
  EXPECT_NE(planned[1].find(folder.File("dry/Trip_047.jpg") + "\",\"status\":\"planned\""),
            std::string::npos)
      << planned[1];
}

// A dry run ends with the status the real run would have: a limit that cannot be met fails
// both.
TEST_F(UnattendedRunTest, DryRunEndsAsTheRunWould) {
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "run");
    std::vector<std::string> arguments = {"--out", folder.File(dry ? "dry" : "real"), "--limit",
                                          "1K", "--report", "-", Pic("a.jpg")};
    if (dry) arguments.push_back("--dry-run");
    EXPECT_EQ(Run(arguments), 1) << errors;
    EXPECT_NE(output.find("\"fits\":false"), std::string::npos) << output;
  }
}

// --fit means any box of at least 1 x 1, also the small ones a stored box of 4 x 4 or less
// does not count as (the window's fields read those as none).
TEST_F(UnattendedRunTest, FitMeansEveryBox) {
  struct Case {
    const char* box;
    int width, height;
  };
  for (const Case& c : {Case{"1x1", 1, 1}, Case{"4x4", 4, 3}, Case{"3x100", 3, 2},
                        Case{"5x5", 5, 3}}) {
    SCOPED_TRACE(c.box);
    EXPECT_EQ(Run({"--fit", c.box, "--report", "-", "--out", folder.File("fit"), "--exists",
                   "replace", Pic("a.jpg")}),
              0)
        << errors;
    EXPECT_NE(output.find("\"width\":" + std::to_string(c.width) + ",\"height\":" +
                          std::to_string(c.height) + ","),
              std::string::npos)
        << output;
  }
}

// A report that cannot be written whole (a full disk) fails the run with a message naming
// it, though every picture converted.
TEST_F(UnattendedRunTest, ReportThatCannotBeWrittenWholeFailsTheRun) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  EXPECT_EQ(Run({"--report", "/dev/full", "--out", folder.File("full"), Pic("a.jpg")}), 1);
  EXPECT_NE(errors.find("The report \"/dev/full\" cannot be written whole: "), std::string::npos)
      << errors;
  EXPECT_TRUE(std::filesystem::exists(folder.File("full/Trip_041.jpg")));
  // The same run with a report that can be written: status 0.
  EXPECT_EQ(Run({"--report", folder.File("run.jsonl"), "--out", folder.File("fine"),
                 Pic("a.jpg")}),
            0)
      << errors;
}

// Options leave every settings file as it was (the counter aside); a plain "/Auto=1" run
// records the settings file it used in the master file, and nothing else.
TEST_F(UnattendedRunTest, OptionsAreNeverSaved) {
  folder.Write("Shrinkwell.ini", "[Main]\nLanguage=english\nResize=0\n");
  const std::string settings = folder.Read("Shrinkwell.ini");
  EXPECT_EQ(Run({"--fit", "200x200", "--quality", "70", "--prefix", "w_", Pic("a.jpg")}), 0)
      << errors;
  EXPECT_EQ(folder.Read("Shrinkwell.ini"), settings);
  TBitmap32 decoded;
  ASSERT_NO_THROW(ReadJpegFile(&decoded, Pic("w_a.jpg")));
  EXPECT_EQ(decoded.Width(), 200);
  EXPECT_NE(output.find("quality 70, 200 x "), std::string::npos) << output;

  EXPECT_EQ(Run({"/Auto=1", Pic("b.jpg")}), 0) << errors;
  EXPECT_EQ(folder.Read("Shrinkwell.ini"), settings + "Setting=Shrinkwell.ini\n");
  ASSERT_NO_THROW(ReadJpegFile(&decoded, Pic("comp_b.jpg")));
  EXPECT_EQ(decoded.Width(), 900);  // the stored options: no resize
}

// A stored value beyond its range is read as the nearest value the window and the command line
// allow, and said once: the file is the one the largest allowed value gives, byte for byte.
TEST_F(UnattendedRunTest, StoredValueOutOfRangeIsClampedAndSaidOnce) {
  const auto convert = [&](const char* sharpen, const char* prefix) {
    folder.Write("Shrinkwell.ini", std::string("[Main]\nLanguage=english\nResize=1\n"
                                               "ResizeWidth=400\nResizeHeight=400\nSharpen=") +
                                       sharpen + "\n[Destination]\nPrefix=" + prefix + "\n");
    EXPECT_EQ(Run({"/Auto=1", Pic("a.jpg")}), 0) << errors;
    return folder.Read(std::string("pics/") + prefix + "a.jpg");
  };
  const std::string atMost = convert("300", "m_");
  EXPECT_EQ(errors, "");
  const std::string beyond = convert("5000", "b_");
  EXPECT_EQ(beyond, atMost);
  const auto warnings = Lines(errors);
  ASSERT_EQ(warnings.size(), 1u) << errors;
  EXPECT_NE(warnings[0].find("Shrinkwell.ini\": [Main] Sharpen=5000 is outside 0..300; 300 is used"),
            std::string::npos)
      << warnings[0];
  EXPECT_NE(convert("-7", "n_"), atMost);  // -7 reads as 0: no sharpening
  EXPECT_NE(errors.find("Sharpen=-7 is outside 0..300; 0 is used"), std::string::npos) << errors;
}

// Two runs with different settings at once in one process give the files each gives alone:
// nothing of a run's settings, texts or threads is shared.
TEST_F(UnattendedRunTest, TwoRunsAtOnceInOneProcessGiveTheirOwnOutputs) {
  folder.Write("Shrinkwell.ini", "[Main]\nLanguage=english\nFrame=1\n");
  const auto runA = [this](const std::string& out, std::string& err) {
    std::string output;
    return Run({"--fit", "300x300", "--limit", "30K", "--sharpen", "80", "--out", out,
                "--threads", "2", Pic("a.jpg"), Pic("b.jpg"), Pic("c.jpg")},
               output, err);
  };
  const auto runB = [this](const std::string& out, std::string& err) {
    std::string output;
    return Run({"--fit", "200x150", "--quality", "70", "--out", out, "--prefix", "b_",
                "--threads", "1", Pic("c.jpg"), Pic("a.jpg")},
               output, err);
  };
  std::string errA, errB;
  ASSERT_EQ(runA(folder.File("alone/a"), errA), 0) << errA;
  ASSERT_EQ(runB(folder.File("alone/b"), errB), 0) << errB;
  int statusA = -1, statusB = -1;
  std::thread first([&] { statusA = runA(folder.File("together/a"), errA); });
  std::thread second([&] { statusB = runB(folder.File("together/b"), errB); });
  first.join();
  second.join();
  EXPECT_EQ(statusA, 0) << errA;
  EXPECT_EQ(statusB, 0) << errB;
  for (const char* name : {"a/comp_a.jpg", "a/comp_b.jpg", "a/comp_c.jpg", "b/b_c.jpg", "b/b_a.jpg"}) {
    SCOPED_TRACE(name);
    const std::string alone = folder.Read(std::string("alone/") + name);
    ASSERT_FALSE(alone.empty());
    EXPECT_TRUE(folder.Read(std::string("together/") + name) == alone);
  }
}

// A name typed relative to the working folder, without any folder part, is written beside
// its source (it once gave "no destination folder").
TEST_F(UnattendedRunTest, NameWithoutFolderIsFoundInTheWorkingFolder) {
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(folder.File("pics"));
  const int status = Run({"--prefix", "r_", "a.jpg"});
  std::filesystem::current_path(before);
  EXPECT_EQ(status, 0) << errors;
  EXPECT_TRUE(std::filesystem::exists(Pic("r_a.jpg")));
  EXPECT_NE(output.find("\"" + Pic("a.jpg") + "\" -> \"" + Pic("r_a.jpg") + "\""),
            std::string::npos)
      << output;
}

// A destination that appears after its name was chosen (another run writing the same name)
// is never replaced unless the policy says so: the write's last step refuses to replace.
// With "number", the run that lost the name takes the next number.
TEST_F(UnattendedRunTest, FileThatAppearsBeforeTheWriteIsHandledByThePolicy) {
  static std::string intruder;
  static int intrusions = 0;  // the other run writes this many names, then stops
  SetBeforePlacingHook([](const std::string& target) {
    if (intrusions > 0 && target.ends_with(".jpg")) {
      --intrusions;
      std::ofstream(target, std::ios::binary) << intruder;
    }
  });
  struct Unhook {
    ~Unhook() { SetBeforePlacingHook(nullptr); }
  } unhook;
  intruder = "the other run's picture";
  intrusions = 1;
  EXPECT_EQ(Run({"--exists", "skip", "--prefix", "x_", "--report", "-", Pic("a.jpg")}), 1);
  EXPECT_EQ(folder.Read("pics/x_a.jpg"), intruder);
  EXPECT_NE(output.find("\"status\":\"skipped\""), std::string::npos) << output;
  EXPECT_NE(errors.find("x_a.jpg\": file exists; skipped"), std::string::npos) << errors;

  std::filesystem::remove(Pic("x_a.jpg"));
  intrusions = 1;
  EXPECT_EQ(Run({"--exists", "replace", "--prefix", "x_", Pic("a.jpg")}), 0) << errors;
  TBitmap32 decoded;
  EXPECT_NO_THROW(ReadJpegFile(&decoded, Pic("x_a.jpg")));

  // Numbered names: the other run takes "y_a.jpg" and then "y_a (2).jpg" between this run's
  // check and its write; this run ends with "y_a (3).jpg".
  intrusions = 2;
  EXPECT_EQ(Run({"--exists", "number", "--prefix", "y_", Pic("a.jpg")}), 0) << errors;
  EXPECT_EQ(folder.Read("pics/y_a.jpg"), intruder);
  EXPECT_EQ(folder.Read("pics/y_a (2).jpg"), intruder);
  EXPECT_NO_THROW(ReadJpegFile(&decoded, Pic("y_a (3).jpg")));
  EXPECT_EQ(intrusions, 0);
}

// Every "file exists" choice, from the command line or the settings file, over one list: a
// destination there from before (comp_a.jpg), a new one (comp_b.jpg), and two sources that
// give one name (rgb24.bmp and rgb24.png: comp_rgb24.jpg); then the same run again. Which
// source a file holds shows in its width. Sources of one run never replace each other: the
// later one takes the next number whatever the choice.
TEST_F(UnattendedRunTest, ExistsChoicesOverExistingNewAndSameNameFiles) {
  test::WritePicture(Pic("a.jpg"), test::WavePicture(120, 40, 1));
  test::WritePicture(Pic("b.jpg"), test::WavePicture(140, 40, 2));
  test::WritePicture(Pic("rgb24.bmp"), test::WavePicture(160, 40, 3));
  test::WritePicture(Pic("rgb24.png"), test::WavePicture(180, 40, 4));
  using Files = std::map<std::string, std::string>;  // name: "old" or the picture's width
  const Files skipped = {{"comp_a.jpg", "old"},
                         {"comp_b.jpg", "140"},
                         {"comp_rgb24.jpg", "160"},
                         {"comp_rgb24 (2).jpg", "180"}};
  const Files replaced = {{"comp_a.jpg", "120"},
                          {"comp_b.jpg", "140"},
                          {"comp_rgb24.jpg", "160"},
                          {"comp_rgb24 (2).jpg", "180"}};
  const Files numbered = {{"comp_a.jpg", "old"},
                          {"comp_a (2).jpg", "120"},
                          {"comp_b.jpg", "140"},
                          {"comp_rgb24.jpg", "160"},
                          {"comp_rgb24 (2).jpg", "180"}};
  Files numberedTwice = numbered;
  numberedTwice.insert({{"comp_a (3).jpg", "120"},
                        {"comp_b (2).jpg", "140"},
                        {"comp_rgb24 (3).jpg", "160"},
                        {"comp_rgb24 (4).jpg", "180"}});
  struct Case {
    const char* stored;  // IfExists in the settings file, "" for none
    const char* option;  // --exists, "" for none
    int status;          // 1 when a file was skipped
    Files first, second;
  };
  const Case cases[] = {
      {"", "", 1, skipped, skipped},  // ask, and nobody to ask: skipped
      {"", "ask", 1, skipped, skipped},
      {"", "skip", 1, skipped, skipped},
      {"", "replace", 0, replaced, replaced},
      {"", "number", 0, numbered, numberedTwice},
      {"number", "", 0, numbered, numberedTwice},
      {"replace", "skip", 1, skipped, skipped},  // the command line goes first
  };
  const auto outputs = [this](const std::string& out) {
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
      const std::string name = e.path().filename().string();
      const std::string bytes = folder.Read(std::filesystem::relative(e.path(), folder.Path()));
      TBitmap32 decoded;
      if (bytes != "old") ReadJpegFile(&decoded, e.path().string());
      files[name] = bytes == "old" ? "old" : std::to_string(decoded.Width());
    }
    return files;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("stored ") + c.stored + ", option " + c.option);
    folder.Write("Shrinkwell.ini", std::string("[Main]\nLanguage=english\n[Destination]\n") +
                                       (*c.stored ? std::string("IfExists=") + c.stored : "") +
                                       "\n");
    const std::string out = folder.File("out" + std::to_string(n++));
    folder.Write(std::filesystem::relative(out, folder.Path()).string() + "/comp_a.jpg", "old");
    std::vector<std::string> arguments = {"--out", out};
    if (*c.option) arguments.insert(arguments.end(), {"--exists", c.option});
    for (const char* name : {"a.jpg", "b.jpg", "rgb24.bmp", "rgb24.png"}) {
      arguments.push_back(Pic(name));
    }
    EXPECT_EQ(Run(arguments), c.status) << errors;
    EXPECT_EQ(outputs(out), c.first);
    EXPECT_EQ(Run(arguments), c.status) << errors;
    EXPECT_EQ(outputs(out), c.second);
  }
}

// A number that cannot be stored ends the run at the file that drew it: nothing is written
// with it, no later file starts, and the message names the settings file.
TEST_F(UnattendedRunTest, CounterThatCannotBeStoredStopsTheRun) {
  const std::string missing = folder.File("gone/Shrinkwell.ini");
  DestinationOptions options;
  options.namePrefix = false;
  options.nameCounter = true;
  options.numberName = "N##";
  TDestinationPolicy policy(options, missing, 0);
  policy.StartRun(0);
  TBatchRun run(QStringList{QString::fromStdString(Pic("a.jpg")), QString::fromStdString(Pic("b.jpg")),
                            QString::fromStdString(Pic("c.jpg"))},
                JobSettings{}, 1);
  struct Results : TBatchListener {
    void FileDone(const BatchFileResult& r) override { done.push_back(r); }
    std::vector<BatchFileResult> done;
  } listener;
  const RunCounts summary = run.Run(policy, listener);
  EXPECT_TRUE(summary.stopped);
  ASSERT_EQ(listener.done.size(), 1u);
  EXPECT_EQ(listener.done[0].status, BatchFileResult::Status::Failed);
  EXPECT_TRUE(listener.done[0].reason.contains(QString::fromStdString(missing)))
      << listener.done[0].reason.toStdString();
  EXPECT_FALSE(std::filesystem::exists(Pic("N00.jpg")));
}

// Replacing an output replaces the name's own directory entry: a link planted at the output
// name (by anyone who may write into the destination) is replaced by the picture, and the file
// it leads to stays as it was, whether "replace" was chosen beforehand or answered when asked.
TEST_F(UnattendedRunTest, ReplaceNeverWritesThroughALinkAtTheOutputName) {
  folder.Write("elsewhere/victim.txt", "victim");
  std::filesystem::create_directories(folder.File("out"));
  const auto plant = [this](const std::string& name) {
    std::filesystem::remove(folder.File("out/" + name));
    std::filesystem::create_symlink("../elsewhere/victim.txt", folder.File("out/" + name));
  };
  const auto replacedTheLinkOnly = [this](const std::string& name) {
    EXPECT_EQ(folder.Read("elsewhere/victim.txt"), "victim");
    EXPECT_FALSE(std::filesystem::is_symlink(folder.File("out/" + name)));
    TBitmap32 decoded;
    EXPECT_NO_THROW(ReadJpegFile(&decoded, folder.File("out/" + name)));
    // Nothing of the write went into the folder the link led to.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.File("elsewhere"))) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, 1);
  };
  plant("p_a.jpg");
  EXPECT_EQ(Run({"--exists", "replace", "--prefix", "p_", "--out", folder.File("out"),
                 Pic("a.jpg")}),
            0)
      << errors;
  replacedTheLinkOnly("p_a.jpg");

  // The window's "Yes, overwrite".
  plant("q_a.jpg");
  const ParsedArguments parsed =
      ParseArguments({"--prefix", "q_", "--out", folder.File("out"), Pic("a.jpg")});
  RunContext context;
  context.settingsFolder = folder.Path();
  context.settingsFile = folder.File("Shrinkwell.ini");
  context.languageFolder = folder.File("Language/");
  int asked = 0;
  const TDestinationPolicy::Asker yes = [&asked](const QString&) {
    ++asked;
    return TDestinationPolicy::Answer::Replace;
  };
  Captured out, err;
  EXPECT_EQ(RunUnattended(parsed, context, yes, out.get(), err.get()), 0) << err.Text();
  EXPECT_EQ(asked, 1);
  replacedTheLinkOnly("q_a.jpg");
}

// Settings are written only into regular files that hold settings: the counter's next number
// is never put into a picture named by --settings, nor through a link into the file it leads
// to; a folder or a pipe named by --settings is called what it is.
TEST_F(UnattendedRunTest, SettingsAreWrittenOnlyIntoRegularSettingsFiles) {
  const std::string jpeg = folder.Read("pics/b.jpg");
  EXPECT_EQ(Run({"--settings", Pic("b.jpg"), "--counter", "N#", "--out", folder.File("out"),
                 Pic("a.jpg")}),
            1);
  EXPECT_TRUE(folder.Read("pics/b.jpg") == jpeg);
  EXPECT_NE(errors.find("\"" + Pic("b.jpg") + "\" is not a settings file"), std::string::npos)
      << errors;
  EXPECT_FALSE(std::filesystem::exists(folder.File("out")));

  folder.Write("elsewhere/real.ini", "[Main]\nLanguage=english\n[Destination]\nStartCounting=5\n");
  const std::string real = folder.Read("elsewhere/real.ini");
  std::filesystem::create_symlink(folder.File("elsewhere/real.ini"), folder.File("link.ini"));
  EXPECT_EQ(Run({"--settings", folder.File("link.ini"), "--counter", "N#", "--out",
                 folder.File("out"), Pic("a.jpg")}),
            1);
  EXPECT_EQ(folder.Read("elsewhere/real.ini"), real);
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.ini")));
  EXPECT_NE(errors.find("is a symbolic link"), std::string::npos) << errors;
  EXPECT_FALSE(std::filesystem::exists(folder.File("out/N5.jpg")));

  std::filesystem::create_directories(folder.File("dir.ini"));
  ASSERT_EQ(mkfifo(folder.File("pipe.ini").c_str(), 0600), 0);
  for (const auto& [name, what] : std::vector<std::pair<std::string, std::string>>{
           {"dir.ini", "is a folder"},
           {"pipe.ini", "is not a regular file"},
           {"missing.ini", "does not exist"}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Run({"--settings", folder.File(name), Pic("a.jpg")}), 1);
    EXPECT_NE(errors.find("The settings file \"" + folder.File(name) + "\" " + what),
              std::string::npos)
        << errors;
  }
}

// A counter pattern needs a "#": the command line refuses one without (see RunOptions below),
// and a stored one without is refused before any file is converted, with nothing written
// ("." would have given the hidden ".jpg" and then ".jpg (2)"); the stored value stays.
TEST_F(UnattendedRunTest, StoredCounterPatternWithoutHashIsRefused) {
  for (const char* pattern : {".", "same", ""}) {
    SCOPED_TRACE(pattern);
    const std::string settings = std::string(
                                     "[Main]\nLanguage=english\n[Destination]\nNamePrefix=0\n"
                                     "NameCounter=1\nStartCounting=3\nNumberName=") +
                                 pattern + "\n";
    folder.Write("Shrinkwell.ini", settings);
    EXPECT_EQ(Run({"/Auto=1", Pic("a.jpg"), Pic("b.jpg")}), 1);
    EXPECT_NE(errors.find("the counter pattern \"" + std::string(pattern) + "\" holds no \"#\""),
              std::string::npos)
        << errors;
    EXPECT_EQ(output, "");
    EXPECT_EQ(folder.Read("Shrinkwell.ini"), settings);
    for (const auto& e : std::filesystem::directory_iterator(folder.File("pics"))) {
      EXPECT_EQ(e.path().filename().string().size(), 5u) << e.path();  // a.jpg, b.jpg, c.jpg
    }
  }
}

// With kept folders, overlapping folder arguments put each file where the outermost of them
// gives it, whatever their order, and list it once.
TEST_F(UnattendedRunTest, KeptFoldersDoNotDependOnTheOrderOfOverlappingFolders) {
  test::WritePicture(folder.File("F/a.jpg"), test::WavePicture(120, 80, 1));
  test::WritePicture(folder.File("F/b/x.jpg"), test::WavePicture(120, 80, 2));
  int n = 0;
  for (const auto& order : {std::vector<std::string>{"F/b", "F"}, {"F", "F/b"}}) {
    SCOPED_TRACE(order.front());
    const std::string out = folder.File("out" + std::to_string(n++));
    std::vector<std::string> arguments = {"--keep-folders", "--prefix", "k_", "--out", out};
    for (const std::string& f : order) arguments.push_back(folder.File(f));
    EXPECT_EQ(Run(arguments), 0) << errors;
    EXPECT_TRUE(std::filesystem::exists(out + "/k_a.jpg"));
    EXPECT_TRUE(std::filesystem::exists(out + "/b/k_x.jpg"));
    EXPECT_FALSE(std::filesystem::exists(out + "/k_x.jpg"));
    EXPECT_EQ(Lines(output).size(), 2u) << output;
  }
}

// A number is used only by a file written with it: a file that cannot be written (here its
// sub-folder is blocked by a regular file, which the message says) gives its number back, so
// that the next file and the next run take it; a number skipped for an existing file stays
// used (see NamesCounterExistingFilesAndReport).
TEST_F(UnattendedRunTest, NumberOfAFileNotWrittenIsNotUsedUp) {
  folder.Write("out/sub", "a file in the way");
  EXPECT_EQ(Run({"--out", folder.File("out"), "--counter", "sub/N##", Pic("a.jpg"), Pic("b.jpg")}),
            1);
  EXPECT_EQ(StoredCounter(), 41);
  EXPECT_NE(errors.find("the file \"" + folder.File("out/sub") +
                        "\" is in the way of the folder \"" + folder.File("out/sub/") + "\""),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("leads out of the destination folder"), std::string::npos) << errors;
  std::filesystem::remove(folder.File("out/sub"));
  EXPECT_EQ(Run({"--out", folder.File("out"), "--counter", "sub/N##", Pic("a.jpg")}), 0) << errors;
  EXPECT_TRUE(std::filesystem::exists(folder.File("out/sub/N41.jpg")));
  EXPECT_EQ(StoredCounter(), 42);

  // A folder that may not be written (root may write anywhere).
  if (geteuid() != 0) {
    std::filesystem::create_directories(folder.File("ro"));
    chmod(folder.File("ro").c_str(), 0555);
    EXPECT_EQ(Run({"--out", folder.File("ro"), "--counter", "N##", Pic("a.jpg")}), 1);
    chmod(folder.File("ro").c_str(), 0755);
    EXPECT_EQ(StoredCounter(), 42);
  }
}

// Names go as bytes: a prefix byte that is not UTF-8, stored or typed, reaches the output name
// as it is (it once became U+FFFD).
TEST_F(UnattendedRunTest, PrefixBytesThatAreNotUtf8AreKept) {
  folder.Write("Shrinkwell.ini", "[Main]\nLanguage=english\n[Destination]\nPrefix=\xfe_\n");
  EXPECT_EQ(Run({"/Auto=1", Pic("a.jpg")}), 0) << errors;
  EXPECT_TRUE(std::filesystem::exists(Pic("\xfe_a.jpg")));
  EXPECT_FALSE(std::filesystem::exists(Pic("\xef\xbf\xbd_a.jpg")));
  EXPECT_EQ(Run({"--prefix", "\xfe-", Pic("a.jpg")}), 0) << errors;
  EXPECT_TRUE(std::filesystem::exists(Pic("\xfe-a.jpg")));
}

// The options as the command line gives them, and the mistakes that end the program before
// anything is read.
TEST(RunOptions, ParsesValuesAndRefusesMistakes) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // "" for none
  };
  const Case cases[] = {
      {{"--fit", "800x600", "--limit=1.5M", "a.jpg"}, ""},
      {{"--limt", "5"}, "unknown option \"--limt\""},
      {{"--fit", "800"}, "bad value \"800\" for --fit"},
      {{"--fit=0x5"}, "bad value \"0x5\" for --fit"},
      {{"--quality", "101"}, "bad value \"101\" for --quality"},
      {{"--limit", "0.5"}, "bad value \"0.5\" for --limit"},
      {{"--limit"}, "the option --limit needs a value"},
      {{"--dry-run=1"}, "the option --dry-run takes no value"},
      {{"--exists", "number", "a.jpg"}, ""},
      {{"--exists", "rename"}, "bad value \"rename\" for --exists"},
      {{"--memory-limit", "-1"}, "bad value \"-1\" for --memory-limit"},
      {{"--memory-limit", "2G"}, "bad value \"2G\" for --memory-limit"},
      {{"--", "--fit"}, ""},
      {{"--counter", "Trip_###"}, ""},
      {{"--counter", "."}, "bad value \".\" for --counter"},
      {{"--counter", "same"}, "bad value \"same\" for --counter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const ParsedArguments parsed = ParseArguments(c.arguments);
    EXPECT_EQ(parsed.error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(parsed.error.empty(), c.error.empty()) << parsed.error;
  }
  const ParsedArguments parsed =
      ParseArguments({"/Ini=web.ini", "--fit", "800x600", "--limit=1.5M", "a.jpg", "--", "--b.jpg"});
  EXPECT_EQ(parsed.params, std::vector<std::string>{"/Ini=web.ini"});
  EXPECT_EQ(parsed.files, (std::vector<std::string>{"a.jpg", "--b.jpg"}));
  EXPECT_TRUE(parsed.options.any);
  EXPECT_EQ(parsed.options.fit, (std::pair{800, 600}));
  EXPECT_EQ(parsed.options.limitKB, 1536);
  EXPECT_FALSE(ParseArguments({"/Auto=1", "a.jpg"}).options.any);
  // --memory-limit sets the run's budget in MB (0: the default), never stored.
  JobSettings job;
  DestinationOptions destination;
  ParseArguments({"--memory-limit", "1536"}).options.ApplyTo(job, destination);
  EXPECT_EQ(job.main.memoryLimitMB, 1536);
  EXPECT_EQ(TBatchRun({}, job, 1).MemoryBudget(), 1536ull << 20);
  ParseArguments({"--memory-limit=0"}).options.ApplyTo(job, destination);
  EXPECT_EQ(TBatchRun({}, job, 1).MemoryBudget(), DefaultMemoryBudget());

  for (const auto& [text, kb] : std::vector<std::pair<std::string, int>>{
           {"300K", 300}, {"300", 300}, {"1.5M", 1536}, {"1.3m", 1331}, {"2.9k", 2}}) {
    EXPECT_EQ(ParseSizeLimitKB(text), kb) << text;
  }
  for (const char* bad : {"", "K", "-5", "1e3", "1..5M", "5G", ".5M"}) {
    EXPECT_FALSE(ParseSizeLimitKB(bad).has_value()) << bad;
  }
}

// Report lines are JSON whatever a name holds: quotes, line breaks and bytes that are not
// UTF-8 (kept as \udcXX, as Python's surrogateescape reads them).
TEST(RunReport, NamesWithAnyBytesStayValidJson) {
  BatchFileResult r;
  r.source = FileNameFromBytes("dir\n\"x\"\\caf\xe9.jpg");
  r.status = BatchFileResult::Status::Failed;
  r.warnings << "w";
  EXPECT_EQ(ReportLine(r),
            "{\"source\":\"dir\\n\\\"x\\\"\\\\caf\\udce9.jpg\",\"destination\":\"\","
            "\"status\":\"failed\",\"bytes\":0,\"quality\":0,\"width\":0,\"height\":0,"
            "\"fits\":false,\"downscaled\":false,\"reason\":\"\",\"warnings\":[\"w\"],\"ms\":0}");
}

}  // namespace
}  // namespace sw
