/*
 * Splits a command line into parameters and file names, then looks up values among the parameters.
 * SortArguments keeps each parameter as typed, so FindParam cuts it at its first "=" again and
 * compares names through SameText.
 */
#include "run/command_line.h"

#include <algorithm>
#include <cctype>

namespace sw {
namespace {

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

CommandLine SortArguments(const std::vector<std::string>& arguments) {
  CommandLine result;
  for (const auto& arg : arguments) {
    if (arg.empty()) continue;
    if (arg.front() != '/') {
      result.files.push_back(arg);
      continue;
    }
    const auto eq = arg.find('=');
    const auto name = arg.substr(0, eq);  // the whole argument when there is no "="
    // Only the name part is searched: "/Out=/tmp/a" stays a parameter, while "/tmp/a=b" is a file.
    if (name.find('/', 1) != std::string::npos) {
      result.files.push_back(arg);  // an absolute path
    } else if (eq != std::string::npos) {
      result.params.push_back(arg);
    }
    // "/x" without "=": neither a parameter nor a file.
  }
  return result;
}

std::string FindParam(const std::vector<std::string>& params, const std::string& name) {
  for (const auto& param : params) {
    const auto eq = param.find('=');
    if (eq == std::string::npos) continue;
    // The first match wins, and "/Name=" gives "" just as no match does.
    if (SameText(param.substr(0, eq), name)) return param.substr(eq + 1);
  }
  return {};
}

}  // namespace sw
