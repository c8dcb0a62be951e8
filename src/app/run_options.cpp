/*
 * Reads the "--" options of a command line and lays them over a job's settings. The table in
 * Options drives both parsing and help: ParseArguments finds an option's row by name and runs its
 * take, which checks the value and stores it in RunOptions, and RunOptionsUsage prints the same
 * rows. Arguments outside the table's reach go to SortArguments. ApplyTo runs later and overwrites
 * just the fields whose option was given, so job and destination must hold their base values
 * before it is called.
 */
#include "app/run_options.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "app/command_line.h"
#include "base/file_name.h"
#include "batch/destination.h"
#include "batch/destination_policy.h"
#include "batch/job.h"
#include "pipeline/formats/metadata_filter.h"
#include "pipeline/processing/output_format.h"

namespace sw {
namespace {

// A whole number in [low, high], all of text.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // An empty text and a number too large for int both come back as an error. Comparing ptr with
  // end refuses trailing characters, so "85%" fails although from_chars reads 85.
  if (error != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

// "800x600"; each side 1..65535.
std::optional<std::pair<int, int>> Box(const std::string& text) {
  // Splits at the first x, and WholeNumber refuses what is left over: "800x" has an empty height,
  // and "800x600x2" has the height "600x2", so neither is a box.
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  const auto width = WholeNumber(text.substr(0, x), 1, 65535);
  const auto height = WholeNumber(text.substr(x + 1), 1, 65535);
  if (!width || !height) return std::nullopt;
  return std::pair{*width, *height};
}

// One row of the option table. A switch's take must return true, because the message for a refused
// value appends the value field, which is null for a switch.
struct Option {
  const char* name;
  const char* value;  // the value's name in messages and help; nullptr for a switch
  const char* example;
  const char* help;
  // Takes the value (or nothing, for a switch); false when the value is bad.
  std::function<bool(RunOptions&, const std::string&)> take;
};

// The table is built on the first call and lives until the program ends, so pointers into it stay
// valid. In the rows, an assignment to an optional yields that optional, and bool() asks whether
// it holds a value: "--quality 101" stores nothing and is refused. For prefix and suffix this
// accepts an empty text, while out, counter, settings and report test the text itself and refuse
// one.
const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      {"fit", "WxH", "--fit 800x800", "resize into a box of W x H pixels (resize on)",
       [](RunOptions& o, const std::string& v) { return bool(o.fit = Box(v)); }},
      {"no-resize", nullptr, "--no-resize", "keep the pictures' size",
       [](RunOptions& o, const std::string&) { return o.noResize = true; }},
      {"limit", "SIZE", "--limit 300K", "keep each file within SIZE (300K, 1.5M; a plain number is KB)",
       [](RunOptions& o, const std::string& v) { return bool(o.limitKB = ParseSizeLimitKB(v)); }},
      {"quality", "N", "--quality 85", "a fixed JPEG quality 1..100 (no size limit)",
       [](RunOptions& o, const std::string& v) { return bool(o.quality = WholeNumber(v, 1, 100)); }},
      {"sharpen", "N", "--sharpen 50", "sharpen 0..300 after resizing (0 is off, 100 an amount of 1)",
       [](RunOptions& o, const std::string& v) { return bool(o.sharpen = WholeNumber(v, 0, 300)); }},
      {"format", "FORMAT", "--format webp", "write jpeg, webp or avif files",
       [](RunOptions& o, const std::string& v) {
         OutputFormat format;
         // The text is kept, not the parsed format; the local only serves the check, and ApplyTo
         // looks the name up again.
         o.format = v;
         return OutputFormatByName(v, format);
       }},
      {"metadata", "CHOICE", "--metadata no-location",
       "the metadata written: all, no-location, author or none",
       [](RunOptions& o, const std::string& v) {
         o.metadata = v;
         return ParseMetadataKeep(v).has_value();
       }},
      {"keep-fitting", nullptr, "--keep-fitting",
       "copy a JPEG that already fits and needs no change as it is",
       [](RunOptions& o, const std::string&) { return o.keepFitting = true; }},
      {"downscale", nullptr, "--downscale",
       "make a picture smaller when the limit needs a quality below the minimum",
       [](RunOptions& o, const std::string&) { return o.downscale = true; }},
      {"min-quality", "N", "--min-quality 60", "the minimum quality of --downscale, 1..100",
       [](RunOptions& o, const std::string& v) { return bool(o.minQuality = WholeNumber(v, 1, 100)); }},
      {"out", "DIR", "--out web/", "write into the folder DIR",
       [](RunOptions& o, const std::string& v) { return !(o.out = v)->empty(); }},
      {"prefix", "TEXT", "--prefix small_", "name outputs TEXT + the source's name",
       [](RunOptions& o, const std::string& v) { return bool(o.prefix = v); }},
      {"suffix", "TEXT", "--suffix _web", "name outputs the source's name + TEXT",
       [](RunOptions& o, const std::string& v) { return bool(o.suffix = v); }},
      {"counter", "PATTERN", "--counter Trip_###",
       "number the outputs; the # stand for the digits, the next number is kept in the settings",
       [](RunOptions& o, const std::string& v) { return !(o.counter = v)->empty(); }},
      {"keep-folders", nullptr, "--keep-folders",
       "with --out: keep each picture's sub-folder below an added folder",
       [](RunOptions& o, const std::string&) { return o.keepFolders = true; }},
      {"exists", "POLICY", "--exists skip",
       "when an output exists: ask, skip, replace or number (\"name (2).jpg\"); without a "
       "display, ask skips",
       [](RunOptions& o, const std::string& v) {
         o.exists = v;
         return ExistsPolicyFromText(v).has_value();
       }},
      {"settings", "FILE", "--settings ~/web.ini",
       "read the options from FILE (written only to keep the counter)",
       [](RunOptions& o, const std::string& v) { return !(o.settings = v)->empty(); }},
      {"threads", "N", "--threads 2", "convert N pictures at once, 1..64 (0: one per processor)",
       [](RunOptions& o, const std::string& v) { return bool(o.threads = WholeNumber(v, 0, 64)); }},
      {"memory-limit", "MB", "--memory-limit 2048",
       "start pictures only while their estimated memory fits MB megabytes (0: a quarter of the "
       "memory)",
       [](RunOptions& o, const std::string& v) {
         return bool(o.memoryLimitMB = WholeNumber(v, 0, 1 << 24));
       }},
      {"report", "FILE", "--report run.jsonl",
       "write one JSON line per file to FILE (- for standard output)",
       [](RunOptions& o, const std::string& v) { return !(o.report = v)->empty(); }},
      {"dry-run", nullptr, "--dry-run", "write nothing; the report shows what would be written",
       [](RunOptions& o, const std::string&) { return o.dryRun = true; }},
  };
  return options;
}

// The match is exact, including case, and null means there is no such option.
const Option* FindOption(const std::string& name) {
  for (const Option& option : Options()) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

std::optional<int> ParseSizeLimitKB(const std::string& text) {
  if (text.empty()) return std::nullopt;
  double unit = 1;  // in KB
  std::string number = text;
  const char last = text.back();
  if (last == 'K' || last == 'k') {
    number.pop_back();
  } else if (last == 'M' || last == 'm') {
    number.pop_back();
    unit = 1024;
  }
  // Leaves only digits with at most one point between them, so signs, exponents, ".5" and "5." are
  // refused before the conversion.
  if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos ||
      number.find('.') != number.rfind('.') || number.front() == '.' || number.back() == '.') {
    return std::nullopt;
  }
  double value = 0;
  const auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || ptr != number.data() + number.size()) return std::nullopt;
  // Fractions of a KB are dropped: "1.5M" gives 1536 and "2.7" gives 2, while "0.5K" becomes 0 and
  // is refused below. At the upper end "1953M" (1999872 KB) passes and "1954M" (2000896 KB) does
  // not.
  const double kb = std::floor(value * unit + 1e-9);
  if (!(kb >= 1) || kb > 2'000'000) return std::nullopt;  // up to about 2 GB
  return static_cast<int>(kb);
}

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  std::vector<std::string> rest;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Once "--" has been seen, an argument is a file name whatever it looks like. Before that,
    // those without a leading "--" wait in rest for SortArguments.
    if (optionsEnd || !argument.starts_with("--")) {
      if (optionsEnd) {
        parsed.files.push_back(argument);
      } else {
        rest.push_back(argument);
      }
      continue;
    }
    if (argument == "--") {
      optionsEnd = true;
      continue;
    }
    const auto eq = argument.find('=');
    // For "--fit=800x800" eq is 5, so three characters from position 2 give "fit". Without "=" the
    // count is npos, which takes the rest of the argument.
    const std::string name = argument.substr(2, eq == std::string::npos ? eq : eq - 2);
    const Option* option = FindOption(name);
    if (option == nullptr) {
      parsed.error = "unknown option \"" + argument.substr(0, eq) + "\"";
      return parsed;
    }
    std::string value;
    if (option->value == nullptr) {
      if (eq != std::string::npos) {
        parsed.error = "the option --" + name + " takes no value";
        return parsed;
      }
    } else if (eq != std::string::npos) {
      value = argument.substr(eq + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken as it stands, even if it starts with "--", and the loop does
      // not see it again.
      value = arguments[++i];
    } else {
      parsed.error = "the option --" + name + " needs a value (" + option->value + ")";
      return parsed;
    }
    // A refused value ends the parsing at once: options read so far stay set, but params and the
    // sorted files are not filled in, so error has to be looked at first.
    if (!option->take(parsed.options, value)) {
      parsed.error = "bad value \"" + value + "\" for --" + name + " (" + option->value +
                     ", for example " + option->example + ")";
      return parsed;
    }
    parsed.options.any = true;
  }
  CommandLine legacy = SortArguments(rest);
  parsed.params = std::move(legacy.params);
  // Files named after "--" follow those found by SortArguments.
  legacy.files.insert(legacy.files.end(), parsed.files.begin(), parsed.files.end());
  parsed.files = std::move(legacy.files);
  return parsed;
}

// The order of the steps settles conflicts, as the later one wins: --no-resize beats --fit,
// --quality beats --limit, and --counter beats --prefix and --suffix. The settings, report and
// dryRun options are not applied here and remain for the caller.
void RunOptions::ApplyTo(JobSettings& job, DestinationOptions& destination) const {
  MainSettings& main = job.main;
  if (fit) {
    main.resize = true;
    main.resizeWidth = fit->first;
    main.resizeHeight = fit->second;
  }
  if (noResize) main.resize = false;
  if (limitKB) {
    main.reduce = true;
    main.reduceToKB = *limitKB;
  }
  if (quality) {
    // A fixed quality and a size limit exclude each other, so the limit is switched off even when
    // it was set just above.
    main.reduce = false;
    job.fixedQuality = *quality;
  }
  if (sharpen) main.sharpen = *sharpen;
  if (format) OutputFormatByName(*format, main.format);
  // The fallback keeps the present choice if the text does not parse, which ParseArguments has
  // already ruled out for its own results.
  if (metadata) main.metadataKeep = ParseMetadataKeep(*metadata).value_or(main.metadataKeep);
  if (keepFitting) main.keepFitting = true;
  if (downscale) main.downscale = true;
  // Sets the number alone; downscaling itself stays as it was unless --downscale is given too.
  if (minQuality) main.downscaleMinQuality = *minQuality;
  if (threads) main.threads = *threads;
  if (memoryLimitMB) main.memoryLimitMB = *memoryLimitMB;
  if (out) {
    destination.dirFixed = true;
    destination.dirSource = false;
    destination.destDir = FileNameFromBytes(*out);
  }
  if (prefix || suffix) {
    destination.namePrefix = true;
    destination.nameCounter = false;
    // With just one of the two given, the other keeps the text destination already had.
    if (prefix) destination.prefix = FileNameFromBytes(*prefix);
    if (suffix) destination.suffix = FileNameFromBytes(*suffix);
  }
  if (counter) {
    destination.nameCounter = true;
    destination.namePrefix = false;
    destination.numberName = FileNameFromBytes(*counter);
  }
  if (keepFolders) destination.keepFolders = true;
  if (exists) destination.ifExists = ExistsPolicyFromText(*exists).value_or(destination.ifExists);
}

std::string RunOptionsUsage() {
  std::string text;
  for (const Option& option : Options()) {
    std::string head = std::string("  --") + option.name;
    if (option.value != nullptr) head += std::string(" ") + option.value;
    // Pads to the help column. A head of 24 characters or more would run straight into its help
    // text; the longest now, such as "  --metadata CHOICE", has 19.
    if (head.size() < 24) head.resize(24, ' ');
    text += head + option.help + "\n" + std::string(24, ' ') + "e.g. " + option.example + "\n";
  }
  return text;
}

}  // namespace sw
