#include "resident/hooks.h"

#include "menus/menus.h"
#include "model/configure.h"
#include "resident/resident.h"

namespace qv::resident {

using menus::C;
using menus::R;
using platform::InterruptFrame;
using platform::M;

HookState H;

namespace {

enum Entry { kTimerEntry, kIdleEntry, kKeyboardEntry, kDiskEntry };

void Chain(Entry e, InterruptFrame& f) {
  if (platform::InterruptHandler old = H.HookTable[e].old) old(f);
}

// Modes 2, 3 and 7: the 80-column text modes.
bool TextMode(int mode) { return mode == 2 || mode == 3 || mode == 7; }

}  // namespace

void KeyboardHook(InterruptFrame& f) {
  // While the menus run, the Hot Key is a key like any other for them.
  if (H.PopupActive) return Chain(kKeyboardEntry, f);
  // Only the press of the key itself, with every bit of the shift mask held.
  if (f.port60 == C.HotKeyScan && (f.shiftFlags & C.HotKeyShift) == C.HotKeyShift) {
    // Not passed on: the Hot Key never reaches the program underneath. (On
    // this system there is no keyboard controller to acknowledge.)
    H.PopupRequested = 1;
    f.awaitTick = true;
    return;
  }
  Chain(kKeyboardEntry, f);
}

void TimerHook(InterruptFrame& f) {
  Chain(kTimerEntry, f);
  if (!H.PopupActive && H.PopupRequested && M().InDos() == 0 && H.DiskBusy == 0) Popup();
  // A request still waiting needs the next tick too.
  f.awaitTick = f.awaitTick || (!H.PopupActive && H.PopupRequested);
}

void IdleHook(InterruptFrame& f) {
  Chain(kIdleEntry, f);
  // The program underneath waits for input: its being busy is no obstacle.
  if (!H.PopupActive && H.PopupRequested && H.DiskBusy == 0) Popup();
  f.awaitTick = f.awaitTick || (!H.PopupActive && H.PopupRequested);
}

void DiskHook(InterruptFrame& f) {
  ++H.DiskBusy;
  // The call and its results (the frame, carry included) pass through unchanged.
  Chain(kDiskEntry, f);
  --H.DiskBusy;
}

void Popup() {
  platform::Machine& m = M();
  const int col = m.CursorColumn(), row = m.CursorRow();
  ResidentState& fg = H.ForegroundState;
  fg.cursorShape = m.GetCursorShape();
  fg.cursorCol = col;
  fg.cursorRow = row;
  fg.terminal = m.SaveForeground();

  const ResidentState& own = H.OwnState;
  m.UseOwnTerminal();
  m.SetCursorShape(own.cursorShape);
  m.SetCursorPos(own.cursorCol, own.cursorRow);
  H.PopupActive = 1;
  H.PopupRequested = 0;

  // In any other mode the request is used up without a pop-up.
  if (TextMode(m.VideoMode())) menus::FirstMenu();

  H.PopupActive = 0;
  if (R.UnloadApproved) Unload();
  m.SetCursorShape(fg.cursorShape);
  m.SetCursorPos(fg.cursorCol, fg.cursorRow);
  m.RestoreForeground(fg.terminal);
  m.SetCursorPos(col, row);
}

void InstallHooks() {
  for (HookEntry& e : H.HookTable) {
    if (e.interrupt == kTableEnd) break;
    e.old = M().GetVector(uint8_t(e.interrupt));
    M().SetVector(uint8_t(e.interrupt), e.hook);
  }
  R.VectorCheck = VectorCheck;
}

void RemoveHooks() {
  for (HookEntry& e : H.HookTable) {
    if (e.interrupt == kTableEnd) break;
    M().SetVector(uint8_t(e.interrupt), e.old);
  }
  R.VectorCheck = nullptr;
}

}  // namespace qv::resident
