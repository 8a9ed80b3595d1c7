// The hooks of the resident mode and the pop-up they start. The keyboard hook
// swallows the Hot Key and raises a request; the timer hook (when the program
// underneath is not busy) or the idle hook turns the request into a pop-up
// once no disk call is in progress; the pop-up saves the program's context,
// runs the First menu in its own, and puts everything back.
//
// The hooks run inside the machine's interrupts: they keep to the flags
// below, allocate nothing, and never re-enter the menus (`PopupActive`).
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace qv::resident {

void TimerHook(platform::InterruptFrame& f);
void IdleHook(platform::InterruptFrame& f);
void KeyboardHook(platform::InterruptFrame& f);
void DiskHook(platform::InterruptFrame& f);

struct HookEntry {
  uint16_t interrupt;  // kTableEnd ends the table
  platform::InterruptHandler hook;
  platform::InterruptHandler old;  // the handler before ours: chained to, put back at removal
};
inline constexpr uint16_t kTableEnd = 0xFFFF;

// A context the pop-up switches. On this system it is the cursor and the
// terminal as the program underneath set it; the PC's stack, process, transfer
// area and break handlers have no counterpart (the pop-up runs on the host's own).
struct ResidentState {
  platform::CursorShape cursorShape;
  int cursorCol = 0, cursorRow = 0;
  platform::ForegroundTerminal terminal;
};

struct HookState {
  // In the order of installation and removal.
  std::array<HookEntry, 5> HookTable{{
      {platform::interrupt::kTimer, TimerHook, nullptr},
      {platform::interrupt::kIdle, IdleHook, nullptr},
      {platform::interrupt::kKeyboard, KeyboardHook, nullptr},
      {platform::interrupt::kDisk, DiskHook, nullptr},
      {kTableEnd, nullptr, nullptr},
  }};
  uint8_t PopupRequested = 0;
  uint8_t PopupActive = 0;
  uint16_t DiskBusy = 0;  // BIOS disk calls in progress
  // The menus' own: cursor lines 11 to 12 at row 1, column 2.
  ResidentState OwnState{platform::CursorShape{11, 12}, 2, 1, {}};
  ResidentState ForegroundState;
};
extern HookState H;

// Runs the menus over the interrupted program; called by the timer and idle hooks only.
void Popup();

// Points every vector of the table at its hook, keeping the old handlers.
void InstallHooks();
// Puts the old handlers back.
void RemoveHooks();

}  // namespace qv::resident
