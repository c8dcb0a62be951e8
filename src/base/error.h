#pragma once

#include <stdexcept>
#include <string>

namespace sw {

// Every failure the user may see is an Error carrying the text of the report.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A failure the user has already been told about: it still ends what it interrupts, but the
// error report passes it over instead of saying the same again.
class ReportedError : public Error {
 public:
  using Error::Error;
};

}  // namespace sw
