// What every child of the program starts with, and how it ends. The command
// runner, the resident host's shell and the printer's command all start their
// children this way, so no child sees the program's own settings and none
// outlives it. Below the back ends, which stand on it. Internal to platform/.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace qv::platform {

// The setting through which the shell functions hand keys over (see
// KeysHandOver). A child that could read it could write keys the shell then
// types, so it is in `kHandOverVariables`.
inline constexpr const char* kKeysFileVariable = "QVR_KEYS_FILE";
// Settings of the program's hand-over with the shell that no child may see.
inline constexpr const char* kHandOverVariables[] = {kKeysFileVariable};

// The shell that runs a command line: $SHELL, else /bin/sh.
std::vector<std::string> ShellCommand(const std::string& commandLine);
// The user's shell for a session of its own: $SHELL, else /bin/sh.
std::vector<std::string> InteractiveShell();

// Takes the hand-over settings out of this process's environment.
void ScrubChildEnvironment();

// Call in a freshly forked child before it execs: every signal back to its
// default action, none blocked, and the environment scrubbed.
void PrepareChildProcess();

// A child's environment with one setting in place of any it had (TERM for a
// shell's terminal, the C locale for a client whose words are read), made
// before the fork: another thread may hold the allocator's lock at that
// moment, and a child that allocated would wait for it for ever (seen under
// the sanitizers' allocator). `Apply` in the child, after
// `PrepareChildProcess`, takes pointers only.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(std::string setting);  // "NAME=value"
  // The environment as it is now (the hand-over settings gone), with the setting.
  void Apply();

 private:
  std::string setting_;
  size_t nameLength_;        // of "NAME="
  std::vector<char*> env_;   // room for the environment and the setting
};

// In a forked child that must not outlive the program even when the program
// is killed outright (SIGKILL leaves it no chance to end the group): the child
// is killed when the program goes. `parent` is the program's pid, taken before
// the fork, so a program gone before this call is noticed too. The leader only:
// what it starts in turn is not covered.
void DieWithParent(pid_t parent);

// Ends `leader` and every process of its process group (a child started by
// forkpty or setsid leads a group of its own pid): SIGHUP, then SIGTERM, then
// SIGKILL, each after a short grace while any of the group is left (a stopped
// group is continued so it can act on them). With `hungUp` (its terminal was
// just closed, which sent the leader its SIGHUP) no SIGHUP follows.
// Reaps the leader unless `leaderReaped`; returns its wait status, or -1 when
// it was reaped before or could not be. Async-signal-safe: the fatal-signal
// path calls it.
int EndChildGroup(pid_t leader, bool leaderReaped, bool hungUp = false);

// The processes whose parent is this program now (a child of any of its
// threads, or an orphan it took as a subreaper).
std::vector<pid_t> OwnChildren();

// The groups the fatal-signal path ends: a child is watched from its start
// until its group has been ended. A few at once at most. `terminalFd`, the
// master side of the child's pseudo-terminal (or -1), is closed first, as
// when the child is ended normally.
void WatchChildGroup(pid_t leader, int terminalFd = -1);
void UnwatchChildGroup(pid_t leader);
// The watched group's terminal is closed by its owner: the fatal path leaves it.
void ForgetChildTerminal(pid_t leader);
// Ends every watched group (async-signal-safe): its terminal hung up, then
// EndChildGroup.
void EndWatchedChildGroups();

// Holds every signal back for its life, so that a signal arriving between a
// fork and `WatchChildGroup` cannot leave the new child running; the forked
// child gets a clean mask from `PrepareChildProcess`.
class HoldSignals {
 public:
  HoldSignals();
  ~HoldSignals();
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace qv::platform
