/*
 * Turns the results of a batch run into wording and shows it in a closing dialog. MakeRunSummary
 * does the counting and phrasing up front and yields a plain TRunSummary; the dialog keeps its own
 * copy of that value and asks nothing more about the run. The folder stays in its internal form
 * inside the summary and goes through DisplayFileName only for showing, because OpenFolder has to
 * turn it back into its exact bytes. CommonFolder works on path strings alone, without touching
 * the disk.
 */
#include "ui/run_summary.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "app/error_report.h"
#include "run/run_context.h"
#include "base/file_name.h"

namespace sw {

TRunSummary MakeRunSummary(const QList<BatchFileResult>& results, const TRunTexts& texts,
                           const MessageTexts& messages, bool aborted, const QString& folder) {
  TRunSummary summary;
  summary.caption = messages.convertAll;
  summary.counts = RunCounts::Of(results);
  summary.folder = folder;
  summary.warning = aborted || summary.counts.AnyTrouble();
  const RunCounts& c = summary.counts;
  // The count is put in with replace, not arg: arg would take "%1" out of "%1%" and leave a stray
  // "%" behind the number.
  QString text = PluralText(aborted ? messages.aborted : messages.finished, c.converted,
                            messages.plural)
                     .replace("%1%", QString::number(c.converted));
  const std::pair<int, const QString*> others[] = {{c.overLimit, &texts.summaryOverLimit},
                                                   {c.skipped, &texts.summarySkipped},
                                                   {c.failed, &texts.summaryFailed}};
  // With 5 converted, 2 skipped and 0 failed the text gets one extra line, the one for the skipped
  // files.
  for (const auto& [count, line] : others) {
    if (count > 0) text += "\r\n" + PluralText(*line, count, texts.plural).arg(count);
  }
  const QString failed = FailedList(results, texts);
  if (!failed.isEmpty()) text += "\r\n\r\n" + failed;
  summary.text = text;

  QStringList lines;
  for (const BatchFileResult& r : results) {
    QString line = r.source + ": " + ResultText(r, texts, messages.kb);
    if (r.status == BatchFileResult::Status::Converted && !r.destination.isEmpty()) {
      line += " -> " + r.destination;
    }
    lines << line;
  }
  summary.details = lines.join('\n');
  return summary;
}

// Starts with the first file's folder and shortens it for each file that lies outside. For
// "/a/b/x.png" and "/a/c/y.png" it begins as "/a/b", the second file cuts it to "/a", and "/a" is
// returned.
QString CommonFolder(const QStringList& files) {
  if (files.isEmpty()) return {};
  const auto folderOf = [](const QString& path) {
    // "/x.png" gives "/" and a bare "x.png" gives an empty string. Both values end the shortening
    // loop below, which otherwise loses at least one character per round.
    const auto slash = path.lastIndexOf('/');
    return slash <= 0 ? QString(slash == 0 ? "/" : "") : path.left(slash);
  };
  QString common = folderOf(files.first());
  // The "/" added in the comparison keeps "/a/b" from being taken as the folder of "/a/bc/x.png".
  for (const QString& file : files) {
    // Shortened a folder at a time until it holds the file.
    while (!common.isEmpty() && common != "/" && !file.startsWith(common + '/')) {
      common = folderOf(common);
    }
  }
  // The root tells nothing about where the files are.
  return common == "/" || common.isEmpty() ? folderOf(files.first()) : common;
}

TfrmRunSummary::TfrmRunSummary(const TRunSummary& summary, const TRunTexts& texts,
                               QWidget* parent)
    : QDialog(parent), summary_(summary) {
  setObjectName("frmRunSummary");
  setWindowTitle(summary.caption);
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

  imgIcon = new QLabel(this);
  imgIcon->setObjectName("imgIcon");
  const QStyle::StandardPixmap icon =
      summary.warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  imgIcon->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(iconSize, iconSize));
  imgIcon->setAlignment(Qt::AlignTop);
  labText = new QLabel(DisplayFileName(summary.text).replace("\r\n", "\n"), this);
  labText->setObjectName("labText");
  labText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Long reasons wrap; the details below keep one line per file.
  labText->setWordWrap(true);
  labText->setMinimumWidth(480);
  labText->setMaximumWidth(640);

  pbOpenFolder = new QPushButton(texts.openFolder, this);
  pbOpenFolder->setObjectName("pbOpenFolder");
  // Without a known folder the button stays visible but cannot be pressed; OpenFolder checks for
  // the empty folder again.
  pbOpenFolder->setEnabled(!summary.folder.isEmpty());
  pbOpenFolder->setToolTip(DisplayFileName(summary.folder));
  pbDetails = new QPushButton(texts.details, this);
  pbDetails->setObjectName("pbDetails");
  pbDetails->setCheckable(true);
  pbDetails->setEnabled(!summary.details.isEmpty());
  pbOk = new QPushButton(tr("OK"), this);
  pbOk->setObjectName("pbOk");
  pbOk->setDefault(true);
  pbOk->setFocus();
  memDetails = new QPlainTextEdit(DisplayFileName(summary.details), this);
  memDetails->setObjectName("memDetails");
  memDetails->setReadOnly(true);
  memDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
  memDetails->setMinimumSize(560, 180);
  memDetails->hide();
  pbCopy = new QPushButton(texts.copy, this);
  pbCopy->setObjectName("pbCopy");
  pbCopy->hide();

  auto* message = new QHBoxLayout;
  message->addWidget(imgIcon);
  message->addSpacing(12);
  message->addWidget(labText, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pbOpenFolder);
  buttons->addWidget(pbDetails);
  buttons->addStretch(1);
  buttons->addWidget(pbOk);
  auto* copyRow = new QHBoxLayout;
  copyRow->addStretch(1);
  copyRow->addWidget(pbCopy);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(message);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  layout->addWidget(memDetails, 1);
  layout->addLayout(copyRow);
  // Ties the dialog to its size hint: it grows when ShowDetails shows the list, shrinks when the
  // list is hidden, and cannot be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(pbOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(pbOpenFolder, &QPushButton::clicked, this, [this] { RunGuarded([this] { OpenFolder(); }); });
  connect(pbDetails, &QPushButton::toggled, this, [this](bool shown) { ShowDetails(shown); });
  connect(pbCopy, &QPushButton::clicked, this, [this] {
    // The names as they are, bytes that are no UTF-8 shown as such.
    QApplication::clipboard()->setText(memDetails->toPlainText());
  });
}

void TfrmRunSummary::OpenFolder() {
  if (summary_.folder.isEmpty() || !OpenUrl) return;
  // The name's bytes, percent-encoded: a folder whose name is no UTF-8 opens too.
  const QUrl url = QUrl::fromEncoded(
      "file://" + QByteArray::fromStdString(FileNameBytes(summary_.folder)).toPercentEncoding("/"));
  if (!OpenUrl(url)) ReportError("\"" + DisplayFileName(summary_.folder) + "\": cannot be opened");
}

// Hidden widgets take no room in the layout, so both must change together for the dialog to return
// to its small size.
void TfrmRunSummary::ShowDetails(bool shown) {
  memDetails->setVisible(shown);
  pbCopy->setVisible(shown);
}

}  // namespace sw
