// Settings files sit in a folder the user fills and may be damaged or hostile: any bytes must
// read as values or defaults, survive a write, and never crash or hang the settings switch.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/ini_file.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "ini_fuzzer: %s\n", what);
  std::abort();
}

// One scratch file for the whole run: reading from disk and writing back go through it.
// Removed with its folder when the run ends.
char g_folder[] = "/tmp/shrinkwell-ini-fuzz-XXXXXX";

const std::string& ScratchFile() {
  static const std::string path = [] {
    Check(mkdtemp(g_folder) != nullptr, "cannot create a scratch folder");
    std::atexit([] {
      std::remove((std::string(g_folder) + "/fuzz.ini").c_str());
      rmdir(g_folder);
    });
    return std::string(g_folder) + "/fuzz.ini";
  }();
  return path;
}

void ReadEverything(const sw::TIniFile& ini) {
  static const char* const kKeys[] = {"Resize", "ResizeWidth", "Setting", "Language", "Width", ""};
  for (const std::string& section : ini.ReadSections()) {
    for (const char* key : kKeys) {
      const std::string text = ini.ReadString(section, key, "default");
      Check(text.size() <= sw::TIniFile::kMaxValueLength, "value longer than the cap");
      const int number = ini.ReadInteger(section, key, 7);
      const bool flag = ini.ReadBool(section, key, false);
      int parsed = 0;
      if (sw::ParseIniInteger(text, parsed) && ini.ValueExists(section, key)) {
        Check(number == parsed, "ReadInteger differs from the parsed value");
        Check(flag == (parsed != 0), "ReadBool differs from the integer");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  sw::TIniFile parsed("unused");
  parsed.SetText(bytes);
  ReadEverything(parsed);

  // Text() is the form a write stores; reading it again must give the same lines.
  const std::string text = parsed.Text();
  sw::TIniFile again("unused");
  again.SetText(text);
  Check(again.Text() == text, "text does not survive a second pass");

  // The file reader sees what SetText sees.
  const std::string& path = ScratchFile();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);  // data() may be null
    std::fclose(f);
  }
  sw::TIniFile file(path);
  // Bytes that are no settings text (binary, as a picture's) are neither read nor written.
  if (!file.Readable()) {
    bool refused = false;
    try {
      file.WriteString("Main", "Fuzz", " value 1 ");
    } catch (const sw::Error&) {
      refused = true;
    }
    Check(refused, "a file that is no settings file was written");
    std::string onDisk;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
        onDisk.append(buffer, n);
      }
      std::fclose(f);
    }
    Check(onDisk == bytes, "a refused file changed");
    return 0;
  }
  Check(file.Text() == text || size > sw::TIniFile::kMaxFileSize, "file and text read apart");

  // A write into a damaged file lands where the next read finds it.
  file.WriteString("Main", "Fuzz", " value 1 ");
  Check(file.ReadString("Main", "Fuzz", "") == "value 1", "written value not read back");
  Check(sw::TIniFile(path).ReadString("Main", "Fuzz", "") == "value 1", "write not on disk");
  return 0;
}
