#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sw {

// Largest file we read whole into memory; beyond it a picture file is refused as unreadable.
constexpr std::uint64_t kMaxWholeFileBytes = 1ull << 30;

bool FileExists(const std::string& fileName);

// Reads the whole file into bytes; false when it cannot be opened or read, or is larger
// than maxBytes.
bool ReadFileBytes(const std::string& fileName, std::vector<std::uint8_t>& bytes,
                   std::uint64_t maxBytes = kMaxWholeFileBytes);

// Creates or overwrites the file with bytes; false when it cannot be written completely.
bool WriteFileBytes(const std::string& fileName, const std::uint8_t* bytes, std::size_t size);

// The extension from the last "." of the name part, with the dot, in lower case ("" if none).
std::string LowerExtension(const std::string& fileName);

}  // namespace sw
