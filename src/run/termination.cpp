/*
 * Turns SIGTERM, SIGINT and SIGHUP into a stored signal number, which a run can poll, and a byte
 * on a socket pair, which wakes a listener.
 */
#include "run/termination.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include "base/atomic_file.h"

namespace sw {

namespace {

int terminationPipe[2] = {-1, -1};
volatile std::sig_atomic_t terminationSignal = 0;

void OnTerminationSignal(int signal) {
  // Stored before the byte is sent, so a listener woken by the socket already finds the signal.
  terminationSignal = signal;
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(terminationPipe[0], &byte, 1);
}

}  // namespace

int TerminationSignal() { return terminationSignal; }

int TerminationNotice() { return terminationPipe[1]; }

void CatchTerminationSignals() {
  // A repeated call keeps the sockets that listeners may already hold.
  if (terminationPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A wait for another program's settings lock ends with the program.
  SetFolderLockCancel([] { return terminationSignal != 0; });
}

}  // namespace sw
