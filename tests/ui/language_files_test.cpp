#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>

#include "../test_folder.h"
#include "run/language_file.h"
#include "run/program_folder.h"
#include "ui/about.h"
#include "ui/main_window.h"

namespace sw {
namespace {

// The shipped english.lng is what the hidden export writes; run with
// SHRINKWELL_UPDATE_LANGUAGE=1 to write a new one into the source tree.
TEST(LanguageFiles, ShippedEnglishIsTheExport) {
  test::TempFolder folder;
  SetProgramFolder(folder.Path());
  std::filesystem::create_directories(folder.File("Language"));
  {
    TfrmAbout splash;  // as at start-up, so the export's About window is "frmAbout_1"
    TForm1 form({"prog"});
    form.ExportEnglish();
  }
  SetProgramFolder("");
  const std::string exported = folder.Read("Language/english.lng");
  const std::string shipped = std::string(SHRINKWELL_LANGUAGE_DIR) + "/english.lng";
  if (std::getenv("SHRINKWELL_UPDATE_LANGUAGE") != nullptr) {
    std::filesystem::copy_file(folder.File("Language/english.lng"), shipped,
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::ifstream in(shipped, std::ios::binary);
  const std::string committed{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(exported, committed);
}

}  // namespace
}  // namespace sw
