#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace sw::test {

// Sets the desktop's language variables (LC_ALL, LC_MESSAGES, LANG, LANGUAGE) for a test and
// puts the earlier values back when it goes. Unnamed variables are unset.
class DesktopLocale {
 public:
  explicit DesktopLocale(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      const auto it = values.find(name);
      if (it == values.end()) {
        unsetenv(name);
      } else {
        setenv(name, it->second.c_str(), 1);
      }
    }
  }
  // Only LANG, as a desktop session sets it.
  explicit DesktopLocale(const std::string& lang) : DesktopLocale({{"LANG", lang}}) {}
  ~DesktopLocale() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  DesktopLocale(const DesktopLocale&) = delete;
  DesktopLocale& operator=(const DesktopLocale&) = delete;

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace sw::test
