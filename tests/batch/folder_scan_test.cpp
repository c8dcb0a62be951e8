/*
 * Runs a recursive picture scan over real folder trees built in a temporary folder and checks both
 * lists it returns: the pictures found and the entries passed over with a reason. Listed and
 * PassedOverText flatten these lists into strings relative to the scanned folder, so one
 * comparison covers content, order and count. Scan fills in the usual rules, while tests that need
 * a hook or excluded folders call ScanFolder with rules of their own. The permission test may scan
 * in a child process, because root would be refused nothing.
 */
#include "batch/folder_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "../test_folder.h"
#include "pipeline/formats/load_picture.h"

namespace sw {
namespace {

namespace fs = std::filesystem;

// Joins the paths below base, which must end with "/": with base ".../album/",
// ".../album/sub/b.jpg" gives "sub/b.jpg|". On the way it checks that each path starts with base
// and that subFolder is exactly the text that follows it.
std::string Listed(const std::vector<FoundPicture>& found, const std::string& base) {
  std::string text;
  for (const auto& f : found) {
    EXPECT_EQ(f.path.rfind(base, 0), 0u) << f.path;
    EXPECT_EQ(f.path.substr(base.size(), f.subFolder.size()), f.subFolder);
    text += f.path.substr(base.size()) + "|";
  }
  return text;
}

// "path: reason|" for each pass-over, paths relative to base ("" for base itself).
std::string PassedOverText(const std::vector<PassedOver>& passed, const std::string& base) {
  std::string text;
  for (const auto& p : passed) {
    // The scanned folder itself is reported without the closing "/", so its path is one character
    // shorter than base. Without this case substr would start past the end and throw.
    const std::string top = base.substr(0, base.size() - 1);
    text += (p.path == top ? std::string() : p.path.substr(base.size())) + ": " + p.reason + "|";
  }
  return text;
}

FolderScan Scan(const std::string& folder, std::size_t limit = kFolderScanLimit) {
  FolderScanRules rules;
  rules.accepted = IsSupportedExtension;
  rules.limit = limit;
  return ScanFolder(folder, rules);
}

// The expected order ignores case ("a.jpg.d" before "A.PNG" before "b.jpg") and sorts folders
// among files by name, so "2024/b.jpeg" precedes "2024/June/". Other extensions and hidden names
// leave no trace in either list.
TEST(FolderScan, EveryPictureBelowInNameOrderWithItsSubFolder) {
  test::TempFolder folder;
  for (const char* name : {"b.jpg", "A.PNG", "notes.txt", "c.tif", "2024/June/x.bmp",
                           "2024/June/a.jpg", "2024/b.jpeg", "2024/May/z.psd", "empty/.keep",
                           ".hidden/secret.jpg", "2024/.thumbs.jpg", "2024/June/.cache/t.jpg",
                           "a.jpg.d/y.jpg"}) {
    folder.Write(std::string("album/") + name, "x");
  }
  const FolderScan scan = Scan(folder.File("album"));
  const auto& found = scan.pictures;
  EXPECT_EQ(Listed(found, folder.File("album/")),
            "2024/b.jpeg|2024/June/a.jpg|2024/June/x.bmp|2024/May/z.psd|a.jpg.d/y.jpg|A.PNG|b.jpg|c.tif|");
  EXPECT_TRUE(scan.passedOver.empty());
  ASSERT_EQ(found.size(), 8u);
  EXPECT_EQ(found[0].subFolder, "2024/");
  EXPECT_EQ(found[1].subFolder, "2024/June/");
  EXPECT_EQ(found[4].subFolder, "a.jpg.d/");
  EXPECT_EQ(found[5].subFolder, "");
  // The same with a closing "/".
  EXPECT_EQ(Scan(folder.File("album/")).pictures.size(), 8u);
}

// Links to folders and hidden names are passed over by rule and in silence; a picture that is
// no readable file is named.
TEST(FolderScan, NamesWhatCannotBeReadAndNeverLoops) {
  test::TempFolder folder;
  folder.Write("album/a.jpg", "x");
  folder.Write("album/sub/b.jpg", "x");
  // Points back to the folder being scanned, so following it would descend without end.
  fs::create_directory_symlink(folder.File("album"), folder.File("album/sub/loop"));
  fs::create_symlink(folder.File("album/a.jpg"), folder.File("album/sub/link.jpg"));
  fs::create_symlink(folder.File("album/none.jpg"), folder.File("album/broken.jpg"));
  // Equally broken, but its extension is not accepted, so no pass-over is expected for it.
  fs::create_symlink(folder.File("album/none.txt"), folder.File("album/broken.txt"));
  // A folder with a picture's name is still entered as a folder; being empty, it adds nothing to
  // either list.
  fs::create_directory(folder.File("album/dir.jpg"));
  // Opening a FIFO for reading normally waits for a writer, so a scan that simply opened this name
  // would hang.
  ASSERT_EQ(mkfifo(folder.File("album/pipe.jpg").c_str(), 0600), 0);
  const FolderScan scan = Scan(folder.File("album"));
  EXPECT_EQ(Listed(scan.pictures, folder.File("album/")), "a.jpg|sub/b.jpg|sub/link.jpg|");
  EXPECT_EQ(PassedOverText(scan.passedOver, folder.File("album/")),
            "broken.jpg: is a link that leads nowhere (No such file or directory)|"
            "pipe.jpg: is not a regular file|");

  // A folder argument that is no readable folder is named itself.
  struct Case {
    std::string path, reason;
  };
  for (const Case& c : {Case{folder.File("no such folder"), "cannot read the folder (No such file or directory)"},
                        Case{folder.File("album/a.jpg"), "cannot read the folder (Not a directory)"},
                        Case{"", "no folder named"}}) {
    SCOPED_TRACE(c.path);
    const FolderScan none = Scan(c.path);
    EXPECT_TRUE(none.pictures.empty());
    // Must be an ASSERT, as the next lines index the first element.
    ASSERT_EQ(none.passedOver.size(), 1u);
    EXPECT_EQ(none.passedOver[0].path, c.path);
    EXPECT_EQ(none.passedOver[0].reason, c.reason);
  }
}

// Runs scan as the unprivileged user "nobody" when the test runs as root (for whom no
// permission bit forbids anything), and returns its pass-overs as PassedOverText.
std::string PassedOverWithoutPrivileges(const std::string& folder, const std::string& base) {
  if (geteuid() != 0) return PassedOverText(Scan(folder).passedOver, base);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    // The group goes first: once the user is no longer root, the process may not change its group.
    // The exit codes 3 and 4 tell a failed drop from a failed write in the status printed below.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const std::string text = PassedOverText(Scan(folder).passedOver, base);
    // _exit ends the child here, without returning into the test or running exit handlers that
    // belong to the parent.
    _exit(write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  // While the parent holds a write end open, read never reports the end of the data and the loop
  // below would not finish.
  close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  // Waiting comes after reading, so a child blocked on a full pipe cannot hold up both processes.
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return text;
}

TEST(FolderScan, NamesPicturesAndFoldersWithoutPermission) {
  test::TempFolder folder;
  folder.Write("album/a.jpg", "x");
  folder.Write("album/unread.jpg", "x");
  folder.Write("album/unread.txt", "x");
  folder.Write("album/locked/b.jpg", "x");
  folder.Write("closed/c.jpg", "x");
  // Permissions are taken away only after the whole tree is written, since a closed folder would
  // refuse new files.
  chmod(folder.File("album/unread.jpg").c_str(), 0);
  chmod(folder.File("album/unread.txt").c_str(), 0);
  chmod(folder.File("album/locked").c_str(), 0);
  chmod(folder.File("closed").c_str(), 0);
  EXPECT_EQ(PassedOverWithoutPrivileges(folder.File("album"), folder.File("album/")),
            "locked: cannot read the folder (Permission denied)|"
            "unread.jpg: cannot be read (Permission denied)|");
  EXPECT_EQ(PassedOverWithoutPrivileges(folder.File("closed"), folder.File("closed/")),
            ": cannot read the folder (Permission denied)|");
  // Deleting a tree means listing and entering its folders, so these get their permissions back.
  // The files can stay at 0, as removal depends on the folder holding them.
  chmod(folder.File("album/locked").c_str(), 0755);
  chmod(folder.File("closed").c_str(), 0755);
}

// Entries taken away between reading a folder's names and looking at them.
TEST(FolderScan, NamesWhatVanishedWhileItWasScanned) {
  test::TempFolder folder;
  for (const char* name : {"a.jpg", "gone.jpg", "gone.txt", "sub/b.jpg", "gone/c.jpg"}) {
    folder.Write(std::string("album/") + name, "x");
  }
  FolderScanRules rules;
  rules.accepted = IsSupportedExtension;
  rules.afterListing = [&](const std::string& listed) {
    // The hook receives the listed folder with its closing "/". Acting on the top folder alone
    // puts the removal after its names are read and before they are examined.
    if (listed != folder.File("album/")) return;
    fs::remove(folder.File("album/gone.jpg"));
    fs::remove(folder.File("album/gone.txt"));
    fs::remove_all(folder.File("album/gone"));
  };
  const FolderScan scan = ScanFolder(folder.File("album"), rules);
  EXPECT_EQ(Listed(scan.pictures, folder.File("album/")), "a.jpg|sub/b.jpg|");
  EXPECT_EQ(PassedOverText(scan.passedOver, folder.File("album/")),
            "gone: vanished while the folder was read|gone.jpg: vanished while the folder was read|");
}

TEST(FolderScan, ReachingTheLimitIsReported) {
  test::TempFolder folder;
  for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg"}) folder.Write(std::string("album/") + name, "x");
  struct Case {
    std::size_t limit;
    std::string listed, passedOver;
  };
  // Three pictures exist. Limit 2 keeps the first two in scan order and reports the scanned folder
  // itself, hence the empty name before the colon; limit 3 is met exactly and reports nothing.
  for (const Case& c : {Case{2, "a.jpg|b.jpg|", ": holds more than 2 pictures; the first 2 are listed|"},
                        Case{3, "a.jpg|b.jpg|sub/c.jpg|", ""}}) {
    SCOPED_TRACE(c.limit);
    const FolderScan scan = Scan(folder.File("album"), c.limit);
    EXPECT_EQ(Listed(scan.pictures, folder.File("album/")), c.listed);
    EXPECT_EQ(PassedOverText(scan.passedOver, folder.File("album/")), c.passedOver);
  }
}

// The destination folder, however it is named, stays out with everything below it.
TEST(FolderScan, LeavesOutTheExcludedFolders) {
  test::TempFolder folder;
  // "F/website" begins with the same letters as the excluded "F/web" but must stay in, so
  // comparing bare path prefixes would fail here.
  for (const char* name : {"F/a.jpg", "F/web/comp_a.jpg", "F/web/sub/comp_b.jpg", "F/sub/b.jpg",
                           "F/website/c.jpg"}) {
    folder.Write(name, "x");
  }
  fs::create_directory_symlink(folder.File("F"), folder.File("link"));
  // One folder spelled four ways: plainly, with a closing "/", through "." and "..", and through a
  // symbolic link.
  for (const std::string& destination :
       {folder.File("F/web"), folder.File("F/web/"), folder.File("F/./sub/../web"), folder.File("link/web")}) {
    SCOPED_TRACE(destination);
    FolderScanRules rules;
    rules.accepted = IsSupportedExtension;
    // An excluded folder that does not exist must not disturb the scan.
    rules.excluded = {destination, folder.File("no such folder")};
    const FolderScan scan = ScanFolder(folder.File("F"), rules);
    EXPECT_EQ(Listed(scan.pictures, folder.File("F/")), "a.jpg|sub/b.jpg|website/c.jpg|");
    // Met during a walk, the excluded folder is skipped in silence; it is named only when it is
    // the folder to scan.
    EXPECT_TRUE(scan.passedOver.empty());
    // Added itself, the destination gives nothing, and says why.
    const FolderScan itself = ScanFolder(folder.File("F/web"), rules);
    EXPECT_TRUE(itself.pictures.empty());
    EXPECT_EQ(PassedOverText(itself.passedOver, folder.File("F/web/")), ": is the destination folder|");
  }
}

}  // namespace
}  // namespace sw
