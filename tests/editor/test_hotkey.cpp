// The Hot Key setting from its three sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "model/configure.h"
#include "platform/testmachine/test_machine.h"
#include "screen/screen.h"
#include "support/screen_dump.h"
#include "support/system_fixture.h"

namespace qv {
namespace {

namespace keys = platform::keys;
using menus::C;
using menus::R;

// Calls editor::SetHotKey once for each kind of R.HotKeySource and checks the four places that
// describe the hot key: its scan code, shift mask and name in C, and the text shown in a fixed
// row. Source 2 keeps the stored numbers and rebuilds the name, source 1 reads the last two words
// of R.Args, and source 0 asks the user in a menu and then a prompt, answered by keys queued
// beforehand. C and R are global, so a loop over cases calls SetUp, then Given, then sets the
// source before each call.
struct HotKey {
  int scan;
  int shift;
  std::string name;
};

class HotKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::FreshSystemState(); }

  void Given(int scan, int shift, const std::string& name) {
    C.HotKeyScan = uint16_t(scan);
    C.HotKeyShift = uint16_t(shift);
    C.HotKeyName = name;
    // FixedRow depends on the number of Options, so a test that changes C.OptionCount has to do it
    // before this call.
    C.ShownText[C.FixedRow(2)] = name;
  }

  // The checks run inside loops, so the context is what tells a failing case from the others.
  void ExpectHotKey(const HotKey& want, const std::string& context) {
    EXPECT_EQ(C.HotKeyScan, want.scan) << context;
    EXPECT_EQ(C.HotKeyShift, want.shift) << context;
    EXPECT_EQ(C.HotKeyName, want.name) << context;
    EXPECT_EQ(C.ShownText[C.FixedRow(2)], want.name) << context;
  }

  platform::ScopedTestMachine tm;
  // Bound to the machine inside tm, so it has to be declared after it. Both last for the whole
  // test: SetUp does not build them anew.
  platform::TestMachine& m = tm.machine;
};

// --- source 2: the stored values ---------------------------------------------

TEST_F(HotKeyTest, StoredValuesOnlyRebuildTheName) {
  struct Case {
    int scan, shift;
    std::string name;
  };
  // Scan codes 59 to 68 are F1 to F10, and 87 and 88 are F11 and F12. The masks are 33 RShift, 34
  // LShift, 36 Ctrl, 40 Alt and 0 for none, so 63 with 40 is Alt-F5.
  const std::vector<Case> cases{
      {68, 0, "F10"},        {88, 33, "RShift-F12"}, {59, 36, "Ctrl-F1"},
      {87, 34, "LShift-F11"}, {63, 40, "Alt-F5"},    {60, 12, "RShift-F2"},  // unknown mask
  };
  for (const Case& c : cases) {
    SetUp();
    Given(c.scan, c.shift, "old");
    // Text in the fixed row after the name must be emptied by the call.
    C.ShownText[C.FixedRow(3)] = "stale";
    R.HotKeySource = 2;
    editor::SetHotKey();
    EXPECT_EQ(C.HotKeyName, c.name) << c.scan << "/" << c.shift;
    EXPECT_EQ(C.ShownText[C.FixedRow(2)], c.name);
    EXPECT_EQ(C.ShownText[C.FixedRow(3)], "");
    EXPECT_EQ(C.HotKeyScan, c.scan);
    // An unknown mask is taken as RShift and stored as such.
    EXPECT_EQ(C.HotKeyShift, c.shift == 12 ? 33 : c.shift);
  }
}

// Stored values may name any key (a Configure file holds what it holds): one
// that is no function key has no name, and keeps its values; the name of the
// key before must not stand for it.
TEST_F(HotKeyTest, StoredValuesOfNoFunctionKeyLeaveNoName) {
  // 58 and 69 lie just outside F1 to F10, 86 and 89 just outside F11 and F12; the others are far
  // from both ranges or at the ends of a byte.
  for (int scan : {30, 0, 58, 69, 70, 86, 89, 255}) {
    SetUp();
    Given(scan, 36, "F10");
    C.ShownText[C.FixedRow(2)] = "F10";
    C.ShownText[C.FixedRow(3)] = "stale";
    R.HotKeySource = 2;
    editor::SetHotKey();
    EXPECT_EQ(C.HotKeyName, "") << scan;
    EXPECT_EQ(C.ShownText[C.FixedRow(2)], "") << scan;
    EXPECT_EQ(C.ShownText[C.FixedRow(3)], "") << scan;
    EXPECT_EQ(C.HotKeyScan, scan);
    EXPECT_EQ(C.HotKeyShift, 36);
  }
}

TEST_F(HotKeyTest, TheNameFollowsTheFixedRowsOfALowerOptionCount) {
  C.OptionCount = 5;
  Given(88, 36, "");
  R.HotKeySource = 2;
  editor::SetHotKey();
  // With five Options the name's row is 5 + 2 = 7. A row fixed for nine Options would be 11, which
  // has to stay empty.
  EXPECT_EQ(C.ShownText[7], "Ctrl-F12");
  EXPECT_EQ(C.ShownText[11], "");
}

// --- source 1: the command line ------------------------------------------------

TEST_F(HotKeyTest, TheLastTwoWordsOfTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    HotKey want;
  };
  // The letter counts in either case, and a word that is not one of the known letters gives
  // RShift. "07" is key 7, scan code 65, but the name keeps the digits as typed.
  const std::vector<Case> cases{
      {{"demo", "/r", "c", "11"}, {87, 36, "Ctrl-F11"}},
      {{"demo", "/r", "A", "5"}, {63, 40, "Alt-F5"}},
      {{"/r", "A", "5"}, {63, 40, "Alt-F5"}},
      {{"demo", "/r", "x", "5"}, {63, 33, "RShift-F5"}},
      {{"demo", "/r", "r", "1"}, {59, 33, "RShift-F1"}},
      {{"demo", "/r", "l", "12"}, {88, 34, "LShift-F12"}},
      {{"demo", "/r", "N", "10"}, {68, 0, "F10"}},
      {{"demo", "/r", "alt", "3"}, {61, 33, "RShift-F3"}},   // only the single letter names a key
      {{"demo", "/r", "C", "07"}, {65, 36, "Ctrl-F07"}},     // the number as typed
      {{"demo", "/r", "C", "4x"}, {62, 36, "Ctrl-F4x"}},     // leading digits count
  };
  for (const Case& c : cases) {
    SetUp();
    Given(68, 0, "F10");
    R.Args = c.args;
    R.HotKeySource = 1;
    editor::SetHotKey();
    ExpectHotKey(c.want, c.args[c.args.size() - 2] + " " + c.args.back());
  }
}

TEST_F(HotKeyTest, AKeyNumberOutsideOneToTwelveChangesNothing) {
  // 13 and 0 are the nearest numbers outside the range, and the last one is too large for a 32-bit
  // integer. The letter A is valid, so the test also shows that the shift mask is not stored ahead
  // of a bad number.
  for (const std::string number : {"13", "0", "", "x", "99999999999"}) {
    SetUp();
    Given(88, 33, "RShift-F12");
    // A refused number leaves this row alone too, while a call with source 2 empties it.
    C.ShownText[C.FixedRow(3)] = "kept";
    R.Args = {"demo", "/r", "A", number};
    R.HotKeySource = 1;
    editor::SetHotKey();
    ExpectHotKey({88, 33, "RShift-F12"}, "number '" + number + "'");
    EXPECT_EQ(C.ShownText[C.FixedRow(3)], "kept");
  }
}

// --- source 0: the user ------------------------------------------------------

TEST_F(HotKeyTest, TheShiftMenuShowsItsSixRows) {
  R.HotKeySource = 0;
  EXPECT_THROW(editor::SetHotKey(), platform::TestMachine::OutOfKeys);
  const std::string screen = m.DumpText();
  EXPECT_NE(screen.find("<K> Hot Key (Special Key)"), std::string::npos) << testing::ScreenPicture(m);
  for (const char* row : {"<1> RShift", "<2> LShift", "<3> Ctrl", "<4> Alt", "<5> None", "<A> Abort"}) {
    EXPECT_NE(screen.find(row), std::string::npos) << row;
  }
}

TEST_F(HotKeyTest, ThePromptOffersTheDigitsOfTheCurrentName) {
  Given(88, 33, "RShift-F12");
  R.HotKeySource = 0;
  // Picks LShift. The prompt still offers 12, as the digits come from the name in force and not
  // from the new shift key.
  m.TypeText("2");
  EXPECT_THROW(editor::SetHotKey(), platform::TestMachine::OutOfKeys);
  const std::string screen = m.DumpText();
  EXPECT_NE(screen.find("<K> Hot Key (Function Key Number 1 - 12)"), std::string::npos)
      << testing::ScreenPicture(m);
  EXPECT_NE(screen.find("Enter: 12"), std::string::npos) << testing::ScreenPicture(m);
}

TEST_F(HotKeyTest, InteractiveAnswers) {
  struct Case {
    std::string label;
    std::vector<uint16_t> keys;
    HotKey want;
  };
  const uint16_t k4 = keys::Char('4'), k2 = keys::Char('2'), k0 = keys::Char('0'),
                 k7 = keys::Char('7'), k3 = keys::Char('3'), k5 = keys::Char('5');
  const HotKey unchanged{68, 0, "F10"};
  // The prompt starts with the 10 of F10, and Down clears it. Without Down a typed 0 makes it 100;
  // the third digit ends the prompt with no Enter, and 100 is out of range, so the old key stays.
  const std::vector<Case> cases{
      {"Alt, cleared, 2", {k4, keys::Down, k2, keys::Enter}, {60, 40, "Alt-F2"}},
      {"Alt, 07 as typed", {k4, keys::Down, k0, k7, keys::Enter}, {65, 40, "Alt-F07"}},
      {"Ctrl, default kept", {k3, keys::Enter}, {68, 36, "Ctrl-F10"}},
      {"None, cleared, 5", {k5, keys::Down, k5, keys::Enter}, {63, 0, "F5"}},
      {"Esc in the shift menu", {keys::Esc}, unchanged},
      {"Abort", {keys::Char('a')}, unchanged},
      {"Right arrow is Abort", {keys::Right}, unchanged},
      {"a help request", {keys::Left}, unchanged},
      {"a moved box", {keys::CtrlRight}, unchanged},
      {"a third digit fills the field: 100", {k4, k0}, unchanged},
      {"an empty answer", {k4, keys::Down, keys::Enter}, unchanged},
      {"13", {k4, keys::Down, keys::Char('1'), k3, keys::Enter}, unchanged},
  };
  for (const Case& c : cases) {
    SetUp();
    // All rounds draw on the same machine, so the boxes of the round before are wiped first.
    m.Screen().Clear();
    Given(68, 0, "F10");
    R.HotKeySource = 0;
    for (uint16_t k : c.keys) m.TypeKey(k);
    editor::SetHotKey();
    ExpectHotKey(c.want, c.label);
    EXPECT_EQ(m.KeysLeft(), 0u) << c.label;
    // The flag stays off even in the cases where the hot key did change.
    EXPECT_FALSE(R.ConfigureChanged) << c.label;
  }
}

TEST_F(HotKeyTest, AHelpKeyInTheShiftMenuLeavesTheRequestForTheMenu) {
  R.HotKeySource = 0;
  m.TypeKey(keys::Left);
  editor::SetHotKey();
  // SetHotKey returns with the request still raised and shows no help itself; the topic holds the
  // text of the Abort row.
  EXPECT_TRUE(screen::S.HelpRequested);
  EXPECT_NE(screen::S.HelpTopic.find("<A> Abort"), std::string::npos) << screen::S.HelpTopic;
}

}  // namespace
}  // namespace qv
