#include "batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QSet>

#include "base/file_name.h"
#include "batch/destination.h"
#include "batch/job_cost.h"
#include "batch/memory_budget.h"
#include "batch/safe_copy.h"
#include "pipeline/parallel.h"
#include "pipeline/processing/size_search.h"

namespace sw {
namespace {

// The highest number a numbered name gets ("name (100000).jpg"): a folder that holds every
// one of them is more likely a fault than a wish for more.
constexpr int kMaxNameNumber = 100000;

// Finished files that may wait for delivery per worker. A waiting result holds the encoded
// file only (a batch job keeps no picture), so a few of them cost little, while a worker that
// may not start the next file because one slow file holds up delivery leaves its core idle.
constexpr int kFinishedPerWorker = 4;

// The jobs of one run as tasks on a thread pool; each worker task holds one picture while it
// converts. A worker may run ahead of the file the run delivers next by up to
// kFinishedPerWorker files per worker, so that a slow file does not keep the other workers
// waiting; results wait in their slot until the run takes them in list order. A worker starts
// the file the run delivers next when nobody has; otherwise, with several workers, the
// dearest file of the window (by EstimatedJobCost), so that the large photos of a list do not
// end up converting alone at the end while the other cores wait. One worker goes in list
// order. Once the run is asked to stop, only the file it delivers next may still start.
//
// Every file is weighed when it enters the window (EstimateJob: one reading of its header)
// and starts only when its estimated memory fits what the running files leave of the run's
// budget (TMemoryBudget); a file above the whole budget runs alone. The file delivered next
// waits for nobody: when it does not fit, nothing else starts until it has (so a file above
// the budget gets its turn once the files before it are done). A file whose header declares
// a picture beyond the size caps fails with that reason without being decoded.
//
// A worker that finds nothing to start ends its task and gives its thread back to the pool,
// where it helps the files still converting with their parallel parts; Take queues a worker
// again when a file enters the window. Tasks hold the pool's state alive themselves, so one
// still queued when the run has ended finds it closed and does nothing.
class TJobPool : public std::enable_shared_from_this<TJobPool> {
 public:
  TJobPool(QStringList files, JobSettings settings, int workers, std::uint64_t budget,
           const std::atomic<bool>& stopping, TThreadPool& threads)
      : files_(std::move(files)),
        settings_(std::move(settings)),
        stopping_(stopping),
        threads_(threads),
        workers_(workers),
        slots_(static_cast<std::size_t>(files_.size())),
        window_(workers * (1 + kFinishedPerWorker)),
        byCost_(workers > 1),
        started_(static_cast<std::size_t>(files_.size()), false),
        estimates_(static_cast<std::size_t>(files_.size())),
        budget_(budget) {}
  TJobPool(const TJobPool&) = delete;
  TJobPool& operator=(const TJobPool&) = delete;

  void Start() {
    const std::lock_guard lock(mutex_);
    for (int i = 0; i < workers_; ++i) QueueWorker();
  }

  // Ends the run's work: nobody takes the files still converting, they give up at their next
  // encoding step; returns when no worker converts any more.
  void Close() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    cancelled_.store(true, std::memory_order_relaxed);
    idle_.wait(lock, [this] { return converting_ == 0; });
  }

  // Waits for the file at index (calling idle about every 20 ms) and takes its result; a
  // job's error is thrown here, and the pool goes on with the files after it.
  // Gives up waiting (nullopt) once giveUp is set.
  std::optional<JobResult> Take(int index, const std::function<void()>& idle,
                                const std::atomic<bool>& giveUp) {
    std::unique_lock lock(mutex_);
    while (!slots_[static_cast<std::size_t>(index)].done) {
      lock.unlock();
      if (idle) idle();
      if (giveUp.load(std::memory_order_relaxed)) return std::nullopt;
      lock.lock();
      done_.wait_for(lock, std::chrono::milliseconds(20),
                     [&] { return slots_[static_cast<std::size_t>(index)].done; });
    }
    TSlot slot = std::move(slots_[static_cast<std::size_t>(index)]);
    delivered_ = index + 1;
    // A file entered the window (or, when stopping, the file delivered next may start).
    if (queued_ < workers_ && NextToStart() >= 0) QueueWorker();
    lock.unlock();
    if (slot.error) std::rethrow_exception(slot.error);
    return std::move(slot.result);
  }

  // The most files that converted at once, and the most memory their estimates reserved.
  int MostConverting() {
    const std::lock_guard lock(mutex_);
    return mostConverting_;
  }
  std::uint64_t MostReserved() {
    const std::lock_guard lock(mutex_);
    return mostReserved_;
  }

 private:
  struct TCancelled {};

  struct TSlot {
    bool done = false;
    std::optional<JobResult> result;
    std::exception_ptr error;
  };

  // Called under the lock.
  void QueueWorker() {
    ++queued_;
    threads_.Submit([self = shared_from_this()] { self->Work(); });
  }

  void Work() {
    const JobStepObserver giveUp = [this](std::int64_t, int) {
      if (cancelled_.load(std::memory_order_relaxed)) throw TCancelled();
    };
    std::unique_lock lock(mutex_);
    for (;;) {
      const int index = closing_ ? -1 : NextToStart();
      if (index < 0) break;
      const TJobEstimate& estimate = estimates_[static_cast<std::size_t>(index)];
      started_[static_cast<std::size_t>(index)] = true;
      ++converting_;
      budget_.Started(estimate.memory);
      mostConverting_ = std::max(mostConverting_, converting_);
      mostReserved_ = std::max(mostReserved_, budget_.Reserved());
      lock.unlock();
      TSlot slot;
      bool cancelled = false;
      try {
        if (!estimate.refusal.empty()) throw Error(estimate.refusal);
        slot.result = RunJob(FileNameBytes(files_.at(index)), settings_, JobKind::Batch, giveUp);
      } catch (const TCancelled&) {
        cancelled = true;
      } catch (...) {
        slot.error = std::current_exception();
      }
      slot.done = !cancelled;
      lock.lock();
      if (!cancelled) slots_[static_cast<std::size_t>(index)] = std::move(slot);
      --converting_;
      budget_.Ended(estimate.memory);
      done_.notify_all();
      if (converting_ == 0) idle_.notify_all();
      // The memory given back may let a file start that a worker gave up on.
      if (!closing_ && queued_ < workers_ && NextToStart() >= 0) QueueWorker();
    }
    --queued_;
  }

  int WindowEnd() const { return std::min(static_cast<int>(files_.size()), delivered_ + window_); }

  bool MayStart(int index) const {
    const TJobEstimate& estimate = estimates_[static_cast<std::size_t>(index)];
    return !estimate.refusal.empty() || budget_.MayStart(estimate.memory);
  }

  // The file to start next: the file delivered next, else the first not started in the
  // window, or with several workers the dearest of them, among those whose memory fits; -1
  // when none may start. Called under the lock.
  int NextToStart() {
    const int end = WindowEnd();
    // A header read per file entering the window: a few small reads.
    for (; estimated_ < end; ++estimated_) {
      estimates_[static_cast<std::size_t>(estimated_)] =
          EstimateJob(FileNameBytes(files_.at(estimated_)), settings_);
    }
    // The file delivered next first, so that results come steadily in list order; once the
    // run is stopping, no other. While it waits for memory, no other file starts.
    if (delivered_ < end && !started_[static_cast<std::size_t>(delivered_)]) {
      return MayStart(delivered_) ? delivered_ : -1;
    }
    if (stopping_.load(std::memory_order_relaxed)) return -1;
    int pick = -1;
    for (int i = delivered_; i < end; ++i) {
      if (started_[static_cast<std::size_t>(i)] || !MayStart(i)) continue;
      if (!byCost_) return i;
      if (pick < 0 || estimates_[static_cast<std::size_t>(i)].cost >
                          estimates_[static_cast<std::size_t>(pick)].cost) {
        pick = i;
      }
    }
    return pick;
  }
  const QStringList files_;
  const JobSettings settings_;
  // The run's stop flag; read only while the pool is open, which the run outlives.
  const std::atomic<bool>& stopping_;
  TThreadPool& threads_;
  const int workers_;
  std::vector<TSlot> slots_;
  const int window_;
  const bool byCost_;
  std::vector<bool> started_;
  std::vector<TJobEstimate> estimates_;
  int estimated_ = 0;
  TMemoryBudget budget_;
  int mostConverting_ = 0;
  std::uint64_t mostReserved_ = 0;
  std::mutex mutex_;
  std::condition_variable done_;
  std::condition_variable idle_;
  int delivered_ = 0;
  int queued_ = 0;      // worker tasks queued or running
  int converting_ = 0;  // files being converted
  bool closing_ = false;
  std::atomic<bool> cancelled_{false};
};

// The reason of a failed file, naming it: the readers' texts name their file already, other
// errors do not. Line breaks of a report ("\r") become spaces.
QString FailureReason(const QString& source, const QString& what) {
  QString reason = what;
  reason.replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
  if (reason.contains(source)) return reason;
  return QString("\"%1\": %2").arg(source, reason);
}

QString CurrentFailure(const QString& source) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return FailureReason(source, "not enough memory");
  } catch (const std::exception& e) {
    return FailureReason(source, FileNameFromBytes(e.what()));
  } catch (...) {
    return FailureReason(source, "unknown error");
  }
}

QStringList WarningsOf(const JobResult& job) {
  QStringList list;
  for (const std::string& w : job.warnings) list << FileNameFromBytes(w);
  return list;
}

}  // namespace

// The files this run has written (a dry run: would write). A later source never goes to one
// of them, whatever the policy says about existing files, but takes the next number: sources
// that give one name (rgb24.bmp and rgb24.png both giving comp_rgb24.jpg) never replace each
// other. Known by name, and by device and inode for names that differ but reach one file (a
// link, a folder that ignores case).
//
// An identity counts only while the name this run wrote still holds that file. Once another
// run has replaced it (two runs replacing into one folder), the file system may give the freed
// inode number to the next new file at once (ext4 does), say the other run's output of a later
// name: that file is not this run's, and taking it for one made this run write
// "name (2).jpg" instead of replacing as asked.
class TWrittenInRun {
 public:
  bool Has(const QString& path) const {
    if (names_.contains(path)) return true;
    FileIdentity identity;
    if (byIdentity_.empty() || !IdentityOf(path, identity)) return false;
    const auto found = byIdentity_.find(identity);
    FileIdentity now;
    return found != byIdentity_.end() && IdentityOf(found->second, now) && now == identity;
  }
  void Add(const QString& path) {
    names_.insert(path);
    FileIdentity identity;
    if (IdentityOf(path, identity)) byIdentity_[identity] = path;
  }

 private:
  QSet<QString> names_;
  std::map<FileIdentity, QString> byIdentity_;  // with the name this run wrote it under
};

bool WriteReplacing(const std::vector<std::uint8_t>& bytes, const QString& dest, QString* reason) {
  return WriteReplacing(
      dest, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), reason);
}

std::uint64_t TBatchRun::MemoryBudget() const {
  return MemoryBudgetOf(settings_.main.memoryLimitMB);
}

TBatchRun::TBatchRun(QStringList files, JobSettings settings, int threads)
    : files_(std::move(files)), settings_(std::move(settings)), threads_(ThreadBudget(threads)) {}

TBatchRun::TBatchRun(QStringList files, JobSettings settings, TThreadPool& pool)
    : files_(std::move(files)),
      settings_(std::move(settings)),
      threads_(pool.Size()),
      pool_(&pool) {}

TBatchRun::~TBatchRun() = default;

void TBatchRun::Deliver(const JobResult& job, TBatchDestinations& destinations,
                        TBatchListener& listener, TWrittenInRun& written,
                        BatchFileResult& r) const {
  const QString& source = r.source;
  r.warnings = WarningsOf(job);
  r.ms = job.ms;
  if (!job.known) {
    r.reason = QString("unknown file extension %1").arg(QString::fromStdString(job.extension));
    r.fault = FileFault::UnknownExtension;
    return;
  }
  if (!job.loaded) {
    r.reason = "no picture";
    r.fault = FileFault::NoPicture;
    return;
  }
  r.sourceWidth = job.sourceWidth;
  r.sourceHeight = job.sourceHeight;
  listener.FileLoaded(r.index, job.sourceWidth, job.sourceHeight,
                      FileSizeOf(FileNameBytes(source)));
  r.quality = job.quality;
  r.width = job.width;
  r.height = job.height;
  r.fits = job.fits;
  r.downscaled = job.downscaled;
  r.kept = job.kept;
  r.bytes = job.Size();
  listener.Waiting();
  const QString name = destinations.Name(source, r.reason);
  if (name.isEmpty()) {
    r.fault = FileFault::NoName;
    return;
  }
  try {
    Place(job, name, source, destinations, written, r);
  } catch (...) {
    destinations.NotWritten(source, name);
    throw;
  }
  if (r.status == BatchFileResult::Status::Converted) destinations.Written(source, r.destination);
  if (r.status == BatchFileResult::Status::Failed) destinations.NotWritten(source, name);
}

void TBatchRun::Place(const JobResult& job, const QString& name, const QString& source,
                      TBatchDestinations& destinations, TWrittenInRun& written,
                      BatchFileResult& r) const {
  const std::string_view bytes(reinterpret_cast<const char*>(job.bytes.data()), job.bytes.size());
  int number = 1;
  QString dest = name;
  bool appeared = false;  // the last write found a file there that the check had not seen
  const auto next = [&] {
    if (++number > kMaxNameNumber) {
      throw Error(QString("\"%1\": no free numbered name up to (%2)")
                      .arg(name)
                      .arg(kMaxNameNumber)
                      .toStdString());
    }
    dest = NumberedPath(name, number);
    appeared = false;
  };
  for (;;) {
    // A numbered name may be another source, or this one.
    while (written.Has(dest) || (number > 1 && SameFile(dest, source))) next();
    r.destination = dest;
    bool replace = false;
    if (appeared || IsExistingFile(dest)) {
      switch (destinations.IfExists(dest, r.reason)) {
        case TBatchDestinations::WhenExists::Skip:
          r.fault = FileFault::Exists;
          return;
        case TBatchDestinations::WhenExists::Number:
          next();
          continue;
        case TBatchDestinations::WhenExists::Replace:
          replace = true;
          break;
      }
    }
    if (dryRun_) {
      written.Add(dest);
      r.status = BatchFileResult::Status::Planned;
      return;
    }
    PrepareDestinationFolder(destinations.Folder(source), dest);
    QString why;
    bool existed = false;
    if (replace ? WriteReplacing(dest, bytes, &why) : WriteNew(dest, bytes, existed, &why)) break;
    // A file that appeared after the check (another run's, say) is decided as one that was
    // there before; under "number" the next number is tried, so two runs at once never take
    // one name.
    if (existed) {
      appeared = true;
      continue;
    }
    r.status = BatchFileResult::Status::Failed;
    r.reason = QString("\"%1\": cannot be written: %2").arg(dest, why);
    r.fault = FileFault::WriteFailed;
    return;
  }
  written.Add(dest);
  r.reason.clear();
  r.fault = FileFault::None;
  r.status = BatchFileResult::Status::Converted;
}

RunCounts TBatchRun::Run(TBatchDestinations& destinations, TBatchListener& listener) {
  RunCounts summary;
  summary.listed = static_cast<int>(files_.size());
  if (files_.isEmpty()) return summary;
  if (pool_ == nullptr) {
    ownPool_ = std::make_unique<TThreadPool>(threads_);
    pool_ = ownPool_.get();
  }
  const auto pool = std::make_shared<TJobPool>(
      files_, settings_, std::min(threads_, summary.listed), MemoryBudget(), stop_, *pool_);
  pool->Start();
  // However the loop ends (a listener's exception too), no worker converts after Run.
  const std::unique_ptr<TJobPool, void (*)(TJobPool*)> closer(pool.get(),
                                                              [](TJobPool* p) { p->Close(); });
  const std::function<void()> idle = [&listener] { listener.Waiting(); };
  TWrittenInRun written;
  for (int i = 0; i < summary.listed; ++i) {
    BatchFileResult r;
    r.index = i;
    r.source = files_[i];
    if (now_.load(std::memory_order_relaxed)) {
      summary.stopped = true;
      break;
    }
    try {
      std::optional<JobResult> job = pool->Take(i, idle, now_);
      if (!job) {
        summary.stopped = true;
        break;
      }
      Deliver(*job, destinations, listener, written, r);
    } catch (const RunStopError& e) {
      r.status = BatchFileResult::Status::Failed;
      r.reason = FailureReason(files_[i], FileNameFromBytes(e.what()));
      r.fault = FileFault::RunStopped;
      RequestStop();
    } catch (...) {
      r.status = BatchFileResult::Status::Failed;
      r.reason = CurrentFailure(files_[i]);
      r.fault = FileFault::Unreadable;
    }
    summary.Add(r);
    listener.FileDone(r);
    listener.Waiting();
    if (StopRequested()) {
      summary.stopped = true;
      break;
    }
  }
  pool->Close();
  summary.mostConverting = pool->MostConverting();
  summary.mostReserved = pool->MostReserved();
  return summary;
}

void RunCounts::Add(const BatchFileResult& result) {
  using Status = BatchFileResult::Status;
  switch (result.status) {
    case Status::Converted:
    case Status::Planned:
      ++(result.fits ? converted : overLimit);
      break;
    case Status::Skipped:
      ++skipped;
      break;
    case Status::Failed:
      ++failed;
      break;
  }
}

RunCounts RunCounts::Of(const QList<BatchFileResult>& results) {
  RunCounts counts;
  counts.listed = static_cast<int>(results.size());
  for (const BatchFileResult& r : results) counts.Add(r);
  return counts;
}

}  // namespace sw
