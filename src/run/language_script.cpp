/*
 * Reads the line format of translations and fills their gaps from English. Lines are trimmed,
 * headers select or key a section, and the entry lines that remain go through ParseAssignment,
 * whose names and values the merge compares. One walk over the English entries serves both the
 * merged lines and the list of missing names, so the two follow the same rules. Section and entry
 * names are compared through LowerAscii; the identifier tables stand apart and turn names into
 * integers.
 */
#include "run/language_script.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cstdint>

namespace sw {
namespace {

// The value is 64 bits wide so that a pattern such as 0xFF00000F can stand in a table as a
// positive number; Lookup narrows it.
struct Ident {
  const char* name;
  std::int64_t value;
};

// The toolkit's cursor identifiers.
constexpr Ident kCursors[] = {
    {"crDefault", 0},     {"crNone", -1},       {"crArrow", -2},    {"crCross", -3},
    {"crIBeam", -4},      {"crSize", -22},      {"crSizeNESW", -6}, {"crSizeNS", -7},
    {"crSizeNWSE", -8},   {"crSizeWE", -9},     {"crUpArrow", -10}, {"crHourGlass", -11},
    {"crDrag", -12},      {"crNoDrop", -13},    {"crHSplit", -14},  {"crVSplit", -15},
    {"crMultiDrag", -16}, {"crSQLWait", -17},   {"crNo", -18},      {"crAppStart", -19},
    {"crHelp", -20},      {"crHandPoint", -21}, {"crSizeAll", -22},
};

// Colours are 0x00BBGGRR; system colours carry 0xFF in the top byte and the index of the
// system colour in the low byte.
constexpr std::int64_t kSystem = 0xFF000000;
// The tables lead from name to number only: clSilver and clLtGray share 0xC0C0C0, so a value need
// not lead back to one name.
constexpr Ident kColors[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", kSystem | 0},
    {"clBackground", kSystem | 1},
    {"clActiveCaption", kSystem | 2},
    {"clInactiveCaption", kSystem | 3},
    {"clMenu", kSystem | 4},
    {"clWindow", kSystem | 5},
    {"clWindowFrame", kSystem | 6},
    {"clMenuText", kSystem | 7},
    {"clWindowText", kSystem | 8},
    {"clCaptionText", kSystem | 9},
    {"clActiveBorder", kSystem | 10},
    {"clInactiveBorder", kSystem | 11},
    {"clAppWorkSpace", kSystem | 12},
    {"clHighlight", kSystem | 13},
    {"clHighlightText", kSystem | 14},
    {"clBtnFace", kSystem | 15},
    {"clBtnShadow", kSystem | 16},
    {"clGrayText", kSystem | 17},
    {"clBtnText", kSystem | 18},
    {"clInactiveCaptionText", kSystem | 19},
    {"clBtnHighlight", kSystem | 20},
    {"cl3DDkShadow", kSystem | 21},
    {"cl3DLight", kSystem | 22},
    {"clInfoText", kSystem | 23},
    {"clInfoBk", kSystem | 24},
    {"clHotLight", kSystem | 26},
    {"clGradientActiveCaption", kSystem | 27},
    {"clGradientInactiveCaption", kSystem | 28},
    {"clMenuHighlight", kSystem | 29},
    {"clMenuBar", kSystem | 30},
};

// HANGEUL_CHARSET and HANGUL_CHARSET are two spellings of 129; both have to be listed, as Lookup
// matches whole names.
constexpr Ident kCharsets[] = {
    {"ANSI_CHARSET", 0},          {"DEFAULT_CHARSET", 1},    {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},          {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
    {"HANGUL_CHARSET", 129},      {"JOHAB_CHARSET", 130},    {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},    {"TURKISH_CHARSET", 162},
    {"VIETNAMESE_CHARSET", 163},  {"HEBREW_CHARSET", 177},   {"ARABIC_CHARSET", 178},
    {"BALTIC_CHARSET", 186},      {"RUSSIAN_CHARSET", 204},  {"THAI_CHARSET", 222},
    {"EASTEUROPE_CHARSET", 238},  {"OEM_CHARSET", 255},
};

template <std::size_t N>
std::optional<int> Lookup(const Ident (&table)[N], const QString& text) {
  for (const Ident& ident : table) {
    if (text.compare(QLatin1String(ident.name), Qt::CaseInsensitive) == 0) {
      // The low 32 bits are read as a signed number: clBtnFace, 0xFF00000F, becomes -16777201,
      // while crHandPoint stays -21.
      return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(ident.value)));
    }
  }
  return std::nullopt;
}

int HexDigit(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - '0';
  if (c >= u'a' && c <= u'f') return c.unicode() - 'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - 'A' + 10;
  return -1;
}

// Hexadecimal digits as a 32-bit pattern ("FFFFFFFF" is -1); none when empty or wider.
std::optional<std::uint32_t> ParseHex(QStringView digits) {
  if (digits.isEmpty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const QChar c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(d);
    // Tested after each digit, value is below 2^36 here and cannot overflow, however many digits
    // follow. Leading zeros do not count towards the width.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Reads an optional sign, then either "$" and hexadecimal digits or decimal digits, with no blanks
// between or around them. The sign applies to the hexadecimal form too: "-$1F" is -31.
std::optional<int> ParseInteger(const QString& text) {
  QStringView rest(text);
  bool negative = false;
  if (!rest.isEmpty() && (rest[0] == u'-' || rest[0] == u'+')) {
    negative = rest[0] == u'-';
    rest = rest.mid(1);
  }
  std::int64_t value = 0;
  if (!rest.isEmpty() && rest[0] == u'$') {
    const auto hex = ParseHex(rest.mid(1));
    if (!hex) return std::nullopt;
    value = static_cast<std::int32_t>(*hex);
  } else {
    if (rest.isEmpty()) return std::nullopt;
    for (const QChar c : rest) {
      if (c < u'0' || c > u'9') return std::nullopt;
      value = value * 10 + (c.unicode() - '0');
      // 2147483648 is let through for the sake of "-2147483648"; without the minus the range test
      // below refuses it. Stopping here also keeps a long row of digits from overflowing value.
      if (value > 0x80000000LL) return std::nullopt;
    }
  }
  if (negative) value = -value;
  // This also refuses "-$80000000", whose pattern is already negative and turns into 2147483648.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// The name of a header line: between "[" and the first "]", or empty without a "]".
QString HeaderName(const QString& trimmed) {
  const qsizetype close = trimmed.indexOf(u']');
  // "[fr] x" gives "fr". "[]" and "[fr" both give the empty name, which the lines before the first
  // header have as well.
  return close < 0 ? QString() : trimmed.mid(1, close - 1);
}

// One entry of a translation merged with English, and whether the translation lacked it
// (whole or in part).
struct Merged {
  QString line;
  bool missing = false;
};

// A bare "Items" counts as well as "Menu.Items"; "MenuItems" does not, for want of the dot.
bool IsList(const QString& name) {
  return LowerAscii(name).endsWith(QLatin1String(".items")) || LowerAscii(name) == u"items";
}

// Placeholders are compared as sets, so a translation may reorder or repeat them: "%2: %1" fits
// "%1 (%2)", but "%1" alone does not.
bool Usable(const QString& value, const QString& english) {
  return !value.trimmed().isEmpty() && TextPlaceholders(value) == TextPlaceholders(english);
}

// The two translated pointers are both null or both set, and then stand for the same line. The
// parsed form serves the tests; the raw line is what is returned when nothing is lacking, so its
// own spelling and quotes survive.
Merged MergeEntry(const QString& englishLine, const TAssignment& english,
                  const QString* translatedLine, const TAssignment* translated) {
  if (translated == nullptr) return {englishLine, true};
  if (!IsList(english.name)) {
    if (Usable(translated->value, english.value)) return {*translatedLine, false};
    return {englishLine, true};
  }
  const QStringList englishItems = SplitTextLines(english.value);
  QStringList items = SplitTextLines(translated->value);
  bool missing = false;
  // English One, Two, Three against Un, an empty line, Trois gives Un, Two, Trois with missing
  // set. Items beyond the English count are kept.
  for (qsizetype i = 0; i < englishItems.size(); ++i) {
    if (i >= items.size()) {
      // Earlier rounds have filled every place before i, so items holds exactly i entries and
      // appending fills place i.
      items << englishItems[i];
      missing = true;
    } else if (!Usable(items[i], englishItems[i])) {
      items[i] = englishItems[i];
      missing = true;
    }
  }
  if (!missing) return {*translatedLine, false};
  // The entry is written anew in the form of the files, with a literal backslash-n after each item
  // and quotes around the whole, so that ParseAssignment reads the same items back.
  return {translated->name + QLatin1String(" = '") + items.join(QLatin1String("\\n")) +
              QLatin1String("\\n'"),
          true};
}

// Both MergeWithEnglish and MissingNames.
QList<Merged> Merge(const QStringList& english, const QStringList& translated,
                    QStringList* extra) {
  // parsed runs parallel to translated, one entry for each line, so an index found through last
  // serves both lists.
  QList<TAssignment> parsed;
  QHash<QString, qsizetype> last;  // lowered name -> index of its last entry
  for (qsizetype i = 0; i < translated.size(); ++i) {
    parsed << ParseAssignment(translated[i]);
    last[LowerAscii(parsed.last().name)] = i;
  }
  QList<Merged> merged;
  QSet<QString> englishNames;
  for (const QString& line : english) {
    const TAssignment entry = ParseAssignment(line);
    const QString key = LowerAscii(entry.name);
    if (englishNames.contains(key)) continue;  // the first English entry of a name counts
    englishNames.insert(key);
    const auto found = last.constFind(key);
    if (found == last.cend()) {
      merged << MergeEntry(line, entry, nullptr, nullptr);
    } else {
      merged << MergeEntry(line, entry, &translated[*found], &parsed[*found]);
    }
  }
  // englishNames is complete only after the loop above, so the extras are gathered here. Repeated
  // extras are all kept.
  if (extra != nullptr) {
    for (qsizetype i = 0; i < translated.size(); ++i) {
      if (!englishNames.contains(LowerAscii(parsed[i].name))) *extra << translated[i];
    }
  }
  return merged;
}

}  // namespace

QStringList TextPlaceholders(const QString& text) {
  static const QRegularExpression marker(QStringLiteral("%[1-9]%?"));
  QStringList found;
  for (auto it = marker.globalMatch(text); it.hasNext();) found << it.next().captured();
  // Usable compares two of these lists place by place, so both need the same order and no repeats.
  found.sort();
  found.removeDuplicates();
  return found;
}

QStringList MergeWithEnglish(const QStringList& english, const QStringList& translated) {
  QStringList extra;
  QStringList lines;
  for (const Merged& entry : Merge(english, translated, &extra)) lines << entry.line;
  return lines + extra;
}

QStringList MissingNames(const QStringList& english, const QStringList& translated) {
  QStringList names;
  // merged has one element for each distinct English name, in order of first appearance. The loop
  // below skips repeats by the same key and moves i only for a new name, which keeps merged[i] on
  // the entry in hand; a change to how Merge skips names has to be made here too.
  const QList<Merged> merged = Merge(english, translated, nullptr);
  QSet<QString> seen;
  qsizetype i = 0;
  for (const QString& line : english) {
    const TAssignment entry = ParseAssignment(line);
    const QString key = LowerAscii(entry.name);
    if (seen.contains(key)) continue;
    seen.insert(key);
    if (merged[i++].missing) names << entry.name;
  }
  return names;
}

QString TrimControl(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= 32) ++begin;
  while (end > begin && text[end - 1].unicode() <= 32) --end;
  // A text of blanks only leaves begin equal to end and gives an empty string. A no-break space,
  // code 160, is not removed.
  return text.mid(begin, end - begin);
}

QString LowerAscii(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  }
  return out;
}

TAssignment ParseAssignment(const QString& line) {
  const QString trimmed = TrimControl(line);
  const qsizetype eq = trimmed.indexOf(u'=');
  if (eq < 0) return {QString(), trimmed};
  // The first "=" divides: "a = b = c" is the name "a" with the value "b = c".
  TAssignment entry{TrimControl(trimmed.left(eq)), TrimControl(trimmed.mid(eq + 1))};
  QString& value = entry.value;
  if (value.startsWith(u'\'') && value.endsWith(u'\'')) {
    // A lone quote is both first and last character and gives an empty value. Blanks inside the
    // quotes are kept, since the trimming came before.
    value = value.size() == 1 ? QString() : value.mid(1, value.size() - 2);
  }
  value.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
  return entry;
}

void ExtractLanguageLines(const QStringList& script, const QString& language, QStringList& out) {
  // out is emptied before the script is read, so neither script nor language may be out or a part
  // of it.
  out.clear();
  const QString wanted = LowerAscii(language);
  bool inSection = wanted.isEmpty();  // lines before the first header: the empty name
  for (const QString& line : script) {
    const QString trimmed = TrimControl(line);
    if (trimmed.isEmpty() || trimmed.startsWith(u';')) continue;
    if (trimmed.startsWith(u'[')) {
      // Each header decides afresh, so a section that appears twice adds its lines to out both
      // times.
      inSection = LowerAscii(HeaderName(trimmed)) == wanted;
      continue;
    }
    if (inSection) out << trimmed;
  }
}

// Lines before the first header add no name here, although GroupSections keeps them under the
// empty name.
void ListSections(const QStringList& lines, QStringList& out) {
  out.clear();
  QSet<QString> seen;  // lowered names
  for (const QString& line : lines) {
    const QString trimmed = TrimControl(line);
    if (!trimmed.startsWith(u'[')) continue;
    const QString name = HeaderName(trimmed);
    const QString key = LowerAscii(name);
    if (seen.contains(key)) continue;
    seen.insert(key);
    out << name;
  }
}

std::optional<int> CursorIdent(const QString& text) {
  return Lookup(kCursors, text);
}
std::optional<int> ColorIdent(const QString& text) {
  return Lookup(kColors, text);
}
std::optional<int> CharsetIdent(const QString& text) {
  return Lookup(kCharsets, text);
}

// The first reading that succeeds counts, numbers before names. The digits after "#" are taken as
// one number without reordering: "#FF0000" is 16711680, the value of clBlue.
std::optional<int> ParseOrdinal(const QString& text) {
  if (auto value = ParseInteger(text)) return value;
  if (auto value = CursorIdent(text)) return value;
  if (auto value = ColorIdent(text)) return value;
  if (auto value = CharsetIdent(text)) return value;
  if (text.startsWith(u'#')) {
    if (auto hex = ParseHex(QStringView(text).mid(1))) return static_cast<std::int32_t>(*hex);
  }
  return std::nullopt;
}

QHash<QString, QStringList> GroupSections(const QStringList& lines) {
  QHash<QString, QStringList> sections;
  QStringList* current = &sections[QString()];
  for (const QString& line : lines) {
    const QString trimmed = TrimControl(line);
    if (trimmed.isEmpty() || trimmed.startsWith(u';')) continue;
    if (trimmed.startsWith(u'[')) {
      // Adding a key can move the values of the hash, so current is taken afresh at each header; a
      // pointer kept from an earlier section could dangle.
      current = &sections[LowerAscii(HeaderName(trimmed))];
      continue;
    }
    *current << trimmed;
  }
  return sections;
}

QStringList SplitTextLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines << text.mid(start, i - start);
    // CR LF is one break: without this step "a\r\nb" would give an empty line between "a" and "b".
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines << text.mid(start);
  return lines;
}

}  // namespace sw
