#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/resource.h>

#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "base/ini_file.h"
#include "batch_fixtures.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/processing/size_search.h"

namespace sw {
namespace {

// The built program in a program folder of its own, run unattended without a display.
class BatchProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(SHRINKWELL_EXE, folder.File("shrinkwell"));
    test::CopyLanguageFolder(folder);
    folder.Write("Shrinkwell.ini",
                 "[Main]\nLanguage=english\nResize=1\nResizeWidth=800\nResizeHeight=600\n"
                 "Reduce=1\nReduceToKB=50\n"
                 "[Destination]\nNamePrefix=0\nNameCounter=1\nStartCounting=41\n");
  }

  std::string Picture(const std::string& name, int seed) {
    const std::string path = folder.File("pics/" + name);
    test::WritePicture(path, test::WavePicture(1200, 900, seed));
    return path;
  }

  // Starts "shrinkwell /Auto=1 files..." in the program folder. fileSizeLimit, when not 0,
  // makes every write past that many bytes in a file fail, as on a full disk.
  void Start(QProcess& process, const std::vector<std::string>& files,
             rlim_t fileSizeLimit = 0) {
    QStringList arguments{"/Auto=1"};
    for (const auto& f : files) arguments << QString::fromStdString(f);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(folder.Path()));
    if (fileSizeLimit != 0) {
      process.setChildProcessModifier([fileSizeLimit] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
      });
    }
    process.start(QString::fromStdString(folder.File("shrinkwell")), arguments);
  }

  // Runs "shrinkwell /Auto=1 files..."; false when it did not end in time.
  bool Run(const std::vector<std::string>& files, rlim_t fileSizeLimit = 0) {
    QProcess process;
    Start(process, files, fileSizeLimit);
    return Finish(process);
  }

  // Runs a shell command in the program folder, for arguments that must reach the program as
  // bytes (QProcess passes its arguments as text).
  bool RunShell(const QString& command) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(folder.Path()));
    process.start("/bin/sh", {"-c", command});
    return Finish(process);
  }

  bool Finish(QProcess& process) {
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished();
      return false;
    }
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    errors = process.readAllStandardError().toStdString();
    output = process.readAllStandardOutput().toStdString();
    return true;
  }

  // The output decodes, fits 800 x 600 and the 50 KB limit.
  void ExpectGoodOutput(const std::string& name) {
    SCOPED_TRACE(name);
    const std::string path = folder.File("pics/" + name);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_LE(std::filesystem::file_size(path), 50u * 1024);
    TBitmap32 decoded;
    ASSERT_NO_THROW(ReadJpegFile(&decoded, path));
    EXPECT_EQ(decoded.Width(), 800);
    EXPECT_EQ(decoded.Height(), 600);
  }
  int StoredCounter() const {
    return TIniFile(folder.File("Shrinkwell.ini")).ReadInteger("Destination", "StartCounting", 0);
  }

  test::TempFolder folder;
  int exitCode = -1;
  std::string errors;
  std::string output;
};

TEST_F(BatchProgramTest, ConvertsEveryFileAndStoresTheNextNumber) {
  ASSERT_TRUE(Run({Picture("a.jpg", 1), Picture("b.png", 2), Picture("c.bmp", 3)}));
  EXPECT_EQ(exitCode, 0) << errors;
  for (const char* name : {"Compressed_0041.jpg", "Compressed_0042.jpg", "Compressed_0043.jpg"}) {
    ExpectGoodOutput(name);
  }
  EXPECT_EQ(StoredCounter(), 44);
  EXPECT_FALSE(std::filesystem::exists(folder.File("##TMPCompress##.JPG")));
}

// Two runs started at once from one program folder share nothing but the settings file: their
// outputs are those of the same runs one after the other.
TEST_F(BatchProgramTest, TwoRunsAtOnceGiveTheOutputsOfSequentialRuns) {
  folder.Write("Shrinkwell.ini",
               "[Main]\nLanguage=english\nResize=1\nResizeWidth=800\nResizeHeight=600\n"
               "Reduce=1\nReduceToKB=50\n");
  std::vector<std::string> first, second;
  for (int i = 0; i < 4; ++i) {
    first.push_back(Picture("a" + std::to_string(i) + ".jpg", i));
    second.push_back(Picture("b" + std::to_string(i) + ".png", 10 + i));
  }
  const auto outputs = [this] {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("pics"))) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("comp_")) bytes[name] = folder.Read("pics/" + name);
    }
    return bytes;
  };
  ASSERT_TRUE(Run(first));
  ASSERT_EQ(exitCode, 0) << errors;
  ASSERT_TRUE(Run(second));
  ASSERT_EQ(exitCode, 0) << errors;
  const auto sequential = outputs();
  ASSERT_EQ(sequential.size(), 8u);
  for (const auto& [name, bytes] : sequential) std::filesystem::remove(folder.File("pics/" + name));

  QProcess a, b;
  Start(a, first);
  Start(b, second);
  ASSERT_TRUE(a.waitForFinished(60000));
  ASSERT_TRUE(b.waitForFinished(60000));
  EXPECT_EQ(a.exitCode(), 0);
  EXPECT_EQ(b.exitCode(), 0);
  EXPECT_TRUE(outputs() == sequential);
  EXPECT_FALSE(std::filesystem::exists(folder.File("##TMPCompress##.JPG")));
}

// Two runs at once with numbered names take distinct numbers from the settings file, and the
// stored counter ends past all of them.
TEST_F(BatchProgramTest, TwoRunsAtOnceTakeDistinctNumbers) {
  std::vector<std::string> first, second;
  for (int i = 0; i < 7; ++i) {
    first.push_back(Picture("a" + std::to_string(i) + ".jpg", i));
    second.push_back(Picture("b" + std::to_string(i) + ".png", 10 + i));
  }
  QProcess a, b;
  Start(a, first);
  Start(b, second);
  ASSERT_TRUE(a.waitForFinished(60000));
  ASSERT_TRUE(b.waitForFinished(60000));
  EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
  EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
  for (int n = 41; n < 55; ++n) ExpectGoodOutput("Compressed_00" + std::to_string(n) + ".jpg");
  EXPECT_EQ(StoredCounter(), 55);
}

// A damaged third file of ten: the other nine are converted, the error stream names the
// damaged one, and the run ends with status 1.
TEST_F(BatchProgramTest, DamagedFileFailsAloneAndTheRunGoesOn) {
  std::vector<std::string> files;
  for (int i = 0; i < 10; ++i) {
    files.push_back(i == 2 ? folder.File("pics/bad.jpg") : Picture("p" + std::to_string(i) + ".jpg", i));
  }
  folder.Write("pics/bad.jpg",
               std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(200, '\x5A'));
  ASSERT_TRUE(Run(files));
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(errors.find(folder.File("pics/bad.jpg")), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\r'), std::string::npos) << errors;
  for (int n = 41; n < 50; ++n) ExpectGoodOutput("Compressed_00" + std::to_string(n) + ".jpg");
  EXPECT_FALSE(std::filesystem::exists(folder.File("pics/Compressed_0050.jpg")));
  EXPECT_EQ(StoredCounter(), 50);
}

// SIGTERM, SIGINT or SIGHUP as soon as a run of twenty files has written its first file (the
// next ones are converting then) stops it after the files in progress: every file written is whole, no temporary file stays, the counter stored is
// the next one, and the status is 1.
TEST_F(BatchProgramTest, SignalStopsTheRunAfterTheFilesInProgress) {
  folder.Write("Shrinkwell.ini", "[Main]\nLanguage=english\nReduce=1\nReduceToKB=150\n"
                                 "[Destination]\nNamePrefix=0\nNameCounter=1\nStartCounting=41\n");
  test::WritePicture(folder.File("big.png"), test::WavePicture(2400, 1800, 5));
  std::vector<std::string> files;
  for (int i = 0; i < 20; ++i) {
    files.push_back(folder.File("pics/p" + std::to_string(i) + ".png"));
    std::filesystem::create_directories(folder.File("pics"));
    std::filesystem::copy_file(folder.File("big.png"), files.back());
  }
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    for (const auto& e : std::filesystem::directory_iterator(folder.File("pics"))) {
      if (e.path().filename().string().starts_with("Compressed_")) std::filesystem::remove(e);
    }
    QProcess process;
    Start(process, files);
    // Once the run's first file was written.
    ASSERT_TRUE(process.waitForReadyRead(60000));
    ::kill(static_cast<pid_t>(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << process.readAllStandardError().toStdString();
    int written = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.File("pics"))) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("p")) continue;
      SCOPED_TRACE(name);
      ASSERT_TRUE(name.starts_with("Compressed_00") && name.ends_with(".jpg"));
      TBitmap32 decoded;
      EXPECT_NO_THROW(ReadJpegFile(&decoded, e.path().string()));
      ++written;
    }
    EXPECT_LT(written, 20);
    EXPECT_EQ(StoredCounter(), 41 + written);
    folder.Write("Shrinkwell.ini", "[Main]\nLanguage=english\nReduce=1\nReduceToKB=150\n"
                                   "[Destination]\nNamePrefix=0\nNameCounter=1\nStartCounting=41\n");
  }
}

// A destination on a full file system (a small tmpfs where the test may mount one, else
// writes past 4 KB fail): no empty or partial file, each file named on the error stream with
// the system's reason, status 1, and the file that was there before stays as it was.
TEST_F(BatchProgramTest, FullDestinationLeavesNoPartialFileAndNamesEachFile) {
  std::filesystem::create_directories(folder.File("small"));
  const bool mounted = geteuid() == 0 && mount("tmpfs", folder.File("small").c_str(), "tmpfs", 0,
                                               "size=64k") == 0;
  struct Unmount {
    bool mounted;
    std::string path;
    ~Unmount() {
      if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
  } unmount{mounted, folder.File("small")};
  const std::string earlier(21 * 1024, 'e');
  folder.Write("small/earlier.jpg", earlier);
  if (mounted) {
    // Fill what is left, up to the last block.
    std::ofstream filler(folder.File("small/filler"), std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  folder.Write("Shrinkwell.ini", "[Main]\nLanguage=english\nReduce=1\nReduceToKB=50\n"
                                 "[Destination]\nDirSource=0\nDirFixed=1\nDestDir=" +
                                     folder.File("small") + "\n");
  ASSERT_TRUE(Run({Picture("a.jpg", 1), Picture("b.png", 2)}, mounted ? 0 : 4096));
  EXPECT_EQ(exitCode, 1);
  const std::string reason = mounted ? "No space left on device" : "File too large";
  for (const char* name : {"comp_a.jpg", "comp_b.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(errors.find("\"" + folder.File(std::string("small/") + name) +
                          "\": cannot be written: write failed (" + reason + ")"),
              std::string::npos)
        << errors;
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder.File("small"))) {
    left.push_back(e.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  const std::vector<std::string> expected =
      mounted ? std::vector<std::string>{"earlier.jpg", "filler"}
              : std::vector<std::string>{"earlier.jpg"};
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(folder.Read("small/earlier.jpg") == earlier);
  if (!mounted) std::cout << "[ NOTE ] no tmpfs could be mounted: the disk was filled by a limit\n";
}

// Names that climb out of the destination or are absolute, and a fixed folder left empty, are
// refused with a reason; nothing is written outside the destination, an existing file there
// least of all.
TEST_F(BatchProgramTest, OutputNamesStayInsideTheDestination) {
  struct Case {
    const char* name;
    std::string destination;  // the settings' [Destination] section
    std::string error;
  };
  const std::string out = folder.File("out");
  const Case cases[] = {
      {"counter pattern climbing up",
       "DirSource=0\nDirFixed=1\nDestDir=" + out + "\nNamePrefix=0\nNameCounter=1\n"
       "NumberName=####/../../victim\n",
       "\": the output name \"0000/../../victim.jpg\" leads out of the destination folder"},
      {"prefix climbing up", "Prefix=../\n",
       "\": the output name \"../a.jpg\" leads out of the destination folder"},
      {"absolute prefix", "Prefix=" + folder.File("victim_") + "\n", "is an absolute path"},
      {"empty fixed folder", "DirSource=0\nDirFixed=1\nDestDir=\n", "no destination folder"},
  };
  const std::string a = Picture("a.jpg", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("victim.jpg", "keep me");
    folder.Write("Shrinkwell.ini", "[Main]\nLanguage=english\n[Destination]\n" + c.destination);
    ASSERT_TRUE(Run({a}));
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    EXPECT_EQ(folder.Read("victim.jpg"), "keep me");
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder.Path())) {
      const std::string rel = std::filesystem::relative(e.path(), folder.Path()).string();
      if (!rel.starts_with("Language")) files.push_back(rel);
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Shrinkwell.ini", "pics", "pics/a.jpg",
                                               "shrinkwell", "victim.jpg"}));
  }
}

// Every file gets its line: converted ones on standard output with size, quality and
// dimensions; skipped and failed ones on standard error with the reason, once each, and
// with "\n" line breaks only.
TEST_F(BatchProgramTest, EveryFileIsAccountedForOnItsStream) {
  const std::string a = Picture("a.jpg", 1), c = Picture("c.png", 3), d = Picture("d.bmp", 4);
  folder.Write("pics/x.xyz", "no picture");
  folder.Write("pics/bad.jpg", "not a JPEG");
  folder.Write("pics/Compressed_0043.jpg", "old");
  ASSERT_TRUE(Run({a, folder.File("pics/x.xyz"), folder.File("pics/bad.jpg"), c, d}));
  EXPECT_EQ(exitCode, 1);
  const auto lines = [](const std::string& text) {
    std::vector<std::string> list;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) list.push_back(line);
    return list;
  };
  const auto out = lines(output);
  ASSERT_EQ(out.size(), 2u) << output;
  const std::regex converted("\"(.*)\" -> \"(.*)\": [0-9]+\\.[0-9]{2} KB, quality [0-9]+, 800 x 600");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(out[0], m, converted)) << out[0];
  EXPECT_EQ(m[1], a);
  EXPECT_EQ(m[2], folder.File("pics/Compressed_0041.jpg"));
  ASSERT_TRUE(std::regex_match(out[1], m, converted)) << out[1];
  EXPECT_EQ(m[1], c);
  EXPECT_EQ(m[2], folder.File("pics/Compressed_0042.jpg"));  // bad.jpg drew no number
  const auto err = lines(errors);
  EXPECT_EQ(err.size(), 3u) << errors;
  EXPECT_EQ(errors.find('\r'), std::string::npos) << errors;
  EXPECT_NE(errors.find("\"" + folder.File("pics/x.xyz") + "\": unknown file extension .XYZ; skipped"),
            std::string::npos) << errors;
  EXPECT_NE(errors.find(folder.File("pics/bad.jpg")), std::string::npos) << errors;
  EXPECT_NE(errors.find(folder.File("pics/Compressed_0043.jpg") + "\": file exists; skipped"),
            std::string::npos) << errors;
}

TEST_F(BatchProgramTest, ExistingDestinationIsSkippedWithoutAQuestion) {
  folder.Write("pics/Compressed_0042.jpg", "old");
  ASSERT_TRUE(Run({Picture("a.jpg", 1), Picture("b.png", 2), Picture("c.bmp", 3)}));
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(errors.find("Compressed_0042.jpg"), std::string::npos) << errors;
  EXPECT_EQ(folder.Read("pics/Compressed_0042.jpg"), "old");
  ExpectGoodOutput("Compressed_0041.jpg");
  ExpectGoodOutput("Compressed_0043.jpg");
  EXPECT_EQ(StoredCounter(), 44);
}

// A limit that even the lowest quality misses: the file is written all the same, the error
// stream names it with its size and quality, and the run ends with status 1.
TEST_F(BatchProgramTest, FileOverTheLimitIsReportedAndFailsTheRun) {
  folder.Write("Shrinkwell.ini",
               "[Main]\nLanguage=english\nReduce=1\nReduceToKB=2\n"
               "[Destination]\nNamePrefix=0\nNameCounter=1\nStartCounting=41\n");
  ASSERT_TRUE(Run({Picture("a.jpg", 1), Picture("b.png", 2)}));
  EXPECT_EQ(exitCode, 1);
  for (const char* name : {"a.jpg", "b.png"}) {
    const auto line = errors.find(std::string(name) + "\": over the limit: ");
    ASSERT_NE(line, std::string::npos) << errors;
    EXPECT_NE(errors.find(" KB at quality 10", line), std::string::npos) << errors;
  }
  for (const char* name : {"Compressed_0041.jpg", "Compressed_0042.jpg"}) {
    EXPECT_GT(std::filesystem::file_size(folder.File(std::string("pics/") + name)), 2u * 1024);
  }

  // The same files within the limit: status 0 and nothing said.
  folder.Write("Shrinkwell.ini",
               "[Main]\nLanguage=english\nReduce=1\nReduceToKB=400\n"
               "[Destination]\nNamePrefix=0\nNameCounter=1\nStartCounting=51\n");
  ASSERT_TRUE(Run({folder.File("pics/a.jpg"), folder.File("pics/b.png")}));
  EXPECT_EQ(exitCode, 0) << errors;
  EXPECT_EQ(errors.find("over the limit"), std::string::npos) << errors;
}

// "KeepFitting": a JPEG that fits the limit is written as it was, and its line says "kept"
// instead of a quality; a PNG beside it is converted as ever.
TEST_F(BatchProgramTest, FileThatFitsIsKeptAndSaysSo) {
  folder.Write("Shrinkwell.ini",
               "[Main]\nLanguage=english\nReduce=1\nReduceToKB=900\nKeepFitting=1\n"
               "[Destination]\nNamePrefix=0\nNameCounter=1\nStartCounting=41\n");
  const std::string a = Picture("a.jpg", 1), b = Picture("b.png", 2);
  ASSERT_LT(std::filesystem::file_size(a), 900u * 1024);
  ASSERT_TRUE(Run({a, b}));
  EXPECT_EQ(exitCode, 0) << errors;
  const std::regex kept("\"(.*)\" -> \"(.*)\": [0-9]+\\.[0-9]{2} KB, kept, 1200 x 900\n"
                        "\"(.*)\" -> \"(.*)\": [0-9]+\\.[0-9]{2} KB, quality [0-9]+, 1200 x 900\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(output, m, kept)) << output;
  EXPECT_EQ(m[1], a);
  EXPECT_EQ(folder.Read("pics/Compressed_0041.jpg"), folder.Read("pics/a.jpg"));
  EXPECT_EQ(m[3], b);
  TBitmap32 converted;
  ASSERT_NO_THROW(ReadJpegFile(&converted, folder.File("pics/Compressed_0042.jpg")));
  EXPECT_EQ(converted.Width(), 1200);
}

// A folder on the command line: every picture in two levels of sub-folders is converted, into
// the same sub-folders of the destination when "Keep sub-folders" is on.
TEST_F(BatchProgramTest, FolderWithSubFoldersIsConvertedWhole) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "KeepFolders=1" : "KeepFolders=0");
    std::filesystem::remove_all(folder.File("album"));
    std::filesystem::remove_all(folder.File("out"));
    const char* const pictures[] = {"top.jpg", "2024/b.png", "2024/June/c.bmp", "2024/June/d.jpg"};
    int seed = 0;
    for (const char* name : pictures) {
      test::WritePicture(folder.File(std::string("album/") + name), test::WavePicture(400, 300, ++seed));
    }
    folder.Write("album/.hidden/e.jpg", "not a picture");
    folder.Write("album/2024/notes.txt", "text");
    folder.Write("Shrinkwell.ini", std::string("[Main]\nLanguage=english\nResize=1\nResizeWidth=200\n"
                                               "ResizeHeight=200\n[Destination]\nDirSource=0\n"
                                               "DirFixed=1\nDestDir=") +
                                       folder.File("out") + "\nKeepFolders=" + (keep ? "1" : "0") + "\n");
    ASSERT_TRUE(Run({folder.File("album")}));
    EXPECT_EQ(exitCode, 0) << errors;
    for (const char* name : pictures) {
      const std::filesystem::path source(name);
      const std::string output = "out/" + (keep ? source.parent_path().string() + "/" : "") + "comp_" +
                                 source.stem().string() + ".jpg";
      SCOPED_TRACE(output);
      ASSERT_TRUE(std::filesystem::exists(folder.File(output)));
      TBitmap32 decoded;
      ASSERT_NO_THROW(ReadJpegFile(&decoded, folder.File(output)));
      EXPECT_EQ(decoded.Width(), 200);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("out/comp_e.jpg")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("out/.hidden")));
  }
}

// File names are bytes: a name that is not UTF-8 and names that differ only in case each give
// their own output, named from the source's bytes, with the source's EXIF and date.
TEST_F(BatchProgramTest, FileNamesAreTheirBytes) {
  folder.Write("Shrinkwell.ini",
               "[Main]\nLanguage=english\nExif=1\n[Destination]\nKeepFileDate=1\n");
  std::ifstream in(SHRINKWELL_TEST_DATA "/jpeg/Canon_40D.jpg", std::ios::binary);
  const std::string photo{std::istreambuf_iterator<char>(in), {}};
  const std::string names[] = {
      "\xff\xfe",          // no UTF-8 at all
      "caf\xe9",            // Latin-1
      "Stra\xc3\x9f" "e",  // UTF-8
      "a", "A",           // one name in two cases
  };
  std::filesystem::create_directories(folder.File("pics"));
  std::int64_t seconds = 1'600'000'000;
  for (const std::string& name : names) {
    folder.Write("pics/" + name + ".jpg", photo);
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.File("pics/" + name + ".jpg").c_str(), times, 0), 0);
    seconds += 86'400;
  }
  // The shell hands the names over as the bytes the folder holds.
  ASSERT_TRUE(RunShell("exec ./shrinkwell /Auto=1 \"$PWD\"/pics/*"));
  EXPECT_EQ(exitCode, 0) << errors;
  seconds = 1'600'000'000;
  for (const std::string& name : names) {
    const std::string output = folder.File("pics/comp_" + name + ".jpg");
    SCOPED_TRACE(QByteArray::fromStdString(output).toPercentEncoding("/").toStdString());
    struct stat st {};
    ASSERT_EQ(stat(output.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, seconds);
    seconds += 86'400;
    EXPECT_NE(folder.Read("pics/comp_" + name + ".jpg").find("Canon EOS 40D"), std::string::npos);  // the EXIF came along
    TBitmap32 decoded;
    ASSERT_NO_THROW(ReadJpegFile(&decoded, output));
    EXPECT_EQ(decoded.Width(), 100);
  }
}

// A language file that is missing or cannot be read costs an unattended run nothing but a
// warning: the built-in English texts stand in, every file is converted, and the language
// chosen stays stored.
TEST_F(BatchProgramTest, LanguageFileThatCannotBeReadGivesAWarningAndTheRunGoesOn) {
  const std::string a = Picture("a.jpg", 1);
  struct Case {
    const char* name;
    const char* language;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"no language folder", "english",
       [this] { std::filesystem::remove_all(folder.File("Language")); }},
      {"a folder in place of the file", "english",
       [this] {
         std::filesystem::remove(folder.File("Language/english.lng"));
         std::filesystem::create_directories(folder.File("Language/english.lng"));
       }},
      {"another language's file missing", "german",
       [this] { std::filesystem::remove(folder.File("Language/german.lng")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder.File("Language"));
    test::CopyLanguageFolder(folder);
    c.damage();
    folder.Write("Shrinkwell.ini", std::string("[Main]\nLanguage=") + c.language +
                                       "\nResize=1\nResizeWidth=800\nResizeHeight=600\n"
                                       "Reduce=1\nReduceToKB=50\n"
                                       "[Destination]\nNamePrefix=0\nNameCounter=1\nStartCounting=41\n");
    std::filesystem::remove(folder.File("pics/Compressed_0041.jpg"));
    ASSERT_TRUE(Run({a}));
    EXPECT_EQ(exitCode, 0) << errors;
    EXPECT_TRUE(errors.starts_with("Warning: ")) << errors;
    EXPECT_NE(errors.find(std::string(c.language) + ".lng"), std::string::npos) << errors;
    EXPECT_NE(errors.find("; the built-in English texts are used\n"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    ExpectGoodOutput("Compressed_0041.jpg");
    EXPECT_EQ(TIniFile(folder.File("Shrinkwell.ini")).ReadString("Main", "Language", ""),
              c.language);
  }
}

// A settings file too large to read whole is neither used nor replaced by defaults, and the
// run stops before it converts anything.
TEST_F(BatchProgramTest, SettingsFileThatCannotBeReadStopsTheRunAndStaysAsItWas) {
  std::string big = "[Main]\nLanguage=english\n[Destination]\nNameCounter=1\n";
  big.resize(17 * 1024 * 1024, ';');
  big += "\n";
  folder.Write("Shrinkwell.ini", big);
  ASSERT_TRUE(Run({Picture("a.jpg", 1)}));
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(errors.find(folder.File("Shrinkwell.ini") + "\" is larger than 16 MB"),
            std::string::npos)
      << errors;
  EXPECT_TRUE(folder.Read("Shrinkwell.ini") == big);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("pics")), {}), 1);
}

// Settings that cannot be saved at the end (here: writes past 2 KB fail) end the run with
// status 1 and the reason, though there was nothing to convert; the file stays whole.
TEST_F(BatchProgramTest, FailedSettingsSaveGivesStatusOne) {
  const std::string settings = folder.Read("Shrinkwell.ini") + ";" + std::string(4000, '-') + "\n";
  folder.Write("Shrinkwell.ini", settings);
  ASSERT_TRUE(Run({}, 2048));
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(errors.find("Cannot write the settings file \"" + folder.File("Shrinkwell.ini") +
                        "\": write failed (File too large)"),
            std::string::npos)
      << errors;
  EXPECT_TRUE(folder.Read("Shrinkwell.ini") == settings);
  ASSERT_TRUE(Run({}));
  EXPECT_EQ(exitCode, 0) << errors;
}

// Temporary files that a killed run left beside the settings go at the next start; files
// that merely look similar stay.
TEST_F(BatchProgramTest, TemporaryFilesOfAKilledRunAreRemovedAtTheNextStart) {
  folder.Write(".shrinkwell-tmp-Zq81xAZq81xA", "[Main]\n");
  folder.Write("Shrinkwell.ini.backup", "mine");
  folder.Write("Shrinkwell.ini.swtmp-Zq81xA", "mine too");
  ASSERT_TRUE(Run({}));
  EXPECT_EQ(exitCode, 0) << errors;
  EXPECT_FALSE(std::filesystem::exists(folder.File(".shrinkwell-tmp-Zq81xAZq81xA")));
  EXPECT_EQ(folder.Read("Shrinkwell.ini.backup"), "mine");
  EXPECT_EQ(folder.Read("Shrinkwell.ini.swtmp-Zq81xA"), "mine too");
}

}  // namespace
}  // namespace sw
