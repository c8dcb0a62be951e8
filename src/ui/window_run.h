#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "batch/batch_run.h"
#include "batch/job.h"
#include "ui/run_progress.h"
#include "ui/wait_cursor.h"

class QAction;

namespace sw {

class TThreadPool;
class TDestinationPolicy;
class TfrmConvertOpt;
struct RunPlan;

// Calls from a worker thread into the window's. Each waits until the window has made it, so
// that the window shows the work in step with it, or until the window gives the work up: a
// call not yet made is then never made, and what it would have changed is left alone.
class TWindowCalls {
 public:
  explicit TWindowCalls(QObject& window) : window_(window) {}

  // Runs call on the window's thread and waits for it; false when the work was given up
  // first. What call throws is thrown on here. Whatever call fills must be held by the call, not by the caller: after a give-up
  // the caller no longer waits.
  bool Call(std::function<void()> call);
  // Runs call on the window's thread later, unless the work is given up before.
  void Post(std::function<void()> call);
  // On the window's thread: no call is made from now on, and those waiting return false.
  void GiveUp();

 private:
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool givenUp = false;
  };
  QObject& window_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Keeps an action disabled for the life of the object: no second run starts while the first
// goes.
class TActionOff {
 public:
  explicit TActionOff(QAction* action);
  ~TActionOff();
  TActionOff(const TActionOff&) = delete;
  TActionOff& operator=(const TActionOff&) = delete;

 private:
  QAction* action_;
  bool was_;
};

// The progress bar from the start of a run until its final message is read.
class TProgressShown {
 public:
  TProgressShown(TRunProgress& progress, int total, const TRunTexts& texts) : progress_(progress) {
    progress_.Start(total, texts);
  }
  ~TProgressShown() { progress_.Finish(); }
  TProgressShown(const TProgressShown&) = delete;
  TProgressShown& operator=(const TProgressShown&) = delete;

 private:
  TRunProgress& progress_;
};

// What a run may ask of the view that shows it: a main window, a progress window. Each call
// comes on the view's thread, in the run's order.
class TRunView {
 public:
  // The file at index was read: its size in pixels and in bytes.
  virtual void RunFileLoaded(int index, int width, int height, std::int64_t sourceBytes) = 0;
  // The file's result; done files of the run have ended so far.
  virtual void RunFileDone(const BatchFileResult& result, int done) = 0;
  // The run stops because the program was asked to end (a signal).
  virtual void RunStopping() = 0;
  // The run has ended; TWindowRun::Join gives its own failure, if any.
  virtual void RunFinished() = 0;

 protected:
  ~TRunView() = default;
};

// Called on a run's thread before it starts converting (tests hold it there).
using TBeforeRun = std::function<void(const TBatchRun& run)>;

// One run shown by a window: the run goes on a thread of its own, and the view shows it
// through calls on its own thread (TRunView; the existing-file question) while it stays free
// for the user. Stop (Cancel, Escape, closing the window) ends the run after the file it
// delivers next: each file's result is shown before the run goes on to the next. Everything
// the run needs lives here until the view has shown its end.
class TWindowRun : public TBatchListener {
 public:
  // The run of the plan on the view's pool, with the options window's destination policy;
  // options are released (and so stored) with this object. noSecondRun stays disabled while
  // the object lives.
  TWindowRun(TRunView& view, QObject& viewObject, TThreadPool& pool, const RunPlan& plan,
             std::unique_ptr<TfrmConvertOpt> options, TRunProgress& progress,
             const TRunTexts& texts, QAction* noSecondRun, TBeforeRun beforeRun = {});
  // Gives the run up if it still goes (the view is going): the files converting are left,
  // no later call reaches the view, and the thread has ended when this returns.
  ~TWindowRun() override;
  TWindowRun(const TWindowRun&) = delete;
  TWindowRun& operator=(const TWindowRun&) = delete;

  // Starts the thread; its end is posted to the view (TRunView::RunFinished).
  void Start();
  // The user asked to stop: the run ends after the file it delivers next. Any thread.
  void Stop() { run_.RequestStop(); }
  // On the view's thread, once the end was posted: waits for the thread, and throws the
  // run's own failure (not a file's), if any.
  void Join();

  // The run's thread hears the run here.
  void FileLoaded(int index, int width, int height, std::int64_t sourceBytes) override;
  void FileDone(const BatchFileResult& result) override;
  void Waiting() override;

  TfrmConvertOpt& Options() { return *options_; }
  const QStringList& Files() const { return files_; }
  const QList<BatchFileResult>& Results() const { return results_; }  // in list order
  const TRunTexts& Texts() const { return texts_; }

 private:
  TRunView& view_;
  std::unique_ptr<TfrmConvertOpt> options_;  // its destruction stores the options
  TDestinationPolicy& destinations_;         // the options' policy, as the run started
  // The busy cursor, not the hourglass: the window stays usable, Cancel above all.
  const TBusyCursor busy_;
  const std::optional<TActionOff> noSecondRun_;
  const TRunTexts texts_;
  const QStringList files_;
  const JobSettings settings_;
  TBatchRun run_;
  TWindowCalls calls_;
  const TProgressShown progress_;  // the bar stays at its end while the message is read
  QTimer tick_;                    // counts the time left down between files
  const TBeforeRun beforeRun_;
  std::thread thread_;
  std::exception_ptr failure_;  // written by the run's thread before it posts its end
  bool signalled_ = false;      // on the run's thread
  QList<BatchFileResult> results_;
};

}  // namespace sw
