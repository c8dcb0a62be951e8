#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sw {

// A picture found below an added folder.
struct FoundPicture {
  std::string path;       // the full path
  std::string subFolder;  // its folder relative to the added folder, ending with "/"; "" at the top
};

// Every picture below folder, sub-folders included, in name order (each level sorted without
// regard to case, a folder's content where its name sorts). A picture is a regular file (or a
// link to one) that this process may read and whose extension (with dot, in capitals) accepted
// takes. Names starting with "." are hidden and passed over with everything below them; folders
// that cannot be opened are passed over; links to folders are not followed, so a link loop
// ends nothing. At most limit pictures are given.
std::vector<FoundPicture> PicturesBelow(const std::string& folder,
                                        const std::function<bool(const std::string&)>& accepted,
                                        std::size_t limit = 100000);

}  // namespace sw
