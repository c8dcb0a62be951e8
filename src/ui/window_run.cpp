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
#include "app/size_text.h"
#include "base/file_name.h"
#include "batch/destination_policy.h"
#include "ui/convert_options.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"

namespace sw {

bool TWindowCalls::Call(std::function<void()> call) {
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

TActionOff::~TActionOff() { action_->setEnabled(was_); }

TWindowRun::TWindowRun(TForm1& form, std::unique_ptr<TfrmConvertOpt> options)
    : form_(form),
      options_(std::move(options)),
      destinations_(options_->Policy()),
      noSecondRun_(form.acConvertAll),
      texts_(form.RunTexts()),
      files_(form.Files()),
      settings_(form.ReadJobSettings()),
      run_(files_, settings_, form.Pool()),
      calls_(form),
      progress_(*form.pnlRun, static_cast<int>(files_.size()), texts_) {
  // Each source keeps the sub-folder it had below an added folder, as the list held it when
  // the run started.
  QHash<QString, QString> subFolders;
  for (int i = 0; i < form_.lvFiles->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = form_.lvFiles->topLevelItem(i);
    subFolders.insert(item->text(0), item->data(0, kSubFolderRole).toString());
  }
  TDestinationPolicy& destinations = destinations_;
  destinations.SetSubFolders(std::move(subFolders));
  destinations.SetFormat(settings_.main.format);
  // The existing-file question is a window: asked on the window's thread, while the run
  // waits for the answer.
  if (TDestinationPolicy::Asker ask = destinations.Ask()) {
    destinations.SetExists(destinations.Exists(), [this, ask](const QString& path) {
      const auto answer = std::make_shared<TDestinationPolicy::Answer>(
          TDestinationPolicy::Answer::Skip);
      calls_.Call([answer, ask, path] { *answer = ask(path); });
      return *answer;
    });
  }
  // The time left counts down between files.
  QObject::connect(&tick_, &QTimer::timeout, form_.pnlRun, &TRunProgress::Tick);
  tick_.start(200);
}

TWindowRun::~TWindowRun() {
  calls_.GiveUp();
  run_.RequestStopNow();
  if (thread_.joinable()) thread_.join();
}

void TWindowRun::Start() {
  thread_ = std::thread([this, hold = form_.BeforeRunHook] {
    if (hold) hold();
    try {
      run_.Run(destinations_, *this);
    } catch (...) {
      failure_ = std::current_exception();
    }
    calls_.Post([this] { form_.RunFinished(); });
  });
}

void TWindowRun::Join() {
  if (thread_.joinable()) thread_.join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void TWindowRun::FileLoaded(int index, int width, int height, std::int64_t sourceBytes) {
  calls_.Call([this, index, width, height, sourceBytes] {
    QTreeWidgetItem* item = form_.lvFiles->topLevelItem(index);
    if (item == nullptr) return;
    item->setText(1, QString("%1 x %2").arg(width).arg(height));
    item->setText(2, FormatKB(sourceBytes, texts_.locale));
  });
}

void TWindowRun::FileDone(const BatchFileResult& result) {
  calls_.Call([this, result] { ShowDone(result); });
}

void TWindowRun::Waiting() {
  // A signal stops the run like Cancel, also when it came before the window could close.
  if (TerminationSignal() != 0) {
    form_.AbortRequested = true;
    run_.RequestStopNow();
  }
  if (form_.AbortRequested) run_.RequestStop();
}

void TWindowRun::ShowDone(const BatchFileResult& result) {
  if (!result.reason.isEmpty() && result.reason.startsWith("unknown file extension")) {
    ReportError(form_.Ressource()->Texts.unknownExtension +
                result.source.mid(result.source.lastIndexOf('.')).toUpper());
  }
  if (result.status == BatchFileResult::Status::Converted) {
    form_.ShowResultLabels(result.bytes, result.quality, result.fits, result.downscaled,
                           result.width, result.height, result.kept);
  }
  ShowResult(result);
  results_ << result;
  form_.pnlRun->FileDone(static_cast<int>(results_.size()));
  if (form_.AbortRequested) form_.pnlRun->Stopping();
  // What the user should know about the file (a colour profile ignored, the size limit
  // missed) goes to the error stream.
  for (const QString& warning : result.warnings) {
    std::fprintf(stderr, "%s\n", OneLine(FileNameBytes(warning)).c_str());
  }
}

void TWindowRun::ShowResult(const BatchFileResult& result) {
  QTreeWidgetItem* item = form_.lvFiles->topLevelItem(result.index);
  if (item == nullptr) return;
  using Status = BatchFileResult::Status;
  const QString text = DisplayFileName(ResultText(result, texts_, form_.Ressource()->Texts.kb));
  item->setText(kResultColumn, text);
  QStringList tip;
  if (!result.reason.isEmpty()) tip << result.reason;
  tip << result.warnings;
  item->setToolTip(kResultColumn, tip.isEmpty() ? text : DisplayFileName(tip.join('\n')));
  const bool bad = result.status == Status::Failed ||
                   (result.status == Status::Converted && !result.fits);
  const QBrush normal = form_.lvFiles->palette().brush(QPalette::Text);
  const QBrush red(QColor(0xc0, 0, 0));
  item->setForeground(kResultColumn,
                      bad ? red
                          : result.status == Status::Skipped
                                ? form_.lvFiles->palette().brush(QPalette::Disabled, QPalette::Text)
                                : normal);
  // The name too, so that a failure shows while the result column is scrolled away.
  item->setForeground(0, result.status == Status::Failed ? red : normal);
}

}  // namespace sw
