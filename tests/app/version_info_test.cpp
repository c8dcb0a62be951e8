/*
 * Checks reading a program file's version, and that a file without version data gives an empty
 * string rather than an error.
 */
#include "run/version_info.h"

#include <gtest/gtest.h>

#include "../test_folder.h"

namespace sw {
namespace {

TEST(VersionInfo, ReadsTheProgramsOwnVersion) {
  EXPECT_EQ(GetFileVersionString(SHRINKWELL_EXE), "0.9.4.0");
}

TEST(VersionInfo, FilesWithoutVersionDataGiveEmpty) {
  test::TempFolder folder;
  folder.Write("text", "not a program");
  // The literal is split because E is a hex digit and would extend the escape.
  folder.Write("elf", std::string("\x7f" "ELF\x02\x01", 6) + std::string(100, '\xff'));
  for (const std::string& path :
       {folder.File("text"), folder.File("elf"), folder.File("missing"), std::string("/bin/true")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(GetFileVersionString(path), "");
  }
}

// The s suffix keeps the embedded zero bytes, which end each entry; the version is looked up under
// the code that Translation names.
TEST(VersionInfo, LookupFollowsTheTranslation) {
  using namespace std::string_literals;
  EXPECT_EQ(FileVersionFromData("Translation=040704E4\0StringFileInfo\\040704E4\\FileVersion=1.2\0"s),
            "1.2");
  EXPECT_EQ(FileVersionFromData("Translation=040904E4\0StringFileInfo\\040704E4\\FileVersion=1.2\0"s),
            "");
  EXPECT_EQ(FileVersionFromData("StringFileInfo\\040704E4\\FileVersion=1.2"s), "");
}

}  // namespace
}  // namespace sw
