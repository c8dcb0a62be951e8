#include "pipeline/processing/size_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace sw {

std::string WorkFilePath() {
  if (access(".", W_OK) == 0) return kWorkFileName;
  std::error_code ec;
  const auto temp = std::filesystem::temp_directory_path(ec);
  return ((ec ? std::filesystem::path("/tmp") : temp) / kWorkFileName).string();
}

std::int64_t FileSizeOf(const std::string& fileName) {
  const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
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

}  // namespace sw
