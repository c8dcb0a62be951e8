#include "pipeline/formats/heif_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/error.h"
#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/reader_support.h"

extern char** environ;

namespace sw {
namespace {

// The answer on the child's standard output, in this machine's byte order:
//   "SWH1", then either
//   kSized, width, height (after the checks, before decoding), then
//   kPicture, width, height, EXIF bytes, the EXIF block, width x height TColor32 pixels;
//   or, at any point, kFailed, text bytes, the text (the reader's sw::Error).
constexpr char kMagic[4] = {'S', 'W', 'H', '1'};
enum : std::uint32_t { kSized = 1, kPicture = 2, kFailed = 3 };
constexpr std::uint32_t kMaxMessage = 64 * 1024;
constexpr std::uint32_t kMaxExif = 64u << 20;
// What the child says on standard error is kept to this much (its end) for the message.
constexpr std::size_t kMaxDiagnostics = 2048;
// As heif_reader.cpp: no picture of more pixels than the file has bytes times this.
constexpr std::uint64_t kMaxPixelsPerFileByte = 65536;
constexpr char kProgramName[] = "shrinkwell-heif-decoder";

std::atomic<THeifDecoding> gDecoding{THeifDecoding::kChildProcess};

std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}
std::string& ProgramOverride() {
  static std::string path;
  return path;
}
THeifTimeLimit& TimeLimit() {
  static THeifTimeLimit limit;
  return limit;
}

std::string ExecutableFolder() {
  char buffer[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return "./";
  const std::string path(buffer, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

using TClock = std::chrono::steady_clock;

// The running child: killed and reaped on every way out that did not wait for it.
class TChild {
 public:
  ~TChild() {
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    if (pid > 0) {
      kill(pid, SIGKILL);
      Reap();
    }
  }
  int Reap() {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return status;
  }

  pid_t pid = -1;
  int out = -1;  // its standard output
  int err = -1;  // its standard error
  std::string diagnostics;  // the end of what it wrote to standard error
};

enum class TRead { kDone, kEnd, kTimeout };

// Reads exactly size bytes of the child's output before the deadline, keeping what it
// writes to standard error meanwhile.
TRead ReadExactly(TChild& child, void* buffer, std::size_t size, TClock::time_point deadline) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    if (left.count() <= 0) return TRead::kTimeout;
    pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    const int ready = poll(fds, child.err >= 0 ? 2 : 1,
                           static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return TRead::kEnd;
    if (child.err >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char text[512];
      const ssize_t n = read(child.err, text, sizeof text);
      if (n > 0) {
        child.diagnostics.append(text, static_cast<std::size_t>(n));
        if (child.diagnostics.size() > kMaxDiagnostics) {
          child.diagnostics.erase(0, child.diagnostics.size() - kMaxDiagnostics);
        }
      } else if (n == 0 || errno != EINTR) {
        close(child.err);
        child.err = -1;
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(child.out, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return TRead::kEnd;
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  return TRead::kDone;
}

// The last line the child wrote to standard error, if any (libheif's failed assertion).
std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const auto newline = text.find_last_of('\n');
  if (newline != std::string::npos) text.erase(0, newline + 1);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  return text;
}

[[noreturn]] void ThrowDecoderFailed(const std::string& name, const std::string& why,
                                     const std::string& diagnostics = {}) {
  std::string text = "the HEIF decoder failed on this file (" + why;
  const std::string said = LastLine(diagnostics);
  if (!said.empty()) text += "; it said: " + said;
  ThrowFileError(name, text + ")");
}

// Why the child ended: its exit status or signal.
std::string Ending(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* what = sigdescr_np(signal);  // unlike strsignal, safe in any thread
    return std::string("it crashed: ") + (what != nullptr ? what : "signal") + " (signal " +
           std::to_string(signal) + ")";
  }
  if (WIFEXITED(status)) return "it ended with status " + std::to_string(WEXITSTATUS(status));
  return "it ended";
}

// The failure after the child's answer broke off: how it ended, or that it took too long.
[[noreturn]] void ThrowBrokenOff(TChild& child, TRead how, const std::string& name,
                                 std::chrono::milliseconds limit, TClock::time_point deadline) {
  if (how == TRead::kTimeout) {
    kill(child.pid, SIGKILL);
    child.Reap();
    ThrowDecoderFailed(name,
                       "it took longer than " + std::to_string((limit.count() + 999) / 1000) +
                           " s and was stopped",
                       child.diagnostics);
  }
  // The answer ended early: the child is ending or has ended. What it said on standard error
  // until it ends (its end closes that pipe), within the time left.
  while (child.err >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    pollfd fd{child.err, POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) == 0) {
      kill(child.pid, SIGKILL);  // alive without its answer: no end is awaited
      break;
    }
    char text[512];
    const ssize_t n = read(child.err, text, sizeof text);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    child.diagnostics.append(text, static_cast<std::size_t>(n));
    if (child.diagnostics.size() > kMaxDiagnostics) {
      child.diagnostics.erase(0, child.diagnostics.size() - kMaxDiagnostics);
    }
  }
  const int status = child.Reap();
  ThrowDecoderFailed(name, Ending(status), child.diagnostics);
}

// --- the helper's side ---

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteWord(std::uint32_t value) { return WriteAll(1, &value, sizeof value); }

bool WriteFailure(const std::string& text) {
  const std::string shown = text.substr(0, kMaxMessage);
  return WriteWord(kFailed) && WriteWord(static_cast<std::uint32_t>(shown.size())) &&
         WriteAll(1, shown.data(), shown.size());
}

}  // namespace

void SetHeifDecoding(THeifDecoding decoding) { gDecoding = decoding; }
THeifDecoding HeifDecoding() { return gDecoding; }

void SetHeifDecoderProgram(const std::string& path) {
  const std::lock_guard lock(SettingsMutex());
  ProgramOverride() = path;
}

std::string HeifDecoderProgram() {
  {
    const std::lock_guard lock(SettingsMutex());
    if (!ProgramOverride().empty()) return ProgramOverride();
  }
  static const std::string path = ExecutableFolder() + kProgramName;
  return path;
}

void SetHeifDecoderTimeLimit(const THeifTimeLimit& limit) {
  const std::lock_guard lock(SettingsMutex());
  TimeLimit() = limit;
}

std::chrono::milliseconds HeifDecoderTimeLimit(std::uint64_t pixels) {
  const std::lock_guard lock(SettingsMutex());
  const std::uint64_t megapixels = (pixels + 999'999) / 1'000'000;
  return TimeLimit().base + TimeLimit().perMegapixel * static_cast<std::int64_t>(megapixels);
}

void DecodeHeifInChild(int fd, std::uint64_t size, const std::string& name, TBitmap32& target,
                       TEmbeddedData* embedded) {
  const std::string program = HeifDecoderProgram();
  if (access(program.c_str(), X_OK) != 0) {
    ThrowDecoderFailed(name, "the decoder program " + program + " is missing");
  }
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) ThrowDecoderFailed(name, "no pipe for it");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    ThrowDecoderFailed(name, "no pipe for it");
  }
  TChild child;
  child.out = out[0];
  child.err = err[0];
  // A larger pipe takes the pixels in fewer turns; a hint only.
  fcntl(out[1], F_SETPIPE_SZ, 1 << 20);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Signals as a new program expects them, whatever this thread blocks or ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string nameArgument = name;
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--decode"),
                  nameArgument.data(), nullptr};
  const int spawned = posix_spawn(&child.pid, program.c_str(), &actions, &attributes, argv,
                                  environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    child.pid = -1;
    ThrowDecoderFailed(name, std::string("it could not be started: ") + std::strerror(spawned));
  }

  const TClock::time_point start = TClock::now();
  std::chrono::milliseconds limit = HeifDecoderTimeLimit(0);
  const auto broken = [&](TRead read) {
    ThrowBrokenOff(child, read, name, limit, start + limit);
  };
  const auto word = [&]() {
    std::uint32_t value = 0;
    const TRead read = ReadExactly(child, &value, sizeof value, start + limit);
    if (read != TRead::kDone) broken(read);
    return value;
  };
  const auto damaged = [&]() { ThrowDecoderFailed(name, "its answer was damaged"); };
  // A failure the reader found in the child: its text as the in-process reader gives it.
  const auto failed = [&]() {
    const std::uint32_t length = word();
    if (length > kMaxMessage) damaged();
    std::string text(length, '\0');
    const TRead read = ReadExactly(child, text.data(), length, start + limit);
    if (read != TRead::kDone) broken(read);
    throw Error(text);
  };

  char magic[sizeof kMagic];
  if (const TRead read = ReadExactly(child, magic, sizeof magic, start + limit);
      read != TRead::kDone) {
    broken(read);
  }
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) damaged();
  std::uint32_t kind = word();
  if (kind == kFailed) failed();
  if (kind != kSized) damaged();
  // The size the child accepted, held to this process's own limits before anything else.
  const auto acceptedWidth = static_cast<std::int32_t>(word());
  const auto acceptedHeight = static_cast<std::int32_t>(word());
  CheckPictureSize(name, acceptedWidth, acceptedHeight);
  const std::uint64_t accepted = std::uint64_t(acceptedWidth) * std::uint64_t(acceptedHeight);
  CheckCompressionRatio(name, accepted, size, kMaxPixelsPerFileByte);
  limit = HeifDecoderTimeLimit(accepted);

  kind = word();
  if (kind == kFailed) failed();
  if (kind != kPicture) damaged();
  const auto width = static_cast<std::int32_t>(word());
  const auto height = static_cast<std::int32_t>(word());
  if (!PictureSizeAllowed(width, height) ||
      std::uint64_t(width) * std::uint64_t(height) > accepted) {
    damaged();
  }
  const std::uint32_t exifSize = word();
  if (exifSize > kMaxExif || exifSize > size) damaged();
  std::vector<std::uint8_t> exif(exifSize);
  if (const TRead read = ReadExactly(child, exif.data(), exif.size(), start + limit);
      read != TRead::kDone) {
    broken(read);
  }
  TBitmap32 picture;
  picture.SetSizeForOverwrite(width, height);
  if (const TRead read = ReadExactly(child, picture.Bits(),
                                     std::size_t(width) * std::size_t(height) * sizeof(TColor32),
                                     start + limit);
      read != TRead::kDone) {
    broken(read);
  }
  // The child ends right after its answer; anything but a clean end fails the file too.
  std::uint8_t extra;
  const TRead end = ReadExactly(child, &extra, 1, start + limit);
  if (end == TRead::kDone) damaged();
  if (end == TRead::kTimeout) broken(end);
  const int status = child.Reap();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ThrowDecoderFailed(name, Ending(status), child.diagnostics);
  }
  if (embedded != nullptr) {
    *embedded = TEmbeddedData{};
    embedded->exif = std::move(exif);
    embedded->orientationApplied = true;
  }
  target = std::move(picture);
}

int HeifDecoderMain(int argc, char** argv) {
  // A crash here is reported by the parent; no core file for it.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  signal(SIGPIPE, SIG_DFL);
  if (argc != 3 || std::strcmp(argv[1], "--decode") != 0) {
    const char usage[] =
        "usage: shrinkwell-heif-decoder --decode NAME < file.heic > answer\n"
        "Decodes a HEIF or AVIF file for Shrinkwell, which starts it.\n";
    WriteAll(2, usage, sizeof usage - 1);
    return 2;
  }
  const std::string name = argv[2];
  SetHeifDecoding(THeifDecoding::kInProcess);
  // A new process faults in every page it fills; 2 MB pages for the picture make that fewer.
  SetHugePagesForLargePictures(true);
  if (!WriteAll(1, kMagic, sizeof kMagic)) _exit(1);
  try {
    // The whole file from standard input, from its start.
    struct stat st {};
    if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) ThrowFileError(name, "cannot read file");
    if (static_cast<std::uint64_t>(st.st_size) > kMaxWholeFileBytes) {
      ThrowFileError(name, "file too large");
    }
    TFileBytes bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pread(0, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ThrowFileError(name, "cannot read file");
      done += static_cast<std::size_t>(n);
    }
    TBitmap32 picture;
    TEmbeddedData embedded;
    DecodeHeifInProcess(bytes.data(), bytes.size(), name, picture, &embedded,
                        [](int width, int height) {
                          if (!WriteWord(kSized) || !WriteWord(std::uint32_t(width)) ||
                              !WriteWord(std::uint32_t(height))) {
                            _exit(1);
                          }
                        });
    const std::size_t pixels = std::size_t(picture.Width()) * std::size_t(picture.Height());
    const bool written =
        WriteWord(kPicture) && WriteWord(std::uint32_t(picture.Width())) &&
        WriteWord(std::uint32_t(picture.Height())) &&
        WriteWord(std::uint32_t(embedded.exif.size())) &&
        WriteAll(1, embedded.exif.data(), embedded.exif.size()) &&
        WriteAll(1, picture.Bits(), pixels * sizeof(TColor32));
    // Out at once: nothing of libheif's teardown can fail the answer given.
    _exit(written ? 0 : 1);
  } catch (const Error& e) {
    _exit(WriteFailure(e.what()) ? 0 : 1);
  } catch (const std::bad_alloc&) {
    _exit(WriteFailure("\"" + name + "\": picture too large") ? 0 : 1);
  } catch (const std::exception& e) {
    _exit(WriteFailure("\"" + name + "\": " + e.what()) ? 0 : 1);
  }
}

}  // namespace sw
