#include "pipeline/processing/output_format.h"

#include <cctype>

namespace sw {
namespace {

struct TFormatNames {
  OutputFormat format;
  const char* name;
  const char* extension;
};

constexpr TFormatNames kFormats[] = {
    {OutputFormat::Jpeg, "jpeg", ".jpg"},
    {OutputFormat::Webp, "webp", ".webp"},
    {OutputFormat::Avif, "avif", ".avif"},
};

const TFormatNames& NamesOf(OutputFormat format) {
  for (const auto& f : kFormats) {
    if (f.format == format) return f;
  }
  return kFormats[0];
}

}  // namespace

const char* OutputExtension(OutputFormat format) { return NamesOf(format).extension; }

const char* OutputFormatName(OutputFormat format) { return NamesOf(format).name; }

bool OutputFormatByName(const std::string& name, OutputFormat& format) {
  std::string lower;
  for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& f : kFormats) {
    if (lower == f.name) {
      format = f.format;
      return true;
    }
  }
  return false;
}

}  // namespace sw
