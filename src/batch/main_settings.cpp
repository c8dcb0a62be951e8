#include "batch/main_settings.h"

#include <algorithm>
#include <string>

#include "base/ini_file.h"

namespace sw {
namespace {

constexpr const char* kSection = "Main";
// More workers than this only cost memory.
constexpr int kMaxThreads = 64;
// 16 TB; a larger value is taken as this.
constexpr int kMaxMemoryLimitMB = 1 << 24;

// Writes an integer key only when it stands in the file or differs from its default.
void WriteIfKept(TIniFile& ini, const char* key, int value, int defaultValue) {
  if (value != defaultValue || ini.ValueExists(kSection, key)) {
    ini.WriteInteger(kSection, key, value);
  }
}

void WriteTextIfKept(TIniFile& ini, const char* key, std::string_view value,
                     std::string_view defaultValue) {
  if (value != defaultValue || ini.ValueExists(kSection, key)) {
    ini.WriteString(kSection, key, value);
  }
}

}  // namespace

void MainSettings::Load(const TIniFile& ini) {
  const MainSettings d;
  resize = ini.ReadBool(kSection, "Resize", d.resize);
  resizeWidth = ini.ReadInteger(kSection, "ResizeWidth", d.resizeWidth);
  resizeHeight = ini.ReadInteger(kSection, "ResizeHeight", d.resizeHeight);
  sharpen = ini.ReadInteger(kSection, "Sharpen", d.sharpen);
  reduce = ini.ReadBool(kSection, "Reduce", d.reduce);
  reduceToKB = ini.ReadInteger(kSection, "ReduceToKB", d.reduceToKB);
  frame = ini.ReadBool(kSection, "Frame", d.frame);
  text = ini.ReadBool(kSection, "Text", d.text);
  exif = ini.ReadBool(kSection, "Exif", d.exif);
  internalJpeg = ini.ReadBool(kSection, "InternalJPG", d.internalJpeg);
  threads = std::clamp(ini.ReadInteger(kSection, "Threads", d.threads), 0, kMaxThreads);
  memoryLimitMB =
      std::clamp(ini.ReadInteger(kSection, "MemoryLimitMB", d.memoryLimitMB), 0, kMaxMemoryLimitMB);
  downscale = ini.ReadBool(kSection, "Downscale", d.downscale);
  downscaleMinQuality =
      std::clamp(ini.ReadInteger(kSection, "DownscaleMinQuality", d.downscaleMinQuality), 1, 100);
  metadataKeep =
      ParseMetadataKeep(ini.ReadString(kSection, "MetadataKeep", "")).value_or(d.metadataKeep);
  keepFitting = ini.ReadBool(kSection, "KeepFitting", d.keepFitting);
  format = d.format;
  OutputFormatByName(ini.ReadString(kSection, "Format", ""), format);
}

void MainSettings::Save(TIniFile& ini) const {
  ini.WriteBool(kSection, "Resize", resize);
  ini.WriteInteger(kSection, "ResizeWidth", resizeWidth);
  ini.WriteInteger(kSection, "ResizeHeight", resizeHeight);
  ini.WriteInteger(kSection, "Sharpen", sharpen);
  ini.WriteBool(kSection, "Reduce", reduce);
  ini.WriteInteger(kSection, "ReduceToKB", reduceToKB);
  ini.WriteBool(kSection, "Frame", frame);
  ini.WriteBool(kSection, "Text", text);
  ini.WriteBool(kSection, "Exif", exif);
  ini.WriteBool(kSection, "InternalJPG", internalJpeg);
  const MainSettings d;
  WriteIfKept(ini, "Downscale", downscale ? 1 : 0, d.downscale ? 1 : 0);
  WriteIfKept(ini, "DownscaleMinQuality", downscaleMinQuality, d.downscaleMinQuality);
  WriteTextIfKept(ini, "MetadataKeep", MetadataKeepName(metadataKeep),
                  MetadataKeepName(d.metadataKeep));
  WriteIfKept(ini, "KeepFitting", keepFitting ? 1 : 0, d.keepFitting ? 1 : 0);
  WriteTextIfKept(ini, "Format", OutputFormatName(format), OutputFormatName(d.format));
}

}  // namespace sw
