// The code editor: its window, the tokens and their wrapping, the position
// and maximum, special keys, rule R and the editing keys.

#include <ostream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor_fixture.h"
#include "model/codes.h"

namespace qv::editor_test {
namespace {

using menus::CodeString;
using screen::S;
namespace sh = platform::shift;

// Feeds queued key presses to editor::EditCode and checks what it draws, where the cursor stands,
// how often it rings and what is left in the CodeString. The test machine throws OutOfKeys once
// its queue is empty, which gives two ways to run the editor: stopped in mid-edit, with the window
// still there to be read, or ended by a key, with the finished code to be compared. The table of
// cases does both with the same presses. Runs within one test share the machine and the global S,
// so SetUp is called again between them.
constexpr uint8_t kPlain = sh::kNumLock;
// Both Shift bits are set together, and NumLock is on in all three states, so Shift and Ctrl are
// the only difference between them.
constexpr uint8_t kShifted = sh::kNumLock | sh::kLeftShift | sh::kRightShift;
constexpr uint8_t kCtrl = sh::kNumLock | sh::kCtrl;

// The default shift state lets a plain key be written as {keys::F1}; only presses with Shift or
// Ctrl name it.
struct Press {
  uint16_t key;
  uint8_t shift = kPlain;
};
// The same key value as a plain Backspace: only the shift state turns a deletion into the switch
// for special keys.
const Press kShiftBackspace{keys::Backspace, kShifted};

std::vector<Press> Text(const std::string& text) {
  std::vector<Press> p;
  for (char c : text) p.push_back({keys::Char(c)});
  return p;
}
// The left side is taken by value, so it can be extended and returned without touching the
// caller's vector.
std::vector<Press> operator+(std::vector<Press> a, const std::vector<Press>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Fills a code to its maximum. The letters all differ, so a test can see which of them was
// replaced.
const std::string kSixteen = "abcdefghijklmnop";

class EditCodeTest : public EditorTest {
 protected:
  // Each run starts from a blank screen too: a run left open left its window drawn.
  void SetUp() override {
    // The tests also call SetUp by hand between two runs; without the reset of beeps the second
    // run would add to the count of the first.
    EditorTest::SetUp();
    m.Screen().Clear();
    m.beeps = 0;
    S.FooterText = "{CONFIGURE #3e}";
  }
  void Queue(const std::vector<Press>& presses) {
    for (const Press& p : presses) m.TypeKey(p.key, p.shift);
  }
  // Runs the editor on the keys and leaves it open (the window stays drawn).
  void RunOpen(CodeString& code, const std::vector<Press>& presses) {
    Queue(presses);
    // Passes only if the editor asks for one key more than was queued. An editor that returns by
    // itself fails here.
    EXPECT_THROW(editor::EditCode("Title", menus::MaxCodeKeys, code), TestMachine::OutOfKeys);
  }
  // Runs the editor on the keys and then ends it (turning special keys off first).
  void RunClosed(CodeString& code, std::vector<Press> presses, bool endsSpecial = false) {
    // While special keys are on, Enter is recorded as {RETURN} and does not end the run, so they
    // have to be switched off before it is queued.
    if (endsSpecial) presses.push_back(kShiftBackspace);
    presses.push_back({keys::Enter});
    Queue(presses);
    editor::EditCode("Title", menus::MaxCodeKeys, code);
    // An empty queue shows that the final Enter ended the run; had an earlier key done so, the
    // rest would still be waiting.
    EXPECT_EQ(m.KeysLeft(), 0u);
  }
  // Seven cells hold the longest text, "[16/16]". A shorter one is followed by the window's
  // border, so "[0/0]" reads with two 0xCD cells after it.
  std::string Position() const { return m.TextAt(8, 15, 7); }
  std::string Maximum() const { return m.TextAt(72, 15, 4); }
  // The OFF text is 42 characters long and the ON text 41, so the ON text is expected with a blank
  // at its end: a leftover F would show there.
  std::string Hint() const { return m.TextAt(20, 16, 42); }
  // The tokens on a row of the window.
  std::string TokenRow(int row) const {
    // The inside of the window is 72 columns wide, from column 6 to 77. On a blank row
    // find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty. A blank key at
    // the end of a row is cut off too.
    std::string t = m.TextAt(6, row, 72);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }
};

// --- the window --------------------------------------------------------------

TEST_F(EditCodeTest, AnEmptyCodeOpensAtZeroOfZeroWithTheMaximum) {
  CodeString code;
  RunOpen(code, {});
  EXPECT_EQ(Position(), "[0/0]\xCD\xCD") << Picture();
  EXPECT_EQ(Maximum(), "[16]");
  EXPECT_EQ(m.AttrAt(8, 15), 0x4F);  // white on red
  EXPECT_EQ(m.TextAt(20, 16, 41), "<Shift-Backspace> => Turn special keys ON");
  EXPECT_NE(m.RowText(4).find("Title"), std::string::npos);
  EXPECT_NE(m.RowText(18).find("{CONFIGURE #3e}"), std::string::npos);
  EXPECT_EQ(m.AttrAt(6, 5), 0x17);  // the inside: light grey on blue
  EXPECT_EQ(m.CursorColumn(), 6);
  EXPECT_EQ(m.CursorRow(), 5);
  EXPECT_FALSE(m.GetCursorShape().hidden());
}

TEST_F(EditCodeTest, TheWindowGivesTheScreenBackAndTheCodeKeepsTheEdits) {
  // SetUp has just cleared the screen; this text gives the saved cells some content, so that the
  // comparison is not between two blank screens.
  screen::PutText(0, 10, "underneath", 7, 0);
  const platform::TextScreen before = m.Screen();
  CodeString code = menus::codeFromText("ab");
  RunClosed(code, Text("c"));
  EXPECT_EQ(m.Screen().cells, before.cells);
  EXPECT_EQ(code.ascii, "abc");
}

TEST_F(EditCodeTest, TheFirstKeyMakesThePositionOneOfOne) {
  CodeString code;
  RunOpen(code, Text("q"));
  EXPECT_EQ(Position(), "[1/1]\xCD\xCD");
  EXPECT_EQ(TokenRow(5), "q");
  EXPECT_EQ(m.AttrAt(6, 5), 0x1F);  // tokens white on blue
  // The one-cell token stands in column 6, and the place after the last key is the column behind
  // it.
  EXPECT_EQ(m.CursorColumn(), 7);
}

TEST_F(EditCodeTest, TheHintSaysWhatShiftBackspaceWillDoNext) {
  CodeString code;
  RunOpen(code, Text("a"));
  EXPECT_EQ(Hint(), "<Shift-Backspace> => Turn special keys ON ");
  SetUp();
  RunOpen(code, {kShiftBackspace});
  EXPECT_EQ(Hint(), "<Shift-Backspace> => Turn special keys OFF");
  SetUp();
  // The second run ended with special keys on. Had that lasted into this run, two presses would
  // lead back to on and the hint would say OFF; so each run starts with them off.
  RunOpen(code, {kShiftBackspace, kShiftBackspace});
  EXPECT_EQ(Hint(), "<Shift-Backspace> => Turn special keys ON ");
}

// --- the table of keys -----------------------------------------------------------

struct Case {
  // Also the last part of the test's name, for which GoogleTest takes letters, digits and
  // underscores only.
  const char* name;
  std::string initial;  // text form of the code the editor is given
  std::vector<Press> presses;
  bool endsSpecial;     // special keys are on after the presses
  std::string position;  // shown while open, "[p/l]"
  std::string tokens;    // row 5 while open
  std::string ascii;     // the code afterwards
  // Only the codes listed here are compared; an empty list leaves the scan codes of the keys
  // unchecked.
  std::vector<uint8_t> scan;  // its scan codes, when the case is about them
  int beeps;             // while open
};
// GoogleTest finds this overload by the type and prints the case's name in place of the bytes of
// the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EditCodeKeys : public EditCodeTest, public ::testing::WithParamInterface<Case> {};

// The presses run twice, on two codes built from the same text: the first run stops in the open
// window and gives position, tokens and rings, the second ends and gives the stored code.
TEST_P(EditCodeKeys, Act) {
  const Case& c = GetParam();
  CodeString open = menus::codeFromText(c.initial);
  RunOpen(open, c.presses);
  EXPECT_EQ(m.TextAt(8, 15, int(c.position.size())), c.position) << Picture();
  EXPECT_EQ(TokenRow(5), c.tokens) << Picture();
  EXPECT_EQ(m.beeps, c.beeps);

  SetUp();
  CodeString code = menus::codeFromText(c.initial);
  RunClosed(code, c.presses, c.endsSpecial);
  EXPECT_EQ(code.ascii, c.ascii);
  for (size_t i = 0; i < c.scan.size(); ++i) EXPECT_EQ(code.scan[i], c.scan[i]) << "key " << i;
  // Places behind the last key must hold scan code 0, so a deletion may not leave the code of a
  // removed key behind.
  for (size_t i = code.ascii.size(); i < code.scan.size(); ++i) EXPECT_EQ(code.scan[i], 0) << i;
}

const Press kF1{keys::F1}, kLeft{keys::Left}, kRight{keys::Right}, kHome{keys::Home},
    kEnd{keys::End}, kIns{keys::Ins}, kDel{keys::Del}, kBackspace{keys::Backspace},
    kEsc{keys::Esc}, kEnter{keys::Enter}, kTab{keys::Tab};
// The high byte is the scan code and the low byte the character. A special key without a character
// is stored as character 1 with its scan code, here 0x0F; the keypad press below is stored as
// character 3 with scan code 0.
const Press kShiftTab{0x0F00, kShifted};
const Press kCtrlA{keys::Ctrl('a'), kCtrl};
const Press kAltKeypad3{0x0003, kPlain};  // a character typed on the keypad with Alt

// In "[p/l]", p is the number of keys before the cursor and l the length. On a full code with the
// cursor after the last key, the presses used here ring once each, even those that move: Left then
// z rings once, as z already stands on a key, while Home then Ins rings twice, as there is no room
// for a blank. "\x01" "b" is written in two parts because "\x01b" would be read as one character,
// 0x1B.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditCodeKeys,
    ::testing::Values(
        Case{"SixteenKeysThenEveryKeyRings", "", Text(kSixteen) + Text("q") + std::vector{kF1},
             false, "[16/16]", kSixteen, kSixteen, {}, 2},
        Case{"LeftOntoTheLastKeyAndAKeyThereReplacesIt", kSixteen, {kLeft, {keys::Char('z')}},
             false, "[16/16]", "abcdefghijklmnoz", "abcdefghijklmnoz", {}, 1},
        Case{"InAFullCodeAKeyInTheMiddleReplacesAndMovesOn", kSixteen,
             {kHome, kRight, {keys::Char('z')}}, false, "[2/16]", "azcdefghijklmnop",
             "azcdefghijklmnop", {}, 1},
        Case{"InsOnAFullCodeRings", kSixteen, {kHome, kIns}, false, "[0/16]", kSixteen, kSixteen,
             {}, 2},  // Home itself rang: the cursor stood after the last key
        Case{"InsElsewhereMakesABlankTheNextKeyOverwrites", "ab",
             {kHome, kIns, {keys::Char('x')}}, false, "[1/3]", "xab", "xab", {}, 0},
        Case{"LeftReachesTheFirstKeyAndStopsThere", "abc", {kLeft, kLeft, kLeft, kLeft, {keys::Char('z')}},
             false, "[1/3]", "zbc", "zbc", {}, 0},
        Case{"RightReachesThePlaceAfterTheLastKey", "abc", {kHome, kRight, kRight, kRight, {keys::Char('z')}},
             false, "[4/4]", "abcz", "abcz", {}, 0},
        Case{"InsAloneLeavesABlankKey", "ab", {kLeft, kIns}, false, "[1/3]", "a b", "a b", {}, 0},
        Case{"DelAfterTheLastKeyRemovesIt", "abc", {kDel}, false, "[2/2]", "ab", "ab", {}, 0},
        Case{"DelOnAKeyRemovesIt", "abc", {kHome, kDel}, false, "[0/2]", "bc", "bc", {}, 0},
        Case{"DelOnAnEmptyCodeDoesNothing", "", {kDel}, false, "[0/0]", "", "", {}, 0},
        Case{"BackspaceAtZeroDoesNothing", "ab", {kHome, kBackspace}, false, "[0/2]", "ab", "ab",
             {}, 0},
        Case{"BackspaceRemovesTheKeyBeforeTheCursor", "abc", {kLeft, kBackspace}, false, "[1/2]",
             "ac", "ac", {}, 0},
        Case{"ShiftBackspaceNeverDeletes", "abc", {kShiftBackspace, kShiftBackspace}, false,
             "[3/3]", "abc", "abc", {}, 0},
        Case{"EndAndRightStopAfterTheLastKey", "abc", {kHome, kEnd, kRight, kRight}, false,
             "[3/3]", "abc", "abc", {}, 0},
        Case{"EditingKeysOffIgnoreTabFunctionKeysAndCtrl", "a", {kTab, kF1, kCtrlA, kShiftTab},
             false, "[1/1]", "a", "a", {}, 0},
        Case{"SpecialF1", "", {kShiftBackspace, kF1}, true, "[1/1]", "{F1}", "\x01", {0x3B}, 0},
        Case{"SpecialShiftTab", "", {kShiftBackspace, kShiftTab}, true, "[1/1]", "{SH-TAB}",
             "\x01", {0x0F}, 0},
        Case{"SpecialCtrlA", "", {kShiftBackspace, kCtrlA}, true, "[1/1]", "{CTRL-A}", "\x01",
             {0x1E}, 0},
        Case{"SpecialEnter", "", {kShiftBackspace, kEnter}, true, "[1/1]", "{RETURN}", "\r",
             {0x1C}, 0},
        Case{"SpecialEditingKeysAreRecorded", "", {kShiftBackspace, kEsc, kBackspace, kLeft}, true,
             "[3/3]", "{ESC}{BKSP}{LEFT}", "\x1B\x08\x01", {0x01, 0x0E, 0x4B}, 0},
        Case{"SpecialPrintableKeysStayPlain", "", {kShiftBackspace, {keys::Char('x')}}, true,
             "[1/1]", "x", "x", {0x2D}, 0},
        Case{"SpecialAltKeypadCharacterHasNoName", "", {kShiftBackspace, kAltKeypad3}, true,
             "[1/1]", "{}", "\x03", {0}, 0},
        Case{"SpecialKeysOverwriteOnAKey", "ab", {kHome, kShiftBackspace, kF1}, true, "[1/2]",
             "{F1}b", "\x01" "b", {0x3B, 0}, 0},
        Case{"SpecialKeysOnAFullCodeRing", kSixteen, {kShiftBackspace, kF1}, true, "[16/16]",
             kSixteen, kSixteen, {}, 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(EditCodeTest, EscEndsAndKeepsTheEdits) {
  CodeString code = menus::codeFromText("a");
  // RunClosed would add an Enter that nobody reads, so the keys are queued by hand and Esc is the
  // last of them.
  Queue(Text("b") + std::vector{kEsc});
  editor::EditCode("Title", menus::MaxCodeKeys, code);
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(code.ascii, "ab");
}

TEST_F(EditCodeTest, AKeyWithoutNameShowsItsPlaceholderWhenEditedAgain) {
  CodeString code;
  RunClosed(code, {kShiftBackspace, kAltKeypad3}, true);
  SetUp();
  RunOpen(code, {});
  // The same key shows as "{}" in the run that records it and as "{-0-}" in a run it is carried
  // into.
  EXPECT_EQ(TokenRow(5), "{-0-}");
}

TEST_F(EditCodeTest, KeysCarriedInShowTheirTokens) {
  CodeString code = menus::codeFromText("{F1}x{SH-TAB}{CTRL-A}{esc}");
  RunOpen(code, {});
  EXPECT_EQ(TokenRow(5), "{F1}x{SH-TAB}{CTRL-A}{ESC}");
  // The position counts keys, not characters: the five tokens fill 26 cells. The name {esc} is
  // read in small letters and shown in capitals.
  EXPECT_EQ(Position(), "[5/5]\xCD\xCD");
}

// --- tokens and the cursor ---------------------------------------------------------

TEST_F(EditCodeTest, ATokenIsNeverSplitAcrossRows) {
  // Eighteen characters each: four end exactly in the last column of the row,
  // the fifth goes to the next row whole.
  const std::string r = "{CTRL-ALT-SH-LEFT}";
  ASSERT_EQ(r.size(), 18u);
  CodeString code;
  // Character 1 with scan code 0x4B is the Left key, and the shift value 0x0F brings in all three
  // prefixes, CTRL, ALT and SH.
  for (int i = 0; i < 5; ++i) code.Append(1, 0x4B, 0x0F);
  RunOpen(code, {});
  EXPECT_EQ(TokenRow(5), r + r + r + r) << Picture();
  EXPECT_EQ(TokenRow(6), r) << Picture();
  EXPECT_EQ(m.CursorRow(), 6);
  EXPECT_EQ(m.CursorColumn(), 6 + 18);

  // One character more and the fourth no longer fits on the row.
  const std::string t = "{CTRL-ALT-SH-RIGHT}";
  SetUp();
  CodeString wide;
  for (int i = 0; i < 4; ++i) wide.Append(1, 0x4D, 0x0F);
  RunOpen(wide, {});
  // Three tokens of 19 characters take 57 of the 72 columns; a fourth would need 76.
  EXPECT_EQ(TokenRow(5), t + t + t) << Picture();
  EXPECT_EQ(TokenRow(6), t) << Picture();
}

TEST_F(EditCodeTest, TheCursorStandsWhereTheTokenAtItBegins) {
  CodeString code = menus::codeFromText("a{F1}b");
  RunOpen(code, {kLeft});
  // The letter takes column 6 and {F1} columns 7 to 10, so b begins in column 11. One Left from
  // the end stands on b, two stand on {F1}.
  EXPECT_EQ(m.CursorColumn(), 6 + 1 + 4);
  SetUp();
  RunOpen(code, {kLeft, kLeft});
  EXPECT_EQ(m.CursorColumn(), 6 + 1);
}

TEST_F(EditCodeTest, OnAFullCodeTheCursorStandsOnTheLastCharacter) {
  CodeString code = menus::codeFromText(kSixteen);
  RunOpen(code, {});
  // The place after the sixteenth key would be column 22, but there is no seventeenth key to type,
  // so the cursor stays on column 21.
  EXPECT_EQ(m.CursorColumn(), 6 + 16 - 1);
  EXPECT_EQ(m.CursorRow(), 5);
}

}  // namespace
}  // namespace qv::editor_test
