/*
 * Carries a batch run on its own thread while a window displays it. The run's thread reports
 * through listener methods, which queue closures on the window's event loop; Call blocks until its
 * closure has run, Post does not. A mutex-guarded flag shared with the closures lets the window
 * abandon those still queued. Start comes first, then Join once the end has been posted;
 * destruction works at any point.
 */
#include "ui/window_run.h"

#include <QAction>
#include <QHash>
#include <QMetaObject>
#include <QTreeWidgetItem>
#include <cstdio>
#include <utility>

#include "app/application.h"
#include "app/error_report.h"
#include "app/ressource.h"
#include "batch/size_text.h"
#include "base/file_name.h"
#include "batch/destination_policy.h"
#include "batch/run_plan.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"

namespace sw {

bool TWindowCalls::Call(std::function<void()> call) {
  // The closure holds its own reference to the shared state, so it can still sit in the event
  // queue after this object is gone.
  const std::shared_ptr<Shared> shared = shared_;
  const auto done = std::make_shared<bool>(false);  // under shared->lock
  const auto failure = std::make_shared<std::exception_ptr>();
  Post([shared, done, failure, call = std::move(call)] {
    try {
      call();
    } catch (...) {
      *failure = std::current_exception();  // thrown on in the caller's thread
    }
    {
      const std::lock_guard<std::mutex> hold(shared->lock);
      *done = true;
    }
    shared->changed.notify_all();
  });
  std::unique_lock<std::mutex> hold(shared->lock);
  // Either outcome ends the wait. If the call was made and the work given up as well, done wins
  // and the result is true.
  shared->changed.wait(hold, [&] { return *done || shared->givenUp; });
  if (*done && *failure) std::rethrow_exception(*failure);
  return *done;
}

void TWindowCalls::Post(std::function<void()> call) {
  const std::shared_ptr<Shared> shared = shared_;
  QMetaObject::invokeMethod(
      &window_,
      [shared, call = std::move(call)] {
        {
          // The lock is released before call() runs: the closure from Call takes the same
          // non-recursive mutex to set done and would deadlock.
          const std::lock_guard<std::mutex> hold(shared->lock);
          if (shared->givenUp) return;
        }
        call();
      },
      Qt::QueuedConnection);
}

void TWindowCalls::GiveUp() {
  {
    const std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->givenUp = true;
  }
  shared_->changed.notify_all();
}

TActionOff::TActionOff(QAction* action) : action_(action), was_(action->isEnabled()) {
  action_->setEnabled(false);
}

// Restores the earlier state, so an action that was already disabled stays disabled.
TActionOff::~TActionOff() { action_->setEnabled(was_); }

// Members initialise in the header's order: options_ before the policy reference taken from it,
// files_ before run_ and the progress total.
TWindowRun::TWindowRun(TRunView& view, QObject& viewObject, TThreadPool& pool,
                       const RunPlan& plan, std::unique_ptr<TfrmConvertOpt> options,
                       TRunProgress& progress, const TRunTexts& texts, QAction* noSecondRun,
                       TBeforeRun beforeRun)
    : view_(view),
      options_(std::move(options)),
      destinations_(options_->Policy()),
      noSecondRun_(noSecondRun != nullptr ? std::optional<TActionOff>(std::in_place, noSecondRun)
                                          : std::nullopt),
      texts_(texts),
      files_(plan.sources.files),
      settings_(plan.settings),
      run_(files_, settings_, pool),
      calls_(viewObject),
      progress_(progress, static_cast<int>(files_.size()), texts_),
      beforeRun_(std::move(beforeRun)) {
  TDestinationPolicy& destinations = destinations_;
  ConfigurePolicy(destinations, plan);
  // The existing-file question is a window: asked on the view's thread, while the run
  // waits for the answer.
  if (TDestinationPolicy::Asker ask = destinations.Ask()) {
    destinations.SetExists(destinations.Exists(), [this, ask](const QString& path) {
      // Starts as Skip, which is therefore the answer when the run is given up before the question
      // is asked.
      const auto answer = std::make_shared<TDestinationPolicy::Answer>(
          TDestinationPolicy::Answer::Skip);
      calls_.Call([answer, ask, path] { *answer = ask(path); });
      return *answer;
    });
  }
  // The time left counts down between files.
  QObject::connect(&tick_, &QTimer::timeout, &progress, &TRunProgress::Tick);
  tick_.start(200);
}

TWindowRun::~TWindowRun() {
  // Giving up must precede the join: the run's thread may be blocked in Call, waiting for this
  // very thread.
  calls_.GiveUp();
  run_.RequestStopNow();
  if (thread_.joinable()) thread_.join();
}

void TWindowRun::Start() {
  thread_ = std::thread([this] {
    if (beforeRun_) beforeRun_(run_);
    try {
      run_.Run(destinations_, *this);
    } catch (...) {
      failure_ = std::current_exception();
    }
    // Posted after failure_ is stored, and without waiting, so the thread can end while the view
    // handles it.
    calls_.Post([this] { view_.RunFinished(); });
  });
}

void TWindowRun::Join() {
  if (thread_.joinable()) thread_.join();
  // The exchange clears failure_, so a second Join does not throw it again.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void TWindowRun::FileLoaded(int index, int width, int height, std::int64_t sourceBytes) {
  calls_.Call([this, index, width, height, sourceBytes] {
    view_.RunFileLoaded(index, width, height, sourceBytes);
  });
}

void TWindowRun::FileDone(const BatchFileResult& result) {
  calls_.Call([this, result] {
    // Appended on the view's thread before counting, so the first file reports 1.
    results_ << result;
    view_.RunFileDone(result, static_cast<int>(results_.size()));
  });
}

void TWindowRun::Waiting() {
  // A signal stops the run like Cancel, also when it came before the window could close.
  if (TerminationSignal() != 0 && !signalled_) {
    signalled_ = true;
    run_.RequestStopNow();
    calls_.Post([this] { view_.RunStopping(); });
  }
}

}  // namespace sw
