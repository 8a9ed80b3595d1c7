// DOS files over the POSIX tree: one drive (C: is "/"), names matched without
// regard to case, text mode with CR LF line ends and 1Ah as end of file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/platform.h"

namespace qv::platform {

namespace {

constexpr uint8_t kCtrlZ = 0x1A;
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kWriteChunk = 64 * 1024;
// A directory file this big holds hundreds of names: listing it takes longer
// than starting a thread to list it.
constexpr off_t kLargeDirectory = 16 * 1024;
constexpr size_t kListingHelpers = 4;
constexpr size_t kListingBatch = 32 * 1024;
// About as long as listing a thousand names takes.
constexpr auto kSpinFor = std::chrono::milliseconds(2);

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Fold(x) == Fold(y); });
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Fold(c);
  return out;
}

bool HasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z');
}

std::string_view WithoutDrive(std::string_view p) { return HasDrive(p) ? p.substr(2) : p; }

// The path split at every separator, empty parts dropped.
std::vector<std::string> Components(std::string_view path, bool (*separates)(char)) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (separates(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

bool IsSlash(char c) { return c == '/'; }

std::string JoinPosix(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out;
}

std::string Child(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string Cwd() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

std::string Absolute(std::string_view posixPath) {
  if (!posixPath.empty() && posixPath[0] == '/') return std::string(posixPath);
  return Child(Cwd(), std::string(posixPath));
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegular(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Every name in a directory, "." and ".." included; empty when it cannot be read.
std::vector<std::string> ReadNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  return names;
}

// Another spelling of `name` on disk in `dir` (the name is not there as
// given): the first in byte order, so the choice does not depend on the
// directory's order.
std::optional<std::string> FindOtherSpelling(const std::string& dir, const std::string& name) {
  std::optional<std::string> best;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return best;
  // Compared as they are read: a search along PATH meets directories of
  // thousands of names, of which it keeps at most one. The batch is read
  // into the stack, so a helper thread lists without a heap of its own, and
  // is large enough for such a directory in one or two reads.
  alignas(dirent64) char batch[kListingBatch];
  ssize_t got;
  while ((got = getdents64(fd, batch, sizeof batch)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(batch + at);
      const std::string_view n = e->d_name;
      if (SameNoCase(n, name) && (!best || n < *best)) best = std::string(n);
      at += e->d_reclen;
    }
  }
  close(fd);
  return best;
}

// The name on disk in `dir` that equals `name` without regard to case; the
// exact spelling wins.
std::optional<std::string> FindInDirectory(const std::string& dir, const std::string& name) {
  if (Exists(Child(dir, name))) return name;
  return FindOtherSpelling(dir, name);
}

// Takes "." and ".." as DOS does, by name; true when `part` was one of them.
bool StepDots(std::vector<std::string>& path, const std::string& part) {
  if (part == "..") {
    if (!path.empty()) path.pop_back();
    return true;
  }
  return part == ".";
}

// Walks `parts` down from `start`, matching each existing component without
// regard to case; from the first missing one on, the parts are kept as given.
std::string Resolve(std::vector<std::string> start, const std::vector<std::string>& parts) {
  std::vector<std::string> path = std::move(start);
  for (const std::string& part : parts) {
    if (StepDots(path, part)) continue;
    std::optional<std::string> found = FindInDirectory(JoinPosix(path), part);
    path.push_back(found ? *found : part);
  }
  return JoinPosix(path);
}

// DOS name matching over whole (long) names: "*" is any run of characters,
// "?" any one character, and a "?" also matches nothing at the end of the
// name or before a dot ("DEMO????.QVC" finds DEMO.QVC).
bool Glob(std::string_view pat, std::string_view name) {
  if (pat.empty()) return name.empty();
  if (pat[0] == '*') {
    size_t stars = pat.find_first_not_of('*');
    if (stars == std::string_view::npos) return true;
    for (size_t i = 0; i <= name.size(); ++i) {
      if (Glob(pat.substr(stars), name.substr(i))) return true;
    }
    return false;
  }
  if (pat[0] == '?') {
    if (!name.empty() && Glob(pat.substr(1), name.substr(1))) return true;
    return (name.empty() || name[0] == '.') && Glob(pat.substr(1), name);
  }
  return !name.empty() && Fold(pat[0]) == Fold(name[0]) && Glob(pat.substr(1), name.substr(1));
}

// As DOS has it, "X.*" also finds X without an extension (so "*.*" finds
// every name), and "X." finds X only without one.
bool MatchesPattern(std::string_view pat, std::string_view name) {
  if (Glob(pat, name)) return true;
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*") {
    return Glob(pat.substr(0, pat.size() - 2), name);
  }
  if (!pat.empty() && pat.back() == '.' && name.find('.') == std::string_view::npos) {
    return Glob(pat.substr(0, pat.size() - 1), name);
  }
  return false;
}

// DOS lists "." and ".." before everything else; the rest goes by name
// without regard to case, byte order breaking ties.
auto SortKey(const DirEntry& e) {
  int rank = e.name == "." ? 0 : e.name == ".." ? 1 : 2;
  return std::make_tuple(rank, Folded(e.name), e.name);
}

ssize_t WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += size_t(n);
  }
  return ssize_t(done);
}

int OpenFlags(DosFile::Mode mode) {
  switch (mode) {
    case DosFile::Mode::Read: return O_RDONLY;
    case DosFile::Mode::Create: return O_WRONLY | O_CREAT | O_TRUNC;
    case DosFile::Mode::Append: return O_RDWR;  // to look at the last byte
  }
  return O_RDONLY;
}

// Where appended text goes: the end of the file, or over its final 1Ah, which
// would otherwise hide everything written after it from a reader.
int64_t AppendOffset(int fd) {
  off_t end = lseek(fd, 0, SEEK_END);
  if (end <= 0) return 0;
  uint8_t last = 0;
  if (pread(fd, &last, 1, end - 1) == 1 && last == kCtrlZ) --end;
  return end;
}

}  // namespace

// ---------------------------------------------------------------------------
// Paths

std::string PosixPath(std::string_view dosPath) {
  std::string_view p = WithoutDrive(dosPath);
  std::vector<std::string> start;
  if (p.empty() || !IsSeparator(p[0])) start = Components(Cwd(), IsSlash);
  return Resolve(std::move(start), Components(p, IsSeparator));
}

std::string DosPath(std::string_view posixPath) {
  std::vector<std::string> parts;
  for (const std::string& part : Components(Absolute(posixPath), IsSlash)) {
    if (!StepDots(parts, part)) parts.push_back(part);
  }
  if (parts.empty()) return "C:\\";
  std::string out = "C:";
  for (const std::string& p : parts) out += "\\" + p;
  return out;
}

size_t FileNameStart(std::string_view dosPath) {
  const size_t sep = dosPath.find_last_of("\\/");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

int CurrentDrive() { return 2; }

std::string CurrentDirectory() { return DosPath(Cwd()).substr(3); }

std::optional<std::string> SearchPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  return PathSearch(name, path ? path : "").Answer();
}

PathSearch::PathSearch(std::string_view name, std::string_view pathVariable) : name_(name) {
  // A name with a drive or a directory is looked for there only.
  if (HasDrive(name_) || name_.find_first_of("\\/") != std::string::npos) {
    const std::string p = PosixPath(name_);
    if (IsRegular(p)) answer_ = DosPath(p);
    return;
  }
  // A directory named twice (/bin beside /usr/bin where one links to the
  // other, the current directory again) gives the same answer the second
  // time, so it is looked in once.
  std::set<std::pair<dev_t, ino_t>> searched;
  const std::string cwd = Cwd();
  helpers_.reserve(kListingHelpers);
  size_t from = 0;
  for (bool first = true; first || from <= pathVariable.size(); first = false) {
    std::string dir = cwd;  // first the current directory, then each entry (an empty one is it again)
    if (!first) {
      const size_t colon = std::min(pathVariable.find(':', from), pathVariable.size());
      if (colon > from) dir = Absolute(pathVariable.substr(from, colon - from));
      from = colon + 1;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !searched.insert({st.st_dev, st.st_ino}).second) continue;
    // The name as given decides a directory without listing it: a regular
    // file there is the answer, anything else passes the directory over.
    const std::string exact = Child(dir, name_);
    if (Exists(exact)) {
      if (!IsRegular(exact)) continue;
      answer_ = DosPath(exact);
      break;
    }
    Listing& l = listings_.emplace_back();
    l.dir = std::move(dir);
    // Listing is nearly all the cost, and a large directory's listing most
    // of that: each large one begins at once on a thread of its own.
    if (st.st_size >= kLargeDirectory && helpers_.size() < kListingHelpers) StartHelper(l);
  }
}

void PathSearch::StartHelper(Listing& l) {
  try {
    helpers_.emplace_back([&l, this] {
      if (l.taken.exchange(true)) return;
      l.spelling = FindOtherSpelling(l.dir, name_);
      l.done.store(true, std::memory_order_release);
      l.done.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread to be had: Answer lists it.
  }
}

PathSearch::~PathSearch() = default;

std::optional<std::string> PathSearch::Answer() {
  // What no helper has begun is listed here, a helper still waking up included.
  std::vector<Listing*> awaited;
  for (Listing& l : listings_) {
    if (l.taken.exchange(true)) {
      awaited.push_back(&l);
    } else {
      l.spelling = FindOtherSpelling(l.dir, name_);
      l.done.store(true, std::memory_order_relaxed);
    }
  }
  // A helper's answer is taken as soon as it is there: the end of its thread
  // (giving back its stack) is joined when the search goes. A short spin
  // first: a helper near its end is worth more than a sleep and a wake-up.
  for (Listing* l : awaited) {
    const auto until = std::chrono::steady_clock::now() + kSpinFor;
    while (!l->done.load(std::memory_order_acquire)) {
      if (std::chrono::steady_clock::now() > until) {
        l->done.wait(false, std::memory_order_acquire);
        break;
      }
    }
  }
  // Another spelling in a directory before the one holding the name as given wins.
  for (const Listing& l : listings_) {
    if (l.spelling && IsRegular(Child(l.dir, *l.spelling))) return DosPath(Child(l.dir, *l.spelling));
  }
  return answer_;
}

std::string ProgramFile() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  // Unknown: a program in the current directory, which is where the program
  // directory stands before any search.
  if (n <= 0 || size_t(n) >= buf.size()) return DosPath(Child(Cwd(), "qvr"));
  return DosPath(std::string(buf.data(), size_t(n)));
}

// ---------------------------------------------------------------------------
// Files

DosFile::DosFile(DosFile&& other) noexcept { *this = std::move(other); }

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this == &other) return *this;
  Close();
  fd_ = std::exchange(other.fd_, -1);
  mode_ = other.mode_;
  error_ = std::exchange(other.error_, false);
  wbuf_ = std::exchange(other.wbuf_, {});
  rbuf_ = std::exchange(other.rbuf_, {});
  rpos_ = std::exchange(other.rpos_, 0);
  rstop_ = std::exchange(other.rstop_, 0);
  pos_ = std::exchange(other.pos_, 0);
  return *this;
}

DosFile::~DosFile() { Close(); }

std::optional<DosFile> DosFile::Open(std::string_view dosPath, Mode mode) {
  // A FIFO without a writer would hold a blocking open for good, and a
  // device such as /dev/zero gives text without end: reading takes plain
  // files only, and finds out without waiting (a plain file ignores
  // O_NONBLOCK).
  const bool reading = mode == Mode::Read;
  int fd = open(PosixPath(dosPath).c_str(), OpenFlags(mode) | O_CLOEXEC | (reading ? O_NONBLOCK : 0), 0666);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (reading && !S_ISREG(st.st_mode))) {
    close(fd);
    return std::nullopt;
  }
  DosFile f;
  f.fd_ = fd;
  f.mode_ = mode;
  if (mode == Mode::Append) {
    f.pos_ = AppendOffset(fd);
    lseek(fd, f.pos_, SEEK_SET);
  }
  return f;
}

bool DosFile::FillRead() {
  rbuf_.resize(kReadChunk);
  rpos_ = 0;
  ssize_t n;
  do {
    n = read(fd_, rbuf_.data(), rbuf_.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) error_ = true;
    rbuf_.clear();
    return false;
  }
  rbuf_.resize(size_t(n));
  const void* stop = std::memchr(rbuf_.data(), kCtrlZ, rbuf_.size());
  rstop_ = stop ? size_t(static_cast<const uint8_t*>(stop) - rbuf_.data()) : rbuf_.size();
  pos_ += n;
  return true;
}

std::optional<uint8_t> DosFile::ReadChar() {
  if (Eof()) return std::nullopt;
  return rbuf_[rpos_++];
}

std::string_view DosFile::BufferedText() {
  if (Eof()) return {};
  // Reading never passes a 1Ah, so the one the buffer holds, if any, lies ahead.
  return {reinterpret_cast<const char*>(rbuf_.data()) + rpos_, rstop_ - rpos_};
}

std::string_view DosFile::BufferedLine() {
  const std::string_view rest = BufferedText();
  const size_t newline = rest.find('\n');
  return newline == std::string_view::npos ? rest : rest.substr(0, newline + 1);
}

bool DosFile::Eof() {
  if (fd_ < 0 || mode_ != Mode::Read) return true;
  if (rpos_ == rbuf_.size() && !FillRead()) return true;
  return rbuf_[rpos_] == kCtrlZ;
}

bool DosFile::FlushWrite() {
  if (wbuf_.empty()) return true;
  ssize_t n = WriteAll(fd_, wbuf_.data(), wbuf_.size());
  if (n < 0) error_ = true;
  else pos_ += n;
  wbuf_.clear();
  return n >= 0;
}

bool DosFile::Write(std::string_view text) {
  if (fd_ < 0 || mode_ == Mode::Read) return false;
  // A run up to each "\n" at once, not a character at a time.
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
      wbuf_ += text;
      break;
    }
    wbuf_.append(text.data(), newline);
    wbuf_ += "\r\n";
    text.remove_prefix(newline + 1);
  }
  if (wbuf_.size() >= kWriteChunk) FlushWrite();
  return !error_;
}

bool DosFile::WriteRaw(std::string_view bytes) {
  if (fd_ < 0 || mode_ == Mode::Read) return false;
  wbuf_ += bytes;
  if (wbuf_.size() >= kWriteChunk) FlushWrite();
  return !error_;
}

bool DosFile::Flush() {
  if (fd_ < 0) return false;
  FlushWrite();
  return !error_;
}

int64_t DosFile::Tell() {
  if (mode_ == Mode::Read) return pos_ - int64_t(rbuf_.size() - rpos_);
  return pos_ + int64_t(wbuf_.size());
}

bool DosFile::Seek(int64_t offset) {
  if (fd_ < 0 || offset < 0 || !FlushWrite()) return false;
  rbuf_.clear();
  rpos_ = 0;
  if (lseek(fd_, off_t(offset), SEEK_SET) < 0) return false;
  pos_ = offset;
  return true;
}

int64_t DosFile::ReadAt(int64_t offset, char* into, size_t size) const {
  if (fd_ < 0 || offset < 0) return -1;
  ssize_t n;
  do {
    n = pread(fd_, into, size, off_t(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

int64_t DosFile::Size() const {
  struct stat st;
  return fd_ >= 0 && fstat(fd_, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool DosFile::Close() {
  if (fd_ < 0) return !error_;
  FlushWrite();
  if (close(fd_) != 0) error_ = true;
  fd_ = -1;
  rbuf_.clear();
  rpos_ = 0;
  return !error_;
}

bool DeleteFile(std::string_view dosPath) { return unlink(PosixPath(dosPath).c_str()) == 0; }

bool FileExists(std::string_view dosPath) {
  std::string p = PosixPath(dosPath);
  struct stat st;
  return stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int64_t FileSize(std::string_view dosPath) {
  struct stat st;
  if (stat(PosixPath(dosPath).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

// ---------------------------------------------------------------------------
// Directory search

std::vector<DirEntry> ScanDirectory(std::string_view dosPattern) {
  std::string_view p = WithoutDrive(dosPattern);
  const size_t cut = FileNameStart(p);
  std::string_view dirPart = p.substr(0, cut);
  std::string_view filePart = p.substr(cut);
  std::string dir = PosixPath(dirPart);
  const bool root = dir == "/";

  std::vector<DirEntry> entries;
  for (std::string& name : ReadNames(dir)) {
    if (root && (name == "." || name == "..")) continue;
    if (!MatchesPattern(filePart, name)) continue;
    uint8_t attr = IsDirectory(Child(dir, name)) ? kAttrDirectory : 0;
    entries.push_back(DirEntry{std::move(name), attr});
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return SortKey(a) < SortKey(b); });
  return entries;
}

bool DirectoryDenied(std::string_view dosPattern) {
  std::string_view p = WithoutDrive(dosPattern);
  const std::string dir = PosixPath(p.substr(0, FileNameStart(p)));
  DIR* d = opendir(dir.c_str());
  if (d) {
    closedir(d);
    return false;
  }
  return errno == EACCES || errno == EPERM;
}

std::optional<DirEntry> DirSearch::FindFirst(std::string_view dosPattern) {
  entries_ = ScanDirectory(dosPattern);
  next_ = 0;
  return FindNext();
}

std::optional<DirEntry> DirSearch::FindNext() {
  if (next_ >= entries_.size()) return std::nullopt;
  return entries_[next_++];
}

}  // namespace qv::platform
