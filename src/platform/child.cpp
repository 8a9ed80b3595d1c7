#include "platform/child.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace qv::platform {

namespace {

// How long a group has to go after SIGHUP, and again after SIGTERM.
constexpr int kGraceMs = 250;
constexpr int kPollMs = 10;

constexpr int kWatchSlots = 4;
std::atomic<pid_t> watched[kWatchSlots];
std::atomic<int> watchedFd[kWatchSlots] = {-1, -1, -1, -1};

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
    if (!reaped) {
      int ws = 0;
      pid_t r = waitpid(leader, &ws, WNOHANG);
      if (r == leader) status = ws;
      if (r == leader || (r < 0 && errno == ECHILD)) reaped = true;
    }
    // Members of the group that came to this program as orphans (it is a
    // subreaper while a command runs) are its to reap, once the leader is.
    while (reaped && waitpid(-leader, nullptr, WNOHANG) > 0) {
    }
  }
  // Nothing of the group is left (the leader reaped, no other member alive or
  // waiting for its parent).
  bool Gone() {
    Reap();
    return reaped && kill(-leader, 0) < 0 && errno == ESRCH;
  }
  // Once: a shell given a second SIGHUP while it handles the first quits at
  // once, before it hangs up its jobs.
  void Signal(int sig) {
    // Until the child has made its own group, the group signal misses it.
    if (kill(-leader, sig) < 0 && errno == ESRCH && !reaped) kill(leader, sig);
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

ChildEnvironment::ChildEnvironment(std::string setting)
    : setting_(std::move(setting)), nameLength_(setting_.find('=') + 1) {
  size_t n = 0;
  while (::environ && ::environ[n]) ++n;
  env_.assign(n + 2, nullptr);
}

void ChildEnvironment::Apply() {
  // Scrubbing only took settings out, so the room made before is enough.
  size_t n = 0;
  for (char** e = ::environ; e && *e && n + 2 < env_.size(); ++e) {
    if (std::strncmp(*e, setting_.c_str(), nameLength_) != 0) env_[n++] = *e;
  }
  env_[n++] = setting_.data();
  env_[n] = nullptr;
  ::environ = env_.data();
}

void DieWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
}

int EndChildGroup(pid_t leader, bool leaderReaped, bool hungUp) {
  // Never our own group, nor every process we may signal.
  if (leader <= 1 || leader == getpgrp()) return -1;
  const int savedErrno = errno;
  Ending e{leader, leaderReaped};
  if (!e.Gone()) {
    // A terminal hung up has sent its SIGHUP: another would find a shell
    // still handling that one, and it would quit without hanging up its jobs.
    if (!hungUp) {
      e.Signal(SIGHUP);
      e.Signal(SIGCONT);
    }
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

std::vector<pid_t> OwnChildren() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    char stat[512];
    const std::string path = std::string("/proc/") + e->d_name + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // ended meanwhile
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) continue;
    stat[n] = '\0';
    // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
    const char* close = std::strrchr(stat, ')');
    char state = 0;
    long ppid = 0;
    if (close && std::sscanf(close + 1, " %c %ld", &state, &ppid) == 2 && ppid == self) {
      children.push_back(pid_t(std::atol(e->d_name)));
    }
  }
  closedir(proc);
  return children;
}

void WatchChildGroup(pid_t leader, int terminalFd) {
  for (int i = 0; i < kWatchSlots; ++i) {
    pid_t empty = 0;
    if (watched[i].compare_exchange_strong(empty, leader)) {
      watchedFd[i] = terminalFd;
      return;
    }
  }
}

void UnwatchChildGroup(pid_t leader) {
  for (int i = 0; i < kWatchSlots; ++i) {
    pid_t mine = leader;
    if (watched[i].compare_exchange_strong(mine, 0)) watchedFd[i] = -1;
  }
}

void ForgetChildTerminal(pid_t leader) {
  for (int i = 0; i < kWatchSlots; ++i) {
    if (watched[i] == leader) watchedFd[i] = -1;
  }
}

void EndWatchedChildGroups() {
  for (int i = 0; i < kWatchSlots; ++i) {
    const pid_t leader = watched[i].exchange(0);
    const int fd = watchedFd[i].exchange(-1);
    if (!leader) continue;
    // A signal alone can be lost: an interactive shell that takes its SIGHUP
    // while readline sets itself up only notes it and sleeps on, and is
    // killed before it hangs up its jobs. Its terminal hung up wakes it.
    if (fd >= 0) close(fd);
    EndChildGroup(leader, false, fd >= 0);
  }
}

HoldSignals::HoldSignals() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &saved_);
}

HoldSignals::~HoldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

std::vector<std::string> InteractiveShell() {
  const char* shell = std::getenv("SHELL");
  return {shell && *shell ? shell : "/bin/sh"};
}

std::vector<std::string> ShellCommand(const std::string& commandLine) {
  std::vector<std::string> argv = InteractiveShell();
  argv.push_back("-c");
  argv.push_back(commandLine);
  return argv;
}

}  // namespace qv::platform
