/*
 * Pins down how translation script text is read, with no window involved. Lines are collected by
 * their [section] header, split into name and value, and the values are then read as text, numbers
 * or line lists. The merge tests build on those rules, since filling a translation from English
 * depends on matching names, placeholders and list lines. Inputs are literal strings and the
 * expected results are exact, so a change in trimming, quoting or ordering shows up here.
 * Functions with an out parameter are handed a list with old content to show that it is replaced.
 */
#include "run/language_script.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(LanguageScriptTest, ParseAssignment) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  };
  // Blanks around name and value go, but blanks inside quotes stay. Only one outer pair of quotes
  // is removed, and only if both ends have one, so '''' leaves two quotes and 'open keeps its own.
  // In these C++ literals \\n is a backslash and an n, which becomes CR LF, while \\N stays as
  // written. A line without an equals sign comes back as a value with an empty name.
  const Case cases[] = {
      {"labX.Caption = ' x '", "labX.Caption", " x "},
      {"  labX.Caption =   x   ", "labX.Caption", "x"},
      {"Str3 = 'Finished\\n%1% File(s) converted'", "Str3", "Finished\r\n%1% File(s) converted"},
      {"a = 'one\\Ntwo'", "a", "one\\Ntwo"},
      {"a = 'it's'", "a", "it's"},
      {"a = 'open", "a", "'open"},
      {"a = close'", "a", "close'"},
      {"a = '", "a", ""},
      {"a = ''", "a", ""},
      {"a = ''''", "a", "''"},
      {"a = b = c", "a", "b = c"},
      {"\t a\t=\tb \x01", "a", "b"},
      {"no equals sign here", "", "no equals sign here"},
      {"=value", "", "value"},
      {"ListBox1.Items = 'Filename\\nSize\\nKB\\n'", "ListBox1.Items",
       "Filename\r\nSize\r\nKB\r\n"},
  };
  for (const Case& c : cases) {
    // Names the input line in a failure message, since the expectations below are shared by the
    // whole table.
    SCOPED_TRACE(c.line);
    const TAssignment entry = ParseAssignment(QString::fromUtf8(c.line));
    EXPECT_EQ(entry.name, QString::fromUtf8(c.name));
    EXPECT_EQ(entry.value, QString::fromUtf8(c.value));
  }
}

TEST(LanguageScriptTest, ExtractLanguageLines) {
  const QStringList script = {
      "before = 1", "[ENGLISH]", "  a = 1  ",      "; comment", "",  "plain line",
      "[german]",   "a = 2",     "[English] tail", "b = 3",     "[", "c = 4",
      "[english",   "d = 5",     "[english]",      "e = 6",
  };
  QStringList out = {"stale"};
  ExtractLanguageLines(script, "english", out);
  // Headers match without case and may have text after the bracket, so b = 3 counts as English.
  // The lone "[" then ends that section, which keeps c = 4 out, and [english] opens it again for e
  // = 6. Comments and blank lines are dropped, but a plain line without an equals sign is kept.
  EXPECT_EQ(out, QStringList({"a = 1", "plain line", "b = 3", "e = 6"}));
  ExtractLanguageLines(script, "German", out);
  EXPECT_EQ(out, QStringList({"a = 2"}));
  // "[" and "[english" have no "]": the empty name, like the lines before the first header.
  ExtractLanguageLines(script, "", out);
  EXPECT_EQ(out, QStringList({"before = 1", "c = 4", "d = 5"}));
  ExtractLanguageLines(script, "french", out);
  EXPECT_TRUE(out.isEmpty());
}

TEST(LanguageScriptTest, ListSectionsOnceInOrder) {
  const QStringList lines = {"x = 1",
                             "[Form1.lng]",
                             "a=1",
                             "[Form1.frmAbout.lng]",
                             "[FORM1.LNG]",
                             " [Other] trailing",
                             "[Form1.frmabout.LNG]"};
  QStringList out = {"stale"};
  ListSections(lines, out);
  // A section is listed at its first appearance and in that spelling, so [FORM1.LNG] adds nothing
  // after [Form1.lng]. Lines ahead of the first header do not produce an empty entry.
  EXPECT_EQ(out, QStringList({"Form1.lng", "Form1.frmAbout.lng", "Other"}));
}

TEST(LanguageScriptTest, GroupSectionsMatchesExtraction) {
  const QStringList lines = {"a=0", "[One]", "a=1", ";c", "[two]", "b=2", "[ONE]", "c=3"};
  const auto groups = GroupSections(lines);
  QStringList one;
  ExtractLanguageLines(lines, "one", one);
  // The group key is the section name in lower case, and [One] and [ONE] share it. Grouping must
  // give the same lines as extracting the section by itself.
  EXPECT_EQ(groups.value("one"), one);
  EXPECT_EQ(groups.value("one"), QStringList({"a=1", "c=3"}));
  EXPECT_EQ(groups.value(""), QStringList({"a=0"}));
}

TEST(LanguageScriptTest, ParseOrdinal) {
  struct Case {
    const char* text;
    std::optional<int> value;
  };
  // Decimal input must fit a signed 32-bit int, so 2147483648 is refused. Hexadecimal input may
  // use all 32 bits and wraps, so $FFFFFFFF gives -1, but $100000000 needs a 33rd bit and is
  // refused. A sign may precede the $ as well. Constant names are found without case, and a
  // leading blank is not skipped.
  const Case cases[] = {
      {"42", 42},
      {"-17", -17},
      {"+5", 5},
      {"$1F", 31},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"crHandPoint", -21},
      {"CRHANDPOINT", -21},
      {"crDefault", 0},
      {"clBtnFace", static_cast<int>(0xFF00000F)},
      {"clRed", 0x0000FF},
      {"clNone", 0x1FFFFFFF},
      {"ANSI_CHARSET", 0},
      {"DEFAULT_CHARSET", 1},
      {"EASTEUROPE_CHARSET", 238},
      {"#FF8000", 0xFF8000},
      {"#ff", 255},
      {"#", std::nullopt},
      {"#xyz", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"12a", std::nullopt},
      {" 12", std::nullopt},
      {"clNotAColour", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseOrdinal(QString::fromUtf8(c.text)), c.value);
  }
}

TEST(LanguageScriptTest, SplitTextLines) {
  // A closing line break ends the last line and does not start another, so both spellings of the
  // list give three lines. A break with nothing before it still counts as one empty line.
  EXPECT_EQ(SplitTextLines("Filename\r\nSize\r\nKB\r\n"), QStringList({"Filename", "Size", "KB"}));
  EXPECT_EQ(SplitTextLines("Filename\r\nSize\r\nKB"), QStringList({"Filename", "Size", "KB"}));
  EXPECT_EQ(SplitTextLines("a\rb\nc\n\nd"), QStringList({"a", "b", "c", "", "d"}));
  EXPECT_TRUE(SplitTextLines("").isEmpty());
  EXPECT_EQ(SplitTextLines("\r\n"), QStringList({""}));
}

TEST(LanguageScriptTest, PlaceholdersOfAText) {
  // Each placeholder is reported once and in sorted order, not in order of appearance, which lets
  // two texts be compared even if a translation swaps them.
  EXPECT_EQ(TextPlaceholders("%2 of %1, %1 again"), QStringList({"%1", "%2"}));
  EXPECT_EQ(TextPlaceholders("Finished\r\n%1% files"), QStringList({"%1%"}));
  EXPECT_EQ(TextPlaceholders("in Percent (%), 100 %"), QStringList());
}

TEST(LanguageScriptTest, MergeWithEnglishTakesEnglishForEachTextTheLanguageLacks) {
  const QStringList english = {
      "a.Caption = 'One'",        "b.Caption = 'Two'",
      "c.Caption = '%1 of %2'",   "d.Items = 'x\\ny\\nz\\n'",
      "e.Hint = 'Five'",          "a.Caption = 'second English a is not used'",
  };
  const QStringList translated = {
      "B.CAPTION = 'Zwei'",           // names without case
      "a.Caption = 'Eins'",
      "a.Caption = ''",               // the last entry of a name counts: empty
      "c.Caption = '%1 von'",         // lacks a placeholder
      "d.Items = 'X\\n\\n'",      // a list without its second and third line
      "extra.Caption = 'Extra'",
      "not an entry",
  };
  // The result follows English order and then adds the entries English does not know. Lists are
  // completed line by line: X is kept, the empty second line becomes y and the absent third
  // becomes z. A text lacking %2 is replaced as a whole.
  EXPECT_EQ(MergeWithEnglish(english, translated),
            QStringList({"a.Caption = 'One'", "B.CAPTION = 'Zwei'", "c.Caption = '%1 of %2'",
                         "d.Items = 'X\\ny\\nz\\n'", "e.Hint = 'Five'",
                         "extra.Caption = 'Extra'", "not an entry"}));
  // The partly filled list d.Items still counts as missing, although its first line is used in the
  // merge.
  EXPECT_EQ(MissingNames(english, translated),
            QStringList({"a.Caption", "c.Caption", "d.Items", "e.Hint"}));
  // A complete translation is left as it is, in English order.
  const QStringList complete = {"e.Hint = 'Fünf'", "d.Items = 'X\\nY\\nZ'", "c.Caption = '%2 - %1'",
                                "b.Caption = 'Zwei'", "a.Caption = 'Eins'"};
  EXPECT_TRUE(MissingNames(english, complete).isEmpty());
  EXPECT_EQ(MergeWithEnglish(english, complete),
            QStringList({"a.Caption = 'Eins'", "b.Caption = 'Zwei'", "c.Caption = '%2 - %1'",
                         "d.Items = 'X\\nY\\nZ'", "e.Hint = 'Fünf'"}));
  // Six English lines give five entries, because the second a.Caption repeats a name.
  EXPECT_EQ(MergeWithEnglish(english, {}).size(), 5);
}

}  // namespace
}  // namespace sw
