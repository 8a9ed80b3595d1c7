// The Utilities dispatcher and the two size screens.

#include <vector>

#include "editor/editor.h"
#include "editor_fixture.h"

namespace qv::editor_test {
namespace {

using menus::C;
using menus::R;
using screen::S;

// Tests the two size screens and the dispatcher RunUtility that starts them and the other
// utilities. Keys are queued first. A call that ends by itself is then judged by the counts, texts
// and footer it leaves, while one that runs out of keys throws and leaves its box on the screen to
// be read. The set-up puts the Hot Key's name in the text row that follows the Options, since
// SetOptionCount has to carry it along when the number of Options changes.
class SizesTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // What SetHotKey leaves at start-up: the Hot Key's name on fixed row 2.
    C.ShownText[C.FixedRow(2)] = C.HotKeyName;
  }
  void Type(const std::vector<uint16_t>& typed) {
    for (uint16_t k : typed) m.TypeKey(k);
  }
};

// --- Size (Options) -----------------------------------------------------------

TEST_F(SizesTest, FiveOptionsCarryTheHotKeyNameToTheNewFixedRow) {
  // A full copy, compared at the end to show that going to five Options and back to nine loses
  // nothing.
  const menus::Configure before = C;
  m.Type({keys::Down, '5', keys::Enter});
  editor::SetOptionCount();
  EXPECT_EQ(C.OptionCount, 5);
  // The fixed rows come after the Options, so fixed row 2 is index count + 2: it moves from 11
  // with nine Options to 7 with five, and the old place is emptied.
  EXPECT_EQ(C.ShownText[7], "F10");
  EXPECT_EQ(C.ShownText[11], "");
  EXPECT_EQ(C.options, before.options);  // hidden Options keep everything
  EXPECT_EQ(S.FooterText, "Qovantrile v4.0");
  // The new count is in C, but a size change is not marked as an edit of the Configure.
  EXPECT_FALSE(R.ConfigureChanged);

  m.Type({keys::Down, '9', keys::Enter});
  editor::SetOptionCount();
  EXPECT_EQ(C, before);
}

TEST_F(SizesTest, TheOptionsPromptShowsTheCountAndTheScreenTag) {
  C.OptionCount = 6;
  EXPECT_THROW(editor::SetOptionCount(), TestMachine::OutOfKeys);
  EXPECT_NE(BoxTop(1).find("Enter Number of Desired Options"), std::string::npos) << Picture();
  EXPECT_EQ(BoxRow(1, 0), "Enter: 6") << Picture();
  EXPECT_NE(BoxBottom(1).find("{SIZE #1}"), std::string::npos) << Picture();
}

struct CountAnswer {
  const char* name;
  std::vector<uint16_t> keys;
  int count;  // OptionCount afterwards, from 9
};

class OptionCountAnswers : public SizesTest, public ::testing::WithParamInterface<CountAnswer> {};

// Each case starts from nine Options. An answer that is refused keeps the nine, and the screen
// still ends and restores the footer.
TEST_P(OptionCountAnswers, OnlyOneToNineIsTaken) {
  const CountAnswer& c = GetParam();
  Type(c.keys);
  editor::SetOptionCount();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(C.OptionCount, c.count);
  // FixedRow uses the count as it is now, so this looks at index 11 after a refused answer and at
  // index 5 after a 3.
  EXPECT_EQ(C.ShownText[C.FixedRow(2)], "F10");
  EXPECT_EQ(S.FooterText, "Qovantrile v4.0");
}

// Without Down the digit is added to the count on offer, so 3 makes 93 and is refused. Three
// characters fill the field, so 007 is taken as 7 without Enter. Esc does not cancel: it closes
// the prompt with what was typed, and 2 is taken.
INSTANTIATE_TEST_SUITE_P(
    Answers, OptionCountAnswers,
    ::testing::Values(CountAnswer{"Zero", {keys::Down, '0', keys::Enter}, 9},
                      CountAnswer{"Ten", {keys::Down, '1', '0', keys::Enter}, 9},
                      CountAnswer{"Empty", {keys::Down, keys::Enter}, 9},
                      CountAnswer{"DigitAfterTheOldCount", {'3', keys::Enter}, 9},  // 93
                      CountAnswer{"Three", {keys::Down, '3', keys::Enter}, 3},
                      CountAnswer{"LeadingZerosFillTheField", {keys::Down, '0', '0', '7'}, 7},
                      CountAnswer{"EscKeepsWhatWasTyped", {keys::Down, '2', keys::Esc}, 2},
                      CountAnswer{"EnterKeepsTheCount", {keys::Enter}, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Size (Choices) -----------------------------------------------------------

TEST_F(SizesTest, TheChoicesScreenListsOptionsWithTheirCounts) {
  C.OptionCount = 3;
  C.options[1].name = "Printing";
  C.options[2].choiceCount = 4;
  EXPECT_THROW(editor::SetChoiceCounts(), TestMachine::OutOfKeys);
  EXPECT_NE(BoxTop(4).find("{} Edit Number of Choices for Options "), std::string::npos) << Picture();
  // The box has one row for each Option in use and one for Return, so three Options give 4 rows
  // and the hidden ones are not listed.
  EXPECT_EQ(BoxRow(4, 0), "<1> Opt-1 [9]") << Picture();
  EXPECT_EQ(BoxRow(4, 1), "<2> Printing [9]");
  EXPECT_EQ(BoxRow(4, 2), "<3> Opt-3 [4]");
  EXPECT_EQ(BoxRow(4, 3), "<r> (\x02) Return");
  EXPECT_NE(BoxBottom(4).find("{SIZE #2}"), std::string::npos) << Picture();
  EXPECT_TRUE(m.GetCursorShape().hidden());
}

// With three Options the key letters are "123r": 4 picks nothing, r returns.
TEST_F(SizesTest, TheChoicesScreenKeyLettersFollowTheOptionCount) {
  C.OptionCount = 3;
  // 4 and 9 would be Options in a full list, but here they are passed over and the screen goes on
  // waiting. The capital R works like r.
  m.Type({'4', '9', 'R'});
  editor::SetChoiceCounts();
  EXPECT_EQ(m.KeysLeft(), 0u);
  for (const auto& o : C.options) EXPECT_EQ(o.choiceCount, 9);
}

TEST_F(SizesTest, PickingAnOptionAndAnsweringFourComesBackWithFour) {
  C.OptionCount = 3;
  m.Type({'2'});
  // The throw comes from the prompt that key 2 opened, with its box still drawn. The second call
  // below starts the screen anew and so has to press 2 again.
  EXPECT_THROW(editor::SetChoiceCounts(), TestMachine::OutOfKeys);
  EXPECT_NE(m.DumpText().find("Enter Number of Options for {Opt-2}"), std::string::npos) << Picture();
  EXPECT_FALSE(m.GetCursorShape().hidden());

  m.Type({'2', keys::Down, '4', keys::Enter});
  // A valid answer leads back to the list, which then asks for a key that is not there. An invalid
  // one would have returned without a throw.
  EXPECT_THROW(editor::SetChoiceCounts(), TestMachine::OutOfKeys);
  EXPECT_EQ(C.options[1].choiceCount, 4);
  // The picked Option becomes the current one and stays so after the prompt has closed.
  EXPECT_EQ(R.CurrentOption, 1);
  EXPECT_EQ(BoxRow(4, 1), "<2> Opt-2 [4]") << Picture();
  // A smaller count only hides Choices; their records stay as they were.
  EXPECT_EQ(C.options[1].choices, menus::DefaultConfigure().options[1].choices);
  EXPECT_FALSE(R.ConfigureChanged);
}

TEST_F(SizesTest, SeveralOptionsInOneVisit) {
  // Two rounds and the way out: Option 1 gets 2 Choices, Option 9 gets 1, and r ends the screen.
  m.Type({'1', keys::Down, '2', keys::Enter, '9', keys::Down, '1', keys::Enter, 'r'});
  editor::SetChoiceCounts();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(C.options[0].choiceCount, 2);
  EXPECT_EQ(C.options[8].choiceCount, 1);
  EXPECT_EQ(R.CurrentOption, 8);
  EXPECT_EQ(S.FooterText, "Qovantrile v4.0");
}

// An answer outside 1..9 ends the whole screen, not only the prompt.
TEST_F(SizesTest, AnInvalidChoiceCountEndsTheScreen) {
  for (const std::vector<uint16_t>& answer : std::vector<std::vector<uint16_t>>{
           {keys::Down, '1', '2', keys::Enter}, {keys::Down, '0', keys::Enter}, {keys::Down, keys::Enter}}) {
    m.TypeKey('3');
    Type(answer);
    // No Return is queued. If the list came back after the bad answer, this call would run out of
    // keys and throw.
    editor::SetChoiceCounts();
    EXPECT_EQ(m.KeysLeft(), 0u);
    EXPECT_EQ(C.options[2].choiceCount, 9);
    EXPECT_EQ(S.FooterText, "Qovantrile v4.0");
  }
}

TEST_F(SizesTest, ReturnRightArrowAndEscEndTheChoicesScreen) {
  // Enter ends the screen without any move, as the bar starts on Return.
  for (uint16_t k : {keys::Right, keys::Esc, keys::Enter}) {
    m.TypeKey(k);
    editor::SetChoiceCounts();
    EXPECT_EQ(m.KeysLeft(), 0u);
    EXPECT_EQ(S.FooterText, "Qovantrile v4.0");
  }
}

TEST_F(SizesTest, HelpOnAnOptionRowLooksItUpAndEndsTheScreen) {
  // Home puts the bar on the first Option and Left asks for help on it. No key is queued to leave
  // the list afterwards, so the screen has to end by itself once the notice is closed.
  m.Type({keys::Home, keys::Left, keys::Enter});  // Enter: the notice of a missing Help File
  editor::SetChoiceCounts();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_FALSE(S.HelpRequested);
  // The lookup took the row's key off before it looked the name up.
  EXPECT_EQ(S.HelpTopic.substr(0, 5), "Opt-1");
  EXPECT_EQ(S.FooterText, "Qovantrile v4.0");
}

// --- RunUtility ---------------------------------------------------------------

struct UtilityCase {
  int row;
  const char* shows;  // a text of the first box the operation opens
};

class UtilityRows : public EditorTest, public ::testing::WithParamInterface<UtilityCase> {};

TEST_P(UtilityRows, StartTheirOperation) {
  R.ConfigureDir = DosDir();
  // No key is queued, so the operation stops at the first box that asks for one, and that box
  // identifies it.
  EXPECT_THROW(editor::RunUtility(GetParam().row), TestMachine::OutOfKeys);
  EXPECT_NE(m.DumpText().find(GetParam().shows), std::string::npos) << Picture();
}

// Row 6 does its work without asking for a key and is tested by its result below. Rows 3, 7 and 8
// start nothing and belong to the last test.
INSTANTIATE_TEST_SUITE_P(Dispatch, UtilityRows,
                         ::testing::Values(UtilityCase{0, "Directory {* or ? = List Files}"},
                                           UtilityCase{1, "<5> Save Current Configure {* or ? = Dir}"},
                                           UtilityCase{2, "<4> Load Configure {* or ? = Dir}"},
                                           UtilityCase{4, "Enter Number of Desired Options"},
                                           UtilityCase{5, "{} Edit Number of Choices for Options "}),
                         [](const auto& info) { return "Row" + std::to_string(info.param.row); });

TEST_F(EditorTest, ReIndexRowRebuildsTheIndexOfTheHelpFile) {
  Touch("demo.qvh", "!!QVH!!\r\n||top||\r\nsome help\r\n");
  R.ConfigureDir = DosDir();
  R.HelpFileName = "demo.qvh";
  editor::RunUtility(6);
  // The index is written next to the Help File under the same base name, with the ending qvx.
  std::ifstream index(dir / "demo.qvx");
  ASSERT_TRUE(index) << Picture();
  std::string first;
  std::getline(index, first);
  // getline removes only the \n, so the \r that remains shows that lines of the index end in \r\n.
  EXPECT_EQ(first, "top\r");
}

// Exact Help is switched by the menu itself; Return, Esc and the rest start nothing.
TEST_F(EditorTest, OtherRowsDoNothing) {
  const menus::Configure before = C;
  // 3, 7 and 8 are rows of the menu that start no operation; the negative numbers and 99 lie
  // outside it and must be ignored as well.
  for (int row : {3, 7, 8, -1, 99, -2}) {
    editor::RunUtility(row);  // any box would need a key: none is queued
    EXPECT_EQ(C, before) << row;
    EXPECT_FALSE(R.ExactHelp) << row;
  }
  // Even a box drawn and left without asking for a key would be noticed here, because each row of
  // the screen must still be 80 blanks.
  for (int r = 0; r < platform::kRows; ++r) EXPECT_EQ(m.RowText(r), std::string(80, ' ')) << r;
}

}  // namespace
}  // namespace qv::editor_test
