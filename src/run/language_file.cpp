/*
 * Reads a language file into a list of lines and writes such a list back. Reading limits the size,
 * takes the bytes whole and hands them to the decoder, which settles one encoding for the complete
 * text before it splits and cuts the lines. A failure to open, read or replace the file leaves as
 * sw::Error with the quoted file name.
 */
#include "run/language_file.h"

#include <QFile>
#include <QStringDecoder>

#include "base/atomic_file.h"
#include "base/file_name.h"
#include "run/language_script.h"
#include "base/error.h"

namespace sw {
namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned codes keep their own value as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString DecodeCp1252(const QByteArray& bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Outside 0x80..0x9F the byte is itself the Unicode code; inside, 0x85 takes entry 5, U+2026.
    text[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
  }
  return text;
}

QString QuoteName(const QString& fileName) {
  return "\"" + fileName + "\"";
}

}  // namespace

QStringList DecodeLanguageBytes(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end an error too, so such a file is read as
  // Windows-1252 as a whole.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = DecodeCp1252(bytes);
  // Left in place, the mark would keep a header on the first line from starting with "[".
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QStringList lines = SplitTextLines(text);
  for (QString& line : lines) {
    if (line.size() <= kMaxLanguageLineLength) continue;
    // Never half a character: a pair of surrogates stays whole or goes whole.
    const bool splitsPair = line[kMaxLanguageLineLength - 1].isHighSurrogate();
    line.truncate(kMaxLanguageLineLength - (splitsPair ? 1 : 0));
  }
  return lines;
}

QStringList ReadLanguageFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Error("Cannot open file " + QuoteName(fileName).toStdString() + ". " +
                file.errorString().toStdString());
  }
  if (file.size() > kMaxLanguageFileSize) {
    throw Error("Language file " + QuoteName(fileName).toStdString() + " is too large");
  }
  // One byte over the limit is asked for, so that a file that grew since the check above, or
  // reports no true size, still shows itself as too large.
  const QByteArray bytes = file.read(kMaxLanguageFileSize + 1);
  if (bytes.size() > kMaxLanguageFileSize) {
    throw Error("Language file " + QuoteName(fileName).toStdString() + " is too large");
  }
  // read() has no error result of its own: without this test a failed read would pass for an empty
  // or shorter file.
  if (file.error() != QFileDevice::NoError) {
    throw Error("Cannot read file " + QuoteName(fileName).toStdString() + ". " +
                file.errorString().toStdString());
  }
  return DecodeLanguageBytes(bytes);
}

void WriteLanguageFile(const QString& fileName, const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
  // Through the one temporary file form that every write uses, which a crashed run's
  // leftovers are known by.
  std::string reason;
  if (!ReplaceFileContent(FileNameBytes(fileName), std::string_view(bytes.constData(), bytes.size()),
                          reason)) {
    throw Error("Cannot create file " + QuoteName(fileName).toStdString() + ". " + reason);
  }
}

}  // namespace sw
