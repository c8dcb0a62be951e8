#pragma once

#include <stdexcept>
#include <string>

namespace sw {

// Every failure the user may see is an Error carrying the text of the report.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace sw
