#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "batch/batch_run.h"
#include "ui/run_progress.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QUrl;

namespace sw {

struct MessageTexts;


// The final message of a run from the window.
struct TRunSummary {
  QString caption;
  // "Finished" (or "Aborted") with the converted files, a line for each other count that is
  // not 0, then the failures' reasons (FailedList).
  QString text;
  // Every file's result, one line each in list order: "<source>: <result>", with
  // " -> <destination>" for a written file.
  QString details;
  QString folder;  // where the files went; empty when not known
  RunCounts counts;
  bool warning = false;  // anything but "converted" happened, or the run was stopped
};

// The summary of a run: results in list order, the run's texts and the message texts in
// force, whether it was stopped, the destination folder (may be empty).
TRunSummary MakeRunSummary(const QList<BatchFileResult>& results, const TRunTexts& texts,
                           const MessageTexts& messages, bool aborted, const QString& folder);

// The folder holding all of the files (a common parent, without closing "/"); the folder of
// the first one when they share no more than the root; empty for no files.
QString CommonFolder(const QStringList& files);

// The final message: the icon (a warning when anything but "converted" happened), the counts,
// "Open Folder" (the destination in the desktop's file manager), "Details" (every file's
// result, with "Copy" for the clipboard) and OK.
class TfrmRunSummary : public QDialog {
  Q_OBJECT

 public:
  TfrmRunSummary(const TRunSummary& summary, const TRunTexts& texts, QWidget* parent = nullptr);

  const TRunSummary& Summary() const { return summary_; }
  bool IsWarning() const { return summary_.warning; }

  // Opens a URL with the desktop's handler (QDesktopServices::openUrl); tests replace it.
  std::function<bool(const QUrl&)> OpenUrl;

  QLabel* imgIcon;
  QLabel* labText;
  QPushButton* pbOpenFolder;
  QPushButton* pbDetails;  // checkable: shows and hides memDetails and pbCopy
  QPushButton* pbOk;
  QPlainTextEdit* memDetails;
  QPushButton* pbCopy;

 private:
  void OpenFolder();
  void ShowDetails(bool shown);

  TRunSummary summary_;
};

}  // namespace sw
