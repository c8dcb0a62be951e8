#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sw {

// Size of a file in bytes; 0 when it cannot be opened.
std::int64_t FileSizeOf(const std::string& fileName);

// One encoding step: writes the picture at the given quality and returns the file's size.
using EncodeStep = std::function<std::int64_t(int quality)>;

// A size limit applies when it is checked and above 0 kilobytes; a file fits when its size is
// at most limitKB * 1024 bytes.
struct SizeLimit {
  bool reduce = false;
  int limitKB = 0;
  int fixedQuality = 90;  // used when the limit does not apply

  bool Applies() const { return reduce && limitKB > 0; }
  bool Fits(std::int64_t size) const { return size <= std::int64_t{limitKB} * 1024; }
};

// Runs the encoding steps and returns the quality the last step used, which is the result.
// Without a limit: one step at the fixed quality (clamped to 1..100). With a limit: down from
// 95 in steps of 5 to the first quality that fits (10 at the lowest), then up in steps of 1
// while the file fits, and one step back when the climb went one too far, so that the last
// step always writes the reported quality.
int SearchQuality(const SizeLimit& limit, const EncodeStep& encode);

// The same result with cheaper steps: trial steps (estimates that should not come out smaller
// than the final files at the same quality, such as encodes with standard Huffman tables
// against optimised ones; where one does, the final steps step down) run the sequence above,
// each quality at most once. The final file at the quality they find gives the factor between
// final and trial sizes there; the trials scaled by it point the final steps at the highest
// quality that should fit. From there final steps climb by one while the final file still
// fits, or step down while it does not (to 10 at the lowest). The final step at the returned
// quality fitted (or is the one at 10), so its file is the result. With final sizes that grow
// with the quality, the result is the quality that climbing by one final step would find.
// Without a limit: one final step at the fixed quality.
int SearchQualityWithTrials(const SizeLimit& limit, const EncodeStep& trial,
                            const EncodeStep& final);

}  // namespace sw
