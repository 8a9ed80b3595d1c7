// The test machine: the PC's hardware in memory, scripted by a test. Files are
// real files and commands run through a real shell; only the screen, keyboard,
// printer and console are stand-ins.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/vectors.h"

namespace qv::platform {

class TestMachine : public Machine {
 public:
  // Thrown by ReadKey when the test has queued no more keys, so a test that
  // forgot a key ends with a clear failure instead of hanging.
  struct OutOfKeys : std::runtime_error {
    OutOfKeys() : std::runtime_error("test machine: ReadKey with no key queued") {}
  };
  // Thrown by Exit, so the test can check the status and what was printed.
  struct Exited : std::runtime_error {
    int status;
    std::string message;
    Exited(int s, std::string m) : std::runtime_error("test machine: program exited"), status(s), message(std::move(m)) {}
  };

  TestMachine();

  // --- scripting -----------------------------------------------------------
  // Queues keys for ReadKey. Each element is a key value (scan << 8 | char).
  void Type(std::initializer_list<uint16_t> keys, uint8_t shiftByte = shift::kNumLock);
  void TypeKey(uint16_t key, uint8_t shiftByte = shift::kNumLock);
  // Queues printable text as keys with their PC scan codes.
  void TypeText(std::string_view text);
  size_t KeysLeft() const { return queue_.size(); }
  // Runs once, as the next key is read: what happens elsewhere while the
  // system waits for the user (another copy rewriting a file meanwhile).
  std::function<void()> onNextKey;

  // 80x25 lines of the characters as they stand (clear cells as blanks).
  std::string DumpText() const;
  // The same, with each cell's attribute as two hex digits after the text of the row.
  std::string DumpWithAttributes() const;
  std::string RowText(int row) const;
  // Characters [col, col+len) of a row.
  std::string TextAt(int col, int row, int len) const;
  uint8_t AttrAt(int col, int row) const { return screen_.Get(col, row).attr; }

  // --- settable hardware ----------------------------------------------------
  int videoMode = 3;
  std::string videoProblem;   // why videoMode is not a text mode, as the terminal would say
  uint8_t printerStatus = printer::kReady;
  std::string printed;        // bytes sent to the printer
  bool printFails = false;    // the printer takes nothing (a write error, a failed command)
  std::string stdoutText;     // everything written with StdoutText, in order
  int beeps = 0;
  std::vector<std::string> commands;  // command lines run, in order
  std::string commandOutput;          // what they printed
  std::vector<uint16_t> keyBuffer;    // the 15-key BIOS buffer

  // --- Machine --------------------------------------------------------------
  TextScreen& Screen() override { return screen_; }
  void Flush() override {}
  int VideoMode() override { return videoMode; }
  std::string VideoProblem() override { return videoProblem; }
  void SetCursorPos(int col, int row) override { col_ = col; row_ = row; }
  int CursorColumn() override { return col_; }
  int CursorRow() override { return row_; }
  void SetCursorShape(CursorShape shape) override { shape_ = shape; }
  CursorShape GetCursorShape() override { return shape_; }
  void Beep() override { ++beeps; }
  Key ReadKey() override;
  bool KeyWaiting() override { return !keyBuffer.empty() || !queue_.empty(); }
  uint8_t ShiftState() override { return shift_; }
  bool StoreKey(uint16_t value) override;
  std::vector<uint16_t> DrainKeyBuffer() override;
  uint8_t PrinterStatus() override { return printerStatus; }
  bool PrintBytes(std::string_view bytes) override {
    if (printFails) return false;
    printed.append(bytes);
    return true;
  }
  void StdoutText(std::string_view text) override;
  [[noreturn]] void Exit(int status, std::string_view message) override;
  int RunCommand(const std::string& commandLine) override;
  bool Resident() override { return resident; }
  bool resident = false;

  // --- the resident mode ----------------------------------------------------
  InterruptHandler GetVector(uint8_t n) override { return vectors_.Get(n); }
  void SetVector(uint8_t n, InterruptHandler h) override { vectors_.Set(n, h); }
  uint8_t InDos() override { return inDos; }
  ForegroundTerminal SaveForeground() override;
  void UseOwnTerminal() override { ++ownTerminalUses; }
  void RestoreForeground(const ForegroundTerminal& saved) override;
  // Runs `whileResident` (the test's stand-in for the life of the shell: it
  // calls the vectors as keys and ticks would) and returns its status.
  int KeepResident() override;
  uint8_t inDos = 0;
  ForegroundTerminal foreground;          // what SaveForeground gives
  std::vector<ForegroundTerminal> restored;  // what RestoreForeground got, in order
  int ownTerminalUses = 0;
  std::function<int()> whileResident;
  // The keys the machine's own keyboard handler took, as make codes: what
  // reached the program underneath.
  std::vector<uint8_t> keysPassed;
  // Sends a key through the keyboard vector as the resident host does: true
  // when it reached the program underneath.
  bool PressKey(uint16_t key, uint8_t shiftByte = shift::kNumLock);

 private:
  TextScreen screen_;
  int col_ = 0, row_ = 0;
  CursorShape shape_;
  uint8_t shift_ = shift::kNumLock;
  std::deque<Key> queue_;
  VectorTable vectors_;
};

// Installs a fresh test machine for the lifetime of the object.
struct ScopedTestMachine {
  TestMachine machine;
  ScopedTestMachine() { Install(&machine); }
  ~ScopedTestMachine() { Install(nullptr); }
};

// Key values of the PC BIOS for the keys tests type most.
namespace keys {
inline constexpr uint16_t Enter = 0x1C0D, Esc = 0x011B, Space = 0x3920, Tab = 0x0F09,
                          Backspace = 0x0E08, Home = 0x4700, Up = 0x4800, PgUp = 0x4900,
                          Left = 0x4B00, Right = 0x4D00, End = 0x4F00, Down = 0x5000,
                          PgDn = 0x5100, Ins = 0x5200, Del = 0x5300, CtrlLeft = 0x7300,
                          CtrlRight = 0x7400, F1 = 0x3B00, F10 = 0x4400;
// The BIOS key value of a printable character (US layout).
uint16_t Char(char c);
// Ctrl with a letter: character 1..26, scan code of the letter.
uint16_t Ctrl(char letter);
// Alt with a letter: character 0, scan code of the letter.
uint16_t Alt(char letter);
}  // namespace keys

}  // namespace qv::platform
