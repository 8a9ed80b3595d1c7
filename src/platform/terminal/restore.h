// Giving the terminal back on every way out. The one true global of the
// terminal back end: what a signal handler needs to restore the terminal.
// Internal to platform/.
#pragma once

#include <termios.h>

#include <string>

namespace qv::platform {

// Bytes the event loop finds in the signal pipe.
inline constexpr char kSignalResize = 'W';
inline constexpr char kSignalChild = 'C';
inline constexpr char kSignalContinued = 'R';

// Records how to give the terminal on `fd` back (its saved modes and the
// bytes that undo the takeover) and installs the handlers: fatal and crash
// signals restore and re-raise; a stop restores and stops; window changes,
// child ends and continues are written to the signal pipe.
void ArmRestore(int fd, const termios& saved, const std::string& restoreBytes);
// Replaces the bytes that undo the takeover (the resident host no longer
// holds the alternate screen).
void SetRestoreBytes(const std::string& restoreBytes);
// Puts the terminal back now (once; async-signal-safe). The handlers stay.
void RestoreTerminal();
// The takeover is in force again (after a stop and continue); true when the
// terminal had been put back meanwhile (a stop, not a SIGSTOP from outside).
bool RearmRestore();
// Puts the terminal back and removes the handlers.
void DisarmRestore();
// The read end of the signal pipe (non-blocking); -1 before ArmRestore.
int SignalPipe();

}  // namespace qv::platform
