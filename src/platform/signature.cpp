// The resident record: a file in a private directory (0700, made with
// mkdtemp, so nobody else can have planted it), written 0600 with O_EXCL and
// O_NOFOLLOW. Readers trust nothing of what the environment names: the file
// and its directory must be the user's own and private, and the process the
// record names must be alive, the same process (its start time), and an
// ancestor of the reader.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace qv::platform {

namespace {

constexpr const char* kRecordName = "record";
constexpr const char* kMagic = "QVR-RESIDENT";

// Plain data: a fatal signal's handler removes the record too.
struct Published {
  char dir[4096] = {}, file[4096] = {};
  int fd = -1;
  off_t signatureAt = 0;
  pid_t owner = 0;  // a forked child leaves the record to its writer
};
Published published;
std::atomic<bool> live{false};

bool PrivateDirectory(const std::string& dir) {
  struct stat st {};
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// Field 22 of /proc/PID/stat: the start time in clock ticks since boot.
std::optional<unsigned long long> StartTime(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  FILE* f = std::fopen(path, "re");
  if (!f) return std::nullopt;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // The command name may hold blanks and parentheses: fields count from the last ')'.
  char* p = std::strrchr(buf, ')');
  if (!p) return std::nullopt;
  p += 2;  // field 3
  for (int field = 3; field < 22 && *p; ++field) {
    p = std::strchr(p, ' ');
    if (!p) return std::nullopt;
    ++p;
  }
  return std::strtoull(p, nullptr, 10);
}

long ParentOf(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  FILE* f = std::fopen(path, "re");
  if (!f) return 0;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  char* p = std::strrchr(buf, ')');
  if (!p || std::strlen(p) < 4) return 0;
  return std::strtol(p + 4, nullptr, 10);  // ") S PPID"
}

bool IsAncestor(long pid) {
  long p = getppid();
  for (int depth = 0; depth < 256 && p > 1; ++depth) {
    if (p == pid) return true;
    p = ParentOf(p);
  }
  return false;
}

bool OwnProcess(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld", pid);
  struct stat st {};
  return stat(path, &st) == 0 && st.st_uid == getuid();
}

std::string Hex(const Signature& s) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", s[0], s[1], s[2], s[3]);
  return buf;
}

std::string RecordBase() {
  // The per-user runtime directory when it is what it claims to be; else the
  // shared temporary directory, where mkdtemp makes a name nobody can guess.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && PrivateDirectory(runtime)) return runtime;
  return "/tmp";
}

}  // namespace

bool PublishSignature(const Signature& signature) {
  RemoveSignature();
  // An end through exit() takes the record away as well.
  static const bool atExit = std::atexit(RemoveSignature) == 0;
  (void)atExit;
  std::string dir = RecordBase() + "/qvr-XXXXXX";
  if (dir.size() + std::strlen(kRecordName) + 2 > sizeof published.file || !mkdtemp(dir.data())) return false;
  const std::string file = dir + "/" + kRecordName;
  Published p;
  std::memcpy(p.dir, dir.data(), dir.size());
  std::memcpy(p.file, file.data(), file.size());
  p.fd = open(p.file, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (p.fd < 0) {
    rmdir(p.dir);
    return false;
  }
  const long pid = long(getpid());
  const std::string head = std::string(kMagic) + " ";
  const std::string text = head + Hex(signature) + " " + std::to_string(pid) + " " +
                           std::to_string(StartTime(pid).value_or(0)) + "\n";
  if (write(p.fd, text.data(), text.size()) != ssize_t(text.size())) {
    close(p.fd);
    unlink(p.file);
    rmdir(p.dir);
    return false;
  }
  p.signatureAt = off_t(head.size());
  p.owner = getpid();
  published = p;
  live = true;
  setenv(kResidentVariable, published.file, 1);
  return true;
}

bool SignatureFound(const Signature& signature) {
  const char* name = std::getenv(kResidentVariable);
  if (!name || name[0] != '/') return false;
  const std::string file = name;
  const std::string dir = file.substr(0, file.rfind('/'));
  if (dir.empty() || !PrivateDirectory(dir)) return false;
  int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  char buf[128] = {};
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0) {
    n = read(fd, buf, sizeof buf - 1);
  }
  close(fd);
  if (n <= 0) return false;
  char magic[16] = {}, hex[9] = {};
  long pid = 0;
  unsigned long long start = 0;
  if (std::sscanf(buf, "%15s %8s %ld %llu", magic, hex, &pid, &start) != 4) return false;
  if (std::strcmp(magic, kMagic) != 0 || Hex(signature) != hex || signature == Signature{}) return false;
  // A record left by a copy that died names a process that is gone, or
  // another one that now has its number.
  if (pid <= 1 || !OwnProcess(pid) || StartTime(pid) != start) return false;
  return IsAncestor(pid);
}

void WipeSignature() {
  if (!live) return;
  const std::string zero = Hex(Signature{});
  if (pwrite(published.fd, zero.data(), zero.size(), published.signatureAt) != ssize_t(zero.size())) {
    // Could not clear it: take the record away instead.
    unlink(published.file);
  }
}

void RemoveSignature() {
  // Once, from the normal end or a fatal signal's handler (async-signal-safe).
  if (published.owner != getpid() || !live.exchange(false)) return;
  close(published.fd);
  unlink(published.file);
  rmdir(published.dir);
  published.fd = -1;
}

}  // namespace qv::platform
