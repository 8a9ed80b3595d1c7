// A pseudo-terminal standing in for the user's terminal: the machine runs on
// its slave side; the test types into the master side and plays everything the
// machine sends into a terminal in memory.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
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
    reader_ = std::thread([this] { ReadLoop(); });
  }
  ~FakeTerminal() {
    stop_ = true;
    reader_.join();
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
    std::lock_guard<std::mutex> lock(mu_);
    for (int i = 0; i < 500; ++i) {
      size_t at = bytes_.find(marker, seen_);
      if (at != std::string::npos) {
        seen_ = at + marker.size();
        return;
      }
      Drain(20);
    }
  }

 private:
  void ReadLoop() {
    while (!stop_) {
      std::lock_guard<std::mutex> lock(mu_);
      Drain(20);
    }
  }
  // Pre: mu_ held.
  void Drain(int waitMs) {
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
      char buf[8192];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      bytes_.append(buf, size_t(n));
      waitMs = 0;
    }
  }

  int cols_, rows_;
  int master_ = -1, slave_ = -1;
  std::mutex mu_;
  std::string bytes_;
  size_t seen_ = 0;  // bytes_ up to the last marker found
  std::atomic<bool> stop_{false};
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
