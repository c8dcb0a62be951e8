#pragma once

// What another process of the tests is doing, read from /proc.

#include <csignal>
#include <fstream>
#include <string>

namespace sw::test {

// Whether the process has its own handler for SIGTERM (and so keeps a signal that comes while
// it starts).
inline bool CatchesTermination(long long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
  }
  return false;
}

}  // namespace sw::test
