#include "run/language_file.h"

#include <gtest/gtest.h>

#include "../test_folder.h"
#include "base/error.h"

namespace sw {
namespace {

TEST(LanguageFileTest, Windows1252WithUmlauts) {
  test::TempFolder folder;
  // "Größe" and "Übernehmen" as a Windows editor saves them, with the euro sign at 0x80.
  folder.Write("german.lng",
               "[Form1.lng]\r\nlabSize.Caption = 'Gr\xF6\xDF"
               "e \x80'\r\n"
               "pbOk.Caption = \xDC"
               "bernehmen\r\n");
  const QStringList lines = ReadLanguageFile(QString::fromStdString(folder.File("german.lng")));
  EXPECT_EQ(lines, QStringList({"[Form1.lng]", QString::fromUtf8("labSize.Caption = 'Größe €'"),
                                QString::fromUtf8("pbOk.Caption = Übernehmen")}));
}

TEST(LanguageFileTest, Utf8WithAndWithoutMark) {
  for (const char* mark : {"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(std::string(mark).size());
    const QByteArray bytes = QByteArray(mark) + "a = 'Größe'\nb = 'x'\rc";
    EXPECT_EQ(DecodeLanguageBytes(bytes),
              QStringList({QString::fromUtf8("a = 'Größe'"), "b = 'x'", "c"}));
  }
}

TEST(LanguageFileTest, InvalidUtf8FallsBackWhole) {
  // One valid UTF-8 sequence next to a lone 0xE4: the whole file is Windows-1252.
  const QByteArray bytes = "\xC3\xA4 \xE4";
  EXPECT_EQ(DecodeLanguageBytes(bytes), QStringList({QString::fromUtf8("Ã¤ ä")}));
}

TEST(LanguageFileTest, WriteIsUtf8WithCrLf) {
  test::TempFolder folder;
  const QString name = QString::fromStdString(folder.File("english.lng"));
  WriteLanguageFile(name, {"", "[Form1.lng]", QString::fromUtf8("a = 'Größe'")});
  EXPECT_EQ(folder.Read("english.lng"),
            "\r\n[Form1.lng]\r\na = 'Gr\xC3\xB6\xC3\x9F"
            "e'\r\n");
  EXPECT_EQ(ReadLanguageFile(name),
            QStringList({"", "[Form1.lng]", QString::fromUtf8("a = 'Größe'")}));
}

TEST(LanguageFileTest, ErrorsNameTheFile) {
  test::TempFolder folder;
  const QString missing = QString::fromStdString(folder.File("missing.lng"));
  try {
    ReadLanguageFile(missing);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.lng"), std::string::npos) << e.what();
  }
  EXPECT_THROW(WriteLanguageFile(QString::fromStdString(folder.File("no/such/dir/x.lng")), {"a"}),
               Error);
}

TEST(LanguageFileTest, OversizedFileIsRefused) {
  test::TempFolder folder;
  folder.Write("huge.lng", std::string(kMaxLanguageFileSize + 1, 'a'));
  EXPECT_THROW(ReadLanguageFile(QString::fromStdString(folder.File("huge.lng"))), Error);
}

// A caption of a megabyte is cut to the longest line used whole, without splitting a
// character; the lines after it are read as usual.
TEST(LanguageFileTest, OverlongLinesAreCut) {
  const QByteArray huge = "cbFrame.Caption = '" + QByteArray(1024 * 1024, 'F') + "'\r\n";
  const QStringList lines = DecodeLanguageBytes("[english]\r\n" + huge + "labX.Caption = ' x '\r\n");
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[1].size(), kMaxLanguageLineLength);
  EXPECT_TRUE(lines[1].startsWith("cbFrame.Caption = 'FFF"));
  EXPECT_EQ(lines[2], "labX.Caption = ' x '");
  // An emoji (two UTF-16 units) across the limit goes whole.
  const QByteArray emoji = QByteArray(kMaxLanguageLineLength - 1, 'a') + "\xF0\x9F\x98\x80" "b";
  const QStringList cut = DecodeLanguageBytes(emoji);
  ASSERT_EQ(cut.size(), 1);
  EXPECT_EQ(cut[0], QString(kMaxLanguageLineLength - 1, 'a'));
}

}  // namespace
}  // namespace sw
