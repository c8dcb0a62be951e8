#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sw {

// A picture found below an added folder.
struct FoundPicture {
  std::string path;       // the full path
  std::string subFolder;  // its folder relative to the added folder, ending with "/"; "" at the top
};

// A file or folder that a scan could not take, though it may hold or be a picture.
struct PassedOver {
  std::string path;    // the full path, a folder without closing "/"
  std::string reason;  // "cannot read the folder (Permission denied)", ...
};

// A folder scan lists at most this many pictures: a list of millions would take the memory
// of the whole list view. Reaching it is reported as a pass-over of the added folder.
constexpr std::size_t kFolderScanLimit = 100000;

struct FolderScanRules {
  // Whether a file with this extension (with dot, in capitals) is a picture.
  std::function<bool(const std::string&)> accepted;
  // Folders left out with everything below them (the destination folder, so that a run never
  // takes its own outputs as sources); compared by identity, so any path to them will do.
  std::vector<std::string> excluded;
  std::size_t limit = kFolderScanLimit;
  // For tests: called with each folder (closing "/") after its names were read and before
  // any of them is looked at, so that a test can take entries away in that moment.
  std::function<void(const std::string&)> afterListing;
};

struct FolderScan {
  std::vector<FoundPicture> pictures;
  std::vector<PassedOver> passedOver;
};

// Every picture below folder, sub-folders included, in name order (each level sorted without
// regard to case, a folder's content where its name sorts). A picture is a regular file (or a
// link to one) that this process may read and whose extension rules.accepted takes.
//
// Passed over without a word, by rule: files that are no pictures, names starting with "."
// (hidden) with everything below them, links to folders (never followed, so a link loop ends
// nothing) and the excluded folders. Passed over and named in passedOver: a picture that
// cannot be read (no permission, a broken link, not a regular file), a folder that cannot be
// read (the added folder included), an entry that vanished while it was scanned, and the
// added folder when the limit is reached (the first limit pictures are listed).
FolderScan ScanFolder(const std::string& folder, const FolderScanRules& rules);

}  // namespace sw
