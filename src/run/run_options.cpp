/*
 * Turns the command line into the settings of one run. A single table, Options(), ties each
 * option's parameter to the function that checks and stores its value; both the parser and the
 * help text walk it, so a new entry appears in both. ParseArguments fills a RunOptions without
 * touching any setting, and ApplyTo later writes only the given options over the stored ones.
 * Arguments that are not GNU options go through SortArguments, except those after "--".
 */
#include "run/run_options.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "run/command_line.h"
#include "base/file_name.h"
#include "batch/destination.h"
#include "batch/destination_policy.h"
#include "batch/job.h"
#include "batch/parameters.h"
#include "pipeline/formats/metadata_filter.h"
#include "pipeline/processing/output_format.h"

namespace sw {
namespace {

// A whole number in [low, high], all of text.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so "80x" is refused by ptr != end.
  // Empty text and a number too large for int come back as errors.
  if (error != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

// "800x600"; each side 1..65535.
std::optional<std::pair<int, int>> Box(const std::string& text) {
  // Only the first x splits: "800x600x2" leaves "600x2" as the height, which is no whole number,
  // and "x600" leaves an empty width.
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  const auto width = WholeNumber(text.substr(0, x), 1, 65535);
  const auto height = WholeNumber(text.substr(x + 1), 1, 65535);
  if (!width || !height) return std::nullopt;
  return std::pair{*width, *height};
}

// A command-line option: its parameter (name, value, help, range) and how it sets the run's
// options.
struct Option {
  // A reference, not a copy: the parameter must live as long as the static table in Options().
  const Parameter& parameter;
  // Takes the value (or nothing, for a switch); false when the value is bad.
  std::function<bool(RunOptions&, const std::string&)> take;
};

// A whole number in the parameter's range, all of text.
std::optional<int> WholeNumber(const std::string& text, const Parameter& p) {
  return WholeNumber(text, p.low, p.high);
}

const std::vector<Option>& Options() {
  using namespace parameter;
  // Each function stores the value and tells whether it was good. Assigning an optional result and
  // converting it to bool does both at once: "--quality abc" stores nothing and returns false. For
  // prefix and suffix the value is the text itself, so an empty one is accepted, while an empty
  // folder or file name is refused. Switches ignore the value and return the true they assign.
  static const std::vector<Option> options = {
      {kFit, [](RunOptions& o, const std::string& v) { return bool(o.fit = Box(v)); }},
      {kResize, [](RunOptions& o, const std::string&) { return o.noResize = true; }},
      {kReduceToKB,
       [](RunOptions& o, const std::string& v) { return bool(o.limitKB = ParseSizeLimitKB(v)); }},
      {kQuality,
       [](RunOptions& o, const std::string& v) { return bool(o.quality = WholeNumber(v, kQuality)); }},
      {kSharpen,
       [](RunOptions& o, const std::string& v) { return bool(o.sharpen = WholeNumber(v, kSharpen)); }},
      {kFormat,
       [](RunOptions& o, const std::string& v) {
         // Serves only to check the name; the text is what is kept, and ApplyTo looks it up again.
         OutputFormat format;
         o.format = v;
         return OutputFormatByName(v, format);
       }},
      {kMetadataKeep,
       [](RunOptions& o, const std::string& v) {
         o.metadata = v;
         return ParseMetadataKeep(v).has_value();
       }},
      {kKeepFitting, [](RunOptions& o, const std::string&) { return o.keepFitting = true; }},
      {kDownscale, [](RunOptions& o, const std::string&) { return o.downscale = true; }},
      {kDownscaleMinQuality,
       [](RunOptions& o, const std::string& v) {
         return bool(o.minQuality = WholeNumber(v, kDownscaleMinQuality));
       }},
      {kDestDir, [](RunOptions& o, const std::string& v) { return !(o.out = v)->empty(); }},
      {kPrefix, [](RunOptions& o, const std::string& v) { return bool(o.prefix = v); }},
      {kSuffix, [](RunOptions& o, const std::string& v) { return bool(o.suffix = v); }},
      // A pattern without "#" would give every file one name ("." the hidden ".jpg").
      {kNumberName,
       [](RunOptions& o, const std::string& v) {
         return (o.counter = v)->find('#') != std::string::npos;
       }},
      {kKeepFolders, [](RunOptions& o, const std::string&) { return o.keepFolders = true; }},
      {kIfExists,
       [](RunOptions& o, const std::string& v) {
         o.exists = v;
         return ExistsPolicyFromText(v).has_value();
       }},
      {kSettings, [](RunOptions& o, const std::string& v) { return !(o.settings = v)->empty(); }},
      {kThreads,
       [](RunOptions& o, const std::string& v) { return bool(o.threads = WholeNumber(v, kThreads)); }},
      {kMemoryLimitMB,
       [](RunOptions& o, const std::string& v) {
         return bool(o.memoryLimitMB = WholeNumber(v, kMemoryLimitMB));
       }},
      {kReport, [](RunOptions& o, const std::string& v) { return !(o.report = v)->empty(); }},
      {kDryRun, [](RunOptions& o, const std::string&) { return o.dryRun = true; }},
  };
  return options;
}

// Expects the name without its leading "--", in exact letter case. The pointer stays valid, as it
// points into the static table.
const Option* FindOption(const std::string& name) {
  for (const Option& option : Options()) {
    if (name == option.parameter.option) return &option;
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
  // Only digits with at most one point between them pass. Without this check from_chars would also
  // read forms such as "1e3" or "-5".
  if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos ||
      number.find('.') != number.rfind('.') || number.front() == '.' || number.back() == '.') {
    return std::nullopt;
  }
  double value = 0;
  const auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || ptr != number.data() + number.size()) return std::nullopt;
  // "1.5M" gives 1.5 * 1024 = 1536 and "300.9" gives 300.
  const double kb = std::floor(value * unit + 1e-9);
  // The range is checked while the value is still a double, so the cast below cannot overflow.
  // "0.5K" rounds down to 0 and is refused, whereas "0.5M" is 512.
  if (!(kb >= 1) || kb > 2'000'000) return std::nullopt;  // up to about 2 GB
  return static_cast<int>(kb);
}

// Stops at the first error. Names and parameters are handed over only once no option can follow,
// so after an error params and files are empty, while options keeps what was read before it.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  std::vector<std::string> rest;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Names after "--" are set apart from rest, so that SortArguments cannot take one that starts
    // with "/" for a parameter.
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
    // For "--fit=800x600" eq is 5, so 3 characters from position 2 give "fit". Without "=", eq is
    // npos and the name runs to the end.
    const std::string name = argument.substr(2, eq == std::string::npos ? eq : eq - 2);
    const Option* option = FindOption(name);
    if (option == nullptr) {
      parsed.error = "unknown option \"" + argument.substr(0, eq) + "\"";
      return parsed;
    }
    std::string value;
    const Parameter& p = option->parameter;
    if (!p.TakesValue()) {
      // Even an empty value is refused here: "--dry-run=" is an error.
      if (eq != std::string::npos) {
        parsed.error = "the option --" + name + " takes no value";
        return parsed;
      }
    } else if (eq != std::string::npos) {
      value = argument.substr(eq + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken as it stands, even when it starts with "--", and the increment
      // keeps the loop from reading it again as an option.
      value = arguments[++i];
    } else {
      parsed.error = "the option --" + name + " needs a value (" + std::string(p.valueName) + ")";
      return parsed;
    }
    // An option given twice keeps its last value, as each call overwrites the field.
    if (!option->take(parsed.options, value)) {
      parsed.error = "bad value \"" + value + "\" for --" + name + " (" +
                     std::string(p.valueName) + ", for example " + std::string(p.example) + ")";
      return parsed;
    }
    // Legacy "/Name=value" parameters and file names leave this false.
    parsed.options.any = true;
  }
  CommandLine legacy = SortArguments(rest);
  parsed.params = std::move(legacy.params);
  // Names given before "--" come first, then those after it, each group in its own order.
  legacy.files.insert(legacy.files.end(), parsed.files.begin(), parsed.files.end());
  parsed.files = std::move(legacy.files);
  return parsed;
}

// The order of the steps settles conflicts, as a later one overwrites an earlier one: --no-resize
// beats --fit, --quality beats --limit, and --counter beats --prefix and --suffix. The options
// settings, report and dryRun are not applied here.
void RunOptions::ApplyTo(JobSettings& job, DestinationOptions& destination) const {
  MainSettings& main = job.main;
  if (fit) {
    main.resize = true;
    main.resizeWidth = fit->first;
    main.resizeHeight = fit->second;
    main.exactBox = true;
  }
  if (noResize) main.resize = false;
  if (limitKB) {
    main.reduce = true;
    main.reduceToKB = *limitKB;
  }
  // With "--limit 300K --quality 80" the 300 is stored, but the limit is off and the quality is
  // fixed at 80.
  if (quality) {
    main.reduce = false;
    job.fixedQuality = *quality;
  }
  if (sharpen) main.sharpen = *sharpen;
  if (format) OutputFormatByName(*format, main.format);
  // A text that does not parse leaves the stored setting as it is.
  if (metadata) main.metadataKeep = ParseMetadataKeep(*metadata).value_or(main.metadataKeep);
  if (keepFitting) main.keepFitting = true;
  if (downscale) main.downscale = true;
  if (minQuality) main.downscaleMinQuality = *minQuality;
  if (threads) main.threads = *threads;
  if (memoryLimitMB) main.memoryLimitMB = *memoryLimitMB;
  if (out) {
    destination.dirFixed = true;
    destination.dirSource = false;
    destination.destDir = FileNameFromBytes(*out);
  }
  // With only one of the two given, the other keeps its stored text and is still part of the
  // destination options.
  if (prefix || suffix) {
    destination.namePrefix = true;
    destination.nameCounter = false;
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
    const Parameter& p = option.parameter;
    std::string head = "  --" + std::string(p.option);
    if (p.TakesValue()) head += " " + std::string(p.valueName);
    // Only shorter heads are padded to the help column; resize would cut a longer one.
    if (head.size() < 24) head.resize(24, ' ');
    text += head + std::string(p.help) + "\n" + std::string(24, ' ') + "e.g. " +
            std::string(p.example) + "\n";
  }
  return text;
}

}  // namespace sw
