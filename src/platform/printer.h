// The printer of the terminal back end: a setting names a device or file the
// bytes are appended to, or ("|command") a command that receives them on its
// standard input; without a setting the bytes go to `lp` in raw mode, which
// picks its destination from LPDEST/PRINTER or the system default. Internal to
// platform/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// The environment variable holding the printer setting.
inline constexpr const char* kPrinterVariable = "QVR_PRINTER";
inline constexpr const char* kDefaultPrintCommand = "lp -o raw";

class Printer {
 public:
  // `setting`: a path, or "|" and a command line; empty for the default.
  explicit Printer(std::string_view setting);
  static Printer FromEnvironment();

  // printer::kReady when the device or file opens for writing, or the command
  // exists (for the default, a default destination exists too); a not-ready
  // status otherwise.
  uint8_t Status() const;
  // Sends the bytes unchanged; false when they could not all be delivered.
  bool Print(std::string_view bytes) const;

 private:
  std::string path_;     // device or file; empty when printing through a command
  std::string command_;
  bool isDefault_ = false;
};

}  // namespace qv::platform
