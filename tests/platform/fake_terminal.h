// A pseudo-terminal standing in for the user's terminal: the machine runs on
// its slave side; the test types into the master side and plays everything the
// machine sends into a terminal in memory.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/terminal/terminal_machine.h"
#include "platform/virtual_terminal.h"

namespace qv::platform::testing {

class FakeTerminal {
 public:
  FakeTerminal(int cols, int rows) : cols_(cols), rows_(rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    openpty(&master_, &slave_, nullptr, nullptr, &ws);
    // No child of the machine or of a test may keep either side open: a
    // child holding the master would never see the terminal hang up and
    // would outlive a killed test. A child that is meant to run on the
    // terminal gets it by dup2, which clears the flag on the copy.
    for (int fd : {master_, slave_}) fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    reader_ = std::thread([this] { ReadLoop(); });
  }
  ~FakeTerminal() {
    char c = 0;
    ssize_t n = write(stopPipe_[1], &c, 1);
    (void)n;
    reader_.join();
    close(stopPipe_[0]);
    close(stopPipe_[1]);
    close(slave_);
    close(master_);
  }

  int Slave() const { return slave_; }
  void Type(const std::string& bytes) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    (void)n;
  }
  // Changes the size as a window manager would (the machine hears of it by SIGWINCH).
  void SetSize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Everything the machine has written so far.
  std::string Bytes() {
    std::lock_guard<std::mutex> lock(mu_);
    return bytes_;
  }
  // Waits until `done` holds for everything written so far, checking again
  // each time more arrives; false if it still does not after `bound`.
  bool WaitUntil(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mu_);
    return grew_.wait_for(lock, bound, [&] { return done(bytes_); });
  }
  // What the terminal shows now. The machine writes synchronously, so after a
  // machine call returns its bytes sit in the pseudo-terminal; Sync takes them.
  std::unique_ptr<VirtualTerminal> Screen() {
    Sync();
    auto vt = std::make_unique<VirtualTerminal>(cols_, rows_, true);
    vt->Feed(Bytes());
    return vt;
  }
  // Waits until everything written to the terminal so far has been read: a
  // marker written after it (an OSC string, which terminals ignore) comes back.
  // Bounded, so a fault shows as a failure rather than a hang.
  void Sync() {
    static const std::string marker = "\x1b]qvr-sync\x07";
    ssize_t n = write(slave_, marker.data(), marker.size());
    (void)n;
    std::unique_lock<std::mutex> lock(mu_);
    grew_.wait_for(lock, std::chrono::seconds(10), [&] {
      const size_t at = bytes_.find(marker, seen_);
      if (at == std::string::npos) return false;
      seen_ = at + marker.size();
      return true;
    });
  }

 private:
  // Waits for bytes without the lock, so the test's thread can always take
  // it; the lock is held only to append.
  void ReadLoop() {
    bool masterOpen = true;
    for (;;) {
      pollfd p[2] = {{stopPipe_[0], POLLIN, 0}, {masterOpen ? master_ : -1, POLLIN, 0}};
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[0].revents != 0) return;
      if (p[1].revents == 0) continue;
      char buf[8192];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {  // every slave closed: nothing more can come
        masterOpen = false;
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        bytes_.append(buf, size_t(n));
      }
      grew_.notify_all();
    }
  }

  int cols_, rows_;
  int master_ = -1, slave_ = -1;
  int stopPipe_[2] = {-1, -1};  // a byte here ends the reader
  std::mutex mu_;
  std::condition_variable grew_;
  std::string bytes_;
  size_t seen_ = 0;  // bytes_ up to the last marker found
  std::thread reader_;
};

// What a terminal machine is given to run on this terminal, of type `term`.
inline TerminalMachine::Options On(const FakeTerminal& t, const char* term = "xterm-256color") {
  TerminalMachine::Options o;
  o.inFd = o.outFd = t.Slave();
  o.term = term;
  return o;
}

}  // namespace qv::platform::testing
