/*
 * Checks how program arguments are split into "/Name=value" parameters and file names, and how one
 * value is then looked up in such a parameter list. Both tests work on plain strings, so no file
 * has to exist.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(CommandLine, SortsArguments) {
  // Both lists keep argument order. "/x" lands in neither, while "/tmp/a=b.jpg" is a file despite
  // its "=", because another slash comes before it.
  const auto sorted = SortArguments({"/Ini=work.ini", "a.jpg", "/x", "/home/user/a.jpg",
                                     "/AUTO=1", "/tmp/a=b.jpg", "C D.png", "/opt/x", "/v=a=b"});
  EXPECT_EQ(sorted.params, (std::vector<std::string>{"/Ini=work.ini", "/AUTO=1", "/v=a=b"}));
  EXPECT_EQ(sorted.files, (std::vector<std::string>{"a.jpg", "/home/user/a.jpg", "/tmp/a=b.jpg",
                                                    "C D.png", "/opt/x"}));
}

TEST(CommandLine, GetParam) {
  const std::vector<std::string> params = {"/ini=sub/a.ini", "/Auto=yes", "/Ini=b.ini",
                                           "/Eq=a=b", "/Empty="};
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"/Ini", "sub/a.ini"},  // first match, any case
      {"/INI", "sub/a.ini"}, {"/auto", "yes"}, {"/Eq", "a=b"}, {"/Empty", ""},
      {"Ini", ""},            // the name part includes the "/"
      {"/Missing", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindParam(params, c.name), c.expected);
  }
}

}  // namespace
}  // namespace sw
