#include <gtest/gtest.h>

#include "../qstring_printer.h"
#include "ui/run_progress.h"

namespace sw {
namespace {

TEST(RunProgress, CountAndTimeLeft) {
  const TRunTexts english;
  struct Case {
    double elapsed, atLastDone;
    int done, total;
    const char* text;
  };
  const Case cases[] = {
      {5.0, 0.0, 0, 10, "0 of 10"},                    // no pace yet
      {6.0, 6.0, 3, 10, "3 of 10, about 14 s left"},   // 2 s a file, 7 files
      {9.0, 6.0, 3, 10, "3 of 10, about 11 s left"},   // counted down between files
      {30.0, 6.0, 3, 10, "3 of 10, about 1 s left"},   // slower than the pace: never 0
      {60.0, 60.0, 1, 3, "1 of 3, about 2 min left"},  // 120 s
      {10.0, 10.0, 10, 10, "10 of 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ProgressText(c.done, c.total, SecondsLeft(c.elapsed, c.atLastDone, c.done, c.total),
                           english),
              c.text);
  }
}

TEST(RunProgress, TranslationsKeepThePlaceholders) {
  QStringList lines = TRunTexts::EnglishLines();
  lines[1] = "%1 von %2";
  lines[2] = "noch %2 s";    // a placeholder of its own: would print nothing useful
  lines[3] = "bald fertig";  // none at all: the number would be lost
  lines.removeLast();        // a short list keeps the English of the rest
  const TRunTexts texts = TRunTexts::FromLines(lines);
  EXPECT_EQ(texts.count, "%1 von %2");
  EXPECT_EQ(texts.secondsLeft, "about %1 s left");
  EXPECT_EQ(texts.minutesLeft, "about %1 min left");
  EXPECT_EQ(texts.more, "and %1 more");
}

// The result column drops the row's own path from a reason, wherever the reason names it;
// other files' names stay.
TEST(RunProgress, ReasonWithoutTheRowsPath) {
  const QString source = "/p/old album/a.jpg";
  const std::pair<QString, QString> cases[] = {
      {"\"/p/old album/a.jpg\": file truncated", "file truncated"},
      {"/p/old album/a.jpg does not exist", "does not exist"},
      {"Error reading parameters of image: /p/old album/a.jpg Error: Bogus marker length "
       "IJL Error number: 3",
       "Bogus marker length IJL Error number: 3 (Error reading parameters of image)"},
      // A JPEG read error: what is wrong in plain words comes first in the narrow column.
      {"Error reading parameters of image:\r/p/old album/a.jpg\rThe file is empty.\rError: "
       "Empty input file\rIJL Error number: 44",
       "The file is empty.\rError: Empty input file\rIJL Error number: 44 (Error reading "
       "parameters of image)"},
      {"cannot open /p/old album/a.jpg: Permission denied", "Permission denied (cannot open)"},
      {"not enough memory", "not enough memory"},
      {"\"/p/old album/web/a.jpg\": cannot be written: No space left on device",
       "\"/p/old album/web/a.jpg\": cannot be written: No space left on device"},
      {"/p/old album/a.jpg.part cannot be renamed", "/p/old album/a.jpg.part cannot be renamed"},
      {"/q/p/old album/a.jpg is not a JPEG file", "/q/p/old album/a.jpg is not a JPEG file"},
      {"/p/old album/a.jpg", "/p/old album/a.jpg"},
  };
  for (const auto& [reason, shown] : cases) {
    SCOPED_TRACE(reason.toStdString());
    EXPECT_EQ(ReasonWithoutSource(reason, source), shown);
  }
  EXPECT_EQ(ReasonWithoutSource("\"\": x", ""), "\"\": x");

  BatchFileResult bad;
  bad.status = BatchFileResult::Status::Failed;
  bad.source = source;
  bad.reason = cases[2].first;
  EXPECT_EQ(ResultText(bad, TRunTexts(), "KB"), "failed: " + cases[2].second);
  EXPECT_TRUE(FailedList({bad}, TRunTexts()).endsWith(cases[2].first));  // the message: whole
}

TEST(RunProgress, ResultTextsAndFailedList) {
  const TRunTexts english;
  BatchFileResult done;
  done.status = BatchFileResult::Status::Converted;
  done.bytes = 2048;
  done.quality = 85;
  done.width = 800;
  done.height = 600;
  EXPECT_EQ(ResultText(done, english, "KB"), "2.00 KB, 85%, 800 x 600");
  done.fits = false;
  EXPECT_EQ(ResultText(done, english, "KB"), "2.00 KB, 85%, 800 x 600 (over the limit)");
  BatchFileResult kept = done;  // "KeepFitting": the source as it was
  kept.fits = true;
  kept.kept = true;
  kept.quality = 0;
  EXPECT_EQ(ResultText(kept, english, "KB"), "2.00 KB, kept, 800 x 600");
  QStringList german = TRunTexts::EnglishLines();
  german[static_cast<int>(german.indexOf("kept"))] = "unverändert";
  EXPECT_EQ(ResultText(kept, TRunTexts::FromLines(german), "KB"), "2.00 KB, unverändert, 800 x 600");

  QList<BatchFileResult> results{done};
  for (int i = 0; i < 4; ++i) {
    BatchFileResult bad;
    bad.status = BatchFileResult::Status::Failed;
    bad.source = QString("/p/%1.jpg").arg(i);
    bad.reason = i == 0 ? "not enough memory" : QString("\"/p/%1.jpg\": file truncated").arg(i);
    results << bad;
  }
  EXPECT_EQ(ResultText(results[2], english, "KB"), "failed: file truncated");
  BatchFileResult no;  // the user's own "No"
  EXPECT_EQ(ResultText(no, english, "KB"), "skipped");
  results << no;
  EXPECT_EQ(FailedList(results, english, 3),
            "\"/p/0.jpg\": not enough memory\r\n\"/p/1.jpg\": file truncated\r\n"
            "\"/p/2.jpg\": file truncated\r\nand 1 more");
  EXPECT_EQ(FailedList({done, no}, english), "");
}

}  // namespace
}  // namespace sw
