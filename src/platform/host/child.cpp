#include "platform/host/child.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace qv::platform {

namespace {

// How long a group has to go after SIGHUP, and again after SIGTERM.
constexpr int kGraceMs = 250;
constexpr int kPollMs = 10;

constexpr int kWatchSlots = 4;
std::atomic<pid_t> watched[kWatchSlots];

void SleepMs(int ms) {
  timespec ts{0, long(ms) * 1000000L};
  while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
  }
}

struct Ending {
  pid_t leader;
  bool reaped;
  int status = -1;

  void Reap() {
    if (reaped) return;
    int ws = 0;
    pid_t r = waitpid(leader, &ws, WNOHANG);
    if (r == leader) status = ws;
    if (r == leader || (r < 0 && errno == ECHILD)) reaped = true;
  }
  // Nothing of the group is left (the leader reaped, no other member alive or
  // waiting for its parent).
  bool Gone() {
    Reap();
    return reaped && kill(-leader, 0) < 0 && errno == ESRCH;
  }
  void Signal(int sig) {
    kill(-leader, sig);
    // Until the child has made its own group, the group signal misses it.
    if (!reaped) kill(leader, sig);
  }
  bool GoneWithin(int ms) {
    for (int t = 0; t < ms; t += kPollMs) {
      if (Gone()) return true;
      SleepMs(kPollMs);
    }
    return Gone();
  }
};

}  // namespace

void ScrubChildEnvironment() {
  for (const char* name : kHandOverVariables) unsetenv(name);
}

void PrepareChildProcess() {
  // The parent handles or ignores signals of its own; the child starts clean.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  ScrubChildEnvironment();
}

void DieWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
}

int EndChildGroup(pid_t leader, bool leaderReaped) {
  // Never our own group, nor every process we may signal.
  if (leader <= 1 || leader == getpgrp()) return -1;
  const int savedErrno = errno;
  Ending e{leader, leaderReaped};
  if (!e.Gone()) {
    e.Signal(SIGHUP);
    e.Signal(SIGCONT);
    if (!e.GoneWithin(kGraceMs)) {
      e.Signal(SIGTERM);
      e.Signal(SIGCONT);
      if (!e.GoneWithin(kGraceMs)) {
        e.Signal(SIGKILL);
        // SIGKILL cannot be refused; only the reaping is left to wait for.
        e.GoneWithin(kGraceMs);
      }
    }
  }
  errno = savedErrno;
  return e.status;
}

void WatchChildGroup(pid_t leader) {
  for (std::atomic<pid_t>& slot : watched) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, leader)) return;
  }
}

void UnwatchChildGroup(pid_t leader) {
  for (std::atomic<pid_t>& slot : watched) {
    pid_t mine = leader;
    slot.compare_exchange_strong(mine, 0);
  }
}

void EndWatchedChildGroups() {
  for (std::atomic<pid_t>& slot : watched) {
    if (pid_t leader = slot.exchange(0)) EndChildGroup(leader, false);
  }
}

HoldSignals::HoldSignals() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &saved_);
}

HoldSignals::~HoldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace qv::platform
