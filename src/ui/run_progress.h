#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "run/plural.h"
#include "batch/batch_run.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace sw {

// The texts a run shows beyond the message texts, in the order of the main window's hidden
// list lbRunTexts, which language files translate ("Items"), with the conventions of their
// language: the numbers' locale and the plural rule of the texts with a count ("...|...").
struct TRunTexts {
  QString resultColumn = "Result";
  QString count = "%1 of %2";
  QString secondsLeft = "about %1 s left";
  QString minutesLeft = "about %1 min left";
  QString stopping = "stopping after the files in progress";
  QString skipped = "skipped";
  QString failed = "failed";
  QString overLimit = "over the limit";
  QString more = "and %1 more";  // plural forms allowed
  QString kept = "kept";  // a file that fitted, written as it was
  // The final message's counts beside "converted" (plural forms), and its buttons.
  QString summaryOverLimit = "%1 file over the limit|%1 files over the limit";
  QString summarySkipped = "%1 file skipped|%1 files skipped";
  QString summaryFailed = "%1 file failed|%1 files failed";
  QString openFolder = "Open Folder";
  QString details = "Details";
  QString copy = "Copy";
  QLocale locale;      // not from the list: the window's
  PluralRule plural;   // not from the list: the language's

  static QStringList EnglishLines();
  // The texts from the list's lines. A line that is missing or empty, or that lacks a
  // placeholder of the English text, keeps the English text.
  static TRunTexts FromLines(const QStringList& lines);
};

// Seconds still to go when done of total files took elapsedAtLastDone seconds and now
// elapsed seconds have passed: the pace so far, counted down until the next file; at least 1
// while files remain; none before the first file is done.
std::optional<int> SecondsLeft(double elapsed, double elapsedAtLastDone, int done, int total);

// "3 of 10, about 12 s left"; minutes from 90 s on.
QString ProgressText(int done, int total, std::optional<int> secondsLeft, const TRunTexts& texts);

// A reason without the source path it names, quoted or not, wherever it stands
// ("\"/a/b.jpg\": file truncated" gives "file truncated"; "Error reading image: /a/b.jpg
// Error: Bogus marker" gives "Bogus marker (Error reading image)", the cause first): the list
// shows the file already. A reason naming another file (the destination) stays whole.
QString ReasonWithoutSource(const QString& reason, const QString& source);

// The text of a file's result column: "84.21 KB, 85%, 800 x 600" with " (over the limit)" when
// it misses the size limit, "84.21 KB, kept, 800 x 600" for a file written as it was; "failed: <reason>"; "skipped: <reason>" or "skipped".
QString ResultText(const BatchFileResult& result, const TRunTexts& texts, const QString& kbUnit);

// The lines the final message adds for the files that failed: each reason, naming its file,
// for at most maxFiles files, then "and n more" (in its plural form); lines end with CR LF as in the message texts.
// Empty when no file failed.
QString FailedList(const QList<BatchFileResult>& results, const TRunTexts& texts,
                   int maxFiles = 12);

// The bar under the preview while a run goes: files done of all, the time left, and Cancel.
class TRunProgress : public QWidget {
  Q_OBJECT

 public:
  explicit TRunProgress(QWidget* parent = nullptr);

  void Start(int total, const TRunTexts& texts);
  void FileDone(int done);
  // Counts the time left down between files; cheap enough to call on every wait.
  void Tick();
  // Cancel was asked for: the run ends after the files in progress.
  void Stopping();
  // The run is over; the bar stays while its final message is read.
  void Ended();
  void Finish();

  QProgressBar* pbRun;
  QLabel* labRunProgress;
  QPushButton* pbCancelRun;

 signals:
  void cancelClicked();

 private:
  void ShowText();

  TRunTexts texts_;
  QElapsedTimer clock_;
  qint64 lastDoneMs_ = 0;
  qint64 lastShownMs_ = 0;
  int done_ = 0;
  int total_ = 0;
  bool stopping_ = false;
  bool ended_ = false;
};

}  // namespace sw
