// The Choice run: Show in Main Menu, the Code-2 prompt and every Action, on the
// test machine.
#include <gtest/gtest.h>

#include <strings.h>

#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include "menus/actions.h"
#include "menus/menus.h"
#include "platform/testmachine/test_machine.h"
#include "screen/screen.h"
#include "support/screen_dump.h"
#include "support/system_fixture.h"

namespace qv::menus {
namespace {

using platform::MakeKey;
using platform::TestMachine;
namespace keys = platform::keys;

// ---------------------------------------------------------------------------
// Printer translation

struct PrinterCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  // The code as entered in a Choice, with ~ starting an escape.
  std::string code;
  // What must reach the printer for that code.
  std::string bytes;
};

class PrinterBytesTest : public ::testing::TestWithParam<PrinterCase> {};

// A ~ reads the next three characters, or as many as are left, and takes their leading digits as a
// number whose low eight bits are printed. The character after those three is swallowed, unless a
// ~~ stands there, which still gives one ~. A number of zero ends the text.
TEST_P(PrinterBytesTest, Translates) {
  EXPECT_EQ(PrinterBytes(GetParam().code), GetParam().bytes);
}

// Two traces: in "~7x!ZY" the three characters are 7x!, giving byte 7, then Z is swallowed and Y
// stays; in "~999" the number less 768 is 231, or E7. The expected "\x1b" and "069" are separate
// literals because a hex escape would otherwise take the digits in.
INSTANTIATE_TEST_SUITE_P(
    Table, PrinterBytesTest,
    ::testing::Values(
        PrinterCase{"PlainTextUnchanged", "copy x.txt a:", "copy x.txt a:"},
        PrinterCase{"EscapeSwallowsNextCharacter", "A~065B", "AA"},
        PrinterCase{"EscapeSwallowsOnlyOneCharacter", "A~065BC", "AAC"},
        PrinterCase{"DoubleTildeIsOneTilde", "A~~B", "A~B"},
        PrinterCase{"DoubleTildeAfterEscapeSurvives", "A~065~~B", "AA~B"},
        PrinterCase{"SingleTildeAfterEscapeIsSwallowed", "~065~X", "AX"},
        PrinterCase{"SecondEscapeDirectlyAfterIsText", "~027~069", "\x1b" "069"},
        PrinterCase{"LowEightBitsOfNumber", "~999", "\xE7"},
        PrinterCase{"LeadingDigitsOnly", "~7x!ZY", "\x07Y"},
        PrinterCase{"FewerThanThreeCharactersLeft", "A~65", "AA"},
        PrinterCase{"OneDigitLeft", "A~6", "A\x06"},
        PrinterCase{"LoneTildeAtEndGivesZeroAndEnds", "AB~", "AB"},
        PrinterCase{"NoDigitsGivesZeroAndEnds", "X~abcDEF", "X"},
        PrinterCase{"ZeroEscapeEndsText", "A~000BCD", "A"},
        PrinterCase{"ThreeTildesAreTildeThenEnd", "~~~", "~"},
        PrinterCase{"EscapeThenFourTildes", "~065~~~~B", "A~~B"},
        PrinterCase{"EmptyCode", "", ""}),
    [](const ::testing::TestParamInfo<PrinterCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The Choice run on the test machine

// Names parameterised cases by their Action number.
template <class Case>
std::string ActionName(const ::testing::TestParamInfo<Case>& info) {
  // The test is made at compile time, so the branch that reads info.param.action is not compiled
  // for plain int parameters, which have no such member.
  if constexpr (std::is_same_v<Case, int>) {
    return "Action" + std::to_string(info.param);
  } else {
    return "Action" + std::to_string(info.param.action);
  }
}

// A code of plain keys, or of keys with the given scan codes.
CodeString Code(std::string ascii, std::vector<uint8_t> scans = {}) {
  // Scan codes are set just for the positions given, so a code may have fewer of them than
  // characters. There must be no more than code.scan has room for.
  CodeString code;
  code.ascii = std::move(ascii);
  for (size_t i = 0; i < scans.size(); ++i) code.scan[i] = scans[i];
  return code;
}

// Zero-based, in the same order as TextAt takes them.
struct Where {
  int col, row;
};

// Looks row by row from the top and gives the leftmost match of the first row that has one. Text
// broken over two rows is not found, and the bytes are compared as the screen holds them, so \xB3
// can be searched for.
std::optional<Where> Find(const TestMachine& m, const std::string& text) {
  for (int row = 0; row < platform::kRows; ++row) {
    size_t col = m.RowText(row).find(text);
    if (col != std::string::npos) return Where{int(col), row};
  }
  return std::nullopt;
}

// Goes by each cell's clear mark and not its character, so a blank drawn by a box that was not
// taken away still counts as written.
bool ScreenIsClear(TestMachine& m) {
  for (const platform::Cell& cell : m.Screen().cells) {
    if (!cell.clear) return false;
  }
  return true;
}

// Gives each test its own machine and reset system state, with helpers that set up a Choice, queue
// keys and run it. Keys must be queued before the run, because a wait with an empty queue throws.
class ChoiceRunTest : public ::testing::Test {
 protected:
  platform::ScopedTestMachine tm;
  TestMachine& m = tm.machine;

  void SetUp() override {
    testing::FreshSystemState();
    // ChoiceRun is called here without the menu that would have set these colours.
    screen::S.MenuColors = {11, 1, 3};  // as the Choice menu leaves them
  }

  // A reference into the shared Configure, so changes take effect in the next run. Both numbers
  // count from 0: Choice(1, 2) is the one named Cho2-3.
  ChoiceRecord& Choice(int o, int c) { return C.options[o].choices[c]; }

  // Choice 0 of Option 0, asking for a Code-2 of the given type and holding `held`.
  ChoiceRecord& AskingForCode2(int code2Type, const std::string& held) {
    ChoiceRecord& ch = Choice(0, 0);
    ch.askCode2 = 1;
    ch.code2Type = code2Type;
    ch.code2 = held;
    return ch;
  }
  // Types the text into the Code-2 prompt and ends it with Enter.
  void Answer(std::string_view text) {
    // Only queues the keys; the prompt reads them later, when the Choice is run.
    m.TypeText(text);
    m.TypeKey(keys::Enter);
  }

  // Choice c of Option o, handed over as the Choice menu does it.
  void Run(int o, int c) {
    // ChoiceRun gets the Choice as its argument but the Option from R, so both must be set before
    // the call.
    R.CurrentOption = o;
    R.CurrentChoice = c;
    ChoiceRun(c);
  }

  // Runs Choice c of Option o until a box waits for a key that was not queued:
  // that box is then on the screen as the user sees it.
  void RunUntilWaiting(int o, int c) {
    // The throw leaves ChoiceRun in the middle, so what follows the box, such as closing it or
    // setting R.LeaveMenus, has not happened. A run that returns without waiting fails the test.
    EXPECT_THROW(Run(o, c), TestMachine::OutOfKeys);
  }

  std::string Picture() const { return testing::ScreenPicture(m); }
};

// ---------------------------------------------------------------------------
// Show in Main Menu

struct ShownCase {
  // The Choice's Show in Main Menu setting, 0 to 4.
  int showInMain;
  std::string shown;
};

class ShowInMainMenuTest : public ChoiceRunTest, public ::testing::WithParamInterface<ShownCase> {};

// Choice index 2 of Option index 1 is run, so only the second shown text may change.
TEST_P(ShowInMainMenuTest, SetsTheOptionsShownText) {
  ChoiceRecord& ch = Choice(1, 2);
  ch.showInMain = GetParam().showInMain;
  ch.code1 = Code("c-one");
  ch.code2 = "c-two";
  ch.code3 = Code("c-three");
  // An old text that has to be replaced, or emptied with setting 0.
  C.ShownText[1] = "stale";

  Run(1, 2);

  EXPECT_EQ(C.ShownText[1], GetParam().shown);
  EXPECT_EQ(C.ShownText[0], "");
  EXPECT_EQ(C.ShownText[2], "");
}

// Setting 0 shows nothing, 1 the Choice's name, and 2, 3 and 4 show Code-1, Code-2 and Code-3.
INSTANTIATE_TEST_SUITE_P(EachSetting, ShowInMainMenuTest,
                         ::testing::Values(ShownCase{0, ""}, ShownCase{1, "Cho2-3"},
                                           ShownCase{2, "c-one"}, ShownCase{3, "c-two"},
                                           ShownCase{4, "c-three"}),
                         [](const ::testing::TestParamInfo<ShownCase>& info) {
                           return "Setting" + std::to_string(info.param.showInMain);
                         });

// The shown text is set before the prompt changes Code-2, so the main menu gets "old" although the
// Choice now holds "new".
TEST_F(ChoiceRunTest, ShownCode2IsTheOneHeldBeforeThePrompt) {
  ChoiceRecord& ch = AskingForCode2(2, "old");
  ch.showInMain = 3;
  // Without this key the typed letters would be added to the held text, giving "oldnew".
  m.TypeKey(keys::Down);  // clears the field
  Answer("new");

  Run(0, 0);

  EXPECT_EQ(C.ShownText[0], "old");
  EXPECT_EQ(ch.code2, "new");
}

TEST_F(ChoiceRunTest, NoChoiceAppliesTheRuleOfTheChoiceNumberCurrentBefore) {
  // Choice index 4 was last picked under some other Option; then Esc in the
  // Choice menu of Option index 3.
  Choice(3, 4).showInMain = 1;
  // The prompt and the Action are set so that a wrong run would show: the prompt would throw for
  // want of a key, and Action 15 would fill the key buffer and leave the menus.
  Choice(3, 4).askCode2 = 1;
  Choice(3, 4).action = 15;
  Choice(3, 4).code1 = Code("k");
  R.CurrentChoice = 4;
  R.CurrentOption = 3;

  // -1 means that no Choice was picked. The shown text then follows the rule of R.CurrentChoice
  // under the current Option: index 4 of Option index 3 gives Cho4-5.
  ChoiceRun(-1);

  EXPECT_EQ(C.ShownText[3], "Cho4-5");
  // Nothing else: no prompt (no key was needed), no Action.
  EXPECT_TRUE(m.keyBuffer.empty());
  EXPECT_FALSE(R.LeaveMenus);
  EXPECT_TRUE(ScreenIsClear(m));
}

// The same rule with setting 0: leaving without a Choice clears a text that an earlier pick had
// set.
TEST_F(ChoiceRunTest, NoChoiceWithSettingNoneEmptiesTheShownText) {
  C.ShownText[2] = "Cho3-1";
  R.CurrentChoice = 6;
  R.CurrentOption = 2;
  ChoiceRun(-1);
  EXPECT_EQ(C.ShownText[2], "");
}

// With four Choices the last index is 3, so 4 is the first one beyond. Its Action is set, and
// would leave a key in the buffer if it ran.
TEST_F(ChoiceRunTest, ChoiceBeyondTheOptionsChoiceCountRunsNothing) {
  C.options[0].choiceCount = 4;
  Choice(0, 4).action = 15;
  Choice(0, 4).code1 = Code("k");
  Run(0, 4);
  EXPECT_TRUE(m.keyBuffer.empty());
  EXPECT_FALSE(R.LeaveMenus);
}

// ---------------------------------------------------------------------------
// The Code-2 prompt

TEST_F(ChoiceRunTest, PromptTitleNamesPositionsOptionAndChoice) {
  // Indexes 1 and 2 appear in the title counted from 1, as {2\3}.
  Choice(1, 2).askCode2 = 1;
  RunUntilWaiting(1, 2);
  EXPECT_TRUE(Find(m, "{2\\3} Opt-2\\Cho2-3 \xB3 Input:")) << Picture();
  EXPECT_TRUE(Find(m, "Enter: ")) << Picture();
}

// The Option's key is x and that of Choice index 7 is i, so a title built from keys would read
// {x\i} and not {2\8}.
TEST_F(ChoiceRunTest, PromptTitleUsesPositionsNotKeys) {
  C.options[1].key = 'x';
  C.options[1].choiceKeys = "qwertyuio";
  C.options[1].name = "Files";
  Choice(1, 7).name = "Copy";
  Choice(1, 7).askCode2 = 1;
  RunUntilWaiting(1, 7);
  EXPECT_TRUE(Find(m, "{2\\8} Files\\Copy \xB3 Input:")) << Picture();
}

// One input typed into the prompt and the Code-2 it must leave.
struct FilterCase {
  const char* name;
  // 0 takes letters, 1 digits, 2 both along with blanks and signs.
  int code2Type;
  int maxLength;
  std::string typed;  // followed by Enter
  std::string code2;
};

class Code2PromptTest : public ChoiceRunTest, public ::testing::WithParamInterface<FilterCase> {};

// The Code-2 starts empty, so the result is just what the filter let through. A refused key is
// dropped and the prompt goes on.
TEST_P(Code2PromptTest, FiltersAndCutsTheInput) {
  ChoiceRecord& ch = AskingForCode2(GetParam().code2Type, "");
  ch.code2MaxLength = GetParam().maxLength;
  Answer(GetParam().typed);

  Run(0, 0);

  EXPECT_EQ(ch.code2, GetParam().code2);
}

// Each accepted text stays shorter than its maximum, so Enter ends the prompt and not the length.
// The last case has 15 characters against a maximum of 16.
INSTANTIATE_TEST_SUITE_P(
    Table, Code2PromptTest,
    ::testing::Values(FilterCase{"AlphaTakesLettersOnly", 0, 11, "a1b-C", "abC"},
                      FilterCase{"NumericTakesDigitsOnly", 1, 11, "1a2b3", "123"},
                      FilterCase{"BothTakesBlanksAndSigns", 2, 11, "a 1-b", "a 1-b"},
                      FilterCase{"FullLengthWithMaximumSixteen", 2, 16, "abcdefghijklmno", "abcdefghijklmno"}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST_F(ChoiceRunTest, NumericPromptOfLengthThreeEndsAtTheThirdDigit) {
  ChoiceRecord& ch = AskingForCode2(1, "");
  ch.code2MaxLength = 3;
  // No Enter is queued. The refused x and y do not count towards the length, so the prompt ends by
  // itself at the 3.
  m.TypeText("1x2y34");

  Run(0, 0);

  EXPECT_EQ(ch.code2, "123");
  EXPECT_EQ(m.KeysLeft(), 1u);  // the 4 was never read: the prompt had ended
}

// The held text stands in the field with the cursor behind it, so typing adds to it: "old" and
// "er" give "older".
TEST_F(ChoiceRunTest, PromptOffersTheHeldCode2) {
  ChoiceRecord& ch = AskingForCode2(2, "old");
  Answer("er");

  Run(0, 0);

  EXPECT_EQ(ch.code2, "older");
}

// Esc ends the prompt like Enter does: the typed text is stored and Action 15 still sends it.
TEST_F(ChoiceRunTest, EscInThePromptKeepsTheTextAndTheActionGoesOn) {
  ChoiceRecord& ch = AskingForCode2(2, "");
  ch.action = 15;
  m.TypeText("ab");
  m.TypeKey(keys::Esc);

  Run(0, 0);

  EXPECT_EQ(ch.code2, "ab");
  // Code-2 has no scan codes, and with a scan code of 0 the key word equals the plain character.
  EXPECT_EQ(m.keyBuffer, (std::vector<uint16_t>{'a', 'b'}));
  EXPECT_TRUE(R.LeaveMenus);
}

// The prompt belongs to the Choice and not to its Action. Its box is taken off the screen again
// when it ends.
TEST_F(ChoiceRunTest, PromptIsAskedEvenForActionNone) {
  ChoiceRecord& ch = AskingForCode2(2, "");
  ch.action = 0;
  Answer("zz");

  Run(0, 0);

  EXPECT_EQ(ch.code2, "zz");
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_FALSE(R.LeaveMenus);
  EXPECT_TRUE(ScreenIsClear(m)) << Picture();
}

// 17 is the highest Action used, so 18 is the first beyond the table. It has a code, yet nothing
// is printed, sent or shown.
TEST_F(ChoiceRunTest, ActionOutsideTheTableDoesNothing) {
  Choice(0, 0).action = 18;
  Choice(0, 0).code1 = Code("x");
  Run(0, 0);
  EXPECT_FALSE(R.LeaveMenus);
  EXPECT_TRUE(m.printed.empty());
  EXPECT_TRUE(m.keyBuffer.empty());
  EXPECT_TRUE(ScreenIsClear(m));
}

// ---------------------------------------------------------------------------
// Code to Printer

class PrinterActionTest : public ChoiceRunTest, public ::testing::WithParamInterface<int> {
 protected:
  // The base SetUp goes first, since it resets the state the Choice is written into.
  void SetUp() override {
    ChoiceRunTest::SetUp();
    ChoiceRecord& ch = Choice(0, 0);
    ch.action = GetParam();
    ch.code1 = Code("A~0");  // the escape spans the codes: ~065 once joined
    ch.code2 = "65";
    ch.code3 = Code("B~~C");
  }
  // Action 1 returns to the menus after printing; Action 2 closes them.
  bool Quits() const { return GetParam() == 2; }
};

// The joined code is A~065B~~C: A, then 65 as a second A with the B swallowed, then ~~ as one ~,
// then C. Translating each code by itself could not give this, as the escape is split between
// Code-1 and Code-2.
TEST_P(PrinterActionTest, PrintsTheTranslatedJoinedCode) {
  Run(0, 0);
  EXPECT_EQ(m.printed, "AA~C");
  EXPECT_EQ(R.LeaveMenus, Quits());
  EXPECT_EQ(m.beeps, 0);
}

TEST_P(PrinterActionTest, PrinterOutOfPaperShowsTheWarning) {
  // The ready bit is set as well, so being out of paper is enough for the warning.
  m.printerStatus = platform::printer::kReady | platform::printer::kOutOfPaper;
  RunUntilWaiting(0, 0);
  EXPECT_TRUE(Find(m, " Warning ")) << Picture();
  EXPECT_TRUE(Find(m, "Printer Not ready.")) << Picture();
  EXPECT_TRUE(Find(m, "press <RETURN> to continue.")) << Picture();
  EXPECT_EQ(m.printed, "");
}

// The Enter answers the warning, which beeps once and is then taken off the screen. A failed check
// does not cancel the quit of Action 2.
TEST_P(PrinterActionTest, AfterTheWarningNothingIsPrintedAndQuitStillQuits) {
  m.printerStatus = platform::printer::kReady | platform::printer::kOutOfPaper;
  m.TypeKey(keys::Enter);
  Run(0, 0);
  EXPECT_EQ(m.printed, "");
  EXPECT_EQ(m.beeps, 1);
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(R.LeaveMenus, Quits());
  EXPECT_TRUE(ScreenIsClear(m)) << Picture();
}

// The printer was ready, but the print failed (a full disk, a command that
// failed or could not start).
TEST_P(PrinterActionTest, APrintThatFailsShowsTheWarning) {
  m.printFails = true;
  RunUntilWaiting(0, 0);
  EXPECT_TRUE(Find(m, " Warning ")) << Picture();
  EXPECT_TRUE(Find(m, "Printer Not ready.")) << Picture();
  EXPECT_TRUE(Find(m, "press <RETURN> to continue.")) << Picture();
  EXPECT_EQ(m.beeps, 1);
}

// The printer's status is left as it was, so the warning comes from the failed print itself and
// ends the same way as one from the status check.
TEST_P(PrinterActionTest, AfterAFailedPrintQuitStillQuits) {
  m.printFails = true;
  m.TypeKey(keys::Enter);
  Run(0, 0);
  EXPECT_EQ(m.beeps, 1);
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(R.LeaveMenus, Quits());
  EXPECT_TRUE(ScreenIsClear(m)) << Picture();
}

INSTANTIATE_TEST_SUITE_P(Actions1And2, PrinterActionTest, ::testing::Values(1, 2), ActionName<int>);

// A zero byte is not sent: printing ends in front of the escape, and CD behind it is lost.
TEST_F(ChoiceRunTest, PrintingStopsAtAZeroEscape) {
  Choice(0, 0).action = 1;
  Choice(0, 0).code1 = Code("AB~000CD");
  Run(0, 0);
  EXPECT_EQ(m.printed, "AB");
}

// ---------------------------------------------------------------------------
// Code to Screen Lines

struct ScreenLinesCase {
  int action;
  // Each code on a row of its own, or all three joined on one row.
  bool threeLines;
  // Whether the box stays on the screen after its key.
  bool keep;
  // Whether the menus close afterwards.
  bool quit;
  // A key that must close the box. The table spreads Enter, Esc and both cases of C over the
  // Actions.
  uint16_t closeKey;
};

class ScreenLinesTest : public ChoiceRunTest, public ::testing::WithParamInterface<ScreenLinesCase> {
 protected:
  void SetUp() override {
    ChoiceRunTest::SetUp();
    ChoiceRecord& ch = Choice(2, 1);
    // A name that occurs in none of the codes, so finding it finds the box's title.
    ch.name = "Show";
    ch.action = GetParam().action;
    ch.code1 = Code("first");
    ch.code2 = "second";
    ch.code3 = Code("third");
  }

  // The box's title over its rows, the rows one under another at one column.
  void ExpectBoxShown() {
    // The title is the anchor: rows are checked relative to it, so the box may stand anywhere on
    // the screen. An ASSERT here leaves just this helper, not the test that called it.
    std::optional<Where> title = Find(m, "Show");
    ASSERT_TRUE(title) << Picture();
    if (GetParam().threeLines) {
      std::optional<Where> first = Find(m, "first");
      ASSERT_TRUE(first) << Picture();
      EXPECT_EQ(first->row, title->row + 1);
      EXPECT_EQ(m.TextAt(first->col, first->row + 1, 6), "second") << Picture();
      EXPECT_EQ(m.TextAt(first->col, first->row + 2, 5), "third") << Picture();
    } else {
      // Found as one string, so the codes are joined without blanks between them.
      std::optional<Where> line = Find(m, "firstsecondthird");
      ASSERT_TRUE(line) << Picture();
      EXPECT_EQ(line->row, title->row + 1);
    }
  }
};

TEST_P(ScreenLinesTest, ShowsTheCodeWhileWaiting) {
  RunUntilWaiting(2, 1);
  ExpectBoxShown();
}

// The x must be read and ignored. Had it closed the box, the closing key would still be in the
// queue.
TEST_P(ScreenLinesTest, ClosesOnItsKeyAndRemovesOrKeepsTheBox) {
  m.TypeKey(keys::Char('x'));  // not a key of the box
  m.TypeKey(GetParam().closeKey);

  Run(2, 1);

  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(R.LeaveMenus, GetParam().quit);
  // The kept box is checked after the run has returned, so nothing took it away on the way out.
  if (GetParam().keep) {
    ExpectBoxShown();
  } else {
    EXPECT_TRUE(ScreenIsClear(m)) << Picture();
  }
}

// Actions 3 to 6 use one line and 7 to 10 three. Within each four the first two remove the box and
// the last two keep it, and the even numbers quit.
INSTANTIATE_TEST_SUITE_P(Actions3To10, ScreenLinesTest,
                         ::testing::Values(ScreenLinesCase{3, false, false, false, keys::Enter},
                                           ScreenLinesCase{4, false, false, true, keys::Esc},
                                           ScreenLinesCase{5, false, true, false, keys::Char('c')},
                                           ScreenLinesCase{6, false, true, true, keys::Enter},
                                           ScreenLinesCase{7, true, false, false, keys::Char('C')},
                                           ScreenLinesCase{8, true, false, true, keys::Enter},
                                           ScreenLinesCase{9, true, true, false, keys::Esc},
                                           ScreenLinesCase{10, true, true, true, keys::Enter}),
                         ActionName<ScreenLinesCase>);

TEST_F(ChoiceRunTest, OneLineHoldsAFullFortyEightCharacterCode) {
  ChoiceRecord& ch = Choice(0, 0);
  // Action 5 keeps its box, so the line can still be read after the run.
  ch.action = 5;
  ch.code1 = Code("0123456789abcdef");
  ch.code2 = "ghijklmnopqrstuv";
  ch.code3 = Code("wxyzABCDEFGHIJKL");
  m.TypeKey(keys::Enter);
  Run(0, 0);
  // Find looks within single rows, so the match also shows that the three codes of 16 characters
  // were not cut or wrapped.
  EXPECT_TRUE(Find(m, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL")) << Picture();
}

TEST_F(ChoiceRunTest, KeptBoxStaysUnderTheMenusThatCloseAfterIt) {
  // Action 6 in the resident mode: the pop-up closes, the code stays visible.
  R.IsResident = true;
  // The system and the machine each have their own resident flag, and the test sets both.
  m.resident = true;
  ChoiceRecord& ch = Choice(0, 0);
  ch.action = 6;
  ch.code1 = Code("keep me");
  m.TypeKey(keys::Enter);
  Run(0, 0);
  EXPECT_TRUE(R.LeaveMenus);
  EXPECT_TRUE(Find(m, "keep me")) << Picture();
}

// ---------------------------------------------------------------------------
// Help to Screen

struct HelpCase {
  int action;
  // Whether the menus close afterwards.
  bool quit;
};

class HelpToScreenTest : public ChoiceRunTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpToScreenTest, PutsTheStateBackAfterTheViewer) {
  // No Help File in the directory: the viewer can only report that, so a key
  // or two for its notice is all it may take.
  R.ConfigureDir = ::testing::TempDir();
  R.HelpFileName = "no-such-help.qvh";
  // Exact Help and the footer start with values other than the expected ones, so the checks fail
  // if the run does not set them.
  R.ExactHelp = true;
  screen::S.FooterText = "{SOMEWHERE}";
  ChoiceRecord& ch = Choice(0, 0);
  ch.name = "Topic";
  ch.action = GetParam().action;
  // More keys than the notice may need. Those left over do no harm, as the queue is not checked
  // here.
  m.Type({keys::Esc, keys::Esc, keys::Esc});
  // Away from the bottom line, so that the later check of the quitting Actions sees the cursor
  // really moved.
  m.SetCursorPos(40, 10);

  Run(0, 0);

  EXPECT_EQ(screen::S.KeepScreenMode, 0);
  EXPECT_FALSE(R.ExactHelp);
  EXPECT_EQ(screen::S.FooterText, screen::kProductTitle);
  // The viewer may turn the topic to upper case as it matches.
  EXPECT_TRUE(strncasecmp(screen::S.HelpTopic.c_str(), "Topic", 5) == 0) << screen::S.HelpTopic;
  EXPECT_EQ(R.LeaveMenus, GetParam().quit);
  // The Actions that quit leave the cursor at column 1 of row 24.
  if (GetParam().quit) {
    EXPECT_EQ(m.CursorColumn(), 1);
    EXPECT_EQ(m.CursorRow(), 24);
  }
}

INSTANTIATE_TEST_SUITE_P(Actions11To14, HelpToScreenTest,
                         ::testing::Values(HelpCase{11, false}, HelpCase{12, true},
                                           HelpCase{13, false}, HelpCase{14, true}),
                         ActionName<HelpCase>);

// ---------------------------------------------------------------------------
// Keystrokes to Keyboard Buffer

TEST_F(ChoiceRunTest, KeystrokesGoWithTheirScanCodesAndCode2WithNone) {
  ChoiceRecord& ch = Choice(0, 0);
  ch.action = 15;
  // The literals are split because "\x01a" would be read as a single hex escape. The character 1
  // goes out as 0 with its scan code, the form of an extended key.
  ch.code1 = Code("\x01" "a", {0x3B, 0x1E});  // F1 (extended), a
  ch.code2 = "xy";
  ch.code3 = Code("\r", {0x1C});

  Run(0, 0);

  // The order is Code-1, Code-2, Code-3. The characters of Code-2 are plain text from the prompt,
  // so they go with scan code 0.
  EXPECT_EQ(m.keyBuffer, (std::vector<uint16_t>{MakeKey(0x3B, 0), MakeKey(0x1E, 'a'), MakeKey(0, 'x'),
                                               MakeKey(0, 'y'), MakeKey(0x1C, '\r')}));
  EXPECT_TRUE(R.LeaveMenus);
  EXPECT_TRUE(ScreenIsClear(m));
}

// The codes hold 10 + 5 + 2 = 17 keys. The first 15 fill the buffer, both z are dropped, and the
// menus close as usual.
TEST_F(ChoiceRunTest, KeystrokesBeyondFifteenAreLost) {
  ChoiceRecord& ch = Choice(0, 0);
  ch.action = 15;
  ch.code1 = Code("abcdefghij", {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24});
  ch.code2 = "12345";
  ch.code3 = Code("zz", {0x2C, 0x2C});

  Run(0, 0);

  ASSERT_EQ(m.keyBuffer.size(), 15u);
  EXPECT_EQ(m.keyBuffer.front(), MakeKey(0x1E, 'a'));
  EXPECT_EQ(m.keyBuffer[9], MakeKey(0x24, 'j'));
  EXPECT_EQ(m.keyBuffer.back(), MakeKey(0, '5'));
  EXPECT_TRUE(R.LeaveMenus);
}

// ---------------------------------------------------------------------------
// Code as DOS Command

class DosCommandTest : public ChoiceRunTest {
 protected:
  // The blanks at the end of Code-1 and the start of Code-3 matter, since the codes are joined
  // with nothing between them.
  void SetUp() override {
    ChoiceRunTest::SetUp();
    ChoiceRecord& ch = Choice(0, 0);
    ch.code1 = Code("echo ");
    ch.code2 = "hello";
    ch.code3 = Code(" world");
  }
};

// The queue is empty, so the run stops in the marker, after the command has run.
TEST_F(DosCommandTest, ReturnVariantRunsTheCommandThenShowsThePauseMarker) {
  Choice(0, 0).action = 16;
  RunUntilWaiting(0, 0);

  EXPECT_EQ(m.commands, (std::vector<std::string>{"echo hello world"}));
  EXPECT_EQ(m.commandOutput, "hello world\n");
  // The marker: a frame over columns 77-79 of rows 22-24, the character 2 inside.
  EXPECT_EQ(m.Screen().Get(78, 23).ch, 2) << Picture();
  for (int col = 77; col <= 79; ++col) {
    for (int row = 22; row <= 24; ++row) EXPECT_FALSE(m.Screen().Get(col, row).clear) << col << "," << row;
  }
  // The cells just left of and above the marker are untouched, so it covers no more than its three
  // columns and rows.
  EXPECT_TRUE(m.Screen().Get(76, 23).clear);
  EXPECT_TRUE(m.Screen().Get(78, 21).clear);
}

TEST_F(DosCommandTest, PauseMarkerWaitsForItsKeysThenTheMenusReturn) {
  Choice(0, 0).action = 16;
  // The x and the blank do not close the marker; Enter does. Had an earlier key closed it,
  // KeysLeft would not be 0.
  m.Type({keys::Char('x'), keys::Space, keys::Enter});

  Run(0, 0);

  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_FALSE(R.LeaveMenus);
  EXPECT_TRUE(ScreenIsClear(m)) << Picture();
}

// With no key queued, any wait would throw, so the run returning at all shows that Action 17 has
// no marker.
TEST_F(DosCommandTest, QuitVariantRunsTheCommandAndClosesTheMenus) {
  Choice(0, 0).action = 17;
  Run(0, 0);  // no key: no marker
  EXPECT_EQ(m.commands, (std::vector<std::string>{"echo hello world"}));
  EXPECT_EQ(m.commandOutput, "hello world\n");
  EXPECT_TRUE(R.LeaveMenus);
  EXPECT_TRUE(ScreenIsClear(m));
}

// The command's exit status does not change what follows: the marker comes up as after a command
// that succeeded.
TEST_F(DosCommandTest, FailingCommandStillShowsThePauseMarker) {
  ChoiceRecord& ch = Choice(0, 0);
  ch.action = 16;
  ch.code1 = Code("exit 3");
  ch.code2 = "";
  ch.code3 = Code("");
  RunUntilWaiting(0, 0);
  EXPECT_EQ(m.commands, (std::vector<std::string>{"exit 3"}));
  EXPECT_EQ(m.Screen().Get(78, 23).ch, 2) << Picture();
}

// The command has already run when the marker is placed. A marker that does not fit is reported on
// standard output and not waited for, and the menus stay open.
TEST_F(DosCommandTest, PauseMarkerThatDoesNotFitIsSkipped) {
  Choice(0, 0).action = 16;
  screen::S.MenuPosition = 3;  // bottom edge: the marker would start on row 24
  Run(0, 0);                   // no key needed
  EXPECT_EQ(m.commands.size(), 1u);
  EXPECT_NE(m.stdoutText.find("menu won't fit"), std::string::npos);
  EXPECT_FALSE(R.LeaveMenus);
}

TEST_F(DosCommandTest, CommandWithTypedCode2) {
  // Code-1 "copy ", Code-2 asked, Code-3 " a:": typing x.txt runs copy x.txt a:.
  ChoiceRecord& ch = AskingForCode2(2, "");
  ch.action = 16;
  ch.code1 = Code("copy ");
  ch.code3 = Code(" a:");
  // These keys are used up by the prompt, so the marker afterwards finds the queue empty and the
  // run stops there.
  Answer("x.txt");

  RunUntilWaiting(0, 0);  // stops in the pause marker

  EXPECT_EQ(ch.code2, "x.txt");
  EXPECT_EQ(m.commands, (std::vector<std::string>{"copy x.txt a:"}));
  EXPECT_EQ(m.Screen().Get(78, 23).ch, 2) << Picture();
}

class ResidentDosCommandTest : public DosCommandTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    // The base SetUp resets the state, so the resident flags and the Action are set after it.
    DosCommandTest::SetUp();
    R.IsResident = true;
    m.resident = true;
    Choice(0, 0).action = GetParam();
  }
};

// The command is refused before it starts: while the box waits, the list of commands run is still
// empty.
TEST_P(ResidentDosCommandTest, ShowsTheRefusalBox) {
  RunUntilWaiting(0, 0);
  EXPECT_TRUE(Find(m, "No Available in TSR Mode")) << Picture();
  EXPECT_TRUE(Find(m, "<C> Press RETURN")) << Picture();
  EXPECT_TRUE(m.commands.empty());
}

// This holds for Action 17 too: a refused command does not close the menus, although that Action
// quits outside the resident mode.
TEST_P(ResidentDosCommandTest, RunsNothingAndStaysInTheMenus) {
  m.TypeKey(keys::Enter);
  Run(0, 0);
  EXPECT_TRUE(m.commands.empty());
  EXPECT_FALSE(R.LeaveMenus);
  EXPECT_TRUE(ScreenIsClear(m)) << Picture();
}

INSTANTIATE_TEST_SUITE_P(Actions16And17, ResidentDosCommandTest, ::testing::Values(16, 17),
                         ActionName<int>);

}  // namespace
}  // namespace qv::menus
