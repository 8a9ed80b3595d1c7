// Reading boxes off the test machine's screen as the user sees them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/testmachine/test_machine.h"

namespace qv::testing {

// The PC glyphs of the bytes boxes are drawn with, as UTF-8, so that expected
// screens read as they look; the fill character 255 shows as a blank.
inline std::string Glyphs(const std::string& cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    switch (c) {
      case 0xC9: out += "╔"; break;
      case 0xBB: out += "╗"; break;
      case 0xC8: out += "╚"; break;
      case 0xBC: out += "╝"; break;
      case 0xCD: out += "═"; break;
      case 0xBA: out += "║"; break;
      case 0x02: out += "☻"; break;
      case 0xFF: out += ' '; break;
      default: out += char(c);
    }
  }
  return out;
}

// Columns left..right of rows top..bottom, one line per row.
inline std::string Region(const platform::TestMachine& m, int left, int top, int right, int bottom) {
  std::string out;
  for (int r = top; r <= bottom; ++r) out += Glyphs(m.TextAt(left, r, right - left + 1)) + "\n";
  return out;
}

// The whole screen, one line per row, trailing blanks dropped.
inline std::string ScreenText(const platform::TestMachine& m) { return Glyphs(m.DumpText()); }

// Runs `f` until it waits for a key that was not queued: the screen then
// shows what the user has in front of them at that moment.
template <class F>
void RunUntilWaiting(F f) {
  EXPECT_THROW(f(), platform::TestMachine::OutOfKeys);
}

// True while no cell of the screen has been written (or all were restored).
inline bool ScreenUntouched(platform::TestMachine& m) {
  for (const platform::Cell& c : m.Screen().cells) {
    if (!c.clear) return false;
  }
  return true;
}

}  // namespace qv::testing
