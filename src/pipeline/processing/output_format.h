#pragma once

#include <string>

namespace sw {

// The kind of file a job writes.
enum class OutputFormat { Jpeg, Webp, Avif };
// Every format, in the order choices show them.
constexpr OutputFormat kOutputFormats[] = {OutputFormat::Jpeg, OutputFormat::Webp,
                                           OutputFormat::Avif};

// ".jpg", ".webp", ".avif": the extension of output names.
const char* OutputExtension(OutputFormat format);
// "jpeg", "webp", "avif": the value of the settings key and of the command line.
const char* OutputFormatName(OutputFormat format);
// The format of such a name in any letter case; false (format untouched) for any other text.
bool OutputFormatByName(const std::string& name, OutputFormat& format);

}  // namespace sw
