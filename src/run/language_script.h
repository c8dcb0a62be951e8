#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace sw {

// The language of the built-in texts (and the base name of its file), which every other
// language falls back on text by text.
inline constexpr char kEnglishLanguage[] = "english";

// The line format shared by the windows' built-in translation scripts and the language files:
// "[section]" headers, ";" comments, and "name = value" entries.

struct TAssignment {
  QString name;
  QString value;
};

// Name and value of an entry line: both trimmed, one pair of enclosing single quotes removed,
// then every backslash-n in the value turned into CR LF. A line without "=" gives an empty name
// and the whole trimmed line as value.
TAssignment ParseAssignment(const QString& line);

// The trimmed entry lines of every section whose name equals language (ASCII letters compared
// without case), in script order; headers, comments and empty lines are left out. Lines before
// the first header belong to the section with the empty name.
void ExtractLanguageLines(const QStringList& script, const QString& language, QStringList& out);

// The entry lines of every section at once, keyed by the lowered section name; the same as
// ExtractLanguageLines for each name, in one pass over a long file.
QHash<QString, QStringList> GroupSections(const QStringList& lines);

// The section names in order of first appearance, each once (compared without case; the first
// spelling is kept).
void ListSections(const QStringList& lines, QStringList& out);

// An integer ("-12", "$1F"), a cursor, colour or character-set identifier of the widget toolkit
// ("crHandPoint", "clBtnFace", "ANSI_CHARSET"), or "#" and hexadecimal digits.
std::optional<int> ParseOrdinal(const QString& text);

// The value of the identifier tables only; none for other texts.
std::optional<int> CursorIdent(const QString& text);
std::optional<int> ColorIdent(const QString& text);
std::optional<int> CharsetIdent(const QString& text);

// The entry lines of a translation with English in the place of every text it lacks: each
// English entry in order, as the translation gives it when it has a usable value under that
// name (compared without case; the last one counts), else as English; then the translation's
// entries that English does not name, in their order. A value is usable when it is not empty
// and holds the same placeholders ("%1", "%2", "%1%") as the English one; a list ("...Items",
// one line per item) takes the English line for each line it lacks or leaves unusable.
QStringList MergeWithEnglish(const QStringList& english, const QStringList& translated);

// The names of the English entries that a translation lacks (by the rules of
// MergeWithEnglish), in English order.
QStringList MissingNames(const QStringList& english, const QStringList& translated);

// The placeholders of a text, sorted, each once: "%1", "%2", and "%1%" where a text marks its
// number that way.
QStringList TextPlaceholders(const QString& text);

// Text split into lines at CR LF, lone CR and lone LF; a closing line break adds no empty line.
QStringList SplitTextLines(const QString& text);

// Characters of code 32 or less removed from both ends.
QString TrimControl(const QString& text);

// ASCII letters lowered; every other character kept.
QString LowerAscii(const QString& text);

}  // namespace sw
