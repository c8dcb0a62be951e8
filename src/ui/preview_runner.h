#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "batch/job.h"

namespace sw {

class TThreadPool;

// What a preview job gave: its result, or why it failed.
struct TPreviewOutcome {
  QString fileName;
  std::optional<JobResult> result;  // none when the job failed
  QString error;                    // why it failed
};

// Runs the window's preview jobs on a thread of its own, so that the window stays responsive
// while a photo is decoded, fitted and compressed. Only the newest request counts: a request
// supersedes the one before, which stops at its next encoding step (or is never started) and
// whose result is dropped. What the jobs report arrives on the thread that owns the runner,
// through its event loop.
class TPreviewRunner : public QObject {
  Q_OBJECT

 public:
  using Outcome = TPreviewOutcome;
  using StepHandler = std::function<void(std::int64_t size, int quality)>;
  using DoneHandler = std::function<void(Outcome& outcome)>;

  // The jobs' parallel parts run on pool, which must outlive the runner.
  TPreviewRunner(TThreadPool& pool, StepHandler onStep, DoneHandler onDone,
                 QObject* parent = nullptr);
  // Waits for a running job to reach its next step (or its end).
  ~TPreviewRunner() override;

  // Starts the preview of fileName with settings; the one running, if any, is superseded.
  void Request(const QString& fileName, JobSettings settings);
  // Supersedes whatever runs or waits, with nothing after it.
  void Cancel();
  // A request is waiting or running and its result has not been handed over yet.
  bool Busy() const;

  // Tests: called on the runner's thread before each job starts (to hold it there).
  void SetBeforeJobHook(std::function<void()> hook) { beforeJob_ = std::move(hook); }

 private:
  struct Superseded {};
  struct Request_ {
    QString fileName;
    JobSettings settings;
  };
  void Serve();
  // Hands a step or an outcome over to the owner's thread, unless generation is superseded.
  void Post(std::uint64_t generation, std::function<void()> deliver);

  TThreadPool& pool_;
  StepHandler onStep_;
  DoneHandler onDone_;
  std::function<void()> beforeJob_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request_> pending_;
  std::uint64_t generation_ = 0;  // of the newest request
  std::uint64_t delivered_ = 0;   // of the newest request whose outcome was handed over
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace sw
