// The benchmarks' outer terminal: a program started on a pseudo-terminal of a
// given size, everything it writes read and timed as it arrives, and played
// into a libvterm screen on a thread of its own, so the reader keeps pace with
// the program and the screen it ends on can be compared with a direct run's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace qv::bench {

using Clock = std::chrono::steady_clock;

// What the outer terminal shows: the text of each row (UTF-8, trailing blanks
// dropped) and, beside it, each row's colours and attributes cell by cell.
struct Screen {
  int cols = 0, rows = 0;
  int cursorCol = 0, cursorRow = 0;
  std::vector<std::string> text;
  std::vector<std::string> style;  // per row, a few bytes per cell

  bool Contains(std::string_view s) const;
  const std::string& CursorLine() const { return text[size_t(cursorRow)]; }
  // Rows that differ from `other` in text or style (all of them when the sizes differ).
  int RowsDiffering(const Screen& other) const;
  std::string Dump() const;  // the text, one line per row, for a failure message
  // The rows that differ from `other`, each with both texts and what differs.
  std::string DiffAgainst(const Screen& other) const;
};

class PtyRun {
 public:
  struct Options {
    std::vector<std::string> argv;  // argv[0] found on PATH as the child sees it
    int cols = 80, rows = 25;
    // The child's whole environment, NAME=VALUE; nothing of the caller's leaks in.
    std::vector<std::string> env;
    std::string cwd;  // empty: the caller's
  };
  // nullptr when the pseudo-terminal or the process could not be made.
  static std::unique_ptr<PtyRun> Start(const Options& options);
  // Hangs up on the child, kills it if it lingers, and reaps it.
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  pid_t Pid() const { return pid_; }
  Clock::time_point StartedAt() const { return started_; }

  // Types bytes at the program; returns when they are written.
  Clock::time_point Send(std::string_view bytes);
  // Types a key (a VTermKey) encoded as the program's terminal modes want it,
  // as a real terminal would (cursor keys in application mode send ESC O).
  Clock::time_point SendKey(int vtermKey);

  // Reads until `done` holds for the screen. Without `quiet` it is asked after
  // every batch read (latency: the answer is when the batch came that made it
  // true); with `quiet` only once the program has written nothing for that long
  // (throughput: the screen catches up then, and the answer is the arrival of
  // the last batch before the pause). Nothing on timeout or when the child's
  // side closes first.
  struct Until {
    std::function<bool(const Screen&)> done;
    std::chrono::milliseconds quiet{0};
    std::chrono::milliseconds timeout{10000};
  };
  std::optional<Clock::time_point> ReadUntil(const Until& until);
  // Reads until the program has written nothing for `quiet`, having written at
  // least one byte first; the arrival of its last batch. Nothing on timeout.
  std::optional<Clock::time_point> ReadSettled(std::chrono::milliseconds quiet,
                                               std::chrono::milliseconds timeout);
  // Reads until every holder of the child's side has closed it; true if so in time.
  bool ReadToEnd(std::chrono::milliseconds timeout);

  // The screen once everything read so far has been played into it.
  Screen Snapshot();
  uint64_t BytesRead() const { return bytesRead_; }
  // The child's exit status once it has ended (128 + signal), reaping it.
  std::optional<int> Exited();

  // The terminal takes a new size, as a window resized does: the child's
  // foreground group gets SIGWINCH. Everything read before is played at the old size.
  void Resize(int cols, int rows);
  // The terminal goes away (its window closed): the master side is closed and
  // nothing more is read; Exited still tells how the child ended.
  void HangUp();

 private:
  PtyRun(int master, pid_t pid, int cols, int rows, Clock::time_point started);
  enum class Got { Data, Quiet, Closed };
  Got ReadBatch(int waitMs, Clock::time_point& arrived);
  void ParseLoop();
  void WaitParsed();
  void WriteMaster(const char* bytes, size_t len);
  Screen TakeScreen();  // Pre: mu_ held, the queue empty.
  static void FromTerminal(const char* bytes, size_t len, void* user);

  int master_;
  pid_t pid_;
  int cols_, rows_;
  Clock::time_point started_;
  std::optional<int> status_;
  uint64_t bytesRead_ = 0;
  bool closed_ = false;

  VTerm* vt_;
  VTermScreen* screen_;
  std::mutex mu_;        // the queue and the terminal
  std::mutex writeMu_;   // the master, written by the caller and by the terminal's answers
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  size_t queued_ = 0;    // bytes waiting in the queue
  bool parsing_ = false;
  bool stop_ = false;
  std::thread parser_;
};

// The environment of a benchmark child: a fresh HOME and a known shell prompt,
// the given PATH, and nothing else of the caller's.
std::vector<std::string> CleanEnvironment(const std::string& home, const std::string& path,
                                          const std::string& term = "xterm-256color");
// Sets NAME=VALUE entries in an environment, replacing any of the same name.
void SetEnvironment(std::vector<std::string>& env, const std::vector<std::string>& entries);

// --- the processes of a host ---------------------------------------------------

// The processes whose environment carries `tag` (NAME=VALUE) and whose program
// is `exe`: a host's client and any server it left running apart from it.
std::vector<pid_t> TaggedProcesses(const std::string& tag, const std::string& exe);
// Resident set of the processes together, in KiB.
uint64_t ResidentKiB(const std::vector<pid_t>& pids);
// Time their threads have spent on a CPU, in nanoseconds.
uint64_t CpuNs(const std::vector<pid_t>& pids);
// Times their threads have been put to sleep or taken off a CPU (context
// switches, voluntary or not): how often an idle host wakes up.
uint64_t ContextSwitches(const std::vector<pid_t>& pids);

// --- figures ---------------------------------------------------------------------

double Median(std::vector<double> v);
double Percentile(std::vector<double> v, double p);  // p in [0, 100]
double Seconds(Clock::duration d);

}  // namespace qv::bench
