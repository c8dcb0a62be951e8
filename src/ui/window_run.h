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
#include <thread>

#include "batch/batch_run.h"
#include "batch/job.h"
#include "ui/run_progress.h"
#include "ui/wait_cursor.h"

class QAction;

namespace sw {

class TForm1;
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

// One "Convert All..." of the main window: the run goes on a thread of its own, and the
// window shows it through calls on its own thread (the entries' size and result columns, the
// progress bar, the result labels, the existing-file question) while it stays free for the
// user. Escape, Cancel or closing the window stop the run after the file it delivers next:
// each file's result is shown before the run goes on to the next. Everything the run needs
// lives here until the window has shown its end.
class TWindowRun : public TBatchListener {
 public:
  // The run of the window's list with the window's options; options are released (and so
  // stored) with this object.
  TWindowRun(TForm1& form, std::unique_ptr<TfrmConvertOpt> options, const RunPlan& plan);
  // Gives the run up if it still goes (the window is going): the files converting are left,
  // no later call reaches the window, and the thread has ended when this returns.
  ~TWindowRun() override;
  TWindowRun(const TWindowRun&) = delete;
  TWindowRun& operator=(const TWindowRun&) = delete;

  // Starts the thread; its end is posted to the window (TForm1::RunFinished).
  void Start();
  // On the window's thread, once the end was posted: waits for the thread, and throws the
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
  void ShowDone(const BatchFileResult& result);
  // The result column: red for a failure or a result over the limit, grey for a skip; the
  // whole reason and the warnings as tooltip.
  void ShowResult(const BatchFileResult& result);

  TForm1& form_;
  std::unique_ptr<TfrmConvertOpt> options_;  // its destruction stores the options
  TDestinationPolicy& destinations_;         // the options' policy, as the run started
  // The busy cursor, not the hourglass: the window stays usable, Cancel above all.
  const TBusyCursor busy_;
  const TActionOff noSecondRun_;
  const TRunTexts texts_;
  const QStringList files_;
  const JobSettings settings_;
  TBatchRun run_;
  TWindowCalls calls_;
  const TProgressShown progress_;  // the bar stays at its end while the message is read
  QTimer tick_;                    // counts the time left down between files
  std::thread thread_;
  std::exception_ptr failure_;  // written by the run's thread before it posts its end
  QList<BatchFileResult> results_;
};

}  // namespace sw
