#include "base/file_name.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "../qstring_printer.h"

namespace sw {
namespace {

// Every byte string comes back as it was; valid UTF-8 reads as the text it is, and every byte
// that is not part of it stands for itself, never as U+FFFD.
TEST(FileName, BytesComeBackAsTheyWere) {
  struct Case {
    const char* what;
    std::string bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"ASCII path", "/home/ann/a.jpg", true},
      {"two-byte", "Stra\xc3\x9f" "e.jpg", true},
      {"four-byte", "\xf0\x9f\x93\xb7.jpg", true},
      {"Latin-1", "caf\xe9.jpg", false},
      {"no UTF-8 at all", "\xff\xfe.jpg", false},
      {"overlong slash", "a\xc0\xaf" "b", false},
      {"encoded surrogate", "\xed\xb2\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"cut sequence at the end", "x\xe2\x82", false},
      {"lead byte before ASCII", "\xe2(a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = FileNameFromBytes(c.bytes);
    EXPECT_EQ(FileNameBytes(name), c.bytes);
    if (c.utf8) EXPECT_EQ(name, QString::fromUtf8(c.bytes));
    EXPECT_FALSE(name.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_EQ(DisplayFileName(name).contains(QChar(QChar::ReplacementCharacter)), !c.utf8);
  }
}

TEST(FileName, DroppedUrlsKeepTheBytesOfTheirEscapes) {
  EXPECT_EQ(FileNameBytes(FileNameFromUrl(QUrl::fromEncoded("file:///tmp/%FF%FE%20x.jpg"))),
            "/tmp/\xff\xfe x.jpg");
  EXPECT_EQ(FileNameFromUrl(QUrl::fromEncoded("file:///tmp/Stra%C3%9Fe.jpg")),
            QString::fromUtf8("/tmp/Stra\xc3\x9f" "e.jpg"));
  EXPECT_EQ(FileNameFromUrl(QUrl("https://example.org/a.jpg")), QString());
  // As a file manager's drop brings them: a URI list.
  QMimeData drop;
  drop.setData("text/uri-list", "file:///tmp/caf%E9.jpg\r\nfile:///tmp/%C3%A9%FF.jpg\r\n");
  ASSERT_EQ(drop.urls().size(), 2);
  EXPECT_EQ(FileNameBytes(FileNameFromUrl(drop.urls()[0])), "/tmp/caf\xe9.jpg");
  EXPECT_EQ(FileNameBytes(FileNameFromUrl(drop.urls()[1])), "/tmp/\xc3\xa9\xff.jpg");
}

}  // namespace
}  // namespace sw
