// BIOS keys encoded for the program underneath, in its current terminal modes.
#include <gtest/gtest.h>

#include "platform/host/vterm_screen.h"
#include "platform/testmachine/test_machine.h"

namespace qv::platform {
namespace {

struct KeyCase {
  uint16_t key;
  uint8_t shiftByte;
  const char* bytes;
};

std::string Encode(VtermScreen& s, uint16_t key, uint8_t shiftByte) {
  s.SendKey(key, shiftByte);
  return s.TakeToChild();
}

TEST(ChildKeys, BiosKeysReachTheChildAsATerminalSendsThem) {
  const uint8_t plain = shift::kNumLock;
  const KeyCase cases[] = {
      {keys::Char('a'), plain, "a"},
      {keys::Char('A'), plain | shift::kLeftShift | shift::kRightShift, "A"},
      {keys::Enter, plain, "\r"},
      {keys::Tab, plain, "\t"},
      {0x0F00, plain, "\x1b[Z"},  // Shift-Tab
      {keys::Esc, plain, "\x1b"},
      {keys::Backspace, plain, "\x7f"},
      {MakeKey(0x0E, 0x7F), plain | shift::kCtrl, "\x1b[127;5u"},  // Ctrl-Backspace, told from Backspace
      {keys::Ctrl('a'), plain, "\x01"},
      {keys::Ctrl('h'), plain, "\x08"},
      {keys::Ctrl('j'), plain, "\n"},
      {keys::Alt('x'), plain, "\x1bx"},
      {0x7800, plain, "\x1b" "1"},  // Alt-1
      {keys::Up, plain, "\x1b[A"},
      {keys::Up, plain | shift::kCtrl, "\x1b[1;5A"},
      {keys::Up, plain | shift::kAlt, "\x1b[1;3A"},
      {keys::F1, plain | shift::kLeftShift | shift::kRightShift, "\x1b[1;2P"},  // the shift byte's Shift
      {keys::CtrlLeft, plain, "\x1b[1;5D"},
      {keys::Home, plain, "\x1b[H"},
      {keys::Del, plain, "\x1b[3~"},
      {keys::PgDn, plain, "\x1b[6~"},
      {keys::F1, plain, "\x1bOP"},
      {keys::F10, plain, "\x1b[21~"},
      {0x8600, plain, "\x1b[24~"},      // F12
      {0x5400, plain, "\x1b[1;2P"},     // Shift-F1
      {0x8700, plain, "\x1b[23;2~"},   // Shift-F11
      {0x0E00, plain, "\x1b\x7f"},     // Alt-Backspace
      {MakeKey(0x00, 0x82), plain, "é"},  // a code page 437 letter typed with Alt and digits
      {MakeKey(0x00, 0x00), plain, ""},   // nothing a terminal could send
  };
  VtermScreen s(kCols, kRows);
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Encode(s, c.key, c.shiftByte), c.bytes) << std::hex << c.key;
  }
}

TEST(ChildKeys, CursorKeysFollowTheChildsCursorKeyMode) {
  VtermScreen s(kCols, kRows);
  EXPECT_FALSE(s.ApplicationCursorKeys());
  s.Write("\x1b[?1h");  // the child asks for application cursor keys
  EXPECT_TRUE(s.ApplicationCursorKeys());
  EXPECT_EQ(Encode(s, keys::Up, shift::kNumLock), "\x1bOA");
  s.Write("\x1b[?1l");
  EXPECT_FALSE(s.ApplicationCursorKeys());
  EXPECT_EQ(Encode(s, keys::Up, shift::kNumLock), "\x1b[A");
}

TEST(VtermScreen, AnswersTheChildsQueriesThroughTheSamePath) {
  VtermScreen s(kCols, kRows);
  s.Write("ab\x1b[6n");  // where is the cursor?
  EXPECT_EQ(s.TakeToChild(), "\x1b[1;3R");
}

TEST(VtermScreen, ReportsTheCellsTheChildWritesAndNothingOnResize) {
  VtermScreen s(kCols, kRows);
  std::vector<std::array<int, 4>> damage;
  s.OnDamage([&](int c, int r, int w, int h) { damage.push_back({c, r, w, h}); });
  s.Write("\x1b[3;5Hxy\x1b[5;2Hz");
  // Per row, the span written; rows left alone report nothing.
  ASSERT_EQ(damage.size(), 2u);
  EXPECT_EQ(damage[0], (std::array<int, 4>{4, 2, 2, 1}));
  EXPECT_EQ(damage[1], (std::array<int, 4>{1, 4, 1, 1}));
  damage.clear();
  s.Resize(100, 30);
  EXPECT_TRUE(damage.empty());
  EXPECT_EQ(s.RowText(2), "    xy");
}

}  // namespace
}  // namespace qv::platform
