// The terminal back end: the machine over a real terminal. The cell model is
// drawn over the screen underneath (a libvterm screen that commands write
// into); ReadKey and RunCommand run the event loop. Internal to platform/;
// the system gets it through OpenTerminal().
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <termios.h>

#include "platform/clock.h"
#include "platform/host/output_scanner.h"
#include "platform/host/parse_behind.h"
#include "platform/host/pty.h"
#include "platform/host/vterm_screen.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"
#include "platform/vectors.h"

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
  std::string VideoProblem() override;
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
  uint8_t PrinterStatus() override;
  std::string PrinterProblem() override { return printerProblem_; }
  bool PrintBytes(std::string_view bytes) override;
  void StdoutText(std::string_view text) override;
  [[noreturn]] void Exit(int status, std::string_view message) override;
  int RunCommand(const std::string& commandLine) override;
  bool Resident() override { return hosting_; }
  InterruptHandler GetVector(uint8_t n) override { return vectors_.Get(n); }
  void SetVector(uint8_t n, InterruptHandler h) override { vectors_.Set(n, h); }
  uint8_t InDos() override { return scan_.Busy() ? 1 : 0; }
  ForegroundTerminal SaveForeground() override;
  void UseOwnTerminal() override;
  void RestoreForeground(const ForegroundTerminal& saved) override;
  int KeepResident() override;

  // The screen underneath, for the resident host and for tests.
  VtermScreen& Underneath() { return under_; }

 private:
  enum class Input { Keys, Child };  // where typed bytes go

  void TakeOver();
  void Send(std::string_view bytes);
  void Pump(int timeoutMs);
  void ReadTerminal();
  // True when a whole batch came, so more may be waiting.
  bool ReadChild();
  std::optional<int> ChildEnded();
  void HandleSignals();
  void Resize();
  void CollectKeys();
  void FollowChildKeyMode(bool app);
  // A command's output, on the parse thread.
  void ParseCommandOutput(std::string_view bytes);
  void PostNews();
  bool AllParsed();
  // What the parse left for the reader: answers for the command, its key
  // mode, bells. On the reader's thread; it takes the lock.
  void TakeNews();
  // The command's output on the screen: at once when all of it is parsed and
  // no more waits, else once a frame time.
  void DrawCommandOutput();
  void ClearOverlay(int col, int row, int cols, int rows);
  bool RowClear(int row) const;
  // Where the cell model shows on the terminal now (row -1: its first row is
  // left out, on a terminal of 24 rows).
  Placement Place() const;
  // Where the screen underneath stands on the terminal and its size: the
  // whole terminal under the resident host; else the 80x25 screen's own
  // place, so a command's output and the menus share it.
  Placement UnderAt() const;
  int UnderCols() const;
  int UnderRows() const;
  // The screen underneath as the terminal shows it (underGrid_ in its place).
  const Grid& UnderOnTerminal();
  std::string KeptScreen();
  // The resident host (resident_host.cpp).
  int VideoModeNow();
  void StartHosting();
  bool RelayChild();  // false when nothing came
  void RelayKeys(std::string_view bytes);
  // Takes what the decoder has: the terminal's answers go to the child at
  // once, everything else waits in waiting_.
  void SortInput(int64_t nowMs);
  // Passes what waits on, unless a pop-up is up or asked for.
  void DeliverKeys(int64_t nowMs);
  bool ChildsAnswer(const KeyDecoder::Decoded& unit, int64_t nowMs);
  void CatchUp();
  void Tick();
  // The first tick of the grid after `nowMs`.
  int64_t NextTickAfter(int64_t nowMs) const;
  std::string LeaveHosting();
  // The bytes that give the terminal the child's modes, pen and character
  // sets again, from any; with `wrap`, its glyph waiting to wrap is written
  // again where the model has it; without `origin`, origin mode is taken to
  // be set already where the child has it.
  std::string ChildStateBytes(bool wrap, bool origin = true);
  // The model's cursor is in the last column, its glyph waiting to wrap.
  bool WrapToWrite() const;
  // The pop-up's screen and key modes: at its start, and again after a stop in it.
  void ResumePopup();
  // The bytes that clear the terminal's screen in the plain pen.
  std::string ClearedScreen() const;
  // Draws the child's screen whole from the model, at the terminal's size,
  // and gives the child its modes and cursor back; with `clear`, over a
  // cleared screen (a terminal made narrower only hides the cells past its
  // edge, and boxes may have been drawn there).
  void RedrawChildScreen(bool clear);
  // The bytes that save the child's saved cursor in the terminal again, from
  // any state; they leave origin mode off and the power-on sets in G0 and G1,
  // or with `stay` the cursor restored there (origin mode as saved).
  std::string SaveAgain(const VtermScreen::SavedCursor& saved, bool stay = false) const;
  // True for a cursor saved in origin mode on a row outside the scroll
  // region (saved under another region): no move in origin mode reaches it.
  bool OutsideRegion(const VtermScreen::SavedCursor& saved) const;
  // What a fatal signal sends: what the normal end would send now.
  void FollowChildModes();

  Options options_;
  termios saved_{};
  Renderer renderer_;
  KeyDecoder decoder_;
  int termCols_ = kCols, termRows_ = kRows;
  Placement at_;
  VtermScreen under_;
  TextScreen model_;
  Grid underGrid_, placedGrid_, frame_;
  int col_ = 0, row_ = 0;
  CursorShape shape_;
  uint8_t shift_ = shift::kNumLock;
  std::deque<uint16_t> keyBuffer_;
  std::deque<Key> typed_;  // decoded, not yet read
  Printer printer_;
  // Why the last check found the printer not ready, or the last print failed.
  std::string printerProblem_;
  PrintJobs printJobs_;
  std::unique_ptr<PtyChild> child_;
  bool childOpen_ = false;
  bool childSignalled_ = true;  // a SIGCHLD came since the child was last asked whether it ended
  bool childAppKeys_ = false;  // the real terminal's keypad mode follows the command's
  Input input_ = Input::Keys;
  bool underWritten_ = false;  // a command has written to the screen underneath
  // While a command runs its output is parsed behind the reading (behind_):
  // the parse holds underMu_ while it writes the screen underneath, the
  // overlay it clears and what follows here, and the reader takes it to
  // draw or to take the news. The parse wakes the reader through newsFd_.
  std::mutex underMu_;
  int newsFd_ = -1;
  int bellsOwed_ = 0;
  bool appKeysParsed_ = false;  // the command's key mode as the parse last saw it
  std::string readBatch_;  // one read of a command's output
  uint64_t underFilled_ = ~uint64_t(0);
  int64_t lastFrameMs_ = 0;              // a command's output was last drawn then
  static constexpr int kFrameMs = 16;  // the screen underneath's generation in underGrid_

  // The resident host.
  VectorTable vectors_;
  OutputScanner scan_;         // the child's output as relayed
  bool hosting_ = false;       // the user's shell runs underneath
  bool hosted_ = false;        // it did: nothing of the model stays on the terminal at the end
  bool holding_ = false;       // a pop-up is up: the child's output waits in its terminal
  bool repaintAll_ = false;    // the terminal may show what the model does not (a resize, a kept box)
  // This pop-up draws on the terminal's alternate screen, over a picture of
  // the child's main screen, which the terminal keeps untouched.
  bool popupOnAlt_ = false;
  bool resizedInPopup_ = false;  // the terminal's size changed while this pop-up was up
  // The last pop-up put back what its boxes covered on the child's alternate
  // screen, and no resize has been heard since.
  bool boxesPutBack_ = false;
  int boxesCols_ = 0;  // the terminal's width when the pop-up drew last
  bool quiet_ = true;          // the child wrote nothing since the last tick
  // Parses what was relayed, or read from a command, into the screen
  // underneath. While it runs, neither the screen underneath nor the cell
  // model (whose overlay the parse clears where the child writes) is touched
  // before CatchUp: by the resident host not at all, by a command's reader
  // only under underMu_.
  std::unique_ptr<ParseBehind> behind_;
  std::string tail_;           // an unfinished sequence, relayed with the bytes that end it
  std::vector<char> batch_;    // one read from the child
  int64_t nextTickMs_ = 0;
  int64_t tickEpochMs_ = 0;    // ticks fall on this grid, every kTickMs from it
  bool tickWanted_ = false;    // a handler awaits the next tick: only then is the timer armed
  std::deque<KeyDecoder::Decoded> waiting_;  // input not yet passed on (a pop-up is asked for)
  uint32_t positionQueries_ = 0;   // the child's cursor position queries seen
  uint32_t positionAnswers_ = 0;   // and answered
  int64_t positionQueryMs_ = 0;    // when it last asked
  bool childHungUp_ = false;   // in a pop-up: the child's side closed, its fd is not watched
  std::string restoreSent_;    // the bytes a fatal signal would send now
  int popupVideoMode_ = 0;     // the video mode as the pop-up began
};

}  // namespace qv::platform
