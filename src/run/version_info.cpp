/*
 * Reads the version text that is embedded in an ELF program file. GetFileVersionString walks the
 * section headers until one bears the name kVersionSection, then hands that section's bytes to
 * FileVersionFromData, which looks up the entry. Whatever does not fit the expected layout gives
 * an empty string, which callers take as "no version".
 */
#include "run/version_info.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace sw {
namespace {

// Bounds the memory that a size field in the file can make ReadBytes allocate.
constexpr std::uint64_t kMaxSectionSize = 64 * 1024;

template <class T>
bool ReadAt(std::ifstream& in, std::uint64_t offset, T& value) {
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(&value), sizeof value);
  return static_cast<std::size_t>(in.gcount()) == sizeof value;
}

bool ReadBytes(std::ifstream& in, std::uint64_t offset, std::uint64_t size, std::string& out) {
  out.assign(static_cast<std::size_t>(size), '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(out.data(), static_cast<std::streamsize>(size));
  return static_cast<std::uint64_t>(in.gcount()) == size;
}

// 64-bit little-endian ELF headers, the only kind this program is built as.
struct ElfHeader {
  unsigned char ident[16];
  std::uint16_t type, machine;
  std::uint32_t version;
  std::uint64_t entry, phoff, shoff;
  std::uint32_t flags;
  std::uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};
// ReadAt fills both header structs byte for byte, so the order and width of their fields must stay
// as in the file; each takes 64 bytes without padding.
struct SectionHeader {
  std::uint32_t name, type;
  std::uint64_t flags, addr, offset, size;
  std::uint32_t link, info;
  std::uint64_t addralign, entsize;
};

}  // namespace

std::string FileVersionFromData(const std::string& data) {
  std::vector<std::string> entries;
  // Splits at NUL bytes and drops empty pieces: "a", NUL, NUL, "b" gives two entries, and the last
  // needs no NUL after it.
  for (std::size_t start = 0; start < data.size();) {
    auto end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    if (end > start) entries.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  const std::string translation = "Translation=";
  if (entries.empty() || entries.front().rfind(translation, 0) != 0) return {};
  // The first entry names the block to search: "Translation=X" leads to the key
  // "StringFileInfo\X\FileVersion=", and the rest of the entry that starts with it is the version.
  const std::string key =
      "StringFileInfo\\" + entries.front().substr(translation.size()) + "\\FileVersion=";
  for (const auto& entry : entries) {
    if (entry.rfind(key, 0) == 0) return entry.substr(key.size());
  }
  return {};
}

std::string GetFileVersionString(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  ElfHeader eh{};
  // The entry size must equal SectionHeader, because the table is stepped through by that size
  // below.
  if (!in || !ReadAt(in, 0, eh) || std::memcmp(eh.ident, "\x7f" "ELF", 4) != 0 ||
      eh.ident[4] != 2 || eh.ident[5] != 1 || eh.shentsize != sizeof(SectionHeader) ||
      eh.shstrndx >= eh.shnum) {
    return {};
  }
  // Section names are offsets into this one section, so its header is needed first.
  SectionHeader names{};
  if (!ReadAt(in, eh.shoff + std::uint64_t{eh.shstrndx} * sizeof(SectionHeader), names)) return {};
  for (std::uint16_t i = 0; i < eh.shnum; ++i) {
    SectionHeader sh{};
    if (!ReadAt(in, eh.shoff + std::uint64_t{i} * sizeof(SectionHeader), sh)) return {};
    std::string name;
    // The closing NUL is read as well, so a longer name that merely begins with kVersionSection
    // does not match.
    const std::uint64_t nameLength = std::strlen(kVersionSection) + 1;
    if (sh.name >= names.size || !ReadBytes(in, names.offset + sh.name, nameLength, name) ||
        std::strcmp(name.c_str(), kVersionSection) != 0) {
      continue;
    }
    std::string data;
    if (sh.size > kMaxSectionSize || !ReadBytes(in, sh.offset, sh.size, data)) return {};
    return FileVersionFromData(data);
  }
  return {};
}

}  // namespace sw
