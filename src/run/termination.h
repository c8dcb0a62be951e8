#pragma once

namespace sw {

// Installs handlers of SIGTERM, SIGINT and SIGHUP (a session's end, Ctrl+C in a terminal) at
// once, so that a signal that comes while the program starts is kept (call early in main).
// A run that sees the signal stops; a window closes (CloseOnTermination).
void CatchTerminationSignals();

// The signal that asked the program to end; 0 for none. A run that sees it stops.
int TerminationSignal();

// A socket that becomes readable when a termination signal came (one byte per signal, to be
// read by the one who listens); -1 when the handlers could not be installed.
int TerminationNotice();

}  // namespace sw
