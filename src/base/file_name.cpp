/*
 * Converts file names between raw bytes and QString without losing bytes that are not UTF-8.
 * FileNameFromBytes takes one sequence at a time from ValidSequence and keeps a refused byte as a
 * single escape unit; FileNameBytes turns the units back, text through AppendUtf8 and escapes by
 * subtraction. The round trip rests on ValidSequence refusing encoded surrogates, so that no
 * decoded text looks like a lone escape. DisplayFileName and OneLine only prepare text for output.
 */
#include "base/file_name.h"

#include <QUrl>

namespace sw {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The range starts at 0xDC80 because bytes below 0x80 are valid on their own and never need an
// escape.
bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Length of the valid UTF-8 sequence at the start of bytes, 0 when it is not one (overlong
// forms, surrogates and values above U+10FFFF are not valid); its code point in codePoint.
std::size_t ValidSequence(std::string_view bytes, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Read unchecked, so bytes must not be empty; the loop in FileNameFromBytes sees to that.
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only values past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(i) & 0x3F);
  }
  // The lead alone does not settle it: E0 80 AF gives 0x2F, below 0x800, and ED A0 80 gives the
  // surrogate 0xD800.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

QString FileNameFromBytes(std::string_view bytes) {
  QString name;
  name.reserve(static_cast<qsizetype>(bytes.size()));
  while (!bytes.empty()) {
    char32_t c = 0;
    const std::size_t length = ValidSequence(bytes, c);
    if (length == 0) {
      name += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[0])));
      // Only one byte goes, so the next may start a sequence of its own: E9 41 gives U+DCE9, then
      // "A".
      bytes.remove_prefix(1);
      continue;
    }
    if (c < 0x10000) {
      name += QChar(static_cast<char16_t>(c));
    } else {
      name += QChar(QChar::highSurrogate(c));
      name += QChar(QChar::lowSurrogate(c));
    }
    bytes.remove_prefix(length);
  }
  return name;
}

std::string FileNameBytes(const QString& name) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(name.size()));
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    // Pairs must be tested before escapes: U+1F480 is D83D DC80, whose second half alone would be
    // written as the byte 0x80.
    if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(c, name[i + 1].unicode()));
      ++i;
    } else if (IsEscape(c)) {
      bytes += static_cast<char>(c - kEscapeBase);
    } else if (QChar::isSurrogate(c)) {
      AppendUtf8(bytes, 0xFFFD);
    } else {
      AppendUtf8(bytes, c);
    }
  }
  return bytes;
}

QString FileNameFromUrl(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // The path with its escapes as sent; decoding them here keeps bytes that are not UTF-8.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return FileNameFromBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString DisplayFileName(const QString& name) {
  QString shown = name;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    // The second half of a pair may lie in the same range; it is text, not a kept byte.
    if (shown[i].isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
      ++i;
    } else if (IsEscape(shown[i].unicode())) {
      // One unit replaces one unit, so the length and the index stay valid.
      shown[i] = QChar(QChar::ReplacementCharacter);
    }
  }
  return shown;
}

std::string OneLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (const char c : line) {
    // Where char is signed, UTF-8 bytes would be negative and pass the test for control characters
    // below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      // Always two digits: 0x7f gives 7 and f.
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace sw
