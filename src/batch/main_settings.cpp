/*
 * Moves the main settings between the "Main" section of an ini file and MainSettings. Load takes
 * most values through the parameter table, and parses the metadata choice and the output format
 * from their names. Save writes the first ten keys unconditionally, but the later ones only
 * through the two helpers, which leave out a key that is absent and at its default.
 */
#include "batch/main_settings.h"

#include <algorithm>
#include <string>

#include "base/ini_file.h"
#include "batch/parameters.h"

namespace sw {
namespace {

constexpr const char* kSection = "Main";

// Writes an integer key only when it stands in the file or differs from its default.
void WriteIfKept(TIniFile& ini, const char* key, int value, int defaultValue) {
  // A key already in the file is rewritten even at its default; otherwise the old value would come
  // back at the next Load.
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
  using namespace parameter;
  // Supplies the fallbacks for the two settings stored as names.
  const MainSettings d;
  resize = ReadSwitch(ini, kResize);
  resizeWidth = ReadParameter(ini, kResizeWidth);
  resizeHeight = ReadParameter(ini, kResizeHeight);
  sharpen = ReadParameter(ini, kSharpen);
  reduce = ReadSwitch(ini, kReduce);
  reduceToKB = ReadParameter(ini, kReduceToKB);
  frame = ReadSwitch(ini, kFrame);
  text = ReadSwitch(ini, kText);
  exif = ReadSwitch(ini, kExif);
  internalJpeg = ReadSwitch(ini, kInternalJpeg);
  threads = ReadParameter(ini, kThreads);
  memoryLimitMB = ReadParameter(ini, kMemoryLimitMB);
  downscale = ReadSwitch(ini, kDownscale);
  downscaleMinQuality = ReadParameter(ini, kDownscaleMinQuality);
  metadataKeep = ParseMetadataKeep(ini.ReadString(kSection, kMetadataKeep.key, ""))
                     .value_or(d.metadataKeep);
  keepFitting = ReadSwitch(ini, kKeepFitting);
  // Set first because the lookup's result is ignored: without it, a name that sets nothing would
  // leave the format of an earlier Load.
  format = d.format;
  OutputFormatByName(ini.ReadString(kSection, kFormat.key, ""), format);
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
  // A key left out here is read back as the default Load uses, so the defaults of a fresh
  // MainSettings and of the parameter table must agree.
  const MainSettings d;
  WriteIfKept(ini, "Downscale", downscale ? 1 : 0, d.downscale ? 1 : 0);
  WriteIfKept(ini, "DownscaleMinQuality", downscaleMinQuality, d.downscaleMinQuality);
  WriteTextIfKept(ini, "MetadataKeep", MetadataKeepName(metadataKeep),
                  MetadataKeepName(d.metadataKeep));
  WriteIfKept(ini, "KeepFitting", keepFitting ? 1 : 0, d.keepFitting ? 1 : 0);
  WriteTextIfKept(ini, "Format", OutputFormatName(format), OutputFormatName(d.format));
}

}  // namespace sw
