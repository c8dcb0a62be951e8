#include "ui/run_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <cmath>

#include "batch/size_text.h"

namespace sw {
namespace {

// The English texts in list order; FromLines reads the translated lines in the same order.
QString TRunTexts::*const kFields[] = {
    &TRunTexts::resultColumn, &TRunTexts::count,     &TRunTexts::secondsLeft,
    &TRunTexts::minutesLeft,  &TRunTexts::stopping,  &TRunTexts::skipped,
    &TRunTexts::failed,       &TRunTexts::overLimit, &TRunTexts::more,
    &TRunTexts::kept,         &TRunTexts::summaryOverLimit, &TRunTexts::summarySkipped,
    &TRunTexts::summaryFailed, &TRunTexts::openFolder, &TRunTexts::details,
    &TRunTexts::copy,
};

// The placeholders "%1", "%2", ... a text holds.
QStringList Placeholders(const QString& text) {
  static const QRegularExpression marker("%[1-9]");
  QStringList found;
  for (auto it = marker.globalMatch(text); it.hasNext();) found << it.next().captured();
  found.sort();
  found.removeDuplicates();
  return found;
}

}  // namespace

QStringList TRunTexts::EnglishLines() {
  const TRunTexts english;
  QStringList lines;
  for (QString TRunTexts::*field : kFields) lines << english.*field;
  return lines;
}

TRunTexts TRunTexts::FromLines(const QStringList& lines) {
  TRunTexts texts;
  int i = 0;
  for (QString TRunTexts::*field : kFields) {
    const QString line = lines.value(i++).trimmed();
    // A translation without the English placeholders would lose the numbers (or, with
    // extra ones, print Qt's warnings on every file).
    if (!line.isEmpty() && Placeholders(line) == Placeholders(texts.*field)) texts.*field = line;
  }
  return texts;
}

std::optional<int> SecondsLeft(double elapsed, double elapsedAtLastDone, int done, int total) {
  if (done <= 0 || total <= 0) return std::nullopt;
  if (done >= total) return 0;
  const double projected = elapsedAtLastDone / done * total;
  return std::max(1, static_cast<int>(std::ceil(projected - elapsed)));
}

QString ProgressText(int done, int total, std::optional<int> secondsLeft, const TRunTexts& texts) {
  QString text = QString(texts.count).arg(done).arg(total);
  if (!secondsLeft || done >= total) return text;
  const QString left = *secondsLeft < 90 ? QString(texts.secondsLeft).arg(*secondsLeft)
                                         : QString(texts.minutesLeft).arg((*secondsLeft + 30) / 60);
  return text + ", " + left;
}

QString ReasonWithoutSource(const QString& reason, const QString& source) {
  if (source.isEmpty()) return reason;
  const auto at = reason.indexOf(source);
  if (at < 0) return reason;
  auto start = at;
  auto end = at + source.size();
  if (start > 0 && reason[start - 1] == '"' && end < reason.size() && reason[end] == '"') {
    --start;
    ++end;
  }
  // Only the whole name: "/p/a.jpg.part" or "/q/p/a.jpg" name other files.
  const auto boundary = [](QChar c) { return c.isSpace() || c == ':' || c == ','; };
  if ((start > 0 && !boundary(reason[start - 1])) || (end < reason.size() && !boundary(reason[end]))) {
    return reason;
  }
  const auto trimmed = [](QString part) {
    part = part.trimmed();
    while (part.startsWith(':')) part = part.mid(1).trimmed();
    while (part.endsWith(':')) part = part.chopped(1).trimmed();
    return part;
  };
  const QString before = trimmed(reason.left(start));
  QString after = trimmed(reason.mid(end));
  // "Error reading image: <file> Error: <cause>" says "Error" once.
  if (before.startsWith("Error") && after.startsWith("Error:")) after = trimmed(after.mid(6));
  if (before.isEmpty() && after.isEmpty()) return reason;
  if (before.isEmpty()) return after;
  if (after.isEmpty()) return before;
  // The cause first: the column is narrow, the stage it failed in is the lesser part.
  return after + " (" + before + ")";
}

QString ResultText(const BatchFileResult& result, const TRunTexts& texts, const QString& kbUnit) {
  using Status = BatchFileResult::Status;
  const QString reason = ReasonWithoutSource(result.reason, result.source);
  switch (result.status) {
    case Status::Converted:
    case Status::Planned: {  // a dry run converted it as a run would
      QString text = SizeLabelText(result.bytes, kbUnit, texts.locale) + ", " +
                     (result.kept ? texts.kept : QualityLabelText(result.quality));
      if (result.width > 0) text += QString(", %1 x %2").arg(result.width).arg(result.height);
      if (!result.fits) text += " (" + texts.overLimit + ")";
      return text;
    }
    case Status::Failed:
      return reason.isEmpty() ? texts.failed : texts.failed + ": " + reason;
    case Status::Skipped:
      break;
  }
  return reason.isEmpty() ? texts.skipped : texts.skipped + ": " + reason;
}

QString FailedList(const QList<BatchFileResult>& results, const TRunTexts& texts, int maxFiles) {
  QStringList lines;
  int more = 0;
  for (const BatchFileResult& r : results) {
    if (r.status != BatchFileResult::Status::Failed) continue;
    if (lines.size() == maxFiles) {
      ++more;
      continue;
    }
    // Reasons name the file they concern (the source, or the destination that could not be
    // written); one that does not is given the source.
    lines << (r.reason.startsWith('"') ? r.reason : QString("\"%1\": %2").arg(r.source, r.reason));
  }
  if (more > 0) lines << PluralText(texts.more, more, texts.plural).arg(more);
  return lines.join("\r\n");
}

TRunProgress::TRunProgress(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pbRun = new QProgressBar(this);
  pbRun->setObjectName("pbRun");
  pbRun->setTextVisible(false);
  pbRun->setFixedWidth(160);
  labRunProgress = new QLabel(this);
  labRunProgress->setObjectName("labRunProgress");
  pbCancelRun = new QPushButton("Cancel", this);
  pbCancelRun->setObjectName("pbCancelRun");
  pbCancelRun->setFocusPolicy(Qt::NoFocus);  // the run keeps the keyboard where it was
  layout->addWidget(pbRun);
  layout->addWidget(labRunProgress);
  layout->addWidget(pbCancelRun);
  connect(pbCancelRun, &QPushButton::clicked, this, [this] { emit cancelClicked(); });
  hide();
}

void TRunProgress::Start(int total, const TRunTexts& texts) {
  texts_ = texts;
  total_ = total;
  done_ = 0;
  stopping_ = ended_ = false;
  lastDoneMs_ = lastShownMs_ = 0;
  clock_.start();
  // An empty list is done at once (a range of 0 would make the bar wait without end).
  pbRun->setRange(0, std::max(total, 1));
  pbRun->setValue(total == 0 ? 1 : 0);
  pbCancelRun->setEnabled(true);
  ShowText();
  show();
}

void TRunProgress::FileDone(int done) {
  done_ = done;
  lastDoneMs_ = clock_.elapsed();
  pbRun->setValue(done);
  ShowText();
}

void TRunProgress::Tick() {
  // About once a second, so that the count-down reads calmly.
  if (!isVisible() || stopping_ || ended_ || clock_.elapsed() - lastShownMs_ < 1000) return;
  ShowText();
}

void TRunProgress::Stopping() {
  if (stopping_) return;
  stopping_ = true;
  pbCancelRun->setEnabled(false);
  ShowText();
}

void TRunProgress::Ended() {
  pbCancelRun->setEnabled(false);
  ended_ = true;
  ShowText();
}

void TRunProgress::Finish() {
  hide();
}

void TRunProgress::ShowText() {
  lastShownMs_ = clock_.elapsed();
  if (ended_) {
    labRunProgress->setText(ProgressText(done_, total_, std::nullopt, texts_));
    return;
  }
  if (stopping_) {
    labRunProgress->setText(QString(texts_.count).arg(done_).arg(total_) + ", " + texts_.stopping);
    return;
  }
  const auto left = SecondsLeft(lastShownMs_ / 1000.0, lastDoneMs_ / 1000.0, done_, total_);
  labRunProgress->setText(ProgressText(done_, total_, left, texts_));
}

}  // namespace sw
