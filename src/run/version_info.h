#pragma once

#include <string>

namespace sw {

// Name of the ELF section that carries the program's version data. Its content is a list of
// NUL-terminated entries: "Translation=LLLLCCCC" (language and code page, hexadecimal), then
// "StringFileInfo\LLLLCCCC\Name=value" strings.
inline constexpr const char* kVersionSection = ".swversion";

// The "FileVersion" string of the version data of an executable file, looked up under the
// first translation entry; "" when the file carries none or cannot be read.
std::string GetFileVersionString(const std::string& path);

// The same lookup on the raw content of a version section.
std::string FileVersionFromData(const std::string& data);

}  // namespace sw
