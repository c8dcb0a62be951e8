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

// Marks a failure to write a settings file: what the user changed is not kept, which a run's
// or a session's exit status must show.
class SettingsWriteFault {
 public:
  virtual ~SettingsWriteFault() = default;
};

class SettingsWriteError : public Error, public SettingsWriteFault {
 public:
  using Error::Error;
};

class ReportedSettingsWriteError : public ReportedError, public SettingsWriteFault {
 public:
  using ReportedError::ReportedError;
};

// Whether e is a failure to write a settings file.
inline bool IsSettingsWriteFault(const std::exception& e) {
  return dynamic_cast<const SettingsWriteFault*>(&e) != nullptr;
}

}  // namespace sw
