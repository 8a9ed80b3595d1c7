// The resident host: the user's shell on a pseudo-terminal of its own. Its
// bytes go to the terminal unchanged (the terminal keeps its own scrollback,
// selection and rendering) and are parsed behind the relay into the screen
// underneath, which catches up before a pop-up is drawn. Typed keys pass the
// keyboard vector first; the timer vector is called every tick while a
// handler awaits one (a pop-up asked for), the idle vector on such a tick the
// child was quiet with nothing half-said; otherwise the host sleeps until
// something comes. A pop-up holds the child (its output is not read, so it
// waits in its own terminal) and draws its boxes: on the terminal's alternate
// screen over a picture of the child's main one where it can, else on the
// child's screen itself, putting back what they covered.
#include <algorithm>
#include <cstdlib>

#include "platform/terminal/restore.h"
#include "platform/terminal/terminal_machine.h"

namespace qv::platform {

namespace {

constexpr size_t kBatch = 64 * 1024;  // what is read from the child in one go
// A read of this much (the terminal layer hands a reader a few KiB at a
// time) says more is likely waiting.
constexpr size_t kFloodRead = 1024;
constexpr size_t kMaxTail = 4096;     // a longer unfinished sequence goes on as it comes
// A position report this long after the child asked is no answer of the
// terminal's (it never answered): at row 1 it is a key.
constexpr int64_t kAnswerWaitMs = 3000;
constexpr uint32_t kMaxQueriesOpen = 16;
// The alternate screen with the cursor saved (DECSC) and, on the way back,
// restored. Only the pop-up's own: the child's is told by the terminfo entry.
constexpr const char* kAltScreenOn = "\x1b[?1049h";
constexpr const char* kAltScreenOff = "\x1b[?1049l";

}  // namespace

void TerminalMachine::StartHosting() {
  const TermCaps& c = renderer_.Caps();
  hosting_ = hosted_ = true;
  under_.Resize(UnderCols(), UnderRows());  // the shell has the whole terminal
  // The real terminal answers the child's queries and rings its bells.
  under_.AnswerQueries(false);
  under_.ShowReverseScreen(false);
  renderer_.PassRgb(true);
  under_.OnBell({});
  under_.Write("\x1b" "c");
  scan_ = OutputScanner{};
  behind_ = std::make_unique<ParseBehind>([this](std::string_view bytes) { under_.Write(bytes); });
  // The model is read only after a catch-up (a pop-up, a resize): what the
  // relay adds may wait, up to what the kept pages hold, before the parse
  // thread wakes.
  behind_->WakeEvery(ParseBehind::kKept);
  tail_.clear();
  batch_.resize(kBatch);
  // The shell starts on the terminal's main screen. What it showed goes up
  // into the terminal's own scrollback, so the blank screen the model starts
  // with is what shows. Keys reach the shell in the encoding it asks for,
  // not the one the menus use.
  std::string out = c.modifiersOff + c.exitCa + c.keypadOff + c.resetAttrs + c.resetCursorStyle +
                    c.showCursor;
  out += c.MoveTo(termRows_ - 1, 0) + std::string(size_t(termRows_), '\n') + c.MoveTo(0, 0);
  Send(out);
  FollowChildModes();
  renderer_.Invalidate();
  tickEpochMs_ = MonotonicMs();
  tickWanted_ = false;
  waiting_.clear();
  positionQueries_ = positionAnswers_ = 0;
  childHungUp_ = false;
}

void TerminalMachine::FollowChildModes() {
  // Every way out gives the terminal back as the normal end would now, with
  // the modes the child has set; in a pop-up its own key modes go too.
  std::string bytes = LeaveHosting();
  if (holding_) bytes += renderer_.Caps().modifiersOff;
  // A pop-up on the alternate screen leaves it first: the resets are for the
  // child's main screen, and the cursor goes back to the child's place.
  if (popupOnAlt_) bytes = kAltScreenOff + bytes;
  if (bytes == restoreSent_) return;
  SetRestoreBytes(bytes);
  restoreSent_ = std::move(bytes);
}

int64_t TerminalMachine::NextTickAfter(int64_t nowMs) const {
  return tickEpochMs_ + ((nowMs - tickEpochMs_) / kTickMs + 1) * kTickMs;
}

std::string TerminalMachine::LeaveHosting() {
  // Modes a child left behind (it crashed, it was killed) go with it.
  const TermCaps& c = renderer_.Caps();
  std::string out = scan_.OwnBytes();
  if (scan_.AltScreen()) out += c.exitCa;
  return out + "\x1b[?1l" + c.keypadOff + c.resetAttrs + c.resetCursorStyle + c.showCursor;
}

int TerminalMachine::KeepResident() {
  StartHosting();
  child_ = PtyChild::Spawn(InteractiveShell(), termCols_, termRows_, nullptr);
  if (!child_) {
    Send(LeaveHosting());
    hosting_ = false;
    return -1;
  }
  childOpen_ = childSignalled_ = true;
  std::optional<int> status;
  for (;;) {
    const int64_t now = MonotonicMs();
    if (tickWanted_ && now >= nextTickMs_) {
      // Ticks missed while busy are not made up.
      nextTickMs_ = NextTickAfter(now);
      Tick();
      continue;
    }
    // Asleep until something comes, unless a tick or a key's end is awaited.
    int timeout = tickWanted_ ? int(nextTickMs_ - now) : -1;
    const int pending = decoder_.PendingTimeoutMs(now);
    if (pending >= 0 && (timeout < 0 || pending < timeout)) timeout = pending;
    Pump(timeout);
    DeliverKeys(MonotonicMs());
    if (!status) status = ChildEnded();
    if (status) {
      // The shell has ended: what it wrote last still goes out.
      while (childOpen_ && RelayChild()) {
      }
      break;
    }
  }
  if (!tail_.empty()) Send(tail_);
  Send(LeaveHosting());
  behind_.reset();
  hosting_ = false;
  child_.reset();
  childOpen_ = false;
  return *status;
}

bool TerminalMachine::RelayChild() {
  // A flood is read on while more has come, up to a batch, and goes out in
  // one write: the terminal's side then costs a write and a poll a batch,
  // not a read's worth. A lone read (an echo, a prompt) goes out at once.
  size_t got = 0;
  for (;;) {
    const ssize_t n = child_->ReadInto(batch_.data() + got, batch_.size() - got);
    if (n < 0) childOpen_ = false;
    if (n <= 0) break;
    got += size_t(n);
    if (size_t(n) < kFloodRead || got == batch_.size()) break;
  }
  if (got == 0) return false;
  quiet_ = false;
  std::string joined;
  std::string_view bytes(batch_.data(), got);
  if (!tail_.empty()) {
    joined = std::move(tail_);
    tail_.clear();
    joined.append(bytes);
    bytes = joined;
  }
  // Only whole sequences go out: the terminal could do nothing with half of
  // one yet, and the host may then stop between any two reads. A sequence
  // that began in bytes already gone out (a long string) goes on as it comes.
  const bool begunBefore = scan_.Busy();
  const size_t whole = scan_.Scan(bytes);
  if (scan_.PositionQueries() != positionQueries_) {
    positionQueries_ = scan_.PositionQueries();
    positionQueryMs_ = MonotonicMs();
    if (positionQueries_ - positionAnswers_ > kMaxQueriesOpen) positionAnswers_ = positionQueries_ - kMaxQueriesOpen;
  }
  if (!begunBefore && whole < bytes.size() && bytes.size() - whole <= kMaxTail) {
    std::string rest(bytes.substr(whole));
    scan_.ForgetPartial();
    bytes = bytes.substr(0, whole);
    Send(bytes);
    behind_->Add(bytes);
    tail_ = std::move(rest);
  } else {
    Send(bytes);
    behind_->Add(bytes);
  }
  FollowChildModes();
  return true;
}

void TerminalMachine::CatchUp() {
  if (behind_) behind_->CatchUp();
}

void TerminalMachine::RelayKeys(std::string_view bytes) {
  // A terminal sends each key in one write, so a lone Esc at a read's end
  // goes on at once (no wait for a sequence), and is never taken for the
  // prefix of the next read's key (Esc and then F10 are not one Alt-F10). A
  // longer sequence a slow link splits waits for its rest, so a Hot Key split
  // so is still seen.
  const int64_t now = MonotonicMs();
  decoder_.Feed(bytes, now);
  decoder_.ReleaseLoneEscape();
  DeliverKeys(now);
}

bool TerminalMachine::ChildsAnswer(const KeyDecoder::Decoded& unit, int64_t nowMs) {
  if (!KeyDecoder::IsAnswer(unit.bytes)) return false;
  if (!unit.key) return true;  // nobody types it: the child asked for it
  // A position report at row 1 reads as F3 with modifiers: the child's
  // while it waits for one.
  if (positionAnswers_ == positionQueries_) return false;
  if (nowMs - positionQueryMs_ > kAnswerWaitMs) {
    positionAnswers_ = positionQueries_;
    return false;
  }
  ++positionAnswers_;
  return true;
}

void TerminalMachine::SortInput(int64_t nowMs) {
  while (std::optional<KeyDecoder::Decoded> d = decoder_.NextDecoded(nowMs)) {
    if (child_ && ChildsAnswer(*d, nowMs)) {
      // Even in a pop-up, or behind keys that wait for one.
      child_->Write(d->bytes);
    } else {
      waiting_.push_back(std::move(*d));
    }
  }
}

void TerminalMachine::DeliverKeys(int64_t nowMs) {
  if (!child_) return;
  SortInput(nowMs);
  // Keys typed after a Hot Key wait for its pop-up, which reads them as keys
  // in the keyboard buffer.
  while (!holding_ && !tickWanted_ && !waiting_.empty()) {
    KeyDecoder::Decoded d = std::move(waiting_.front());
    waiting_.pop_front();
    if (d.key) {
      InterruptFrame f;
      f.port60 = MakeCodeOf(d.key->value);
      f.shiftFlags = d.key->shift;
      vectors_.Get(interrupt::kKeyboard)(f);
      if (f.awaitTick) {
        tickWanted_ = true;
        nextTickMs_ = NextTickAfter(nowMs);
      }
      if (!f.keyTaken) continue;  // a hook kept it (the Hot Key)
    }
    // Everything else reaches the child as the very bytes the terminal sent.
    child_->Write(d.bytes);
  }
}

void TerminalMachine::Tick() {
  // A pop-up is the tick's own interrupt still in progress.
  if (holding_) return;
  InterruptFrame timer;
  vectors_.Get(interrupt::kTimer)(timer);
  bool wanted = timer.awaitTick;
  // The idle call comes where DOS makes it: the program waits for input
  // with nothing half-said (never inside a sequence the terminal is reading).
  if (quiet_ && !holding_ && !scan_.Busy()) {
    InterruptFrame idle;
    vectors_.Get(interrupt::kIdle)(idle);
    wanted = idle.awaitTick;
  }
  quiet_ = true;
  tickWanted_ = wanted;
}

ForegroundTerminal TerminalMachine::SaveForeground() {
  CatchUp();
  ForegroundTerminal f;
  const CursorView c = under_.Cursor();
  f.cursorCol = c.col;
  f.cursorRow = c.row;
  f.cursorVisible = c.visible;
  f.cursorStyle = under_.CursorStyleAsked();
  f.wrapPending = WrapToWrite();
  f.modes = ChildStateBytes(f.wrapPending);
  return f;
}

bool TerminalMachine::WrapToWrite() const {
  const CursorView c = under_.Cursor();
  return under_.WrapPending() && c.row >= 0 && c.row < under_.Rows() && c.col >= 0 && c.col < under_.Cols();
}

std::string TerminalMachine::ChildStateBytes(bool wrap, bool origin) {
  std::string out = scan_.ModeBytes(origin);
  // A glyph in the last column that waits to wrap is written again there,
  // in the child's modes, so the terminal waits as well.
  if (wrap) {
    const CursorView c = under_.Cursor();
    const RingGrid& cells = under_.Cells();
    const int width = c.col + 1 < cells.Cols() && cells.At(c.col + 1, c.row).width == 0 ? 2 : 1;
    out += renderer_.Caps().MoveTo(c.row - scan_.OriginRow(), c.col) + renderer_.CellBytes(cells.At(c.col, c.row), width);
  }
  // The character sets after the pen: its reset may shift in. Drawing in
  // the line-drawing set may have designated G1 (enacs).
  out += renderer_.PenBytes(under_.Pen());
  if (!renderer_.Caps().enableAcs.empty() && scan_.G1() == 'B') out += "\x1b)B";
  return out + scan_.CharsetBytes();
}

void TerminalMachine::ResumePopup() {
  const TermCaps& c = renderer_.Caps();
  Send(std::string(popupOnAlt_ ? kAltScreenOn : "") + scan_.OwnBytes() + c.keypadOn + c.modifiersOn);
}

std::string TerminalMachine::ClearedScreen() const {
  return renderer_.Caps().resetAttrs + renderer_.Caps().clearScreen;
}

void TerminalMachine::RedrawChildScreen(bool clear) {
  const TermCaps& c = renderer_.Caps();
  under_.Fill(underGrid_);
  underFilled_ = under_.Generation();
  at_ = Place();
  Compose(model_, at_, UnderOnTerminal(), frame_);
  const CursorView cursor = under_.Cursor();
  CursorView hidden = cursor;
  hidden.visible = false;
  renderer_.Invalidate();
  // Drawn in the menus' modes (no insert mode, no origin mode, the usual
  // sets), then the child's given back.
  std::string out = scan_.OwnBytes() + (clear ? ClearedScreen() : "") + renderer_.Render(frame_, hidden) + c.resetAttrs;
  const bool wrap = WrapToWrite();
  out += ChildStateBytes(wrap);
  const int style = under_.CursorStyleAsked();
  out += style ? c.CursorStyle(style) : c.resetCursorStyle;
  if (!wrap) out += c.MoveTo(cursor.row - scan_.OriginRow(), cursor.col);
  out += cursor.visible ? c.showCursor : c.hideCursor;
  Send(out);
  renderer_.Invalidate();
}

bool TerminalMachine::OutsideRegion(const VtermScreen::SavedCursor& s) const {
  return s.origin && (s.row < under_.RegionTop() || s.row >= under_.RegionEnd());
}

std::string TerminalMachine::SaveAgain(const VtermScreen::SavedCursor& s, bool stay) const {
  const TermCaps& c = renderer_.Caps();
  const bool outside = OutsideRegion(s);
  std::string out;
  if (outside) {
    // Saved under another region: the whole screen is the region while the
    // cursor goes there in origin mode and is saved, then the child's comes back.
    out = "\x1b[r\x1b[?6h" + c.MoveTo(s.row, s.col);
  } else {
    out = "\x1b[?6l" + c.MoveTo(s.row, s.col);
    // Origin mode sends the cursor home, and then counts rows from the region.
    if (s.origin) out += "\x1b[?6h" + c.MoveTo(s.row - scan_.RegionTop(), s.col);
  }
  out += renderer_.PenBytes(s.pen);
  out += std::string("\x1b(") + s.sets.g[0] + "\x1b)" + s.sets.g[1] + (s.sets.gl == 1 ? "\x0e" : "\x0f");
  out += "\x1b" "7";
  if (outside) {
    out += under_.RegionTop() == 0 && under_.RegionEnd() == under_.Rows()
               ? std::string("\x1b[r")
               : "\x1b[" + std::to_string(under_.RegionTop() + 1) + ";" + std::to_string(under_.RegionEnd()) + "r";
  }
  // The cursor restored where no move reaches; or off to a state the child's
  // modes, pen and sets are given from.
  if (stay) out += "\x1b" "8";
  return out + (stay ? "" : "\x1b[?6l") + "\x1b(B\x1b)B\x0f";
}

void TerminalMachine::UseOwnTerminal() {
  HandleSignals();
  popupVideoMode_ = VideoModeNow();
  holding_ = true;
  const TermCaps& c = renderer_.Caps();
  // Over a child on the main screen the pop-up goes to the alternate one,
  // where nothing it draws can reach the scrollback, and the main screen is
  // left as the child wrote it for the terminal to keep, reflow and give
  // back. The terminal's own save of the cursor with it comes first, while
  // the cursor is the child's: on the way back the terminal puts it where its
  // reflow has taken the child's (the alternate screen's is anywhere), and
  // the pen, sets and origin mode saved with it are the child's.
  popupOnAlt_ = !scan_.AltScreen() && !c.enterCa.empty() && !c.exitCa.empty();
  resizedInPopup_ = false;
  boxesPutBack_ = false;
  boxesCols_ = termCols_;
  // Modifier reporting for the pop-up only: pushed over whatever the shell
  // asked for, and popped again before the shell reads a key.
  ResumePopup();
  FollowChildModes();
  under_.Fill(underGrid_);
  underFilled_ = under_.Generation();
  // The terminal may be made smaller while the menus are up.
  renderer_.ParkHiddenCursor(true);
  // The terminal shows what the model holds, so only the boxes go out; on
  // the alternate screen, after a resize or a kept box it may not, and the
  // first frame is sent whole.
  if (popupOnAlt_ || repaintAll_) {
    renderer_.Invalidate();
  } else {
    renderer_.Assume(underGrid_);
  }
  repaintAll_ = false;
}

void TerminalMachine::RestoreForeground(const ForegroundTerminal& f) {
  renderer_.ParkHiddenCursor(false);
  bool kept = false;
  for (const Cell& c : model_.cells) kept = kept || !c.clear;
  // After a resize the model's cursor is a guess where the terminal reflowed
  // the screen: the glyph waiting to wrap is not written again, and the
  // cursor stays where the terminal put it unless something moved it.
  const bool guess = popupOnAlt_ && resizedInPopup_;
  const bool wrap = f.wrapPending && !guess;
  // The terminal's save of the cursor at the start may have taken the place
  // of the child's own (where the two share one store): the child's is
  // saved again, and the cursor then sent back.
  std::optional<VtermScreen::SavedCursor> saved;
  if (popupOnAlt_ && !guess) saved = under_.Saved();
  // A cursor in origin mode outside the region got there by a restore of a
  // save made under another region, and no move in origin mode reaches it:
  // the terminal restores it from the child's save, made again, and it goes
  // on from there by moves that stay on that side of the region.
  std::optional<VtermScreen::SavedCursor> stay = guess || wrap ? std::nullopt : under_.Saved();
  const auto side = [this](int row) { return row < under_.RegionTop() ? -1 : row >= under_.RegionEnd() ? 1 : 0; };
  if (stay && !(scan_.OriginMode() && OutsideRegion(*stay) && side(f.cursorRow) == side(stay->row))) stay.reset();
  // Origin mode, which sends the cursor home when set, is set before the way
  // back, where the terminal then brings the cursor back itself.
  const bool originFirst = popupOnAlt_ && scan_.OriginMode() && !kept && !saved;
  if (popupOnAlt_) {
    // The child's screen comes back as it was, or as the terminal reflowed
    // it; a kept box is drawn over it.
    Send(std::string(originFirst ? "\x1b[?6h" : "") + kAltScreenOff);
    if (kept) {
      // Drawn in the menus' modes: a terminal that restored the cursor as
      // DECRC does has given the child's origin mode and sets back.
      Send(scan_.OwnBytes());
      renderer_.Assume(UnderOnTerminal());
      Flush();
    }
  } else {
    // The boxes have closed: what they covered goes back.
    Flush();
  }
  // A kept box stays on the terminal, which scrolls it with the shell's
  // output: the next pop-up draws the screen whole.
  repaintAll_ = repaintAll_ || kept;
  const TermCaps& c = renderer_.Caps();
  std::string out = c.modifiersOff + c.resetAttrs +
                    (stay ? ChildStateBytes(false, false) : guess || originFirst ? ChildStateBytes(wrap, !originFirst) : f.modes);
  out += f.cursorStyle ? c.CursorStyle(f.cursorStyle) : c.resetCursorStyle;
  if (stay) {
    std::string back = SaveAgain(*stay, true);
    const int rows = f.cursorRow - stay->row;
    if (rows != 0) back += "\x1b[" + std::to_string(std::abs(rows)) + (rows > 0 ? "B" : "A");
    if (f.cursorCol != stay->col) back += "\x1b[" + std::to_string(f.cursorCol + 1) + "G";
    out.insert(0, back);
  } else if (saved) {
    out.insert(0, SaveAgain(*saved));
  }
  const bool moved = !popupOnAlt_ || kept || saved || (scan_.OriginMode() && !originFirst);
  if (!wrap && moved && !stay) {
    const CursorView now = under_.Cursor();
    out += guess ? c.MoveTo(now.row - scan_.OriginRow(), now.col) : c.MoveTo(f.cursorRow - scan_.OriginRow(), f.cursorCol);
  }
  out += f.cursorVisible ? c.showCursor : c.hideCursor;
  Send(out);
  renderer_.Invalidate();
  // A resize the terminal took before these bytes put them in rows that
  // have moved: the first resize heard after the close draws the child's
  // screen whole again.
  boxesPutBack_ = !popupOnAlt_ && scan_.AltScreen();
  holding_ = false;
  popupOnAlt_ = false;
  childHungUp_ = false;
  FollowChildModes();
  // Keys the pop-up stored are the child's to read, encoded for its modes
  // now; so are keys typed after the menus' last read (typed ahead of the close).
  for (uint16_t k : DrainKeyBuffer()) under_.SendKey(k, shift::kNumLock);
  for (const Key& k : typed_) under_.SendKey(k.value, k.shift);
  typed_.clear();
  const std::string keys = under_.TakeToChild();
  if (child_ && !keys.empty()) child_->Write(keys);
}

}  // namespace qv::platform
