#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/child.h"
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

// The print spooler has somewhere to send a job without being told.
bool DefaultDestinationExists() {
  if (Set("LPDEST") || Set("PRINTER")) return true;
  FILE* p = popen("LC_ALL=C lpstat -d </dev/null 2>/dev/null", "r");
  if (!p) return false;
  std::string out;
  std::array<char, 256> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int status = pclose(p);
  // "system default destination: NAME"; without one it says "no system default destination".
  return status == 0 && out.find("destination: ") != std::string::npos;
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

bool PipeTo(const std::string& command, std::string_view bytes) {
  IgnoreSigpipe guard;
  // The command's own chatter ("request id is ...") must not land on the screen.
  std::string line = "(" + command + ") >/dev/null 2>&1";
  FILE* p = popen(line.c_str(), "w");
  if (!p) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), p) == bytes.size();
  int status = pclose(p);
  return ok && status == 0;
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

uint8_t Printer::Status() const {
  if (!path_.empty()) {
    int fd = OpenForAppend(path_);
    if (fd < 0) return kNotReady;
    close(fd);
    return printer::kReady;
  }
  if (!CommandExists(command_)) return kNotReady;
  if (isDefault_ && !DefaultDestinationExists()) return kNotReady;
  return printer::kReady;
}

std::string Printer::Problem() const {
  if (!path_.empty()) {
    const int fd = OpenForAppend(path_);
    if (fd >= 0) {
      close(fd);
      return {};
    }
    const int error = errno;
    if (error == ENOENT) return "[" + path_ + "] Does Not Exists. Check " + kPrinterVariable + ".";
    return "[" + path_ + "] " + std::strerror(error) + ".";
  }
  const std::string program = ProgramOf(command_);
  if (!CommandExists(command_)) {
    return isDefault_ ? "[" + program + "] Not installed. Install cups-client or set " + kPrinterVariable + "."
                      : "[" + program + "] Not found. Check " + kPrinterVariable + ".";
  }
  if (isDefault_ && !DefaultDestinationExists()) {
    return "[" + program + "] No default printer. Set LPDEST or " + kPrinterVariable + ".";
  }
  return {};
}

bool Printer::Print(std::string_view bytes) const {
  if (path_.empty()) return PipeTo(command_, bytes);
  int fd = OpenForAppend(path_);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  return close(fd) == 0 && ok;
}

namespace {

constexpr char kJobPrinted = 'P';

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The job's own process: it holds nothing of the program's (no terminal, no
// handlers, no hand-over settings), delivers the bytes and says how it went.
[[noreturn]] void RunJob(const Printer& printer, std::string_view bytes, int reportFd) {
  PrepareChildProcess();
  int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  // The report goes on descriptor 3, which the print command does not inherit:
  // the pipe closes when this process ends, whatever the command leaves running.
  dup2(reportFd, 3);
  fcntl(3, F_SETFD, FD_CLOEXEC);
  close_range(4, ~0U, 0);
  const bool ok = printer.Print(bytes);
  if (ok && write(3, &kJobPrinted, 1) != 1) _exit(1);
  _exit(ok ? 0 : 1);
}

}  // namespace

PrintJobs::Outcome PrintJobs::Start(const Printer& printer, std::string_view bytes, int waitMs) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Outcome::Failed;
  pid_t pid;
  {
    // Until the job has dropped the program's handlers, a signal must not run them in it.
    HoldSignals hold;
    pid = fork();
    if (pid == 0) RunJob(printer, bytes, report[1]);
  }
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return Outcome::Failed;
  }
  // The report comes, or the pipe closes, when the job ends.
  char said = 0;
  bool ended = false;
  for (const int64_t deadline = NowMs() + waitMs; !ended;) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{report[0], POLLIN, 0};
    int r = poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ssize_t n = read(report[0], &said, 1);
    if (n < 0 && errno == EINTR) continue;
    ended = true;
  }
  close(report[0]);
  if (!ended) {
    pending_.push_back(pid);
    return Outcome::Pending;
  }
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  return said == kJobPrinted && WIFEXITED(ws) && WEXITSTATUS(ws) == 0 ? Outcome::Printed : Outcome::Failed;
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
