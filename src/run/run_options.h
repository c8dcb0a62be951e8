#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sw {

struct DestinationOptions;
struct JobSettings;

// The options of an unattended run given on the command line (GNU style). Each overrides the
// stored setting for this run only and is never saved.
struct RunOptions {
  std::optional<std::pair<int, int>> fit;  // --fit WxH: resize on, into this box
  bool noResize = false;                   // --no-resize
  std::optional<int> limitKB;              // --limit SIZE: size limit on (KB of 1024 bytes)
  std::optional<int> quality;              // --quality N: fixed quality, limit off
  std::optional<int> sharpen;              // --sharpen N: 0 is off, 100 an amount of 1
  std::optional<std::string> format;       // --format jpeg|webp|avif
  std::optional<std::string> metadata;     // --metadata all|no-location|author|none
  bool keepFitting = false;                // --keep-fitting
  bool downscale = false;                  // --downscale
  std::optional<int> minQuality;           // --min-quality N
  std::optional<std::string> out;          // --out DIR: a fixed destination folder
  std::optional<std::string> prefix;       // --prefix TEXT
  std::optional<std::string> suffix;       // --suffix TEXT
  std::optional<std::string> counter;      // --counter PATTERN: numbered names
  bool keepFolders = false;                // --keep-folders
  std::optional<std::string> exists;       // --exists ask|skip|replace|number
  std::optional<std::string> settings;     // --settings FILE
  std::optional<int> threads;              // --threads N
  std::optional<int> memoryLimitMB;        // --memory-limit MB
  std::optional<std::string> report;       // --report FILE ("-": standard output)
  bool dryRun = false;                     // --dry-run

  // Whether any option was given (which asks for an unattended run).
  bool any = false;

  // Sets the options of the settings this run overrides.
  void ApplyTo(JobSettings& job, DestinationOptions& destination) const;
};

// The command line split into GNU options, the legacy "/Name=value" parameters and the names
// of pictures and folders. "--" ends the options: every argument after it is a name.
struct ParsedArguments {
  RunOptions options;
  std::vector<std::string> params;  // "/Name=value", as typed
  std::vector<std::string> files;
  std::string error;  // the first bad option or value, naming it; "" when there is none
};

// Reads arguments (without argument 0). An option's value follows it ("--fit 800x600") or is
// joined with "=" ("--fit=800x600"). "--help" and "--version" are answered before this.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

// "300K", "1.5M", "300" (KB); K is 1024 bytes. The limit in whole KB, rounded down so that
// the limit is never exceeded; nothing for anything else or for less than 1 KB.
std::optional<int> ParseSizeLimitKB(const std::string& text);

// The text of "--help" that lists the options, each with an example.
std::string RunOptionsUsage();

}  // namespace sw
