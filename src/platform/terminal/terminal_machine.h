// The terminal back end: the machine over a real terminal. The cell model is
// drawn over the screen underneath (a libvterm screen that commands write
// into); ReadKey and RunCommand run the event loop. Internal to platform/;
// the system gets it through OpenTerminal().
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <termios.h>

#include "platform/host/pty.h"
#include "platform/host/vterm_screen.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"

namespace qv::platform {

class TerminalMachine : public Machine {
 public:
  struct Options {
    int inFd = 0, outFd = 1;  // the same terminal, read and written
    std::string term;         // its TERM: the terminfo entry and the key sequences
    std::optional<TermCaps> caps;  // default: terminfo for `term`, else an xterm-like terminal
  };

  // Takes the terminal over at once: alternate screen, raw input, keypad mode.
  explicit TerminalMachine(Options options);
  ~TerminalMachine() override;

  TextScreen& Screen() override { return model_; }
  void Flush() override;
  int VideoMode() override;
  void SetCursorPos(int col, int row) override { col_ = col; row_ = row; }
  int CursorColumn() override { return col_; }
  int CursorRow() override { return row_; }
  void SetCursorShape(CursorShape shape) override { shape_ = shape; }
  CursorShape GetCursorShape() override { return shape_; }
  void Beep() override;
  Key ReadKey() override;
  bool KeyWaiting() override;
  uint8_t ShiftState() override { return shift_; }
  bool StoreKey(uint16_t value) override;
  std::vector<uint16_t> DrainKeyBuffer() override;
  uint8_t PrinterStatus() override { return printer_.Status(); }
  void PrintBytes(std::string_view bytes) override { printer_.Print(bytes); }
  void StdoutText(std::string_view text) override;
  [[noreturn]] void Exit(int status, std::string_view message) override;
  int RunCommand(const std::string& commandLine) override;

  // The screen underneath, for the resident host and for tests.
  VtermScreen& Underneath() { return under_; }

 private:
  enum class Input { Keys, Child };  // where typed bytes go

  void TakeOver();
  void Send(std::string_view bytes);
  void Pump(int timeoutMs);
  void ReadTerminal();
  void ReadChild();
  void HandleSignals();
  void Resize();
  void CollectKeys();
  void ForwardToChild();
  void FollowChildKeyMode();
  void ClearOverlay(int col, int row, int cols, int rows);
  std::string KeptScreen();

  Options options_;
  termios saved_{};
  Renderer renderer_;
  KeyDecoder decoder_;
  int termCols_ = kCols, termRows_ = kRows;
  Placement at_;
  VtermScreen under_;
  TextScreen model_;
  Grid underGrid_, frame_;
  int col_ = 0, row_ = 0;
  CursorShape shape_;
  uint8_t shift_ = shift::kNumLock;
  std::deque<uint16_t> keyBuffer_;
  std::deque<Key> typed_;  // decoded, not yet read
  Printer printer_;
  std::unique_ptr<PtyChild> child_;
  bool childOpen_ = false;
  bool childAppKeys_ = false;  // the real terminal's keypad mode follows the command's
  Input input_ = Input::Keys;
  bool underWritten_ = false;  // a command has written to the screen underneath
};

}  // namespace qv::platform
