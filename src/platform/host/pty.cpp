#include "platform/host/pty.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/child.h"

namespace qv::platform {

namespace {

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

// What the child is given, all made before the fork (see ChildEnvironment).
struct ExecPlan {
  std::vector<char*> args;
  std::optional<ChildEnvironment> env;  // with TERM, when one is given
};

// A failed exec is reported on `reportFd` (closed by a successful one), so
// that a shell that cannot start is told apart from one that ran and failed.
[[noreturn]] void ExecChild(ExecPlan& plan, pid_t parent, int reportFd) {
  PrepareChildProcess();
  DieWithParent(parent);
  if (plan.env) plan.env->Apply();
  execvp(plan.args[0], plan.args.data());
  const int error = errno;
  ssize_t ignored = write(reportFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// True when the child reported that its exec failed; waits for the exec.
bool ExecFailed(int reportFd) {
  int error = 0;
  for (;;) {
    const ssize_t n = read(reportFd, &error, sizeof error);
    if (n < 0 && errno == EINTR) continue;
    return n == ssize_t(sizeof error);
  }
}

}  // namespace

std::unique_ptr<PtyChild> PtyChild::Spawn(const std::vector<std::string>& argv, int cols, int rows,
                                          const char* term, Orphans orphans) {
  if (argv.empty()) return nullptr;
  std::vector<pid_t> before;
  if (orphans == Orphans::End) {
    before = OwnChildren();
    prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  struct winsize ws {};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  int fd = -1;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return nullptr;
  ExecPlan plan;
  for (const std::string& a : argv) plan.args.push_back(const_cast<char*>(a.c_str()));
  plan.args.push_back(nullptr);
  if (term) plan.env.emplace(std::string("TERM=") + term);
  HoldSignals hold;
  const pid_t parent = getpid();
  pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    if (orphans == Orphans::End) prctl(PR_SET_CHILD_SUBREAPER, 0);
    return nullptr;
  }
  if (pid == 0) ExecChild(plan, parent, report[1]);
  close(report[1]);
  const bool failed = ExecFailed(report[0]);
  close(report[0]);
  if (failed) {
    int ignored;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    close(fd);
    if (orphans == Orphans::End) prctl(PR_SET_CHILD_SUBREAPER, 0);
    return nullptr;
  }
  WatchChildGroup(pid, fd);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  std::unique_ptr<PtyChild> child(new PtyChild(fd, pid));
  child->orphans_ = orphans;
  child->childrenBefore_ = std::move(before);
  return child;
}

PtyChild::~PtyChild() {
  // Closed here, so the fatal path must not close the number again.
  ForgetChildTerminal(pid_);
  close(fd_);
  // What the command left running (a background job, a child that ignores
  // the hang-up) ends with it.
  EndChildGroup(pid_, status_.has_value(), true);
  UnwatchChildGroup(pid_);
  if (orphans_ != Orphans::End) return;
  // What it left in a session of its own came to the program when its parent
  // ended; the program's own children from before are no part of it.
  for (pid_t orphan : OwnChildren()) {
    if (std::find(childrenBefore_.begin(), childrenBefore_.end(), orphan) == childrenBefore_.end()) {
      EndChildGroup(orphan, false);
    }
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

ssize_t PtyChild::ReadInto(char* buf, size_t cap) {
  while (true) {
    ssize_t n = read(fd_, buf, cap);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: nothing now. EIO (or 0): every holder of the child's side has closed it.
    return n < 0 && errno == EAGAIN ? 0 : -1;
  }
}

bool PtyChild::Read(std::string& out) {
  char buf[4096];
  for (size_t taken = 0; taken < kReadBatch;) {
    ssize_t n = read(fd_, buf, std::min(sizeof buf, kReadBatch - taken));
    if (n > 0) {
      out.append(buf, size_t(n));
      taken += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: nothing more now. EIO (or 0): every holder of the child's side has closed it.
    return n < 0 && errno == EAGAIN;
  }
  return true;
}

void PtyChild::Write(std::string_view bytes) {
  input_.append(bytes);
  FlushInput();
}

void PtyChild::FlushInput() {
  while (!input_.empty()) {
    ssize_t n = write(fd_, input_.data(), input_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // EAGAIN: the child is not reading; the rest waits. Other errors: it is gone.
      if (n < 0 && errno != EAGAIN) input_.clear();
      return;
    }
    input_.erase(0, size_t(n));
  }
}

void PtyChild::Resize(int cols, int rows) {
  struct winsize ws {};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(fd_, TIOCSWINSZ, &ws);
}

std::optional<int> PtyChild::Ended() {
  if (status_) return status_;
  int ws;
  pid_t r = waitpid(pid_, &ws, WNOHANG);
  if (r == pid_) status_ = StatusOf(ws);
  return status_;
}

}  // namespace qv::platform
