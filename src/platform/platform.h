// The machine as the system sees it: an 80x25 text screen of cells, a BIOS-style
// keyboard with a 15-key buffer, a printer, a console, a command processor and
// DOS-style files. Everything outside platform/ reaches the machine only through
// this header.
//
// Two back ends implement `Machine`: the test machine (tests, everything in
// memory and scripted) and the terminal back end (a real terminal, with a
// libvterm screen underneath the cell model). The system code is synchronous:
// `ReadKey` blocks, and the terminal back end runs its event loop inside it.
//
// The platform's rooms: this one (the interface, and what needs no back end)
// and cells/ stand on nothing; host/ stands on both, terminal/ on the host,
// testmachine/ on this one. What only a back end can do is declared here and
// defined in its room (OpenTerminal in terminal/, KeysHandOver in host/),
// which only the program's top room, start-up, links.
#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// ---------------------------------------------------------------------------
// Text screen

inline constexpr int kCols = 80;
inline constexpr int kRows = 25;
inline constexpr int kCells = kCols * kRows;

// One cell of the overlay drawn over the screen underneath. A `clear` cell has
// never been written by the system (or was restored to that state): the screen
// underneath shows through it. Saving and restoring a box keeps the flag, so a
// box that closes shows exactly what was underneath.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool clear = true;
  bool operator==(const Cell&) const = default;
};

// The 80x25 cell model. The cell (col, row) is cells[row * 80 + col]; a write
// that runs past column 79 continues on the next row, as on the PC.
struct TextScreen {
  std::array<Cell, kCells> cells{};

  // Writes one cell at a linear offset; offsets beyond the last cell are ignored.
  void Put(int offset, uint8_t ch, uint8_t attr) {
    if (offset >= 0 && offset < kCells) cells[offset] = Cell{ch, attr, false};
  }
  Cell Get(int col, int row) const {
    int o = row * kCols + col;
    return (o >= 0 && o < kCells) ? cells[o] : Cell{};
  }
  void Clear() { cells.fill(Cell{}); }
};

// Cursor shape as the BIOS sets it (int 10h function 01h): start and end scan
// lines; start 20h hides it.
struct CursorShape {
  uint8_t start = 6;
  uint8_t end = 8;
  bool hidden() const { return (start & 0x20) != 0; }
  bool operator==(const CursorShape&) const = default;
};

// Shift-state byte bits (BIOS data byte 0040:0017).
namespace shift {
inline constexpr uint8_t kRightShift = 0x01;
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kCtrl = 0x04;
inline constexpr uint8_t kAlt = 0x08;
inline constexpr uint8_t kNumLock = 0x20;
}  // namespace shift

// A key as the BIOS keyboard service delivers it: scan code in the high byte,
// character in the low byte (0 for extended keys), plus the shift byte read
// right after it.
struct Key {
  uint16_t value = 0;
  uint8_t shift = shift::kNumLock;
  uint8_t scan() const { return value >> 8; }
  uint8_t ch() const { return value & 0xFF; }
};
inline constexpr uint16_t MakeKey(uint8_t scan, uint8_t ch) { return uint16_t(scan << 8 | ch); }

inline constexpr int kKeyBufferSize = 15;

// Printer status byte bits (int 17h function 02h).
namespace printer {
inline constexpr uint8_t kTimeOut = 0x01;
inline constexpr uint8_t kIoError = 0x08;
inline constexpr uint8_t kSelected = 0x10;
inline constexpr uint8_t kOutOfPaper = 0x20;
inline constexpr uint8_t kNotBusy = 0x80;
inline constexpr uint8_t kReady = kSelected | kNotBusy;
}  // namespace printer

// ---------------------------------------------------------------------------
// Interrupts of the resident mode. The machine calls the handler in its
// vector table: the keyboard interrupt for each key typed, before the program
// underneath can see it; the timer every tick; the idle interrupt when the
// program underneath has gone quiet; the disk interrupt for a BIOS disk call
// (none happen on this system). A handler that hooks one keeps the old one
// to chain to and to put back. The timer ticks only while a handler awaits a
// tick (InterruptFrame::awaitTick): an idle machine sleeps.
namespace interrupt {
inline constexpr uint8_t kTimer = 0x08;
inline constexpr uint8_t kKeyboard = 0x09;
inline constexpr uint8_t kDisk = 0x13;
inline constexpr uint8_t kIdle = 0x28;
}  // namespace interrupt
inline constexpr int kTickMs = 55;

// What an interrupt hands its handler, and what the handler hands back.
struct InterruptFrame {
  uint8_t port60 = 0;      // keyboard: the key's make code (F1..F10 59..68, F11 87, F12 88)
  uint8_t shiftFlags = 0;  // keyboard: the shift byte as the key came
  bool keyTaken = false;   // keyboard: the machine's own handler took the key (it goes on)
  // keyboard, timer, idle: the handler waits for the next tick (a pop-up is
  // asked for). Only then does the timer run, and keys typed meanwhile wait
  // for it, as in the keyboard buffer, instead of reaching the program underneath.
  bool awaitTick = false;
  uint16_t ax = 0;         // disk: the call and its result
  bool carry = false;      // disk: failure
};
using InterruptHandler = void (*)(InterruptFrame&);

// The make code of a key (its press code at port 60h): the physical key,
// whatever shift gave the BIOS value (Shift-F1 and Alt-F1 are both 59).
uint8_t MakeCodeOf(uint16_t key);

// The terminal as the program underneath has set it: what a pop-up changes
// and puts back.
struct ForegroundTerminal {
  int cursorCol = 0, cursorRow = 0;  // terminal cells
  bool cursorVisible = true;
  int cursorStyle = 0;               // DECSCUSR; 0: as the terminal had it
  std::string modes;                 // the bytes that set the program's modes again
  bool wrapPending = false;          // `modes` leave the cursor waiting to wrap, where it is
  bool operator==(const ForegroundTerminal&) const = default;
};

// ---------------------------------------------------------------------------
// The machine

class Machine {
 public:
  virtual ~Machine() = default;

  // The cell model. Writes show on the next flush; `ReadKey` flushes before it waits.
  virtual TextScreen& Screen() = 0;
  // Sends what changed in the cell model to the display now.
  virtual void Flush() = 0;
  // 3 while an 80x25 text screen is available; something else otherwise.
  virtual int VideoMode() = 0;
  // Why there is no such screen, in words the user can act on (the terminal's
  // size, a terminal type that cannot move the cursor); empty when unknown.
  virtual std::string VideoProblem() { return {}; }

  virtual void SetCursorPos(int col, int row) = 0;
  virtual int CursorColumn() = 0;
  virtual int CursorRow() = 0;
  virtual void SetCursorShape(CursorShape shape) = 0;
  virtual CursorShape GetCursorShape() = 0;
  virtual void Beep() = 0;

  // Blocks until a key is available. Keys stored with `StoreKey` come first,
  // as they do from the BIOS buffer.
  virtual Key ReadKey() = 0;
  virtual bool KeyWaiting() = 0;
  // The shift byte as of the last key read.
  virtual uint8_t ShiftState() = 0;
  // Stores a key in the 15-key keyboard buffer; false (key lost) when full.
  virtual bool StoreKey(uint16_t value) = 0;
  // Takes the keys left in the keyboard buffer (for the program underneath).
  virtual std::vector<uint16_t> DrainKeyBuffer() = 0;

  virtual uint8_t PrinterStatus() = 0;
  // Why the printer is not ready, naming the device or command as the user
  // set it ("[/dev/usb/lp0] Does Not Exists."); empty when unknown.
  virtual std::string PrinterProblem() { return {}; }
  // Bytes go out unchanged. False when the printer did not take them (a
  // write error, a print command that failed or could not start); a print
  // still going after a few seconds is left to finish and counts as taken.
  virtual bool PrintBytes(std::string_view bytes) = 0;

  // A message line where DOS's standard output would put it: at the cursor, in
  // the cell model. Used for "range error" and "menu won't fit".
  virtual void StdoutText(std::string_view text) = 0;
  // Ends the program: the display is given back first, then `message` goes to
  // standard output. Never returns.
  [[noreturn]] virtual void Exit(int status, std::string_view message = {}) = 0;

  // Runs a command line through the command processor; its output goes to the
  // screen underneath as it comes, keys typed go to it, and this returns when
  // it has ended. The result is the command's exit status (-1 when it could not run).
  virtual int RunCommand(const std::string& commandLine) = 0;
  // The command processor RunCommand starts: $SHELL, else /bin/sh.
  virtual std::string CommandProcessor();

  // True while the cell model sits over a live program (the resident pop-up).
  virtual bool Resident() { return false; }

  // --- the resident mode ------------------------------------------------------
  // The interrupt vectors: the handler the machine calls for an interrupt.
  // Before anything is hooked each holds the machine's own handler.
  virtual InterruptHandler GetVector(uint8_t interrupt) = 0;
  virtual void SetVector(uint8_t interrupt, InterruptHandler handler) = 0;
  // The InDOS byte: non-zero while the program underneath is busy, here while
  // its output stream stands inside an escape sequence or a UTF-8 character
  // (drawing then would break what it is writing).
  virtual uint8_t InDos() = 0;
  // What the program underneath has set of its terminal, taken as a pop-up
  // starts: catches the model up with the program's output first.
  virtual ForegroundTerminal SaveForeground() = 0;
  // The menus' own terminal: their key mode, no mouse reports, no bracketed
  // paste, the program underneath held (its output is not read, so it waits
  // without losing a byte).
  virtual void UseOwnTerminal() = 0;
  // Puts back what SaveForeground took; the program underneath runs on.
  virtual void RestoreForeground(const ForegroundTerminal& saved) = 0;
  // Keep process: the user's shell ($SHELL, else /bin/sh) runs on a terminal of
  // the real one's size, every byte passed both ways unchanged, the vectors
  // called as keys, ticks and idle moments come; returns the shell's exit
  // status when it has ended, the terminal as it was (-1 when the shell could
  // not be started).
  virtual int KeepResident() = 0;
};

// The terminal back end over the process's terminal (standard input and
// output); nothing, with the reason in one line, when they are not a terminal
// it can draw on (none at all, or one that cannot move its cursor: TERM=dumb).
// Opening it takes the terminal over (alternate screen, raw input); the
// machine gives it back on Exit, on destruction and on a fatal signal.
std::unique_ptr<Machine> OpenTerminal(std::string& refusal);

// The keys left in the keyboard buffer when the foreground run ends are typed
// into the shell that started it, as the bytes a terminal sends for them. The
// shipped shell functions name a file of theirs in QVR_KEYS_FILE and feed the
// shell what it holds; without the setting the keys go straight into the
// terminal's input (TIOCSTI) where the kernel allows it.
//
// Claimed once at start, before any child runs: the setting leaves the
// environment, so no command the menus run can find the file, and the file is
// opened and emptied, so it holds nothing but what this run hands over. Only
// a file the functions made is taken: empty, or named as they name it in a
// private directory of the user's; any other file is left as it is.
class KeysHandOver {
 public:
  // A file the setting names that the shell functions did not make is
  // refused and left as it is; `refusal` then says so.
  static KeysHandOver Claim(std::string* refusal = nullptr);
  KeysHandOver(KeysHandOver&& other) noexcept;
  KeysHandOver& operator=(KeysHandOver&&) = delete;
  ~KeysHandOver();

  // Puts the keys where the shell will take them: the file is emptied and
  // then holds exactly their bytes (nothing when there are none). False when
  // keys could not be handed over (the file named was not a regular file of
  // ours, or the terminal refused them).
  bool Hand(const std::vector<uint16_t>& keys);

 private:
  KeysHandOver(bool named, int fd) : named_(named), fd_(fd) {}
  bool named_ = false;  // QVR_KEYS_FILE was set
  int fd_ = -1;         // the file it named, when it was fit to write
};
// The bytes a terminal in its normal modes sends for BIOS key values.
std::string TerminalBytesFor(const std::vector<uint16_t>& keys);

// The machine the system runs on. main installs the terminal back end; tests
// install a test machine per case.
Machine& M();
void Install(Machine* machine);

// ---------------------------------------------------------------------------
// The resident signature. The resident host keeps a record of itself (its
// process and the signature) in a directory only its user can open, and
// names the record in its shell's environment; a copy started inside that
// shell finds it there. A record counts only when it is the user's own, its
// writer still runs and is an ancestor of the reader, and the signature in it
// is whole.
using Signature = std::array<uint8_t, 4>;
inline constexpr const char* kResidentVariable = "QVR_RESIDENT";

// Writes the record of this process and names it in the environment its
// children inherit; false when no private place for it could be made.
bool PublishSignature(const Signature& signature);
// True when the environment names a live resident record holding `signature`.
bool SignatureFound(const Signature& signature);
// Clears the signature in this process's record (all four bytes zero).
void WipeSignature();
// Removes this process's record and its directory (once; async-signal-safe,
// so a fatal signal removes it too).
void RemoveSignature();

// ---------------------------------------------------------------------------
// Console text (the field editor, the code editor, the loader's progress):
// written at the cursor into the cell model in the given colours; the cursor
// moves past it, wrapping at column 79 like BIOS teletype output.
void ConsoleWrite(std::string_view text, int fore, int back);

// ---------------------------------------------------------------------------
// DOS files over the POSIX tree. Drive C: is "/", "\" and "/" both separate,
// names that exist are found without regard to case, new names are created as
// given. Text mode: "\n" is written as CR LF; reading stops at 1Ah. Offsets are
// raw byte offsets in the file.

// The POSIX path for a DOS path. Relative paths are taken from the current
// directory. Each existing component is matched without regard to case; the
// missing tail is kept as given.
std::string PosixPath(std::string_view dosPath);
// The DOS form of an absolute POSIX path: "/home/a" gives "C:\home\a".
std::string DosPath(std::string_view posixPath);
// Where the file name of a DOS path starts: just after its last "\" or "/";
// 0 when the path has no directory part.
size_t FileNameStart(std::string_view dosPath);

// 0 for A:, 2 for C:.
int CurrentDrive();
// The current directory of the current drive, without drive and leading
// backslash: "home\a\x" (empty in the root).
std::string CurrentDirectory();
// The full DOS name of `name` found first in the current directory, then along
// PATH; nothing when it is found nowhere.
std::optional<std::string> SearchPath(std::string_view name);
// The full DOS name of the running program file.
std::string ProgramFile();
// Where the user keeps their own Configures (a POSIX path, which may not
// exist): $XDG_CONFIG_HOME/qovantrile, by default ~/.config/qovantrile; empty
// without either.
std::string UserConfigureDirectory();
// The installed share directory (examples/, shell/) of the running program,
// found from the program's real location (share/qovantrile beside
// lib/qovantrile/qvr): a POSIX path, empty when there is none (a build tree).
std::string InstalledShareDirectory();

class DosFile {
 public:
  // Create makes the file or empties it; Append opens an existing file and
  // writes at its end (over a final 1Ah, so the new text stays readable).
  enum class Mode { Read, Create, Append };
  DosFile() = default;
  DosFile(DosFile&&) noexcept;
  DosFile& operator=(DosFile&&) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();

  // Nothing when the file cannot be opened or created.
  static std::optional<DosFile> Open(std::string_view dosPath, Mode mode);

  // One character in text mode; nothing at end of file (or at a 1Ah byte).
  std::optional<uint8_t> ReadChar();
  // The characters that can be read now without a system call, stopping
  // before a 1Ah byte; refilled when none are left. Empty at end of file.
  // Consume takes the first n of them as read: a reader scans them at once
  // instead of a character at a time.
  std::string_view BufferedText();
  // The same up to and including the next "\n": a reader of whole lines.
  std::string_view BufferedLine();
  void Consume(size_t n) { rpos_ += n; }
  bool Eof();
  // Text mode: each "\n" goes out as CR LF. False on a write error.
  bool Write(std::string_view text);
  // The bytes as they are, no "\n" turned into CR LF: for a writer that makes
  // its own line ends, many at once. False on a write error.
  bool WriteRaw(std::string_view bytes);
  // Pushes written data to the disk; false on an error.
  bool Flush();
  int64_t Tell();
  bool Seek(int64_t offset);
  // Raw bytes at `offset` (no 1Ah stops them), up to `size`; 0 at the end of
  // the file, -1 on an error. Neither the position nor the buffer moves, so
  // another thread may read the file this way while it is read in order.
  int64_t ReadAt(int64_t offset, char* into, size_t size) const;
  // The file's length in bytes now; -1 when it cannot be told.
  int64_t Size() const;
  // False when an error happened on the way (data not all written).
  bool Close();

 private:
  int fd_ = -1;
  Mode mode_ = Mode::Read;
  bool error_ = false;  // sticky: Flush and Close report it
  std::string wbuf_;
  std::vector<uint8_t> rbuf_;
  size_t rpos_ = 0;
  size_t rstop_ = 0;  // the first 1Ah in rbuf_, or its size: set as it is filled
  // The descriptor's offset: where rbuf_ ends when reading, where wbuf_ goes
  // when writing.
  int64_t pos_ = 0;
  bool FillRead();
  bool FlushWrite();
  friend class ReplacementFile;
};

// The one safe way to write a file the system replaces (a Configure, a Help
// File, an index): the new text goes into a temporary file beside the target
// and takes the target's name only when it is whole, so a reader sees the old
// file or the new one, never a mix, and a failure leaves the old file as it was.
//
//   auto r = ReplacementFile::Begin(path);      // nothing: refused, see below
//   if (r) { screen::WriteLine(r->File(), ...); ok = r->Commit(); }
//
// What holds:
// - The target's last links are followed (each must belong to the user or to
//   root; a link of another user, or one that leads nowhere, is refused), and
//   the temporary file is made in the directory of the real file, which is the
//   one replaced: the link stays a link.
// - Refused (Begin gives nothing, nothing is created): a target that is not a
//   plain file, one the user may not write (its permission bits, not the
//   directory's, decide: a read-only file stays read-only), a missing directory.
// - The temporary file has a fresh unpredictable name made from the target's
//   file-name part, created with O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600: a
//   planted file or link of that name is never opened, only skipped.
// - Commit flushes and fsyncs, gives the new file the old one's permission
//   bits (rwx only, no set-id bits; a new target gets 0666 less the umask)
//   and, where the process may set them, its owner and group. A group it
//   cannot keep gets no more than the old file gave to others; a file of
//   another owner becomes the user's and loses its write bit for others.
//   After `NoWiderThan` (a copy of another file's text) it never has a bit
//   that file lacks.
//   Then it checks that the temporary name is still its own file and renames
//   it over the target. True only when the target now holds the new text.
// - With `Create::OnlyIfMissing`, Commit puts the file in place only when no
//   file of the target's name exists by then (or an empty one, left by an
//   earlier failure); it never overwrites a file that has content.
// - The temporary file is removed on every failure, by the destructor when
//   Commit never ran, at exit, and on a terminating signal
//   (`RemoveTemporaryFiles`). Two replacements of one target at once each
//   write their own whole file; the last rename wins.
class ReplacementFile {
 public:
  enum class Create { Replace, OnlyIfMissing };
  static std::optional<ReplacementFile> Begin(std::string_view dosPath,
                                              Create create = Create::Replace);
  ReplacementFile(ReplacementFile&&) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // The text-mode writer of the temporary file.
  DosFile& File() { return file_; }
  // The new file holds text of `original` (open): it gets none of the
  // permission bits that file lacks, so that a copy is never more readable
  // than what it copies, whatever the umask or the bits of the old target.
  // The owner's write bit alone may stay: a copy of a read-only file can
  // still be replaced.
  void NoWiderThan(const DosFile& original);
  // Puts the new file in place; false (the target untouched, the temporary
  // file gone) on any error, a write error earlier included. Once only.
  bool Commit();
  // The POSIX paths in use: the real target and the temporary file.
  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temp_; }

 private:
  ReplacementFile() = default;
  void Abandon();
  DosFile file_;
  std::string target_;
  std::string temp_;
  Create create_ = Create::Replace;
  uint32_t widest_ = 0777;  // the permission bits the new file may have
  int slot_ = -1;  // in the registry of live temporary files
};

// Unlinks every live temporary file of `ReplacementFile`. Async-signal-safe:
// the terminal's fatal-signal handler calls it before the program dies.
void RemoveTemporaryFiles();

bool DeleteFile(std::string_view dosPath);
bool FileExists(std::string_view dosPath);
// The size in bytes of a plain file (links followed); -1 when there is none.
int64_t FileSize(std::string_view dosPath);

// ASCII letters changed; code page 437 bytes above 127 stay as they are (DOS
// names and the system's key letters fold this way).
std::string StrUpper(std::string_view s);
std::string StrLower(std::string_view s);

inline constexpr uint8_t kAttrDirectory = 0x10;
struct DirEntry {
  std::string name;  // as on disk, whole (not cut to 8.3)
  uint8_t attr = 0;  // kAttrDirectory for a directory
};
// The entries of a directory matching a DOS pattern such as "C:\x\*.qvc" or
// "*.*" (case-insensitive, "*" and "?" as DOS has them), sorted by name without
// regard to case. "." and ".." are included for directories other than the root.
std::vector<DirEntry> ScanDirectory(std::string_view dosPattern);
// True when the directory of a DOS pattern exists but its names may not be
// read (the user lacks the permission): its listing is empty for that reason.
bool DirectoryDenied(std::string_view dosPattern);

// Find first / find next over `ScanDirectory`.
class DirSearch {
 public:
  std::optional<DirEntry> FindFirst(std::string_view dosPattern);
  std::optional<DirEntry> FindNext();

 private:
  std::vector<DirEntry> entries_;
  size_t next_ = 0;
};

// ---------------------------------------------------------------------------
// Threads

// Work on a thread of its own, joined when its handle goes. It takes no
// signal: a hang-up, a resize or the end of a child is the main thread's,
// where the terminal is restored. It begins on another CPU than its
// creator's where there is one: the scheduler may otherwise queue it behind
// a creator that keeps busy, and a job begun to overlap the creator's work
// would then only run once the creator waits for it.
class Thread {
 public:
  Thread() = default;
  explicit Thread(std::function<void()> run);
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  ~Thread();

  bool Running() const { return running_; }
  // Waits for the work to end; nothing when there is none.
  void Join();

 private:
  pthread_t id_{};
  bool running_ = false;
};

// SearchPath begun now and answered later, along `pathVariable` (a value of
// PATH), for work that the search can overlap. Each directory is looked at at
// once, and each large one (listing it for other spellings is nearly all of
// the cost) begins to be listed on a thread of its own; Answer lists the rest
// and waits for the helpers.
class PathSearch {
 public:
  PathSearch(std::string_view name, std::string_view pathVariable);
  PathSearch(const PathSearch&) = delete;
  PathSearch& operator=(const PathSearch&) = delete;
  ~PathSearch();

  std::optional<std::string> Answer();

 private:
  struct Listing {
    std::string dir;
    std::atomic<bool> taken{false};       // by a helper or by Answer, whichever comes first
    std::atomic<bool> done{false};        // `spelling` is set
    std::optional<std::string> spelling;  // another spelling of the name there
  };
  void StartHelper(Listing& listing);

  const std::string name_;
  std::optional<std::string> answer_;  // where the name is as given
  std::deque<Listing> listings_;       // the directories before that one, in order
  std::vector<Thread> helpers_;        // declared last: joined first
};

}  // namespace qv::platform
