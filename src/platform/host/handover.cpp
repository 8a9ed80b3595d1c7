#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host/vterm_screen.h"
#include "platform/platform.h"

namespace qv::platform {

std::string TerminalBytesFor(const std::vector<uint16_t>& keys) {
  // A fresh terminal in its power-on modes encodes them as a shell's line
  // editor expects to receive them.
  VtermScreen terminal(kCols, kRows);
  for (uint16_t k : keys) terminal.SendKey(k, shift::kNumLock);
  return terminal.TakeToChild();
}

namespace {

bool WriteKeysFile(const char* path, const std::string& bytes) {
  // Only a file the shell function made for us: never create one elsewhere.
  int fd = ::open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  return ::close(fd) == 0 && done == bytes.size();
}

bool PushIntoTerminal(const std::string& bytes) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  // The bytes are keys for the shell's line editor, not for the terminal's
  // line discipline: no echo, no erase or interrupt characters acted on while
  // they are queued, and no input mapping either (Enter stays CR, Ctrl-S is a
  // key rather than a stop of the terminal's output). The modes are put back
  // at once; the bytes stay queued.
  termios saved{};
  const bool haveModes = tcgetattr(fd, &saved) == 0;
  if (haveModes) {
    termios raw = saved;
    raw.c_lflag &= tcflag_t(~(ECHO | ICANON | ISIG | IEXTEN));
    raw.c_iflag &= tcflag_t(~(ICRNL | INLCR | IGNCR | ISTRIP | IXON));
    tcsetattr(fd, TCSANOW, &raw);
  }
  bool ok = true;
  for (char c : bytes) {
    if (ioctl(fd, TIOCSTI, &c) != 0) {
      ok = false;
      break;
    }
  }
  if (haveModes) tcsetattr(fd, TCSANOW, &saved);
  ::close(fd);
  return ok;
}

}  // namespace

bool HandKeysToShell(const std::vector<uint16_t>& keys) {
  if (keys.empty()) return true;
  const std::string bytes = TerminalBytesFor(keys);
  if (const char* file = std::getenv("QVR_KEYS_FILE"); file && *file) return WriteKeysFile(file, bytes);
  return PushIntoTerminal(bytes);
}

}  // namespace qv::platform
