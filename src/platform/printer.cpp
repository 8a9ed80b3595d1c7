#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/child.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace qv::platform {

namespace {

constexpr uint8_t kNotReady = printer::kTimeOut | printer::kIoError;

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The command's program: its first word.
std::string ProgramOf(std::string_view command) {
  std::string_view s = Trim(command);
  return std::string(s.substr(0, s.find_first_of(" \t")));
}

// The command's program is found as the shell would find it.
bool CommandExists(std::string_view command) {
  const std::string program = ProgramOf(command);
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return Executable(program);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (Executable((dir.empty() ? std::string(".") : dir) + "/" + program)) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Reads `fd` to its end, keeping at most `cap` bytes; false when `deadline`
// (MonotonicMs) came first.
bool ReadToEnd(int fd, std::string& out, size_t cap, int64_t deadline) {
  char buf[256];
  while (true) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    out.append(buf, std::min(size_t(n), cap - std::min(cap, out.size())));
  }
}

enum class Destination { Default, None, NoAnswer };

// Asks the spooler for its default destination in a process of its own: a
// client pointed at a server that does not answer must not hold the menus
// longer than a print may. One that has not answered by then is ended.
Destination AskSpooler() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return Destination::None;
  const pid_t parent = getpid();
  // Its words are read: the C locale's, whatever the user's.
  ChildEnvironment env("LC_ALL=C");
  pid_t pid;
  {
    HoldSignals hold;
    pid = fork();
    if (pid == 0) {
      PrepareChildProcess();
      DieWithParent(parent);
      env.Apply();
      setpgid(0, 0);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(out[1], 1);
      dup2(null, 2);
      close_range(3, ~0U, 0);
      // Its arguments go on the stack: nothing allocated before the exec.
      execlp("lpstat", "lpstat", "-d", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid > 0) WatchChildGroup(pid);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return Destination::None;
  }
  std::string said;
  const bool answered = ReadToEnd(out[0], said, 4096, MonotonicMs() + kPrintWaitMs);
  close(out[0]);
  if (!answered) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // in case it had not made its group yet
  }
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  UnwatchChildGroup(pid);
  if (!answered) return Destination::NoAnswer;
  // "system default destination: NAME"; without one it says "no system default destination".
  const bool named = WIFEXITED(ws) && WEXITSTATUS(ws) == 0 && said.find("destination: ") != std::string::npos;
  return named ? Destination::Default : Destination::None;
}

int OpenForAppend(const std::string& path) {
  // Non-blocking so a device that is not ready answers at once.
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        usleep(1000);
        continue;
      }
      return false;
    }
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

// A command that ends before reading everything must not kill the program.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ign, &old_);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

std::string Named(const std::string& what, const std::string& said) { return "[" + what + "] " + said; }

// Why a device or file did not open or take the bytes, as errno says it.
std::string DeviceError(const std::string& path, int error) {
  if (error == ENOENT) return Named(path, std::string("Does Not Exists. Check ") + kPrinterVariable + ".");
  return Named(path, std::string(std::strerror(error)) + ".");
}

// What delivering the bytes came to, in numbers only: a print job's process
// reports it as it is, and the words are made where the report is read.
struct Delivery {
  enum Kind : int32_t { kDone, kDeviceError, kCommandError, kEnded, kSignalled, kPartTaken };
  int32_t kind = kDone;
  int32_t value = 0;  // the errno, exit status or signal
};

// The line the shell runs: the command's own chatter ("request id is ...")
// must not land on the screen.
std::string CommandLine(const std::string& command) { return "(" + command + ") >/dev/null 2>&1"; }

// Append and PipeTo allocate nothing: a print job's process delivers through
// them (see RunJob).
Delivery Append(const std::string& path, std::string_view bytes) {
  const int fd = OpenForAppend(path);
  if (fd < 0) return {Delivery::kDeviceError, errno};
  Delivery d;
  if (!WriteAll(fd, bytes)) d = {Delivery::kDeviceError, errno};
  if (close(fd) != 0 && d.kind == Delivery::kDone) d = {Delivery::kDeviceError, errno};
  return d;
}

// The shell runs `line` with the bytes on its input.
Delivery PipeTo(const std::string& line, std::string_view bytes) {
  IgnoreSigpipe guard;
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) return {Delivery::kCommandError, errno};
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  pid_t pid;
  int forkError;
  {
    HoldSignals hold;
    pid = fork();
    forkError = errno;
    if (pid == 0) {
      PrepareChildProcess();
      if (in[0] == 0) {
        fcntl(0, F_SETFD, 0);
      } else {
        dup2(in[0], 0);
      }
      execv(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
  }
  close(in[0]);
  if (pid < 0) {
    close(in[1]);
    return {Delivery::kCommandError, forkError};
  }
  const bool ok = WriteAll(in[1], bytes);
  close(in[1]);
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0) {
    if (errno != EINTR) return {Delivery::kCommandError, errno};
  }
  if (WIFEXITED(ws) && WEXITSTATUS(ws) != 0) return {Delivery::kEnded, WEXITSTATUS(ws)};
  if (WIFSIGNALED(ws)) return {Delivery::kSignalled, WTERMSIG(ws)};
  return ok ? Delivery{} : Delivery{Delivery::kPartTaken, 0};
}

// Why a delivery failed, naming the device or the command; empty for one done.
std::string Reason(const Delivery& d, const std::string& path, const std::string& command) {
  switch (d.kind) {
    case Delivery::kDone: return {};
    case Delivery::kDeviceError: return DeviceError(path, d.value);
    case Delivery::kCommandError: return Named(command, std::string(std::strerror(d.value)) + ".");
    case Delivery::kEnded: return Named(command, "Ended with status " + std::to_string(d.value) + ".");
    case Delivery::kSignalled: return Named(command, "Ended by signal " + std::to_string(d.value) + ".");
    case Delivery::kPartTaken: break;
  }
  return Named(command, "Took only part of the bytes.");
}

}  // namespace

Printer::Printer(std::string_view setting) {
  std::string_view s = Trim(setting);
  if (s.empty()) {
    command_ = kDefaultPrintCommand;
    isDefault_ = true;
  } else if (s.front() == '|') {
    command_ = std::string(Trim(s.substr(1)));
  } else {
    path_ = std::string(s);
  }
}

Printer Printer::FromEnvironment() {
  const char* v = std::getenv(kPrinterVariable);
  return Printer(v ? v : "");
}

Printer::Readiness Printer::Check() const {
  if (!path_.empty()) {
    const int fd = OpenForAppend(path_);
    if (fd < 0) return {kNotReady, DeviceError(path_, errno)};
    close(fd);
    return {printer::kReady, {}};
  }
  const std::string program = ProgramOf(command_);
  if (!CommandExists(command_)) {
    return {kNotReady, isDefault_ ? Named(program, std::string("Not installed. Install cups-client or set ") +
                                                       kPrinterVariable + ".")
                                  : Named(program, std::string("Not found. Check ") + kPrinterVariable + ".")};
  }
  if (!isDefault_ || Set("LPDEST") || Set("PRINTER")) return {printer::kReady, {}};
  switch (AskSpooler()) {
    case Destination::Default: return {printer::kReady, {}};
    case Destination::None:
      return {kNotReady, Named(program, std::string("No default printer. Set LPDEST or ") + kPrinterVariable + ".")};
    case Destination::NoAnswer: break;
  }
  return {kNotReady, Named("lpstat", std::string("Does not answer. Set LPDEST or ") + kPrinterVariable + ".")};
}

bool Printer::Print(std::string_view bytes, std::string* why) const {
  const Delivery d = path_.empty() ? PipeTo(CommandLine(command_), bytes) : Append(path_, bytes);
  if (why) *why = Reason(d, path_, command_);
  return d.kind == Delivery::kDone;
}

namespace {

// The job's own process: it holds nothing of the program's (no terminal, no
// handlers, no hand-over settings), delivers the bytes and reports how it
// went. It allocates nothing: its `line` was made before the fork.
[[noreturn]] void RunJob(const std::string& path, const std::string& line, std::string_view bytes, int reportFd) {
  PrepareChildProcess();
  int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  // The report goes on descriptor 3, which the print command does not inherit:
  // the pipe closes when this process ends, whatever the command leaves running.
  dup2(reportFd, 3);
  fcntl(3, F_SETFD, FD_CLOEXEC);
  close_range(4, ~0U, 0);
  const Delivery d = path.empty() ? PipeTo(line, bytes) : Append(path, bytes);
  if (write(3, &d, sizeof d) != ssize_t(sizeof d)) _exit(1);
  _exit(d.kind == Delivery::kDone ? 0 : 1);
}

}  // namespace

PrintJobs::Outcome PrintJobs::Start(const Printer& printer, std::string_view bytes, int waitMs) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Outcome::Failed;
  const std::string line = printer.path_.empty() ? CommandLine(printer.command_) : std::string();
  pid_t pid;
  {
    // Until the job has dropped the program's handlers, a signal must not run them in it.
    HoldSignals hold;
    pid = fork();
    if (pid == 0) RunJob(printer.path_, line, bytes, report[1]);
  }
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return Outcome::Failed;
  }
  // The report comes, and the pipe closes, when the job ends.
  why_.clear();
  std::string said;
  const bool ended = ReadToEnd(report[0], said, sizeof(Delivery), MonotonicMs() + waitMs);
  close(report[0]);
  if (!ended) {
    pending_.push_back(pid);
    return Outcome::Pending;
  }
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  // No report: the job ended before it could say why.
  Delivery d{Delivery::kDone, 0};
  if (said.size() != sizeof d) return Outcome::Failed;
  std::memcpy(&d, said.data(), sizeof d);
  if (d.kind == Delivery::kDone && WIFEXITED(ws) && WEXITSTATUS(ws) == 0) return Outcome::Printed;
  why_ = Reason(d, printer.path_, printer.command_);
  return Outcome::Failed;
}

size_t PrintJobs::Reap() {
  std::erase_if(pending_, [](pid_t pid) {
    int ws;
    pid_t r = waitpid(pid, &ws, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
  return pending_.size();
}

}  // namespace qv::platform
