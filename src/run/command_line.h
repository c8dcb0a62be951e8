#pragma once

#include <string>
#include <vector>

namespace sw {

// The arguments 1..N of a command line, sorted into parameters and file names.
struct CommandLine {
  std::vector<std::string> params;  // "/Name=value", as typed, in command-line order
  std::vector<std::string> files;   // every other argument that is not ignored
};

// Sorts arguments (without argument 0). An argument is a parameter when it starts with "/",
// holds an "=", and the part before its first "=" holds no further "/". An argument that
// starts with "/" and has neither "=" nor a further "/" is ignored. Everything else, such as
// "/home/ann/pic.jpg", is a file name.
CommandLine SortArguments(const std::vector<std::string>& arguments);

// The value of the first parameter whose name part (text before the first "=", with the
// leading "/") equals name without regard to case; "" when none matches.
std::string FindParam(const std::vector<std::string>& params, const std::string& name);

}  // namespace sw
