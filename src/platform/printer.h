// The printer of the terminal back end: a setting names a device or file the
// bytes are appended to, or ("|command") a command that receives them on its
// standard input; without a setting the bytes go to `lp` in raw mode, which
// picks its destination from LPDEST/PRINTER or the system default. Internal to
// platform/.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// How long the menus wait for a print to end, or for the spooler to say
// whether it has a default destination, before they go on without it.
inline constexpr int kPrintWaitMs = 3000;

// The environment variable holding the printer setting.
inline constexpr const char* kPrinterVariable = "QVR_PRINTER";
inline constexpr const char* kDefaultPrintCommand = "lp -o raw";

class Printer {
 public:
  // `setting`: a path, or "|" and a command line; empty for the default.
  explicit Printer(std::string_view setting);
  static Printer FromEnvironment();

  struct Readiness {
    uint8_t status;
    std::string problem;
  };
  // printer::kReady when the device or file opens for writing, or the command
  // exists (for the default, a default destination exists too: the spooler
  // is asked in a process of its own, given up after kPrintWaitMs); a
  // not-ready status otherwise, with why: the device or the command's program
  // as set ("[/dev/usb/lp0] Does Not Exists.").
  Readiness Check() const;
  uint8_t Status() const { return Check().status; }
  std::string Problem() const { return Check().problem; }
  // Sends the bytes unchanged; false when they could not all be delivered
  // (a write error, a command that failed or could not start), with why in
  // `why`. Blocks until the device or command has taken them; see PrintJobs.
  bool Print(std::string_view bytes, std::string* why = nullptr) const;

 private:
  // A job delivers as Print does, from a process of its own.
  friend class PrintJobs;
  std::string path_;     // device or file; empty when printing through a command
  std::string command_;
  bool isDefault_ = false;
};


// Prints each job in a process of its own, so that a device or command that
// does not finish cannot hold the menus: the program waits a few seconds and
// then leaves the job to finish on its own, reaping it later.
class PrintJobs {
 public:
  enum class Outcome { Printed, Failed, Pending };

  PrintJobs() = default;
  PrintJobs(const PrintJobs&) = delete;
  PrintJobs& operator=(const PrintJobs&) = delete;

  // Starts the job and waits up to `waitMs` for it.
  Outcome Start(const Printer& printer, std::string_view bytes, int waitMs);
  // Why the last job Start gave as Failed failed; empty after any other.
  const std::string& Why() const { return why_; }
  // Reaps the jobs left running that have ended since; how many still run.
  size_t Reap();

 private:
  std::vector<pid_t> pending_;
  std::string why_;
};

}  // namespace qv::platform
