#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>

#include "base/error.h"
#include "batch/job.h"

namespace sw {

class TThreadPool;
class TWrittenInRun;

// Why a file was not converted, for the program to act on; the result's reason words it for
// the user.
enum class FileFault {
  None,
  UnknownExtension,  // the name's extension is no picture type
  NotFound,          // the name names nothing
  PassedOver,        // a folder scan left it out (unreadable, the scan's limit)
  NoPicture,         // read, but it held no picture
  Unreadable,        // it could not be read or converted
  NoName,            // no output name could be given to it
  Exists,            // its output exists, and the policy said to leave it
  WriteFailed,       // its output could not be written
  RunStopped,        // a fault of the whole run came with it, and the run ended there
};

// What became of one listed file.
struct BatchFileResult {
  // Planned: a dry run would write the file.
  enum class Status { Converted, Skipped, Failed, Planned };

  int index = 0;  // position in the list
  QString source;
  QString destination;  // empty when no name was given
  Status status = Status::Skipped;
  QString reason;  // why a file was skipped or failed; empty for a plain "No"
  FileFault fault = FileFault::None;
  std::int64_t bytes = 0;  // of the written file
  int quality = 0;
  int width = 0, height = 0;              // of the written picture
  int sourceWidth = 0, sourceHeight = 0;  // of the source, upright, before any resizing
  bool fits = true;                       // within the size limit; otherwise a warning says so
  bool downscaled = false;                // made smaller than planned to meet the limit
  bool kept = false;  // "KeepFitting": the source's own bytes were written (quality 0)
  QStringList warnings;
  double ms = 0;  // the conversion's time, reading to encoded bytes
};

// A failure that ends the whole run: the file it came with fails with it, and no further file
// is started (a number of a numbered name that cannot be stored, say).
class RunStopError : public Error {
 public:
  using Error::Error;
};

// Where the converted files go: the run asks for each file in list order, on its own thread.
class TBatchDestinations {
 public:
  virtual ~TBatchDestinations() = default;
  // What becomes of a source whose destination exists: the file is replaced, the source is
  // skipped, or the next numbered name is tried ("name (2).jpg", then (3), ...).
  enum class WhenExists { Replace, Skip, Number };

  // The destination path, or "" to skip the file (reason then says why).
  virtual QString Name(const QString& source, QString& reason) = 0;
  // What to do with the file at path, which exists (found when named, or appeared before the
  // write ended, another run's say); with Skip, reason says why when there is more to say
  // than the user's "No". May ask. Never asked about a file this run wrote: a later source
  // never replaces it, but takes the next number.
  virtual WhenExists IfExists(const QString& path, QString& reason) = 0;
  // The folder the destination must stay in (the name may hold sub-folders of it).
  virtual QString Folder(const QString& source) = 0;
  // Called after a file was written.
  virtual void Written(const QString& source, const QString& dest) = 0;
  // Called when the file that Name gave name could not be written (it failed; not when it was
  // skipped): a number drawn for it may be given back.
  virtual void NotWritten(const QString& /*source*/, const QString& /*name*/) {}
};

// Hears the run, in list order, on the thread that called Run.
class TBatchListener {
 public:
  virtual ~TBatchListener() = default;
  // The source's picture was read: its upright size before resizing and its file size.
  virtual void FileLoaded(int /*index*/, int /*width*/, int /*height*/,
                          std::int64_t /*sourceBytes*/) {}
  // A file is finished, one way or the other.
  virtual void FileDone(const BatchFileResult& /*result*/) {}
  // Called about every 20 ms while the run waits for its workers, and twice per file (after
  // the conversion and after the write), on the run's thread: a stop asked for elsewhere is
  // passed on here.
  virtual void Waiting() {}
};

// How the files of a run ended: each file counts once, whichever way the run came in.
struct RunCounts {
  int listed = 0;     // files the run was given
  int converted = 0;  // written (a dry run: would be) within the size limit; kept files too
  int overLimit = 0;  // written, but larger than the limit
  int skipped = 0;
  int failed = 0;     // files that could not be read, converted or written
  int notTaken = 0;   // named or found, but never listed (no picture type, missing, passed over)
  bool stopped = false;  // ended early: a stop request, a signal, a fault of the whole run
  // The most files that converted at once, and the most memory their estimates reserved at
  // once (EstimatedJobMemory; at most MemoryBudget unless one file above it ran alone).
  int mostConverting = 0;
  std::uint64_t mostReserved = 0;

  void Add(const BatchFileResult& result);
  static RunCounts Of(const QList<BatchFileResult>& results);
  int Written() const { return converted + overLimit; }
  // Anything but "converted" happened.
  bool AnyTrouble() const { return overLimit + skipped + failed + notTaken > 0 || stopped; }
  // 0 when every file named was converted within its limit and the run ended by itself;
  // otherwise 1.
  int ExitStatus() const { return !AnyTrouble() && converted == listed ? 0 : 1; }
};

// Converts a list of files on a thread pool: one worker per thread of the pool (at most one per
// file), and the jobs' parallel parts on the same threads. Jobs run in parallel; everything the
// user sees (loaded sizes, names and the existing-file question, writing, file dates, results)
// happens on the calling thread in list order, so that the outcome does not depend on the
// number of threads. At most one picture per worker is in flight, and files start only while
// their estimated memory fits the run's budget (MemoryBudget); a file above the whole budget
// converts alone, and one declaring a picture beyond the size caps fails before it is
// decoded.
class TBatchRun {
 public:
  // With a pool of its own of `threads` threads (0 for one per processor), started by the
  // first Run and kept until the run object ends.
  TBatchRun(QStringList files, JobSettings settings, int threads = 0);
  // On a pool that the caller owns and may share with other runs and previews; it must
  // outlive this object, and Run must not be called from one of its threads.
  TBatchRun(QStringList files, JobSettings settings, TThreadPool& pool);
  ~TBatchRun();

  // A dry run converts and names every file as a run would, but writes nothing: its files are
  // Planned.
  void SetDryRun(bool dryRun) { dryRun_ = dryRun; }

  // Runs the list. A file that cannot be converted or written (a damaged picture, a full
  // disk) is reported as Failed with its reason, and the run goes on with the next file; a
  // RunStopError ends the run after that file.
  RunCounts Run(TBatchDestinations& destinations, TBatchListener& listener);

  // Safe from any thread (and a signal handler): the run ends after the file it delivers
  // next; no later file is written.
  void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
  // Safe from any thread (and a signal handler): the run ends at once; the files still
  // converting are given up (nothing of them is written), and the workers leave them at their
  // next encoding step.
  void RequestStopNow() {
    now_.store(true, std::memory_order_relaxed);
    RequestStop();
  }
  bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }

  // The pool's threads: the most files converting at once.
  int Threads() const { return threads_; }
  // The memory the files converting at once may take by their estimates: "MemoryLimitMB" of
  // the settings, or a quarter of the physical memory.
  std::uint64_t MemoryBudget() const;

 private:
  // Turns one finished job into its file and result; errors propagate to the caller.
  void Deliver(const JobResult& job, TBatchDestinations& destinations, TBatchListener& listener,
               TWrittenInRun& written, BatchFileResult& r) const;
  // Writes the job's bytes at name, or at the numbered name the destinations or this run's
  // earlier files call for; sets r's destination and status.
  void Place(const JobResult& job, const QString& name, const QString& source,
             TBatchDestinations& destinations, TWrittenInRun& written,
             BatchFileResult& r) const;

  QStringList files_;
  JobSettings settings_;
  int threads_;
  std::unique_ptr<TThreadPool> ownPool_;
  TThreadPool* pool_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<bool> now_{false};
  bool dryRun_ = false;
};

// WriteReplacing of batch/safe_copy.h for the bytes of a job: every write, fsync and close
// checked before the rename; false (dest untouched, reason set) when that fails.
bool WriteReplacing(const std::vector<std::uint8_t>& bytes, const QString& dest,
                    QString* reason = nullptr);

}  // namespace sw
