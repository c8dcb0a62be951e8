#pragma once

// Pictures and program folders for the batch-run tests.

#include <QImage>
#include <QString>
#include <cmath>
#include <filesystem>
#include <string>

#include "../test_folder.h"
#include "pipeline/bitmap32.h"
#include "pipeline/formats/jpeg_codec.h"

namespace sw::test {

// A smooth photo-like picture: gradients under a soft wave, so that JPEG sizes behave as for
// photos; seed shifts the wave so that every file differs.
inline TBitmap32 WavePicture(int width, int height, int seed = 0) {
  TBitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double wave = std::sin((x + 13 * seed) / 37.0) * std::cos((y + 7 * seed) / 23.0);
      picture.Pixel(x, y) = Color32(static_cast<std::uint8_t>(x * 255 / width),
                                    static_cast<std::uint8_t>(y * 255 / height),
                                    static_cast<std::uint8_t>(128 + 100 * wave));
    }
  }
  return picture;
}

// Writes the picture in the format the extension names: .jpg by our encoder, .png and .bmp
// through Qt.
inline void WritePicture(const std::string& path, const TBitmap32& picture) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (path.ends_with(".jpg")) {
    WriteJpegFile(picture, path, 92);
    return;
  }
  QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) image.setPixel(x, y, picture.Pixel(x, y));
  }
  image.save(QString::fromStdString(path));
}

// The shipped language files beside a test program folder.
inline void CopyLanguageFolder(const TempFolder& folder) {
  std::filesystem::copy(SHRINKWELL_LANGUAGE_DIR, folder.File("Language"),
                        std::filesystem::copy_options::recursive);
}

}  // namespace sw::test
