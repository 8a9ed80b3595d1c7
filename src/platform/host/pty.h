// A child process on a pseudo-terminal of its own: the program underneath.
// Non-blocking both ways; the host's event loop polls `Fd()`. Internal to platform/.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child.h"

namespace qv::platform {

class PtyChild {
 public:
  // What becomes of a process the child leaves outside its group (one that
  // started a session of its own: setsid). End: the program is a subreaper
  // while the child runs, so such a process, orphaned, is found among the
  // program's children and ends with the group.
  enum class Orphans { Leave, End };
  // Starts argv[0] (found on PATH) with TERM set to `term` (kept as it is for
  // nullptr), on a new pseudo-terminal of the given size; nothing when it
  // could not start.
  static std::unique_ptr<PtyChild> Spawn(const std::vector<std::string>& argv, int cols, int rows,
                                         const char* term, Orphans orphans = Orphans::Leave);
  ~PtyChild();  // ends the child's whole process group (EndChildGroup), and its orphans'
                // groups when asked to
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // The most one Read takes: a child that keeps its terminal full (cat of a
  // huge file) must not grow one batch without limit.
  static constexpr size_t kReadBatch = 64 * 1024;

  int Fd() const { return fd_; }
  // Appends what the child wrote so far, at most kReadBatch bytes (more may
  // wait: poll again); false once its side is closed.
  bool Read(std::string& out);
  // One read of at most `cap` bytes: the count, 0 when nothing waits now, -1
  // once the child's side is closed.
  ssize_t ReadInto(char* buf, size_t cap);
  // Queues bytes for the child's input and sends what it will take now.
  void Write(std::string_view bytes);
  // Sends more of the queued input (call when Fd() is writable).
  void FlushInput();
  bool InputPending() const { return !input_.empty(); }
  void Resize(int cols, int rows);
  // The exit status once the child has ended (128 + signal when killed),
  // reaping it; nothing while it runs.
  std::optional<int> Ended();

 private:
  PtyChild(int fd, pid_t pid) : fd_(fd), pid_(pid) {}
  int fd_;
  pid_t pid_;
  Orphans orphans_ = Orphans::Leave;
  // The program's children before this one (print jobs): no orphans of it.
  std::vector<pid_t> childrenBefore_;
  std::optional<int> status_;
  std::string input_;
};

}  // namespace qv::platform
