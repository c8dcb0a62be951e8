#include "pipeline/processing/size_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace sw {

std::int64_t FileSizeOf(const std::string& fileName) {
  // stat, not open: opening a named pipe would wait for a writer.
  struct stat st {};
  const bool ok = stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  return ok ? static_cast<std::int64_t>(st.st_size) : 0;
}

int SearchQuality(const SizeLimit& limit, const EncodeStep& encode) {
  if (!limit.Applies()) {
    const int q = std::clamp(limit.fixedQuality, 1, 100);
    encode(q);
    return q;
  }
  int q = 100;
  bool fits;
  do {
    q -= 5;
    fits = limit.Fits(encode(q));
  } while (!fits && q > 10);
  do {
    q += 1;
    fits = limit.Fits(encode(q));
  } while (fits && q != 100);
  if (!fits) {
    q -= 1;
    encode(q);
  }
  return q;
}

int SearchQualityWithTrials(const SizeLimit& limit, const EncodeStep& trial,
                            const EncodeStep& final) {
  if (!limit.Applies()) return SearchQuality(limit, final);
  int q = SearchQuality(limit, trial);
  if (!limit.Fits(final(q))) {
    // Rare: the final file came out larger than the trial. Down until it fits.
    do {
      --q;
    } while (q > 10 && !limit.Fits(final(q)));
    if (q <= 10) {
      q = 10;
      final(q);
    }
    return q;
  }
  while (q < 100 && limit.Fits(final(q + 1))) ++q;
  return q;
}

}  // namespace sw
