/*
 * Builds lists of BatchFileResult by hand, turns them into a TRunSummary with MakeRunSummary and
 * compares its counts, message, icon and details. The same summary is then given to a
 * TfrmRunSummary that is never shown, to check which buttons it enables. CommonFolder is tested on
 * plain path lists. For "Open Folder" the window's OpenUrl and the global error reporter are
 * replaced, so that a real click can be followed without a desktop.
 */
#include "ui/run_summary.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "../qstring_printer.h"
#include "app/error_report.h"
#include "run/run_context.h"

namespace sw {
namespace {

using Status = BatchFileResult::Status;

BatchFileResult Result(const QString& source, Status status, bool fits = true,
                       const QString& reason = QString()) {
  BatchFileResult r;
  r.source = source;
  r.status = status;
  r.fits = fits;
  r.reason = reason;
  if (status == Status::Converted) {
    r.destination = "/out/" + source.mid(source.lastIndexOf('/') + 1) + ".jpg";
    r.bytes = 2048;
    r.quality = 80;
    r.width = 800;
    r.height = 600;
  }
  return r;
}

// Each file counts once; the message names the counts that are not 0, and the icon is a
// warning unless every file was converted within the limit (or the run was stopped).
TEST(RunSummary, CountsTextAndIcon) {
  struct Case {
    const char* name;
    QList<BatchFileResult> results;
    bool aborted;
    int converted, overLimit, skipped, failed;
    QString text;
    bool warning;
  };
  // The counts exclude each other: three files written over the limit give converted 0 and
  // overLimit 3, which is why that message still says "0 files converted".
  const Case cases[] = {
      {"all converted",
       {Result("/p/a.jpg", Status::Converted), Result("/p/b.jpg", Status::Converted)},
       false, 2, 0, 0, 0, "Finished\r\n2 files converted", false},
      {"all over the limit",
       {Result("/p/a.jpg", Status::Converted, false), Result("/p/b.jpg", Status::Converted, false),
        Result("/p/c.jpg", Status::Converted, false)},
       false, 0, 3, 0, 0, "Finished\r\n0 files converted\r\n3 files over the limit", true},
      {"skipped and failed",
       {Result("/p/a.jpg", Status::Converted), Result("/p/b.jpg", Status::Skipped),
        Result("/p/c.jpg", Status::Failed, true, "\"/p/c.jpg\": file truncated")},
       false, 1, 0, 1, 1,
       "Finished\r\n1 file converted\r\n1 file skipped\r\n1 file failed\r\n\r\n\"/p/c.jpg\": file truncated",
       true},
      {"stopped", {Result("/p/a.jpg", Status::Converted)}, true, 1, 0, 0, 0,
       "Aborted\r\n1 file converted", true},
      {"nothing", {}, false, 0, 0, 0, 0, "Finished\r\n0 files converted", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRunSummary s = MakeRunSummary(c.results, TRunTexts(), MessageTexts(), c.aborted, "/out");
    EXPECT_EQ(s.counts.converted, c.converted);
    EXPECT_EQ(s.counts.overLimit, c.overLimit);
    EXPECT_EQ(s.counts.skipped, c.skipped);
    EXPECT_EQ(s.counts.failed, c.failed);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.warning, c.warning);
    EXPECT_EQ(s.caption, "Convert all");
    // The details have no line break at the end, so three files give two breaks and 2 + 1 = 3
    // lines. Empty details need their own branch, as 0 + 1 would count a line that is not there.
    EXPECT_EQ(s.details.isEmpty() ? 0 : s.details.count('\n') + 1, c.results.size());
    TfrmRunSummary box(s, TRunTexts());
    EXPECT_EQ(box.IsWarning(), c.warning);
    EXPECT_EQ(box.pbDetails->isEnabled(), !c.results.isEmpty());
  }
}

// Every file's line in the details, in list order, with where a written file went.
TEST(RunSummary, DetailsNameEveryFile) {
  // The third reason quotes the path of its own file; since the line already starts with that
  // path, it is expected only once.
  const TRunSummary s = MakeRunSummary(
      {Result("/p/a.jpg", Status::Converted, false), Result("/p/b.jpg", Status::Skipped, true, "exists"),
       Result("/p/c.jpg", Status::Failed, true, "\"/p/c.jpg\": file truncated")},
      TRunTexts(), MessageTexts(), false, "/out");
  EXPECT_EQ(s.details,
            "/p/a.jpg: 2.00 KB, 80%, 800 x 600 (over the limit) -> /out/a.jpg.jpg\n"
            "/p/b.jpg: skipped: exists\n"
            "/p/c.jpg: failed: file truncated");
}

TEST(RunSummary, CommonFolderOfTheWrittenFiles) {
  struct Case {
    QStringList files;
    QString folder;
  };
  // Folders are compared by whole path parts, not by characters. An empty list gives an empty
  // folder, for which there is nothing to open.
  const Case cases[] = {
      {{}, ""},
      {{"/home/ann/web/a.jpg"}, "/home/ann/web"},
      {{"/home/ann/web/a.jpg", "/home/ann/web/b.jpg"}, "/home/ann/web"},
      {{"/home/ann/web/a.jpg", "/home/ann/web/day 2/b.jpg"}, "/home/ann/web"},
      {{"/home/ann/web/day 1/a.jpg", "/home/ann/web/day 2/b.jpg"}, "/home/ann/web"},
      {{"/home/ann/web2/a.jpg", "/home/ann/web/b.jpg"}, "/home/ann"},  // not "/home/ann/web"
      {{"/srv/a.jpg", "/home/ann/b.jpg"}, "/srv"},  // only the root in common: the first's
      {{"/a.jpg"}, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.join(", ").toStdString());
    EXPECT_EQ(CommonFolder(c.files), c.folder);
  }
}

// "Open Folder" hands the folder as a file URL (bytes that are no UTF-8 percent-encoded as
// they are); a folder the desktop cannot open is reported; without a folder the button is off.
TEST(RunSummary, OpenFolderGivesTheDesktopAFileUrl) {
  QStringList errors;
  SetErrorReporter([&errors](const QString& text) { errors << text; });
  struct Case {
    QString folder;
    QByteArray url;
  };
  // 0xE9 is an ordinary character and becomes the two UTF-8 bytes C3 A9. 0xDC00 + 0xFF is a lone
  // surrogate that carries the raw byte FF, so it must come out as %FF and not as an encoded
  // character.
  const Case cases[] = {
      {"/home/ann/web pictures", "file:///home/ann/web%20pictures"},
      {QString("/home/ann/caf") + QChar(0xE9), "file:///home/ann/caf%C3%A9"},
      {QString("/home/ann/x") + QChar(0xDC00 + 0xFF), "file:///home/ann/x%FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    TRunSummary s;
    s.folder = c.folder;
    TfrmRunSummary box(s, TRunTexts());
    QList<QUrl> opened;
    // The return value tells the window whether the folder was opened; with true no error may be
    // reported, which is checked after the loop.
    box.OpenUrl = [&opened](const QUrl& url) {
      opened << url;
      return true;
    };
    EXPECT_TRUE(box.pbOpenFolder->isEnabled());
    QTest::mouseClick(box.pbOpenFolder, Qt::LeftButton);
    // Ends the test when the click opened nothing, because opened[0] needs an element.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toEncoded(), c.url);
  }
  EXPECT_TRUE(errors.isEmpty());

  TRunSummary s;
  s.folder = "/gone";
  TfrmRunSummary refused(s, TRunTexts());
  refused.OpenUrl = [](const QUrl&) { return false; };
  QTest::mouseClick(refused.pbOpenFolder, Qt::LeftButton);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("\"/gone\"")) << errors[0].toStdString();

  // Braces are needed: with round brackets this line would declare a function instead of a window.
  TfrmRunSummary none{TRunSummary(), TRunTexts()};
  EXPECT_FALSE(none.pbOpenFolder->isEnabled());
  SetErrorReporter(nullptr);
}

}  // namespace
}  // namespace sw
