#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

class TIniFile;

// One setting of a conversion or of a run, declared once: where the settings file keeps it,
// the values it may take and the one a missing key has, the command-line option that
// overrides it, the help line, and the control of the window that shows it. The settings
// model reads through it, the command line parses and explains with it, the window takes its
// ranges from it.
struct Parameter {
  enum class Kind {
    Switch,  // on or off: "1"/"0" in the file, an option without value
    Whole,   // a whole number in [low, high]
    Text,    // any text (a name, a folder)
    Choice,  // one of a few names (a format, a policy)
    Size,    // a size limit ("300K"); stored as whole KB
    Box,     // "WxH", the fit box; stored as two whole numbers
  };

  std::string_view section;  // "" for an option of a run that is never stored
  std::string_view key;      // the settings file's key
  Kind kind = Kind::Whole;
  int low = 0;   // the values a whole number may take; a stored value outside is clamped
  int high = 0;
  int defaultValue = 0;       // of a whole number or switch whose key is missing
  std::string_view option;    // the long option without "--"; "" when the command line has none
  char shortOption = 0;       // "-x"; 0 when none
  std::string_view valueName; // the value's name in help and messages ("N"); "" for a switch
  std::string_view example;   // a whole example ("--sharpen 50")
  std::string_view help;      // one line of --help
  std::string_view control;   // the window's control that edits it ("tbSharpen"); "" when none

  bool Stored() const { return !section.empty(); }
  bool HasOption() const { return !option.empty(); }
  bool TakesValue() const { return kind != Kind::Switch; }
  int Clamp(int value) const { return value < low ? low : value > high ? high : value; }
};

namespace parameter {

using K = Parameter::Kind;

// [Main]: the picture options of the window's option panel.
inline constexpr Parameter kResize{"Main", "Resize", K::Switch, 0, 1, 0, "no-resize", 0, "",
                                   "--no-resize", "keep the pictures' size", "cbResize"};
inline constexpr Parameter kResizeWidth{"Main", "ResizeWidth", K::Whole, 0, 65535, 0, "", 0, "",
                                        "", "", "dfWidth"};
inline constexpr Parameter kResizeHeight{"Main", "ResizeHeight", K::Whole, 0, 65535, 0, "", 0, "",
                                         "", "", "dfHeight"};
inline constexpr Parameter kFit{"", "", K::Box, 1, 65535, 0, "fit", 0, "WxH", "--fit 800x800",
                                "resize into a box of W x H pixels (resize on)", ""};
inline constexpr Parameter kSharpen{"Main", "Sharpen", K::Whole, 0, 300, 0, "sharpen", 0, "N",
                                    "--sharpen 50",
                                    "sharpen 0..300 after resizing (0: off, 100: amount 1)",
                                    "tbSharpen"};
inline constexpr Parameter kReduce{"Main", "Reduce", K::Switch, 0, 1, 0, "", 0, "", "", "",
                                   "cbReduce"};
inline constexpr Parameter kReduceToKB{"Main", "ReduceToKB", K::Size, 0, 2'000'000, 0, "limit", 0,
                                       "SIZE", "--limit 300K",
                                       "keep each file within SIZE (300K, 1.5M; plain: KB)",
                                       "dfSizeKB"};
inline constexpr Parameter kQuality{"", "", K::Whole, 1, 100, 90, "quality", 0, "N",
                                    "--quality 85", "a fixed quality 1..100 (no size limit)",
                                    "dfJPGQual"};
inline constexpr Parameter kFrame{"Main", "Frame", K::Switch, 0, 1, 0, "", 0, "", "", "",
                                  "cbFrame"};
inline constexpr Parameter kText{"Main", "Text", K::Switch, 0, 1, 0, "", 0, "", "", "", "cbText"};
inline constexpr Parameter kExif{"Main", "Exif", K::Switch, 0, 1, 1, "", 0, "", "", "", "cbExif"};
inline constexpr Parameter kInternalJpeg{"Main", "InternalJPG", K::Switch, 0, 1, 0, "", 0, "", "",
                                         "", ""};
inline constexpr Parameter kFormat{"Main", "Format", K::Choice, 0, 0, 0, "format", 0, "FORMAT",
                                   "--format webp", "write jpeg, webp or avif files",
                                   "cmbFormat"};
inline constexpr Parameter kMetadataKeep{"Main", "MetadataKeep", K::Choice, 0, 0, 0, "metadata", 0,
                                         "CHOICE", "--metadata no-location",
                                         "the metadata kept: all, no-location, author or none",
                                         "cmbMetadata"};
inline constexpr Parameter kKeepFitting{"Main", "KeepFitting", K::Switch, 0, 1, 0, "keep-fitting",
                                        0, "", "--keep-fitting",
                                        "copy a JPEG that already fits and needs no change",
                                        "cbKeepFitting"};
inline constexpr Parameter kDownscale{"Main", "Downscale", K::Switch, 0, 1, 0, "downscale", 0, "",
                                      "--downscale",
                                      "make a picture smaller when the limit needs a quality "
                                      "below the minimum",
                                      "cbDownscale"};
inline constexpr Parameter kDownscaleMinQuality{"Main", "DownscaleMinQuality", K::Whole, 1, 100, 60,
                                                "min-quality", 0, "N", "--min-quality 60",
                                                "the minimum quality of --downscale, 1..100",
                                                "dfDownscaleMinQuality"};
inline constexpr Parameter kThreads{"Main", "Threads", K::Whole, 0, 64, 0, "threads", 0, "N",
                                    "--threads 2",
                                    "convert N pictures at once, 1..64 (0: one per processor)",
                                    ""};
inline constexpr Parameter kMemoryLimitMB{"Main", "MemoryLimitMB", K::Whole, 0, 1 << 24, 0,
                                          "memory-limit", 0, "MB", "--memory-limit 2048",
                                          "start pictures while their estimated memory fits MB "
                                          "megabytes (0: a quarter of the memory)",
                                          ""};

// [Destination]: where the outputs go and how they are named.
inline constexpr Parameter kDestDir{"Destination", "DestDir", K::Text, 0, 0, 0, "out", 0, "DIR",
                                    "--out web/", "write into the folder DIR", "dfDestDir"};
inline constexpr Parameter kPrefix{"Destination", "Prefix", K::Text, 0, 0, 0, "prefix", 0, "TEXT",
                                   "--prefix small_", "name outputs TEXT + the source's name",
                                   "dfPrefix"};
inline constexpr Parameter kSuffix{"Destination", "Suffix", K::Text, 0, 0, 0, "suffix", 0, "TEXT",
                                   "--suffix _web", "name outputs the source's name + TEXT",
                                   "dfSuffix"};
inline constexpr Parameter kNumberName{"Destination", "NumberName", K::Text, 0, 0, 0, "counter", 0,
                                       "PATTERN", "--counter Trip_###",
                                       "number the outputs; each # is a digit (at least one), "
                                       "the next number is kept in the settings",
                                       "dfNewName"};
inline constexpr Parameter kStartCounting{"Destination", "StartCounting", K::Whole,
                                          std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max(), 0, "", 0, "", "", "",
                                          "dfCountStart"};
inline constexpr Parameter kKeepFileDate{"Destination", "KeepFileDate", K::Switch, 0, 1, 0, "", 0,
                                         "", "", "", "cbUseOrigFiledate"};
inline constexpr Parameter kKeepFolders{"Destination", "KeepFolders", K::Switch, 0, 1, 0,
                                        "keep-folders", 0, "", "--keep-folders",
                                        "with --out: keep each picture's sub-folder below an "
                                        "added folder",
                                        "cbKeepFolders"};
inline constexpr Parameter kIfExists{"Destination", "IfExists", K::Choice, 0, 0, 0, "exists", 0,
                                     "POLICY", "--exists skip",
                                     "when an output exists: ask, skip, replace or number "
                                     "(\"name (2).jpg\"); without a display, ask skips",
                                     "cmbIfExists"};

// Options of one run, never stored.
inline constexpr Parameter kSettings{"", "", K::Text, 0, 0, 0, "settings", 0, "FILE",
                                     "--settings ~/web.ini",
                                     "read the options from FILE (written only to keep the "
                                     "counter)",
                                     ""};
inline constexpr Parameter kReport{"", "", K::Text, 0, 0, 0, "report", 0, "FILE",
                                   "--report run.jsonl",
                                   "write one JSON line per file to FILE (- for standard "
                                   "output)",
                                   ""};
inline constexpr Parameter kDryRun{"", "", K::Switch, 0, 1, 0, "dry-run", 0, "", "--dry-run",
                                   "write nothing; the report shows what would be written", ""};

}  // namespace parameter

// Every parameter, in the order --help lists those with an option.
const std::vector<const Parameter*>& Parameters();

// The parameter of the long option name (without "--"), or nullptr.
const Parameter* ParameterOfOption(std::string_view option);

// A stored whole number or switch: the key's value clamped into the parameter's range, the
// default when the key is missing or not a number.
int ReadParameter(const TIniFile& ini, const Parameter& p);
bool ReadSwitch(const TIniFile& ini, const Parameter& p);

// One line per stored whole number of ini that lies outside its range and so is read as the
// nearest value of the range ("[Main] Sharpen=5000 is outside 0..300; 300 is used").
std::vector<std::string> ValuesOutOfRange(const TIniFile& ini);

}  // namespace sw
