/*
 * Checks how command-line arguments are sorted out before a run. A request for help or the version
 * is answered into a stream with an exit status, while other arguments give no status and leave
 * the stream empty. A separate check decides whether a run is unattended.
 */
#include "run/start_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sw {
namespace {

TEST(StartOptions, HelpAndVersionAnswerWithStatusZero) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;  // a part of the output
  };
  const Case cases[] = {
      {{"--help"}, "/Auto=1"},
      {{"-h"}, "Exit status:"},
      {{"a.jpg", "--help", "/Auto=1"}, "/Ini=NAME"},
      {{"--version"}, "Shrinkwell "},
      {{"--version", "--help"}, "Usage:"},  // help wins
  };
  // Only a part of the output is compared, so the wording around it may change.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    std::ostringstream out;
    const auto status = AnswerInformationRequest(c.arguments, out);
    // Must be fatal: the next line dereferences the optional.
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, kExitDone);
    EXPECT_NE(out.str().find(c.expected), std::string::npos) << out.str();
  }
}

TEST(StartOptions, OtherArgumentsStartNormally) {
  // A request must match a whole argument, so a file name that merely begins with --help is none.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"a.jpg"}, {"/Auto=1", "/Ini=web.ini"}, {"--helpful.jpg"}, {"/help=1"}}) {
    std::ostringstream out;
    EXPECT_FALSE(AnswerInformationRequest(arguments, out).has_value());
    EXPECT_TRUE(out.str().empty());
  }
}

TEST(StartOptions, UsageNamesTheSettingsFolderAndEveryStatus) {
  const std::string text = UsageText("/home/ann/.config/shrinkwell/");
  EXPECT_NE(text.find("/home/ann/.config/shrinkwell/"), std::string::npos);
  // The blanks around each digit keep one inside other text from matching.
  for (const char* status : {"  0  ", "  1  ", "  2  "}) {
    EXPECT_NE(text.find(status), std::string::npos) << status;
  }
}

TEST(StartOptions, VersionIsOneLineWithNumber) {
  const std::string text = VersionText();
  // Searching backwards from position 0 can match only at the very start.
  EXPECT_EQ(text.rfind("Shrinkwell ", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find_first_of("0123456789"), std::string::npos);
}

// The key ignores case but the value must be 1, and after "--" an option's name is a file name.
TEST(StartOptions, UnattendedWithAutoOneOrAnOptionOfARun) {
  EXPECT_TRUE(IsUnattendedRun({"/auto=1", "a.jpg"}));
  EXPECT_TRUE(IsUnattendedRun({"a.jpg", "/AUTO=1"}));
  EXPECT_FALSE(IsUnattendedRun({"/Auto=0", "a.jpg"}));
  EXPECT_FALSE(IsUnattendedRun({"/Auto=yes"}));
  EXPECT_FALSE(IsUnattendedRun({"/home/ann/Auto=1"}));  // a file name
  EXPECT_FALSE(IsUnattendedRun({}));
  EXPECT_TRUE(IsUnattendedRun({"--fit", "800x600", "a.jpg"}));  // any option of a run
  EXPECT_FALSE(IsUnattendedRun({"--", "--fit"}));                // a file name
}

}  // namespace
}  // namespace sw
