/*
 * Runs a program on a pseudo-terminal, captures its screen as comparable text and style rows, and
 * samples the cost of processes from /proc. After Start forks the child, the caller's thread pulls
 * output through ReadBatch into a queue, and the parser thread in ParseLoop plays it into
 * libvterm. The queue, its byte count and the parsing flag are shared under mu_, with cv_
 * signalling changes both ways. Whatever looks at or alters the terminal from the caller's side
 * first waits until the queue is empty and no batch is being parsed. Reading happens only inside
 * the Read calls, so the child's output waits in the kernel between them.
 */
#include "harness/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/cells/cp437.h"

extern char** environ;

namespace qv::bench {

namespace {

// One batch is what a read loop takes before handing it on: big enough that a
// fast program is not read in crumbs, bounded so the screen is never far behind.
constexpr size_t kBatchBytes = 256 * 1024;
// The queue waiting for the screen; past this the reader waits for it (the
// program then feels back-pressure, so a host that writes far more than it was
// given is slowed here rather than filling memory).
constexpr size_t kQueueBytes = size_t(1) << 30;
// libvterm marks the right half of a wide glyph with this character.
constexpr uint32_t kWideContinuation = 0xFFFFFFFF;
// A cell's style: its two colours (a kind and three values each) and its attributes.
constexpr size_t kStyleBytes = 9;

// Adds exactly four bytes whatever the colour, so that cells stay at fixed offsets in a style row.
// The first byte is the kind (0 default, 1 indexed, 2 RGB), which keeps index 4 distinct from an
// RGB colour with red 4. The default test comes first because a default colour also carries an
// indexed or RGB value.
void AppendColour(std::string& out, const VTermColor& c, bool fore) {
  bool isDefault = fore ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
  if (isDefault) {
    out.append(4, '\0');
  } else if (VTERM_COLOR_IS_INDEXED(&c)) {
    out += {'\1', char(c.indexed.idx), '\0', '\0'};
  } else {
    out += {'\2', char(c.rgb.red), char(c.rgb.green), char(c.rgb.blue)};
  }
}

// Reads to the end of the stream rather than asking for a size, since files under /proc report a
// size of 0. A file that cannot be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// --- Screen -----------------------------------------------------------------------

bool Screen::Contains(std::string_view s) const {
  return std::any_of(text.begin(), text.end(),
                     [&](const std::string& row) { return row.find(s) != std::string::npos; });
}

int Screen::RowsDiffering(const Screen& other) const {
  // Rows can only be paired at equal sizes; otherwise the taller screen's row count is the answer,
  // so 25 against 40 rows gives 40.
  if (cols != other.cols || rows != other.rows) return std::max(rows, other.rows);
  int n = 0;
  for (size_t r = 0; r < size_t(rows); ++r) n += text[r] != other.text[r] || style[r] != other.style[r];
  return n;
}

std::string Screen::DiffAgainst(const Screen& other) const {
  if (cols != other.cols || rows != other.rows) return "  the sizes differ\n";
  std::string out;
  for (size_t r = 0; r < size_t(rows); ++r) {
    if (text[r] == other.text[r] && style[r] == other.style[r]) continue;
    out += "  row " + std::to_string(r) + (text[r] != other.text[r] ? " text" : " style") + ":\n";
    out += "    here:  " + text[r] + "\n    there: " + other.text[r] + "\n";
    if (text[r] == other.text[r]) {
      // The first cell whose colours or attributes differ.
      for (size_t i = 0; i < style[r].size(); ++i) {
        if (style[r][i] == other.style[r][i]) continue;
        // Each cell takes kStyleBytes bytes, so a first difference at byte 22 is in column 22 / 9
        // = 2.
        out += "    first at column " + std::to_string(i / kStyleBytes) + "\n";
        break;
      }
    }
  }
  return out;
}

std::string Screen::Dump() const {
  std::string out;
  for (const std::string& row : text) out += "  | " + row + "\n";
  return out;
}

// --- PtyRun -----------------------------------------------------------------------

std::unique_ptr<PtyRun> PtyRun::Start(const Options& o) {
  if (o.argv.empty()) return nullptr;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(o.cols);
  ws.ws_row = static_cast<unsigned short>(o.rows);
  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls and exec.
  std::vector<char*> args, envp;
  // The pointers refer to the strings in the options, which outlive this call; the child has its
  // own copy of that memory until exec replaces it.
  for (const std::string& a : o.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : o.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int master = -1;
  // Taken before the fork, so times measured from StartedAt include creating the process and its
  // exec.
  const Clock::time_point started = Clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return nullptr;
  if (pid == 0) {
    // Ignored signals stay ignored across exec, so the child would otherwise inherit such settings
    // from the harness.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGWINCH}) signal(sig, SIG_DFL);
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    // execvp looks along the PATH of the environment in force: the child's own.
    environ = envp.data();
    execvp(args[0], args.data());
    _exit(127);
  }
  // Non-blocking, because ReadBatch reads until EAGAIN and WriteMaster must be able to give up on
  // a program that does not read.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // Programs started later must not inherit the master: a copy held open elsewhere would keep
  // close from hanging up on the child.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  return std::unique_ptr<PtyRun>(new PtyRun(master, pid, o.cols, o.rows, started));
}

PtyRun::PtyRun(int master, pid_t pid, int cols, int rows, Clock::time_point started)
    : master_(master), pid_(pid), cols_(cols), rows_(rows), started_(started) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  // The terminal answers the program's queries (device attributes, cursor
  // position) as a real one would; some hosts wait for them.
  vterm_output_set_callback(vt_, FromTerminal, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // Started last, since ParseLoop uses the terminal and the queue at once.
  parser_ = std::thread([this] { ParseLoop(); });
}

PtyRun::~PtyRun() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set under mu_, so the parser cannot check its condition, miss the change and then sleep
    // through the notification. Batches still queued are dropped.
    stop_ = true;
  }
  cv_.notify_all();
  // Joined before the master is closed and the terminal freed, because the parser uses both:
  // parsing a query writes its answer to the master.
  parser_.join();
  if (master_ >= 0) close(master_);  // the hang-up: SIGHUP to the child's foreground group
  // Allows up to 100 waits of 10 ms, about a second, for the child to end by itself. Exited is
  // tested for having a value, so an exit status of 0 counts as ended.
  for (int i = 0; i < 100 && !Exited(); ++i) usleep(10000);
  if (!Exited()) {
    // forkpty made the child a session leader, so its pid is also its process group's id and the
    // negative pid reaches the whole group.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int ws;
    while (waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {
    }
  }
  vterm_free(vt_);
}

// Runs on the parser thread while output is being parsed, and on the caller's thread inside
// SendKey.
void PtyRun::FromTerminal(const char* bytes, size_t len, void* user) {
  static_cast<PtyRun*>(user)->WriteMaster(bytes, len);
}

void PtyRun::WriteMaster(const char* bytes, size_t len) {
  // Held for the whole message, so a terminal answer cannot land in the middle of bytes the caller
  // is sending. SendKey gets here with mu_ held, so code holding writeMu_ must not take mu_.
  std::lock_guard<std::mutex> lock(writeMu_);
  while (len > 0) {
    ssize_t n = write(master_, bytes, len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;  // the program reads nothing: give up on the rest
      continue;
    }
    if (n <= 0) return;
    bytes += n;
    len -= size_t(n);
  }
}

Clock::time_point PtyRun::Send(std::string_view bytes) {
  WriteMaster(bytes.data(), bytes.size());
  return Clock::now();
}

Clock::time_point PtyRun::SendKey(int vtermKey) {
  // Modes set by output already read must be in force before the key is encoded. The lock is taken
  // afterwards because WaitParsed locks mu_ itself and the parser needs it to finish.
  WaitParsed();
  std::lock_guard<std::mutex> lock(mu_);
  // The terminal's answer callback writes the encoded key to the master.
  vterm_keyboard_key(vt_, VTermKey(vtermKey), VTERM_MOD_NONE);
  return Clock::now();
}

// Waits up to waitMs for output, then drains what is there into one batch and queues it. `arrived`
// is set only when Data is returned, which ReadUntil relies on to keep the time of the last batch.
// Call it from one thread at a time: closed_ and bytesRead_ are not guarded by mu_.
PtyRun::Got PtyRun::ReadBatch(int waitMs, Clock::time_point& arrived) {
  if (closed_) return Got::Closed;
  pollfd p{master_, POLLIN, 0};
  int r = poll(&p, 1, waitMs);
  if (r < 0 && errno == EINTR) return Got::Quiet;
  if (r <= 0) return Got::Quiet;
  std::string batch;
  char buf[65536];
  // The size is checked before each read, so a batch can pass kBatchBytes by up to one buffer less
  // a byte.
  while (batch.size() < kBatchBytes) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      batch.append(buf, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: nothing more now. EIO or 0: the child's side is closed everywhere.
    if (!(n < 0 && errno == EAGAIN)) closed_ = true;
    break;
  }
  // Data read just before the close is still delivered: this call returns Data, and the next one
  // finds closed_ set and returns Closed.
  if (batch.empty()) return closed_ ? Got::Closed : Got::Quiet;
  // Stamped before waiting for room in the queue, so a slow parser does not delay the recorded
  // arrival.
  arrived = Clock::now();
  bytesRead_ += batch.size();
  {
    std::unique_lock<std::mutex> lock(mu_);
    // Tests the size before adding, so the queue may exceed kQueueBytes by one batch.
    cv_.wait(lock, [&] { return queued_ < kQueueBytes; });
    queued_ += batch.size();
    queue_.push_back(std::move(batch));
  }
  cv_.notify_all();
  return Got::Data;
}

void PtyRun::ParseLoop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    std::string batch = std::move(queue_.front());
    queue_.pop_front();
    queued_ -= batch.size();
    // The batch has left the queue but is not on the screen yet; without this flag WaitParsed
    // would return too early.
    parsing_ = true;
    lock.unlock();
    // Wakes a reader waiting for room now rather than after the parse, which runs unlocked so that
    // reading and parsing overlap.
    cv_.notify_all();
    vterm_input_write(vt_, batch.data(), batch.size());
    lock.lock();
    parsing_ = false;
    cv_.notify_all();
  }
}

void PtyRun::WaitParsed() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return queue_.empty() && !parsing_; });
}

Screen PtyRun::TakeScreen() {
  Screen s;
  s.cols = cols_;
  s.rows = rows_;
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  s.cursorCol = pos.col;
  s.cursorRow = pos.row;
  VTermScreenCell cell;
  for (int row = 0; row < rows_; ++row) {
    std::string text, style;
    for (int col = 0; col < cols_; ++col) {
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
      // A blank shows only its background, underline and reverse: hosts that
      // erase with another foreground show the same screen.
      const bool blank = cell.chars[0] == 0 || cell.chars[0] == ' ';
      // A reversed blank does show its foreground, so only an unreversed one has it replaced by
      // the default's four zero bytes.
      if (blank && !cell.attrs.reverse) {
        style.append(4, '\0');
      } else {
        AppendColour(style, cell.fg, true);
      }
      AppendColour(style, cell.bg, false);
      // Bit 0 is bold, bits 1 and 2 the underline kind, bit 3 italic, bit 4 blink and bit 5
      // reverse. An underlined, reversed blank gives 1 << 1 | 1 << 5 = 34.
      const int shown = blank ? cell.attrs.underline << 1 | cell.attrs.reverse << 5
                              : cell.attrs.bold | cell.attrs.underline << 1 | cell.attrs.italic << 3 |
                                    cell.attrs.blink << 4 | cell.attrs.reverse << 5;
      style.push_back(char(shown));
      // The right half of a wide glyph adds no text but has already added its style, so a style
      // row is always cols_ * kStyleBytes long.
      if (cell.chars[0] == kWideContinuation) continue;
      platform::AppendUtf8(text, cell.chars[0] ? char32_t(cell.chars[0]) : U' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    s.text.push_back(std::move(text));
    s.style.push_back(std::move(style));
  }
  return s;
}

Screen PtyRun::Snapshot() {
  WaitParsed();
  std::lock_guard<std::mutex> lock(mu_);
  return TakeScreen();
}

std::optional<Clock::time_point> PtyRun::ReadUntil(const Until& until) {
  const Clock::time_point deadline = Clock::now() + until.timeout;
  Clock::time_point last = started_;
  // The condition may already hold from output read earlier, in which case no further output need
  // come.
  if (until.done(Snapshot())) return Clock::now();
  const bool latency = until.quiet.count() == 0;
  bool fresh = false;  // bytes read since the screen was last asked
  for (;;) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) return std::nullopt;
    int wait = latency ? std::min(left, 50) : std::min(left, int(until.quiet.count()));
    Got got = ReadBatch(wait, last);
    if (got == Got::Data) fresh = true;
    // With a quiet time of 200 ms, batches at 10 and 20 ms only set `fresh`; the silent 200 ms
    // poll after them asks once, and success returns the 20 ms arrival. A close also asks, so
    // final output is judged before giving up. Clearing `fresh` avoids asking again about an
    // unchanged screen.
    bool ask = fresh && (latency ? got == Got::Data : got != Got::Data);
    if (ask) {
      fresh = false;
      if (until.done(Snapshot())) return last;
    }
    if (got == Got::Closed) return std::nullopt;
  }
}

std::optional<Clock::time_point> PtyRun::ReadSettled(std::chrono::milliseconds quiet,
                                                     std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::optional<Clock::time_point> last;
  for (;;) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) return std::nullopt;
    Clock::time_point arrived;
    // Until the first byte comes, silence only means another short wait; after it, one silent poll
    // ends the read.
    Got got = ReadBatch(last ? std::min(left, int(quiet.count())) : std::min(left, 50), arrived);
    if (got == Got::Data) last = arrived;
    if (got == Got::Quiet && last) return last;
    if (got == Got::Closed) return last;
  }
}

bool PtyRun::ReadToEnd(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Clock::time_point arrived;
  while (Clock::now() < deadline) {
    // What is read still goes to the parser, so Snapshot afterwards shows the final screen.
    if (ReadBatch(50, arrived) == Got::Closed) return true;
  }
  return false;
}

void PtyRun::Resize(int cols, int rows) {
  WaitParsed();
  std::lock_guard<std::mutex> lock(mu_);
  cols_ = cols;
  rows_ = rows;
  // The terminal is resized before the child is told, so what it redraws in response is played at
  // the new size. cols_ and rows_ change along with it because TakeScreen walks the cells by them.
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &ws);
}

void PtyRun::HangUp() {
  std::lock_guard<std::mutex> lock(writeMu_);
  if (master_ >= 0) close(master_);
  // Keeps the destructor from closing the descriptor a second time, while closed_ makes later
  // reads return Closed at once. Batches already queued are still parsed.
  master_ = -1;
  closed_ = true;
}

std::optional<int> PtyRun::Exited() {
  // A child can be reaped only once, so the first result is kept for later calls.
  if (status_) return status_;
  int ws;
  if (waitpid(pid_, &ws, WNOHANG) == pid_) {
    // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
    status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  return status_;
}

std::vector<std::string> CleanEnvironment(const std::string& home, const std::string& path,
                                          const std::string& term) {
  // The one value looked up in the caller's environment, with a fixed name when it is unset.
  const char* user = std::getenv("USER");
  return {
      "HOME=" + home,
      "PATH=" + path,
      "TERM=" + term,
      "SHELL=/bin/bash",
      "PS1=qvbench$ ",
      "HISTFILE=/dev/null",
      "LANG=C.UTF-8",
      "LC_ALL=C.UTF-8",
      std::string("USER=") + (user ? user : "bench"),
  };
}

void SetEnvironment(std::vector<std::string>& env, const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    // Keeps the '=', so that HOME= does not match HOMEDIR=. Each entry must therefore contain one.
    const std::string name = e.substr(0, e.find('=') + 1);
    auto same = std::find_if(env.begin(), env.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; });
    if (same != env.end()) {
      *same = e;
    } else {
      env.push_back(e);
    }
  }
}

// --- processes ---------------------------------------------------------------------

std::vector<pid_t> TaggedProcesses(const std::string& tag, const std::string& exe) {
  std::vector<pid_t> out;
  char real[PATH_MAX];
  // /proc/PID/exe gives a resolved path, so symbolic links in `exe` must be resolved too before
  // the two are compared.
  std::string want = realpath(exe.c_str(), real) ? std::string(real) : exe;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    char* end;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::string dir = std::string("/proc/") + e->d_name;
    char link[PATH_MAX];
    ssize_t n = readlink((dir + "/exe").c_str(), link, sizeof link - 1);
    // The process may have ended since the directory was read, or its link may not be readable;
    // either way it is skipped.
    if (n <= 0) continue;
    // readlink writes no terminator, which is why one byte of the buffer was held back.
    link[n] = '\0';
    if (want != link) continue;
    std::string env = ReadWhole(dir + "/environ");
    std::string needle = tag;
    // Entries in environ end in a NUL, so the tag must match a whole one: T=1 matches neither T=12
    // nor, thanks to the check for a start or a NUL before it, XT=1.
    needle.push_back('\0');
    if (env.rfind(needle, 0) == 0 || env.find(std::string(1, '\0') + needle) != std::string::npos) {
      out.push_back(pid_t(pid));
    }
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Pages shared between the processes count once for each of them. A process that has ended adds
// nothing.
uint64_t ResidentKiB(const std::vector<pid_t>& pids) {
  uint64_t total = 0;
  for (pid_t p : pids) {
    std::ifstream in("/proc/" + std::to_string(p) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmRSS:", 0) == 0) total += std::strtoull(line.c_str() + 6, nullptr, 10);
    }
  }
  return total;
}

namespace {

// The directories of every thread of the processes, /proc/PID/task/TID.
std::vector<std::string> Tasks(const std::vector<pid_t>& pids) {
  std::vector<std::string> out;
  for (pid_t p : pids) {
    const std::string tasks = "/proc/" + std::to_string(p) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') out.push_back(tasks + "/" + e->d_name);
    }
    closedir(d);
  }
  return out;
}

}  // namespace

// The first field of schedstat is the time spent on a CPU. Only threads alive now are listed, so
// the sum can fall between two samples when a thread ends.
uint64_t CpuNs(const std::vector<pid_t>& pids) {
  // Every thread's: a process's own schedstat is its first thread's only.
  uint64_t total = 0;
  for (const std::string& task : Tasks(pids)) {
    std::ifstream in(task + "/schedstat");
    uint64_t ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

uint64_t ContextSwitches(const std::vector<pid_t>& pids) {
  uint64_t total = 0;
  for (const std::string& task : Tasks(pids)) {
    std::ifstream in(task + "/status");
    std::string line;
    while (std::getline(in, line)) {
      // Matched from the start of the line, since "voluntary_ctxt_switches:" also occurs inside
      // the nonvoluntary name.
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        total += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
      }
    }
  }
  return total;
}

// --- figures -------------------------------------------------------------------------

double Median(std::vector<double> v) { return Percentile(std::move(v), 50); }

// Interpolates between the two nearest ranks of the sorted values. For 10, 20, 30, 40 and p = 50,
// `at` is 1.5, so the result is 20 + (30 - 20) * 0.5 = 25. No values give NaN; p outside 0 to 100
// would index past the ends.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  double at = p / 100 * double(v.size() - 1);
  size_t lo = size_t(std::floor(at)), hi = size_t(std::ceil(at));
  return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace qv::bench
