// Replacing a file safely: a fresh temporary file beside the real target,
// renamed over it only when whole. Other users who can write in the directory
// are expected: nothing here opens a name they could have planted.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/platform.h"

namespace qv::platform {

namespace {

// Links followed at most, as the kernel does for a path.
constexpr int kMaxLinks = 40;
// A Configure, its Help File and its index can be in progress at once; more
// than this at once is a fault of the caller.
constexpr int kSlots = 16;
constexpr int kNameAttempts = 100;
constexpr size_t kStemMax = 200;  // of the target's name, inside NAME_MAX

// The registry of live temporary files, read by a signal handler: plain
// arrays, a slot's path complete before its flag is set.
struct Slot {
  std::atomic<bool> live{false};
  char path[PATH_MAX] = {};
};
Slot slots[kSlots];

int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    Slot& s = slots[i];
    if (s.live.load()) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    if (s.live.compare_exchange_strong(expected, true)) return i;
  }
  return -1;
}

void Unregister(int slot) {
  if (slot >= 0) slots[slot].live.store(false);
}

void RemoveAtExit() { RemoveTemporaryFiles(); }

std::string DirName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Follows the last component's links. A link is followed only when it belongs
// to the user or to root (another user's link could point anywhere the user
// may write); the result is a path whose last component is not a link, with
// its directory made real. Nothing when refused.
std::optional<std::string> RealTarget(std::string path) {
  bool viaLink = false;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT || viaLink) return std::nullopt;  // a link that leads nowhere
      break;
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (hops >= kMaxLinks || (st.st_uid != geteuid() && st.st_uid != 0)) return std::nullopt;
    std::string to(size_t(st.st_size) + 1 > PATH_MAX ? PATH_MAX : size_t(st.st_size) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), to.data(), to.size());
    if (n <= 0 || size_t(n) >= to.size()) return std::nullopt;
    to.resize(size_t(n));
    path = to[0] == '/' ? to : Join(DirName(path), to);
    viaLink = true;
  }
  char* dir = realpath(DirName(path).c_str(), nullptr);
  if (!dir) return std::nullopt;
  std::string real = Join(dir, BaseName(path));
  std::free(dir);
  return real;
}

// Whether the user may write the existing file by its permission bits. Root
// passes any check of access(), so for root a file without any write bit
// counts as read-only too.
bool MayWrite(const std::string& path, const struct stat& st) {
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
  return geteuid() != 0 || (st.st_mode & 0222) != 0;
}

std::string RandomTag() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char raw[8];
  if (getrandom(raw, sizeof raw, 0) != ssize_t(sizeof raw)) {
    // Still unique with O_EXCL; only harder to guess with getrandom.
    uint64_t t = uint64_t(getpid()) * 2654435761u ^ uint64_t(clock());
    std::memcpy(raw, &t, sizeof raw);
  }
  std::string tag;
  for (unsigned char c : raw) tag += kAlphabet[c % (sizeof kAlphabet - 1)];
  return tag;
}

mode_t CurrentUmask() {
  const mode_t m = umask(0);
  umask(m);
  return m;
}

// The group bits a file may keep when its group could not be kept: no more
// than the old file gave to others.
mode_t WithoutForeignGroup(mode_t bits) {
  const mode_t others = bits & 07;
  return (bits & ~mode_t(070)) | ((bits & 070) & (others << 3));
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Moves `from` to `to` only when `to` does not exist.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link also refuses an existing name.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

void SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void RemoveTemporaryFiles() {
  for (Slot& s : slots) {
    if (s.live.exchange(false)) unlink(s.path);
  }
}

std::optional<ReplacementFile> ReplacementFile::Begin(std::string_view dosPath, Create create) {
  std::optional<std::string> target = RealTarget(PosixPath(dosPath));
  if (!target) return std::nullopt;
  struct stat st;
  if (lstat(target->c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || !MayWrite(*target, st)) return std::nullopt;
    if (create == Create::OnlyIfMissing && st.st_size > 0) return std::nullopt;
  } else if (errno != ENOENT) {
    return std::nullopt;
  }

  static const bool atExit = std::atexit(RemoveAtExit) == 0;
  (void)atExit;
  const std::string dir = DirName(*target);
  const std::string stem = "." + BaseName(*target).substr(0, kStemMax) + ".";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temp = Join(dir, stem + RandomTag() + ".tmp");
    // Registered before it exists, so no moment passes with the file on disk
    // and no record of it; unlinking a name never created is harmless.
    const int slot = Register(temp);
    if (slot < 0) return std::nullopt;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      Unregister(slot);
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    ReplacementFile r;
    r.file_.fd_ = fd;
    r.file_.mode_ = DosFile::Mode::Create;
    r.target_ = *target;
    r.temp_ = temp;
    r.create_ = create;
    r.slot_ = slot;
    return r;
  }
  return std::nullopt;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept { *this = std::move(other); }

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this == &other) return *this;
  Abandon();
  file_ = std::move(other.file_);
  target_ = std::move(other.target_);
  temp_ = std::exchange(other.temp_, {});
  create_ = other.create_;
  widest_ = other.widest_;
  slot_ = std::exchange(other.slot_, -1);
  return *this;
}

ReplacementFile::~ReplacementFile() { Abandon(); }

void ReplacementFile::NoWiderThan(const DosFile& original) {
  struct stat st;
  // Bits that cannot be learnt are the owner's alone. The owner's write bit
  // opens the copy to nobody else, and without it the copy of a read-only
  // file could not be replaced again.
  widest_ &= (original.fd_ >= 0 && fstat(original.fd_, &st) == 0 ? st.st_mode & 0777 : 0600) | S_IWUSR;
}

void ReplacementFile::Abandon() {
  file_.Close();
  if (slot_ < 0) return;
  unlink(temp_.c_str());
  Unregister(slot_);
  slot_ = -1;
}

bool ReplacementFile::Commit() {
  if (slot_ < 0 || file_.fd_ < 0) return false;
  const int fd = file_.fd_;
  bool ok = file_.Flush() && fsync(fd) == 0;

  // The bits and owner of the file being replaced, as of now.
  struct stat old;
  const bool replacing = lstat(target_.c_str(), &old) == 0;
  if (ok && replacing) {
    ok = S_ISREG(old.st_mode) && !(create_ == Create::OnlyIfMissing && old.st_size > 0);
  }
  if (ok) {
    mode_t bits = replacing ? old.st_mode & 0777 : 0666 & ~CurrentUmask();
    if (replacing) {
      // Root keeps both; a user keeps their own ownership, and the group
      // where it is one of theirs.
      const bool ownerKept = fchown(fd, old.st_uid, gid_t(-1)) == 0;
      const bool groupKept = fchown(fd, uid_t(-1), old.st_gid) == 0;
      // Another user's file that everyone may write (planted, perhaps) does
      // not make the user's new file writable by everyone.
      if (!ownerKept) bits &= ~mode_t(S_IWOTH);
      if (!groupKept) bits = WithoutForeignGroup(bits);
    }
    ok = fchmod(fd, bits & widest_) == 0;
  }
  // The name must still be this file: in a directory others may write, the
  // temporary file could have been swapped for theirs.
  struct stat mine, named;
  if (ok) {
    ok = fstat(fd, &mine) == 0 && lstat(temp_.c_str(), &named) == 0 && SameFile(mine, named);
  }
  if (ok) ok = file_.Close();
  if (ok) {
    ok = create_ == Create::OnlyIfMissing && !replacing ? RenameNoReplace(temp_, target_)
                                                       : rename(temp_.c_str(), target_.c_str()) == 0;
  }
  if (!ok) {
    Abandon();
    return false;
  }
  Unregister(slot_);
  slot_ = -1;
  SyncDirectory(DirName(target_));
  return true;
}

}  // namespace qv::platform
