#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/child.h"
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

// The shell functions' own name for the file: mktemp's "qvr-keys.XXXXXX".
bool KeysFileName(std::string_view name) {
  constexpr std::string_view kStem = "qvr-keys.";
  if (name.size() != kStem.size() + 6 || !name.starts_with(kStem)) return false;
  for (char c : name.substr(kStem.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A directory only we can reach, as mktemp -d makes it.
bool PrivateDirectory(const std::string& dir) {
  struct stat st {};
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

// Only a file the shell function made for us: a regular file of our own,
// never created here and never reached through a link, and either empty
// (nothing in it can be lost) or named as the functions name it in a
// private directory of ours (what came into it is theirs, and goes). Any
// other file the setting names is left as it is.
int OpenKeysFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  const bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
  if (!ours || (st.st_size != 0 && !(KeysFileName(name) && PrivateDirectory(dir))) || ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteKeysFile(int fd, const std::string& bytes) {
  // Whatever came into the file since the start goes.
  if (ftruncate(fd, 0) != 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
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

KeysHandOver KeysHandOver::Claim(std::string* refusal) {
  const char* file = std::getenv(kKeysFileVariable);
  const bool named = file && *file;
  const int fd = named ? OpenKeysFile(file) : -1;
  if (named && fd < 0 && refusal) {
    *refusal = std::string(kKeysFileVariable) + " names [" + file +
               "], which is no file of the shell functions: it is left as it is, and no keys go to it";
  }
  ScrubChildEnvironment();
  return KeysHandOver(named, fd);
}

KeysHandOver::KeysHandOver(KeysHandOver&& other) noexcept : named_(other.named_), fd_(other.fd_) {
  other.fd_ = -1;
}

KeysHandOver::~KeysHandOver() {
  if (fd_ >= 0) ::close(fd_);
}

bool KeysHandOver::Hand(const std::vector<uint16_t>& keys) {
  const std::string bytes = TerminalBytesFor(keys);
  if (named_) return fd_ >= 0 ? WriteKeysFile(fd_, bytes) : bytes.empty();
  return bytes.empty() || PushIntoTerminal(bytes);
}

}  // namespace qv::platform
