/*
 * Keeps the one list of parameters that option lookup and range checking walk, and reads stored
 * values through a parameter's own section, key, default and range. An out-of-range number is not
 * rejected: ReadParameter clamps it silently, and ValuesOutOfRange reports it separately.
 */
#include "batch/parameters.h"

#include "base/ini_file.h"

namespace sw {

const std::vector<const Parameter*>& Parameters() {
  using namespace parameter;
  static const std::vector<const Parameter*> all = {
      &kFit,          &kResize,        &kReduceToKB,    &kQuality,      &kSharpen,
      &kFormat,       &kMetadataKeep,  &kKeepFitting,   &kDownscale,    &kDownscaleMinQuality,
      &kDestDir,      &kPrefix,        &kSuffix,        &kNumberName,   &kKeepFolders,
      &kIfExists,     &kSettings,      &kThreads,       &kMemoryLimitMB, &kReport,
      &kDryRun,       &kResizeWidth,   &kResizeHeight,  &kReduce,       &kFrame,
      &kText,         &kExif,          &kInternalJpeg,  &kStartCounting, &kKeepFileDate,
  };
  return all;
}

const Parameter* ParameterOfOption(std::string_view option) {
  for (const Parameter* p : Parameters()) {
    // Without HasOption an empty name would match the first parameter that has no option,
    // kResizeWidth.
    if (p->HasOption() && p->option == option) return p;
  }
  return nullptr;
}

int ReadParameter(const TIniFile& ini, const Parameter& p) {
  return p.Clamp(ini.ReadInteger(p.section, p.key, p.defaultValue));
}

bool ReadSwitch(const TIniFile& ini, const Parameter& p) {
  return ini.ReadBool(p.section, p.key, p.defaultValue != 0);
}

std::vector<std::string> ValuesOutOfRange(const TIniFile& ini) {
  std::vector<std::string> lines;
  for (const Parameter* p : Parameters()) {
    // Switches are read as booleans and a missing key yields the default, so neither has a clamped
    // value to report.
    if (!p->Stored() || (p->kind != Parameter::Kind::Whole && p->kind != Parameter::Kind::Size) ||
        !ini.ValueExists(p->section, p->key)) {
      continue;
    }
    const int value = ini.ReadInteger(p->section, p->key, p->defaultValue);
    // DownscaleMinQuality=0 clamps to 1 and is reported; 60 stays 60 and is not.
    if (value == p->Clamp(value)) continue;
    lines.push_back("[" + std::string(p->section) + "] " + std::string(p->key) + "=" +
                    std::to_string(value) + " is outside " + std::to_string(p->low) + ".." +
                    std::to_string(p->high) + "; " + std::to_string(p->Clamp(value)) +
                    " is used");
  }
  return lines;
}

}  // namespace sw
