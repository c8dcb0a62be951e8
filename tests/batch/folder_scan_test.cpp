#include "batch/folder_scan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../test_folder.h"
#include "pipeline/formats/load_picture.h"

namespace sw {
namespace {

std::string Listed(const std::vector<FoundPicture>& found, const std::string& base) {
  std::string text;
  for (const auto& f : found) {
    EXPECT_EQ(f.path.rfind(base, 0), 0u) << f.path;
    EXPECT_EQ(f.path.substr(base.size(), f.subFolder.size()), f.subFolder);
    text += f.path.substr(base.size()) + "|";
  }
  return text;
}

TEST(FolderScan, EveryPictureBelowInNameOrderWithItsSubFolder) {
  test::TempFolder folder;
  for (const char* name : {"b.jpg", "A.PNG", "notes.txt", "c.tif", "2024/June/x.bmp",
                           "2024/June/a.jpg", "2024/b.jpeg", "2024/May/z.psd", "empty/.keep",
                           ".hidden/secret.jpg", "2024/.thumbs.jpg", "2024/June/.cache/t.jpg",
                           "a.jpg.d/y.jpg"}) {
    folder.Write(std::string("album/") + name, "x");
  }
  const auto found = PicturesBelow(folder.File("album"), IsSupportedExtension);
  EXPECT_EQ(Listed(found, folder.File("album/")),
            "2024/b.jpeg|2024/June/a.jpg|2024/June/x.bmp|2024/May/z.psd|a.jpg.d/y.jpg|A.PNG|b.jpg|c.tif|");
  ASSERT_EQ(found.size(), 8u);
  EXPECT_EQ(found[0].subFolder, "2024/");
  EXPECT_EQ(found[1].subFolder, "2024/June/");
  EXPECT_EQ(found[4].subFolder, "a.jpg.d/");
  EXPECT_EQ(found[5].subFolder, "");
  // The same with a closing "/".
  EXPECT_EQ(PicturesBelow(folder.File("album/"), IsSupportedExtension).size(), 8u);
}

TEST(FolderScan, PassesOverWhatCannotBeReadAndNeverLoops) {
  test::TempFolder folder;
  folder.Write("album/a.jpg", "x");
  folder.Write("album/sub/b.jpg", "x");
  namespace fs = std::filesystem;
  fs::create_directory_symlink(folder.File("album"), folder.File("album/sub/loop"));
  fs::create_symlink(folder.File("album/a.jpg"), folder.File("album/sub/link.jpg"));
  fs::create_symlink(folder.File("album/none.jpg"), folder.File("album/broken.jpg"));
  fs::create_directory(folder.File("album/dir.jpg"));
  const auto found = PicturesBelow(folder.File("album"), IsSupportedExtension);
  EXPECT_EQ(Listed(found, folder.File("album/")), "a.jpg|sub/b.jpg|sub/link.jpg|");

  EXPECT_TRUE(PicturesBelow(folder.File("no such folder"), IsSupportedExtension).empty());
  EXPECT_TRUE(PicturesBelow(folder.File("album/a.jpg"), IsSupportedExtension).empty());
  EXPECT_TRUE(PicturesBelow("", IsSupportedExtension).empty());
  EXPECT_EQ(PicturesBelow(folder.File("album"), IsSupportedExtension, 2).size(), 2u);
}

}  // namespace
}  // namespace sw
