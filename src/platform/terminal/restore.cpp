#include "platform/terminal/restore.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/child.h"
#include "platform/platform.h"

namespace qv::platform {

namespace {

// Every signal whose default action ends the process (the crash signals
// among them): the terminal is given back first.
constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGSEGV, SIGABRT, SIGBUS,
                                 SIGFPE,  SIGILL,  SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                                 SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE,   SIGTRAP, SIGSYS,
                                 SIGPWR,  SIGSTKFLT};
constexpr int kPipedSignals[] = {SIGWINCH, SIGCHLD, SIGCONT};

// Everything a handler touches is plain data set up before the handlers exist.
struct RestoreState {
  int fd = -1;
  termios saved{};
  char bytes[1024] = {};
  size_t length = 0;
  std::atomic<bool> armed{false};
  int pipe[2] = {-1, -1};
  struct sigaction old[NSIG] = {};
};
RestoreState state;

void WriteAllSafe(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

void FatalHandler(int sig) {
  RemoveTemporaryFiles();
  RemoveSignature();
  RestoreTerminal();
  // No command outlives the program.
  EndWatchedChildGroups();
  // Die of the signal itself, so the parent sees why.
  signal(sig, SIG_DFL);
  raise(sig);
}

void StopHandler(int) {
  int saved = errno;
  RestoreTerminal();
  kill(getpid(), SIGSTOP);
  errno = saved;
}

void PipeHandler(int sig) {
  int saved = errno;
  char c = sig == SIGWINCH ? kSignalResize : sig == SIGCHLD ? kSignalChild : kSignalContinued;
  if (write(state.pipe[1], &c, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
  errno = saved;
}

void Handle(int sig, void (*fn)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, &state.old[sig]);
}

// A signal the program was started with ignored (nohup, a parent's trap)
// stays ignored: it would not have ended the program.
void HandleFatal(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  if (now.sa_handler == SIG_IGN) {
    state.old[sig] = now;
    return;
  }
  Handle(sig, FatalHandler, 0);
}

void MakePipe() {
  if (state.pipe[0] >= 0) return;
  if (pipe(state.pipe) != 0) return;
  for (int fd : state.pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

}  // namespace

void ArmRestore(int fd, const termios& saved, const std::string& restoreBytes) {
  MakePipe();
  state.fd = fd;
  state.saved = saved;
  state.length = std::min(restoreBytes.size(), sizeof state.bytes);
  std::memcpy(state.bytes, restoreBytes.data(), state.length);
  state.armed = true;
  for (int sig : kFatalSignals) HandleFatal(sig);
  Handle(SIGTSTP, StopHandler, SA_RESTART);
  for (int sig : kPipedSignals) Handle(sig, PipeHandler, SA_RESTART);
}

void SetRestoreBytes(const std::string& restoreBytes) {
  const bool armed = state.armed.exchange(false);
  state.length = std::min(restoreBytes.size(), sizeof state.bytes);
  std::memcpy(state.bytes, restoreBytes.data(), state.length);
  state.armed = armed;
}

void RestoreTerminal() {
  if (!state.armed.exchange(false)) return;
  WriteAllSafe(state.fd, state.bytes, state.length);
  tcsetattr(state.fd, TCSADRAIN, &state.saved);
}

bool RearmRestore() { return !state.armed.exchange(true); }

void DisarmRestore() {
  RestoreTerminal();
  for (int sig : kFatalSignals) sigaction(sig, &state.old[sig], nullptr);
  sigaction(SIGTSTP, &state.old[SIGTSTP], nullptr);
  for (int sig : kPipedSignals) sigaction(sig, &state.old[sig], nullptr);
}

int SignalPipe() { return state.pipe[0]; }

}  // namespace qv::platform
