/*
 * Decides by a generation counter, guarded by mutex_, which job still counts. Request and Cancel
 * raise it, while Serve, on the worker thread, remembers the value its job started with; once the
 * two differ, the job stops at its next step and its outcome is dropped. Post queues reports to
 * the owner's event loop, where the handlers run. Busy holds until delivered_ catches up with the
 * counter.
 */
#include "ui/preview_runner.h"

#include <exception>
#include <utility>

#include "base/file_name.h"
#include "pipeline/parallel.h"

namespace sw {

TPreviewRunner::TPreviewRunner(TThreadPool& pool, StepHandler onStep, DoneHandler onDone,
                               QObject* parent)
    : QObject(parent), pool_(pool), onStep_(std::move(onStep)), onDone_(std::move(onDone)) {}

TPreviewRunner::~TPreviewRunner() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    ++generation_;  // the running job stops at its next step
    pending_.reset();
  }
  wake_.notify_all();
  // Joined without the lock: the worker needs mutex_ to see ending_, so holding it here would
  // deadlock.
  if (thread_.joinable()) thread_.join();
}

void TPreviewRunner::Request(const QString& fileName, JobSettings settings) {
  {
    const std::lock_guard lock(mutex_);
    ++generation_;
    // Overwrites a request still waiting, which then never starts.
    pending_ = Request_{fileName, std::move(settings)};
    // One thread for the runner's whole life, started by its first request.
    if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
  }
  wake_.notify_all();
}

void TPreviewRunner::Cancel() {
  const std::lock_guard lock(mutex_);
  ++generation_;
  pending_.reset();
  // Makes Busy() false at once, even while the superseded job is still on its way to its next
  // step.
  delivered_ = generation_;
}

bool TPreviewRunner::Busy() const {
  const std::lock_guard lock(mutex_);
  return delivered_ != generation_;
}

void TPreviewRunner::Post(std::uint64_t generation, std::function<void()> deliver) {
  const std::lock_guard lock(mutex_);
  // Under the lock: the destructor sets ending_ under it too, so nothing is posted to a runner
  // that is going (what was posted before goes with it, undelivered).
  if (ending_ || generation != generation_) return;
  QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
}

void TPreviewRunner::Serve() {
  const TThreadPool::Use threads(pool_);
  for (;;) {
    Request_ request;
    std::uint64_t generation = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || pending_.has_value(); });
      if (ending_) return;
      request = std::move(*pending_);
      pending_.reset();
      // Read under the same lock that takes the request, so the number belongs to exactly this
      // request.
      generation = generation_;
    }
    if (beforeJob_) beforeJob_();
    const auto superseded = [this, generation] {
      const std::lock_guard lock(mutex_);
      return ending_ || generation != generation_;
    };
    if (superseded()) continue;
    // Shared with the queued call, which may run after this loop has gone on to another request.
    auto outcome = std::make_shared<Outcome>();
    outcome->fileName = request.fileName;
    try {
      outcome->result = RunJob(FileNameBytes(request.fileName), request.settings,
                               JobKind::Preview, [&](std::int64_t size, int quality) {
                                 // Throwing is the way out of RunJob from inside its callback; the
                                 // catch below returns to waiting without reporting an error.
                                 if (superseded()) throw Superseded{};
                                 Post(generation, [this, size, quality] {
                                   if (onStep_) onStep_(size, quality);
                                 });
                               });
    } catch (const Superseded&) {
      continue;
    } catch (const std::exception& e) {
      outcome->error = FileNameFromBytes(e.what());
    } catch (...) {
      outcome->error = QStringLiteral("Unknown error");
    }
    Post(generation, [this, generation, outcome] {
      {
        const std::lock_guard lock(mutex_);
        if (generation != generation_) return;  // a newer request came in meanwhile
        delivered_ = generation;
      }
      // Called after the lock is released, because a handler that calls Request, Cancel or Busy
      // locks mutex_ again.
      if (onDone_) onDone_(*outcome);
    });
  }
}

}  // namespace sw
