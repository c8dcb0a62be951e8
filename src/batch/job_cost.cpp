#include "batch/job_cost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "pipeline/formats/file_bytes.h"

namespace sw {
namespace {

constexpr double kBaselineNsPerPixel = 8;
constexpr double kProgressiveNsPerPixel = 40;
constexpr double kOtherNsPerByte = 15;
// Segments read before the frame header; EXIF, profiles and comments come before it.
constexpr int kMaxSegments = 256;

bool ReadAt(int fd, off_t at, std::uint8_t* out, std::size_t n) {
  return pread(fd, out, n, at) == static_cast<ssize_t>(n);
}

// Pixels and progressiveness from a JPEG's frame header; false when the file is no JPEG or
// its header is not found.
bool JpegFrame(int fd, double& pixels, bool& progressive) {
  std::array<std::uint8_t, 9> b{};
  if (!ReadAt(fd, 0, b.data(), 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
  off_t at = 2;
  for (int i = 0; i < kMaxSegments; ++i) {
    if (!ReadAt(fd, at, b.data(), 4) || b[0] != 0xFF) return false;
    const int marker = b[1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      if (!ReadAt(fd, at + 4, b.data(), 5)) return false;
      pixels = double((b[1] << 8) | b[2]) * double((b[3] << 8) | b[4]);
      progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      return true;
    }
    if (marker == 0xDA || marker == 0xD9) return false;
    at += 2 + ((b[2] << 8) | b[3]);
  }
  return false;
}

}  // namespace

double EstimatedJobCost(const std::string& fileName) {
  std::string fault;
  const TFileDescriptor fd(OpenRegularFile(fileName, fault));
  struct stat st {};
  if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0) return 0;
  double pixels = 0;
  bool progressive = false;
  if (JpegFrame(fd.Get(), pixels, progressive)) {
    return pixels * (progressive ? kProgressiveNsPerPixel : kBaselineNsPerPixel);
  }
  return static_cast<double>(st.st_size) * kOtherNsPerByte;
}

}  // namespace sw
