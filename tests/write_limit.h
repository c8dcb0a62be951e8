#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace sw::test {

// A file system that fills up after `bytes`, without being root: while the object lives,
// writes that would make any file of this process larger than bytes fail with EFBIG (the
// signal that would otherwise end the process is ignored). Writes below the limit succeed,
// so a write is cut off part way, as on a full disk.
class TWriteLimit {
 public:
  explicit TWriteLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TWriteLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  TWriteLimit(const TWriteLimit&) = delete;
  TWriteLimit& operator=(const TWriteLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

}  // namespace sw::test
