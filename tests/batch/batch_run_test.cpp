#include "batch/batch_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "../qstring_printer.h"
#include "../test_folder.h"
#include "../thread_starts.h"
#include "base/error.h"
#include "base/file_name.h"
#include "batch/destination.h"
#include "batch/job_cost.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/parallel.h"

namespace sw {
namespace {

TBitmap32 Wave(int width, int height, int seed) {
  TBitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double wave = std::sin((x + 13 * seed) / 17.0) * std::cos((y + 7 * seed) / 11.0);
      picture.Pixel(x, y) = Color32(static_cast<std::uint8_t>(x * 255 / width),
                                    static_cast<std::uint8_t>(y * 255 / height),
                                    static_cast<std::uint8_t>(128 + 100 * wave));
    }
  }
  return picture;
}

// Names by the destination options' counter, asks about existing files through a script, and
// records everything in the order it happened.
class TRecordingDestinations : public TBatchDestinations {
 public:
  TRecordingDestinations(DestinationOptions options, std::map<QString, bool> answers)
      : options_(std::move(options)), answers_(std::move(answers)),
        counter(options_.startCounting) {}
  QString Name(const QString& source, QString& reason) override {
    const QString path = DestinationPath(options_, source, counter);
    events << "name " + source.section('/', -1) + " -> " + path.section('/', -1);
    return path;
  }
  WhenExists IfExists(const QString& path, QString& reason) override {
    events << "asked " + path.section('/', -1);
    if (answers_[path.section('/', -1)]) return WhenExists::Replace;
    reason = "file exists";
    return WhenExists::Skip;
  }
  QString Folder(const QString& source) override { return DestinationFolder(options_, source); }
  void Written(const QString&, const QString& dest) override {
    events << "written " + dest.section('/', -1);
  }

  QStringList events;

 private:
  DestinationOptions options_;
  std::map<QString, bool> answers_;

 public:
  int counter;
};

class TRecordingListener : public TBatchListener {
 public:
  std::function<void(const BatchFileResult&)> onDone;
  void FileLoaded(int index, int width, int height, std::int64_t) override {
    events << QString("loaded %1 %2x%3").arg(index).arg(width).arg(height);
  }
  void FileDone(const BatchFileResult& r) override {
    events << QString("done %1 %2 %3").arg(r.index).arg(static_cast<int>(r.status)).arg(r.reason);
    if (onDone) onDone(r);
  }
  QStringList events;
};

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 7; ++i) {
      const std::string name = "in/p" + std::to_string(i) + ".jpg";
      std::filesystem::create_directories(folder.File("in"));
      WriteJpegFile(Wave(300 + 40 * i, 200 + 10 * i, i), folder.File(name), 95);
      files << QString::fromStdString(folder.File(name));
    }
    settings.main.resize = true;
    settings.main.resizeWidth = 160;
    settings.main.resizeHeight = 160;
    settings.main.reduce = true;
    settings.main.reduceToKB = 6;
    settings.main.sharpen = 40;
    settings.main.frame = true;
    settings.frame.inside = false;  // an outside frame: room around the picture
    destination.dirSource = false;
    destination.dirFixed = true;
    destination.destDir = QString::fromStdString(folder.File("out"));
    destination.namePrefix = false;
    destination.nameCounter = true;
    destination.numberName = "n###";
    destination.startCounting = 7;
  }

  std::map<std::string, std::string> Outputs() const {
    std::map<std::string, std::string> bytes;
    if (!std::filesystem::exists(folder.File("out"))) return bytes;
    for (const auto& e : std::filesystem::directory_iterator(folder.File("out"))) {
      bytes[e.path().filename().string()] = folder.Read("out/" + e.path().filename().string());
    }
    return bytes;
  }

  test::TempFolder folder;
  QStringList files;
  JobSettings settings;
  DestinationOptions destination;
};

// One worker or four: the same files under the same names, the same questions in the same
// order, the same counter and the same reports.
TEST_F(BatchRun, OutputsDoNotDependOnTheNumberOfThreads) {
  std::map<std::string, std::string> outputs[2];
  QStringList events[2], heard[2];
  int counters[2] = {};
  const int threads[2] = {1, 4};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(threads[k]);
    std::filesystem::remove_all(folder.File("out"));
    folder.Write("out/n009.jpg", "old");  // the third file's name exists: answered No
    folder.Write("out/n011.jpg", "old");  // the fifth's: answered Yes
    TBatchRun run(files, settings, threads[k]);
    EXPECT_EQ(run.Threads(), threads[k]);
    TRecordingDestinations names(destination, {{"n009.jpg", false}, {"n011.jpg", true}});
    TRecordingListener listener;
    const RunCounts summary = run.Run(names, listener);
    EXPECT_EQ(summary.listed, 7);
    EXPECT_EQ(summary.converted, 6);
    EXPECT_FALSE(summary.stopped);
    outputs[k] = Outputs();
    events[k] = names.events;
    heard[k] = listener.events;
    counters[k] = names.counter;
  }
  EXPECT_EQ(outputs[0].size(), 7u);  // seven names, one of them kept as it was
  EXPECT_EQ(outputs[0].at("n009.jpg"), "old");
  EXPECT_NE(outputs[0].at("n011.jpg"), "old");
  EXPECT_TRUE(outputs[0] == outputs[1]);
  EXPECT_EQ(events[0], events[1]);
  EXPECT_EQ(heard[0], heard[1]);
  EXPECT_EQ(counters[0], 14);
  EXPECT_EQ(counters[1], 14);
  EXPECT_TRUE(heard[0].contains("done 2 1 file exists"));
  // Every written file keeps the limit, and has the planned size: 160 wide with the frame.
  for (const auto& [name, bytes] : outputs[1]) {
    if (bytes == "old") continue;
    SCOPED_TRACE(name);
    EXPECT_LE(bytes.size(), 6u * 1024);
    TBitmap32 decoded;
    ReadJpegMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), name,
                   decoded);
    EXPECT_LE(decoded.Width(), 160);
    EXPECT_LE(decoded.Height(), 160);
  }
}

// A stop asked for while a file is delivered ends the run after that file, with any number
// of workers; no later file is written.
TEST_F(BatchRun, StopEndsTheRunAfterTheFileItCameWith) {
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    std::filesystem::remove_all(folder.File("out"));
    TBatchRun run(files, settings, threads);
    TRecordingDestinations names(destination, {});
    TRecordingListener listener;
    listener.onDone = [&run](const BatchFileResult& r) {
      if (r.index == 1) run.RequestStop();
    };
    const RunCounts summary = run.Run(names, listener);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.converted, 2);
    EXPECT_EQ(Outputs().size(), 2u);
    EXPECT_EQ(names.counter, 9);
  }
}

// A stop that does not wait (a signal) gives up the files still converting: asked for once
// the second file is delivered, or before the run begins, nothing more is written and the
// workers leave their files without harm.
TEST_F(BatchRun, StopNowGivesUpTheFilesInProgress) {
  for (const int threads : {1, 3}) {
    for (const int stopAfter : {-1, 1}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, stop after " << stopAfter);
      std::filesystem::remove_all(folder.File("out"));
      TBatchRun run(files, settings, threads);
      TRecordingDestinations names(destination, {});
      TRecordingListener listener;
      listener.onDone = [&run, stopAfter](const BatchFileResult& r) {
        if (r.index == stopAfter) run.RequestStopNow();
      };
      if (stopAfter < 0) run.RequestStopNow();
      const RunCounts summary = run.Run(names, listener);
      EXPECT_TRUE(summary.stopped);
      EXPECT_EQ(summary.converted, stopAfter + 1);
      EXPECT_EQ(Outputs().size(), static_cast<std::size_t>(stopAfter + 1));
      EXPECT_EQ(listener.events.filter("done").size(), stopAfter + 1);
    }
  }
}

// A damaged file and a file that cannot be written fail on their own, with reasons naming
// them; the run goes on with the files after them, with any number of workers.
TEST_F(BatchRun, FailedFilesAreReportedAndTheRunGoesOn) {
  folder.Write("in/p3.jpg", "not a JPEG");
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::filesystem::remove_all(folder.File("out"));
    std::filesystem::create_directories(folder.File("out/n008.jpg"));  // p1's name: a folder
    TBatchRun run(files, settings, threads);
    TRecordingDestinations names(destination, {{"n008.jpg", true}});
    TRecordingListener listener;
    std::map<int, QString> failed;
    std::map<int, FileFault> faults;
    listener.onDone = [&failed, &faults](const BatchFileResult& r) {
      if (r.status == BatchFileResult::Status::Failed) failed[r.index] = r.reason;
      faults[r.index] = r.fault;
    };
    const RunCounts summary = run.Run(names, listener);
    EXPECT_EQ(summary.converted, 5);
    EXPECT_EQ(summary.failed, 2);
    EXPECT_FALSE(summary.stopped);
    EXPECT_EQ(summary.ExitStatus(), 1);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(faults[0], FileFault::None);
    EXPECT_EQ(faults[1], FileFault::WriteFailed);
    EXPECT_EQ(faults[3], FileFault::Unreadable);
    EXPECT_TRUE(failed[1].startsWith("\"" + QString::fromStdString(folder.File("out/n008.jpg")) +
                                     "\": cannot be written: "))
        << failed[1].toStdString();
    EXPECT_TRUE(failed[3].contains(files[3])) << failed[3].toStdString();
    EXPECT_FALSE(failed[3].contains('\r'));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("out/n008.jpg")));
    std::filesystem::remove(folder.File("out/n008.jpg"));
    EXPECT_EQ(Outputs().size(), 5u);
    EXPECT_EQ(names.counter, 13);  // no name was drawn for the damaged file
  }
}

// Two runs that replace into one folder: this run wrote r_p0.jpg, then another run replaced it,
// and the freed file number went to the other run's r_p1.jpg (file systems such as ext4 give
// a freed inode number to the next new file at once; a hard link stands in for that here).
// That file is not one this run wrote: replaced as the policy says, never "r_p1 (2).jpg".
TEST_F(BatchRun, AFileReplacedByAnotherRunIsNoLongerThisRunsOwn) {
  std::filesystem::create_directories(folder.File("out"));
  destination.nameCounter = false;
  destination.namePrefix = true;
  destination.prefix = "r_";
  struct TOtherRun : TRecordingDestinations {
    using TRecordingDestinations::TRecordingDestinations;
    QString Name(const QString& source, QString& reason) override {
      if (source.endsWith("p1.jpg")) {
        std::filesystem::create_hard_link(out + "r_p0.jpg", out + "r_p1.jpg");
        std::ofstream(out + "other", std::ios::binary) << "the other run's r_p0.jpg";
        std::filesystem::rename(out + "other", out + "r_p0.jpg");
      }
      return TRecordingDestinations::Name(source, reason);
    }
    std::string out;
  };
  TOtherRun names(destination, {{"r_p1.jpg", true}});
  names.out = folder.File("out/");
  TBatchRun run(files.mid(0, 2), settings, 1);
  TRecordingListener listener;
  EXPECT_EQ(run.Run(names, listener).converted, 2);
  EXPECT_TRUE(names.events.contains("written r_p1.jpg")) << names.events.join(", ").toStdString();
  const auto outputs = Outputs();
  EXPECT_EQ(outputs.count("r_p1 (2).jpg"), 0u);
  EXPECT_EQ(outputs.at("r_p0.jpg"), "the other run's r_p0.jpg");
  TBitmap32 decoded;
  EXPECT_NO_THROW(ReadJpegFile(&decoded, folder.File("out/r_p1.jpg")));
}

// Nothing is written through a name that another user could have planted: the old fixed work
// file names are left alone, and the output folder holds only the outputs afterwards.
TEST_F(BatchRun, NoFileIsWrittenThroughAPlantedLink) {
  folder.Write("victim.txt", "keep me");
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  const std::filesystem::path inTemp =
      std::filesystem::temp_directory_path() / "##TMPCompress##.JPG";
  const bool plantedInTemp = !std::filesystem::exists(std::filesystem::symlink_status(inTemp));
  if (plantedInTemp) std::filesystem::create_symlink(folder.File("victim.txt"), inTemp);
  std::filesystem::create_symlink(folder.File("victim.txt"), folder.File("##TMPCompress##.JPG"));
  TBatchRun run(files, settings, 2);
  TRecordingDestinations names(destination, {});
  TRecordingListener listener;
  EXPECT_EQ(run.Run(names, listener).converted, 7);
  std::filesystem::current_path(saved);
  if (plantedInTemp) std::filesystem::remove(inTemp);
  EXPECT_EQ(folder.Read("victim.txt"), "keep me");
  EXPECT_EQ(Outputs().size(), 7u);  // no temporary file left beside them
}

// A run's threads are its pool's: a batch of many files starts as many threads as the pool
// has, once, and the jobs' parallel parts (the resampling of pictures large enough to be
// split) run on them rather than on threads of their own. Runs on a pool they are given start
// none; two of them may share it at once, and give what each gives alone.
TEST_F(BatchRun, ThreadsAreThePoolsOnly) {
  files.clear();
  for (int i = 0; i < 9; ++i) {
    const std::string name = "big/p" + std::to_string(i) + ".jpg";
    std::filesystem::create_directories(folder.File("big"));
    WriteJpegFile(Wave(900 + 10 * i, 700, i), folder.File(name), 90);
    files << QString::fromStdString(folder.File(name));
  }
  settings.main.resizeWidth = 640;  // 640 x 500 rows and more: several parts on 3 threads
  settings.main.resizeHeight = 640;
  settings.main.reduceToKB = 40;
  settings.main.frame = false;
  TRecordingListener listener;
  const long before = test::ThreadsStarted();
  {
    TBatchRun run(files, settings, 3);
    TRecordingDestinations names(destination, {});
    EXPECT_EQ(run.Run(names, listener).converted, 9);
    EXPECT_EQ(test::ThreadsStarted() - before, 3);
  }
  const std::map<std::string, std::string> alone = Outputs();
  ASSERT_EQ(alone.size(), 9u);

  TThreadPool pool(2);
  const long withPool = test::ThreadsStarted();
  std::filesystem::remove_all(folder.File("out"));
  DestinationOptions second = destination;
  second.destDir = QString::fromStdString(folder.File("out2"));
  TBatchRun a(files, settings, pool), b(files, settings, pool);
  EXPECT_EQ(a.Threads(), 2);
  TRecordingDestinations namesA(destination, {}), namesB(second, {});
  TRecordingListener listenerB;
  RunCounts summaryB;
  std::thread other([&] { summaryB = b.Run(namesB, listenerB); });
  EXPECT_EQ(a.Run(namesA, listener).converted, 9);
  other.join();
  EXPECT_EQ(summaryB.converted, 9);
  EXPECT_EQ(test::ThreadsStarted() - withPool, 1);  // the test's own second caller
  EXPECT_TRUE(Outputs() == alone);
  for (const auto& [name, bytes] : alone) {
    EXPECT_EQ(folder.Read("out2/" + name), bytes) << name;
  }
}

// Files start only while their estimated memory fits the run's budget: with room for two of
// them, no more than two convert at once on four threads; with a budget below one file, each
// converts alone. The outputs are those of a run without a budget.
TEST_F(BatchRun, MemoryBudgetBoundsTheFilesConvertingAtOnce) {
  constexpr std::uint64_t MB = 1 << 20;
  std::uint64_t least = UINT64_MAX, most = 0;
  for (const QString& file : files) {
    const std::uint64_t memory = EstimateJob(FileNameBytes(file), settings).memory;
    least = std::min(least, memory);
    most = std::max(most, memory);
  }
  const int twoFit = static_cast<int>((2 * most + MB - 1) / MB);
  ASSERT_LT(twoFit * MB, 3 * least);  // room for any two of them, never for three

  TRecordingListener listener;
  {
    TBatchRun run(files, settings, 4);
    TRecordingDestinations names(destination, {});
    ASSERT_EQ(run.Run(names, listener).converted, 7);
  }
  const std::map<std::string, std::string> unlimited = Outputs();
  struct Case {
    int limitMB;
    int mostAtOnce;
  };
  for (const Case c : {Case{twoFit, 2}, Case{1, 1}}) {
    SCOPED_TRACE(c.limitMB);
    std::filesystem::remove_all(folder.File("out"));
    settings.main.memoryLimitMB = c.limitMB;
    TBatchRun run(files, settings, 4);
    EXPECT_EQ(run.MemoryBudget(), c.limitMB * MB);
    TRecordingDestinations names(destination, {});
    const RunCounts summary = run.Run(names, listener);
    EXPECT_EQ(summary.converted, 7);
    EXPECT_GE(summary.mostConverting, 1);
    EXPECT_LE(summary.mostConverting, c.mostAtOnce);
    if (c.mostAtOnce > 1) {
      EXPECT_LE(summary.mostReserved, c.limitMB * MB);
    } else {
      EXPECT_EQ(summary.mostReserved, most);  // one file alone, above the budget
    }
    EXPECT_TRUE(Outputs() == unlimited);
  }
}

// A header declaring a picture beyond the size caps fails its file with a reason naming the
// file and the caps, before the reader sees it (whose own complaint would be about the
// missing picture data); the files around it convert.
TEST_F(BatchRun, PictureBeyondTheSizeCapsIsRefusedBeforeDecoding) {
  const std::string ihdr =
      std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x9C\x40\0\0\0\x08", 24) +
      std::string("\x08\x02\0\0\0\0\0\0\0", 9);
  folder.Write("in/wide.png", ihdr);
  const QString wide = QString::fromStdString(folder.File("in/wide.png"));
  files.insert(2, wide);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::filesystem::remove_all(folder.File("out"));
    TBatchRun run(files, settings, threads);
    TRecordingDestinations names(destination, {});
    TRecordingListener listener;
    std::map<int, QString> failed;
    listener.onDone = [&failed](const BatchFileResult& r) {
      if (r.status == BatchFileResult::Status::Failed) failed[r.index] = r.reason;
    };
    const RunCounts summary = run.Run(names, listener);
    EXPECT_EQ(summary.converted, 7);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[2], "\"" + wide +
                             "\": picture size 40000 x 8 is not supported (the limit is 30000 "
                             "pixels a side)");
  }
}

TEST_F(BatchRun, EmptyListAndUnreadableEntries) {
  TRecordingDestinations names(destination, {});
  TRecordingListener listener;
  EXPECT_EQ(TBatchRun({}, settings, 2).Run(names, listener).converted, 0);
  folder.Write("in/x.xyz", "no picture that any reader knows");
  TBatchRun run({QString::fromStdString(folder.File("in/x.xyz")), files[0]}, settings, 2);
  const RunCounts summary = run.Run(names, listener);
  EXPECT_EQ(summary.converted, 1);
  ASSERT_GE(listener.events.size(), 1);
  EXPECT_EQ(listener.events[0], "done 0 1 unknown file extension .XYZ");
  EXPECT_EQ(names.counter, 8);  // no name was drawn for the unreadable file
}

}  // namespace
}  // namespace sw
