/*
 * Checks the string helpers of StringOp against fixed inputs, chiefly at their edges: empty text,
 * missing markers, overlapping matches and positions outside the string.
 */
#include "batch/string_op.h"

#include <gtest/gtest.h>

#include "../qstring_printer.h"

namespace sw {
namespace {

TEST(StringOp, Split) {
  struct Case {
    // Splitting starts after the marker: "x=a;b" with "=" gives "a" and "b", without the "x".
    QString text, marker, delimiter;
    int count;
    QStringList list;
  };
  const Case cases[] = {
      {"a;b", "", ";", 2, {"a", "b"}},
      {"a;b;", "", ";", 3, {"a", "b", ""}},
      {";", "", ";", 2, {"", ""}},
      {"x=a;b", "=", ";", 2, {"a", "b"}},
      {"a;;b", "", ";", 3, {"a", "", "b"}},
      {"a::b::", "", "::", 2, {"a", "b"}},  // no empty string for a two-character delimiter
      {"abc", "", "", 1, {"abc"}},
      {"abc", "=", ";", 0, {}},             // marker missing: list cleared, nothing added
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // The stale entry shows that Split replaces the list's contents rather than appending to them.
    QStringList list = {"old"};
    EXPECT_EQ(StringOp.Split(c.text, c.marker, c.delimiter, list), c.count);
    EXPECT_EQ(list, c.list);
  }
  QStringList kept = {"old"};
  EXPECT_EQ(StringOp.Split("", "", ";", kept), 0);
  EXPECT_EQ(kept, QStringList{"old"});  // an empty text leaves the list alone
}

TEST(StringOp, SmallOperations) {
  // One pass, left to right: the first "aa" becomes "a" and the last "a" stays; rescanning the
  // result would give "a".
  EXPECT_EQ(StringOp.ReplaceAll("aaa", "aa", "a"), "aa");
  EXPECT_EQ(StringOp.ReplaceAll("abab", "b", "bb"), "abbabb");
  EXPECT_EQ(StringOp.ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(StringOp.Right("abc", 2), "bc");
  EXPECT_EQ(StringOp.Right("abc", 5), "abc");
  EXPECT_EQ(StringOp.Right("abc", 0), "");
  EXPECT_EQ(StringOp.RepeatString("ab", 3), "ababab");
  EXPECT_EQ(StringOp.RepeatString("ab", -1), "");
  // Positions count from 1, so 2 puts the "X" before the "b".
  EXPECT_EQ(StringOp.InsertAt("X", "abc", 2), "aXbc");
  EXPECT_EQ(StringOp.InsertAt("X", "ab", 5), "ab  X");  // padded with blanks
  EXPECT_EQ(StringOp.InsertAt("X", "ab", 0), "Xab");
  // The character added is "/", and only where the text does not already end with it.
  EXPECT_EQ(StringOp.AddBackslash(""), "/");
  EXPECT_EQ(StringOp.AddBackslash("/a/"), "/a/");
  EXPECT_EQ(StringOp.AddBackslash("/a"), "/a/");
  EXPECT_EQ(StringOp.CountChar("a#b##", '#'), 3);
}

}  // namespace
}  // namespace sw
