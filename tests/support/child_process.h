// Running a piece of a test in a child process: as another user, under a
// resource limit, or to be killed by a signal, without touching the test
// program itself.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace qv::testing {

// A user and group no test file belongs to (the conventional "nobody").
inline constexpr uid_t kOtherUid = 65534;
inline constexpr gid_t kOtherGid = 65534;

// How a child ended: its exit status, or the signal that ended it.
struct ChildEnd {
  int status = -1;
  int signal = 0;
};

// Runs `body` in a forked child and waits for it; the child exits with what
// `body` returns. Nothing of gtest runs in the child.
inline ChildEnd RunInChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  ChildEnd end;
  int ws = 0;
  if (pid < 0 || waitpid(pid, &ws, 0) != pid) return end;
  if (WIFEXITED(ws)) end.status = WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) end.signal = WTERMSIG(ws);
  return end;
}

// In a child: becomes the other user for good; false when not permitted.
inline bool BecomeOtherUser() {
  return setgroups(0, nullptr) == 0 && setgid(kOtherGid) == 0 && setuid(kOtherUid) == 0;
}

// Files written while it lives may grow to `bytes` and no further: a write
// past it fails (EFBIG) instead of raising SIGXFSZ, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

}  // namespace qv::testing
