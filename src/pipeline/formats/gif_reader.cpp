#include "pipeline/formats/gif_reader.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "pipeline/formats/reader_support.h"

namespace sw {
namespace {

// One LZW code of at most 12 bits stands for at most 4096 pixels.
constexpr std::uint64_t kMaxLzwRatio = 4096;

struct GifSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

extern "C" int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (count <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count),
                                              source->size - source->pos);
  std::memcpy(out, source->data + source->pos, n);
  source->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// giflib's error codes; any fault once every byte has been consumed is a truncated file.
[[noreturn]] void FailGif(const std::string& name, int error, const GifSource& source) {
  if (error == D_GIF_ERR_NOT_GIF_FILE) ThrowFileError(name, "not a GIF file");
  if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON ||
      source.pos >= source.size) {
    ThrowFileError(name, "file truncated");
  }
  if (error == D_GIF_ERR_NOT_ENOUGH_MEM) ThrowFileError(name, "picture too large");
  const char* text = GifErrorString(error);
  ThrowFileError(name, std::string("damaged GIF file (") + (text ? text : "unknown fault") + ")");
}

// The transparent colour index of a graphic control extension, or -1.
int TransparentIndex(const GifByteType* block) {
  // block[0] is the length; then packed flags, delay (2 bytes) and the index.
  if (block == nullptr || block[0] < 4) return -1;
  return (block[1] & 0x01) ? block[4] : -1;
}

// Reads extensions up to the first image descriptor; returns the transparent index that
// applies to it.
int SkipToFirstImage(GifFileType* gif, const std::string& name) {
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) FailGif(name, gif->Error, *static_cast<const GifSource*>(gif->UserData));
    if (type == IMAGE_DESC_RECORD_TYPE) return transparent;
    if (type == TERMINATE_RECORD_TYPE) ThrowFileError(name, "damaged GIF file (no picture)");
    if (type != EXTENSION_RECORD_TYPE) ThrowFileError(name, "damaged GIF file");
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) FailGif(name, gif->Error, *static_cast<const GifSource*>(gif->UserData));
    if (code == GRAPHICS_EXT_FUNC_CODE) transparent = TransparentIndex(block);
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) FailGif(name, gif->Error, *static_cast<const GifSource*>(gif->UserData));
    }
  }
}

// Row order of an interlaced frame: every 8th from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  static const int kStart[] = {0, 4, 2, 1};
  static const int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  }
  return rows;
}

}  // namespace

void ReadGifMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                   TBitmap32& target) {
  const std::string& name = nameForErrors;
  if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) {
    ThrowFileError(name, "not a GIF file");
  }
  GifSource source{data, size, 0};
  int error = 0;
  GifPtr gif(DGifOpen(&source, ReadFromMemory, &error));
  if (!gif) FailGif(name, error, source);

  const int transparent = SkipToFirstImage(gif.get(), name);
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) FailGif(name, gif->Error, *static_cast<const GifSource*>(gif->UserData));
  const GifImageDesc& frame = gif->Image;
  // A logical screen of 0 (some writers leave it so) is taken as the frame's own size.
  int width = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
  int height = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
  CheckPictureSize(name, width, height);
  // The screen around the frame costs no data at all, but a few bytes must not make us clear
  // gigabytes either: the same bound as for the frame's own pixels, on the whole file.
  CheckCompressionRatio(name, std::uint64_t(width) * std::uint64_t(height), size, kMaxLzwRatio);
  if (frame.Width <= 0 || frame.Height <= 0) ThrowFileError(name, "damaged GIF file (empty frame)");
  CheckCompressionRatio(name, std::uint64_t(frame.Width) * std::uint64_t(frame.Height),
                        size - std::min(size, source.pos), kMaxLzwRatio);
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) {
    ThrowFileError(name, "damaged GIF file (no colour table)");
  }

  TBitmap32 picture(width, height, 0);
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  for (const int row : RowOrder(frame.Height, frame.Interlace)) {
    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) FailGif(name, gif->Error, *static_cast<const GifSource*>(gif->UserData));
    const int y = frame.Top + row;
    if (y < 0 || y >= height) continue;  // the part of a frame beyond the screen is not shown
    TColor32* out = picture.ScanLine(y);
    for (int i = 0; i < frame.Width; ++i) {
      const int x = frame.Left + i;
      if (x < 0 || x >= width) continue;
      const int index = line[static_cast<std::size_t>(i)];
      if (index == transparent) continue;
      // Safe, clamped access to the colour table: an index past its end reads as black.
      if (index >= map->ColorCount) {
        out[x] = Color32(0, 0, 0);
        continue;
      }
      const GifColorType& c = map->Colors[index];
      out[x] = Color32(c.Red, c.Green, c.Blue);
    }
  }
  target = std::move(picture);
}

void ReadGifFile(const std::string& fileName, TBitmap32& target) {
  const TFileBytes bytes = ReadFileBytes(fileName);
  ReadGifMemory(bytes.data(), bytes.size(), fileName, target);
}

}  // namespace sw
