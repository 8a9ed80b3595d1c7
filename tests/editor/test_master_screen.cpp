// The Master Screen: its rows and values, the sub-screens that edit them, its
// moves between Options and Choices, and help on a name.

#include <fstream>
#include <functional>
#include <tuple>
#include <ostream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor_fixture.h"
#include "help/help.h"
#include "model/codes.h"

namespace qv::editor_test {
namespace {

using menus::C;
using menus::R;
using screen::S;

// Drives editor::MasterScreen with queued keys and checks the boxes it draws and the records it
// changes. The screen edits the Choice that R.CurrentOption and R.CurrentChoice point to inside C;
// a key opens a sub-screen, moves to another record or leaves. Run tells whether the screen
// returned or ran out of keys, and in the second case the last box can still be read by its number
// of rows: 18 for the Master Screen, 19 for the list of actions, 1 for a prompt. Two tables hold
// the edits and the moves, and the help tests come last.
constexpr int kRows = 18;

class MasterScreenTest : public EditorTest {
 protected:
  // Loops call this again for each round. The screen is wiped because a run that stopped for want
  // of keys leaves its box drawn, and the next round could find the old text.
  void SetUp() override {
    EditorTest::SetUp();
    m.Screen().Clear();
    S.InConfigureMode = true;
    S.MenuColors = {11, 6, 7};
  }
  // Looks up the record at the current position on each call, so it has to be called again after a
  // move.
  menus::ChoiceRecord& Choice() { return C.options[R.CurrentOption].choices[R.CurrentChoice]; }
  void Keys(const std::vector<uint16_t>& typed) {
    for (uint16_t k : typed) m.TypeKey(k);
  }
  void Text(const std::string& text) { m.TypeText(text); }
  // True when the Master Screen ended by itself; false when it asked for a key
  // after the last (its box, or the sub-screen it asked in, is still drawn).
  bool Run() {
    // Only the missing key is caught; another exception goes through and fails the test.
    try {
      editor::MasterScreen();
    } catch (const TestMachine::OutOfKeys&) {
      return false;
    }
    return true;
  }
  // n is the number of rows of the box whose border is read, so a wrong box size fails as well as
  // a wrong title.
  bool TopHas(int n, const std::string& text) const { return BoxTop(n).find(text) != std::string::npos; }
  bool BottomHas(int n, const std::string& text) const {
    return BoxBottom(n).find(text) != std::string::npos;
  }
};

// --- rows and values -------------------------------------------------------------

TEST_F(MasterScreenTest, EighteenRowsWithTheValuesInBracketsCodeTwoPreset) {
  menus::ChoiceRecord& c = Choice();
  // A code with a special key, one that is plain text and one with a control character: the rows
  // show the bytes as they are, not the {F1} form used to write them here.
  c.code1 = menus::codeFromText("{F1}x");
  c.code2 = "pre";
  c.code3 = menus::codeFromText("{RETURN}");
  c.showInMain = 2;
  c.action = 15;
  // The Option's key and the Choice's differ: each row shows its own.
  C.options[0].key = 'f';
  // One string holds the keys of all Choices of the Option, the first character belonging to
  // Choice 1, so only the first Choice gets x.
  C.options[0].choiceKeys = "x23456789";
  EXPECT_FALSE(Run());
  EXPECT_TRUE(TopHas(kRows, "{1\\1} Settings for {Opt-1\\Cho1-1}")) << Picture();
  EXPECT_TRUE(BottomHas(kRows, "{CONFIGURE #3}"));
  // Row 8 has the mark 1 instead of 2 and no value, because Code-2 is not asked for and its length
  // has no use then.
  const std::vector<std::string> rows{
      "<1> (\x02) Menu Name [Menu Name]",
      "<2> (\x02) Option Name/<Key> [<f> Opt-1]",
      "<3> (\x02) Choice Name/<Key> [<x> Cho1-1]",
      "<4> (\x02) Show in Main Menu [Code 1]",
      "<5> (\x02) Enter Code-1 [\x01x]",  // F1 shows as the glyph of its byte 1
      "<6> (\x02) User input Code-2 [No]",
      "<7> (\x02) Enter Code-2 [pre]",
      "<8> (\x01) User input length",
      "<9> (\x02) Enter Code-3 [\r]",
      "<a> (\x02) Action [Keystrokes to Keyboard Buffer]",
      "<b> (\x02) Option Help Screen",
      "<c> (\x02) Choice Help Screen",
      "<g> (\x02) GOTO",
      "<v> (\x02) Previous Option",
      "<o> (\x02) Next Option",
      "<p> (\x02) Previous Choice",
      "<n> (\x02) Next Choice",
      "<r> (\x02) Return",
  };
  for (int i = 0; i < kRows; ++i) EXPECT_EQ(BoxRow(kRows, i), rows[size_t(i)]) << "row " << i;
  EXPECT_TRUE(m.GetCursorShape().hidden());
}

TEST_F(MasterScreenTest, WithCodeTwoAskedRowsSevenAndEightAreTheInputTypeAndLength) {
  menus::ChoiceRecord& c = Choice();
  c.askCode2 = 1;
  c.code2Type = 1;
  c.code2MaxLength = 7;
  // While Code-2 is asked for, this text must not show: row 7 gives the type of input instead.
  c.code2 = "last typed";
  EXPECT_FALSE(Run());
  EXPECT_EQ(BoxRow(kRows, 5), "<6> (\x02) User input Code-2 [Yes]") << Picture();
  EXPECT_EQ(BoxRow(kRows, 6), "<7> (\x02) User input type [Numeric]");
  EXPECT_EQ(BoxRow(kRows, 7), "<8> (\x02) User input length [7]");
}

TEST_F(MasterScreenTest, AnEmptyValueShowsNoBrackets) {
  C.MenuName.clear();
  EXPECT_FALSE(Run());
  EXPECT_EQ(BoxRow(kRows, 0), "<1> (\x02) Menu Name") << Picture();
  EXPECT_EQ(BoxRow(kRows, 4), "<5> (\x02) Enter Code-1");
}

TEST_F(MasterScreenTest, ReturnAndEscLeave) {
  // Three ways out: the key of the Return row, Esc and the right arrow.
  for (uint16_t key : {keys::Char('r'), keys::Esc, keys::Right}) {
    SetUp();
    Keys({key});
    EXPECT_TRUE(Run());
    EXPECT_EQ(m.KeysLeft(), 0u);
    EXPECT_FALSE(R.ConfigureChanged);
  }
}

// --- the sub-screens ---------------------------------------------------------------

TEST_F(MasterScreenTest, SubScreensNameTheChoicePathAndTheirTag) {
  struct Sub {
    uint16_t key;
    int rows;  // 1 for a prompt
    const char* title;
    const char* tag;
  };
  // Keys 5 and 9 are left out because they open the code editor, which is no box of rows, and 8
  // because it opens nothing until Code-2 is asked for.
  const std::vector<Sub> subs{
      {'1', 1, "Enter Name for Main Menu-", "{CONFIGURE #3a}"},
      {'2', 1, "{1\\1} Option Name for {Opt-1}", "{CONFIGURE #3b}"},
      {'3', 1, "{1\\1} Choice Name for {Opt-1\\Cho1-1}", "{CONFIGURE #3c}"},
      {'4', 6, "{1\\1} Opt-1\\Cho1-1 \xB3 Show in Main Menu", "{CONFIGURE #3d}"},
      {'6', 3, "{1\\1} Opt-1\\Cho1-1 \xB3 User input Code-2", "{CONFIGURE #3f}"},
      {'7', 1, "{1\\1} Opt-1\\Cho1-1 \xB3 Enter Code-2", "{CONFIGURE #3g}"},
      {'a', 19, "{1\\1} Opt-1\\Cho1-1 \xB3 Action", "{CONFIGURE #3j}"},
      {'g', 1, "Enter Option and Choice to Goto {ex:11}", "{CONFIGURE #3k}"},
  };
  for (const Sub& sub : subs) {
    SetUp();
    Keys({keys::Char(char(sub.key))});
    EXPECT_FALSE(Run());
    EXPECT_TRUE(TopHas(sub.rows, sub.title)) << Picture();
    EXPECT_TRUE(BottomHas(sub.rows, sub.tag)) << Picture();
  }
  // With Code-2 asked for, #3g is the list of input types and #3h the length.
  for (const Sub& sub : {Sub{'7', 4, "{1\\1} Opt-1\\Cho1-1 \xB3 Code-2 type", "{CONFIGURE #3g}"},
                         Sub{'8', 1, "{1\\1} Opt-1\\Cho1-1 \xB3 Code-2 max. length", "{CONFIGURE #3h}"}}) {
    SetUp();
    // The flag gives key 7 another sub-screen: the list of four rows in place of the prompt for a
    // preset text.
    Choice().askCode2 = 1;
    Keys({keys::Char(char(sub.key))});
    EXPECT_FALSE(Run());
    EXPECT_TRUE(TopHas(sub.rows, sub.title)) << Picture();
    EXPECT_TRUE(BottomHas(sub.rows, sub.tag)) << Picture();
  }
}

TEST_F(MasterScreenTest, TheCodeRowsOpenTheCodeEditorWithTheirTag) {
  for (auto [key, label, tag] : {std::tuple{'5', "Enter Code-1", "{CONFIGURE #3e}"},
                                 std::tuple{'9', "Enter Code-3", "{CONFIGURE #3i}"}}) {
    SetUp();
    Keys({keys::Char(key)});
    EXPECT_FALSE(Run());
    // Rows 4 and 18 are the top and bottom border of the code editor's window, so the title and
    // the tag are read there and not through the box helpers.
    EXPECT_NE(m.RowText(4).find(std::string("{1\\1} Opt-1\\Cho1-1 \xB3 ") + label), std::string::npos)
        << Picture();
    EXPECT_NE(m.RowText(18).find(tag), std::string::npos) << Picture();
    EXPECT_EQ(m.TextAt(72, 15, 4), "[16]");
  }
}

// One edit made from the Master Screen: given prepares the record, typed is sent, check looks at
// the record afterwards. The keys must lead back to the Master Screen, as the test adds the r that
// leaves it. changed is the state expected of R.ConfigureChanged, which can be true even though no
// value differs.
struct Edit {
  const char* name;
  std::function<void(menus::ChoiceRecord&)> given;
  std::vector<uint16_t> typed;  // on the Master Screen, ending there
  std::function<void(const menus::ChoiceRecord&)> check;
  bool changed;
};
void PrintTo(const Edit& e, std::ostream* os) { *os << e.name; }

class MasterScreenEdits : public MasterScreenTest, public ::testing::WithParamInterface<Edit> {};

// The added r works as a check too: if a sub-screen were still open, it would take the key, and
// Run would end for want of another one.
TEST_P(MasterScreenEdits, Apply) {
  const Edit& e = GetParam();
  if (e.given) e.given(Choice());
  // Copied after given has run, so what the case prepared does not count as a difference.
  const menus::Configure before = menus::C;
  Keys(e.typed);
  Keys({keys::Char('r')});
  EXPECT_TRUE(Run()) << Picture();
  EXPECT_EQ(m.KeysLeft(), 0u);
  e.check(Choice());
  EXPECT_EQ(R.ConfigureChanged, e.changed);
  if (!e.changed) {
    // Compares the whole Configure, so a change to another Option or Choice is noticed as well.
    EXPECT_EQ(menus::C, before);
  }
  EXPECT_EQ(R.CurrentOption, 0);
  EXPECT_EQ(R.CurrentChoice, 0);
}

using K = std::vector<uint16_t>;
uint16_t Ch(char c) { return keys::Char(c); }
// Joins the keys before a text, the text one key per character, and the keys after it, in the
// order they are pressed.
K Typed(std::initializer_list<uint16_t> head, const std::string& text, std::initializer_list<uint16_t> tail) {
  K k(head);
  for (char c : text) k.push_back(Ch(c));
  k.insert(k.end(), tail);
  return k;
}
const auto kNothing = [](menus::ChoiceRecord&) {};

// Down clears the text a prompt offers. A prompt that is full ends without Enter, after 14
// characters for the menu name and 15 for Code-2, so those cases have no Enter and the next key
// already goes to the Master Screen. Lists count from 0, so key 3 of Show in Main Menu stores 2.
// Code-2 lengths from 1 to 16 are taken; 0, 17 and an empty answer keep the 11 but still mark the
// Configure as changed.
INSTANTIATE_TEST_SUITE_P(
    Rows, MasterScreenEdits,
    ::testing::Values(
        Edit{"MenuName", kNothing, Typed({Ch('1'), keys::Down}, "Tools", {keys::Enter}),
             [](const menus::ChoiceRecord&) { EXPECT_EQ(C.MenuName, "Tools"); }, true},
        Edit{"MenuNameEndsWhenFourteenAreTyped", kNothing,
             Typed({Ch('1'), keys::Down}, "abcdefghijklmn", {}),
             [](const menus::ChoiceRecord&) { EXPECT_EQ(C.MenuName, "abcdefghijklmn"); }, true},
        Edit{"OptionNameAndKey", kNothing,
             Typed({Ch('2'), keys::Down}, "Files", {keys::Enter, keys::Down, Ch('f'), keys::Enter}),
             [](const menus::ChoiceRecord&) {
               // Name and key are two prompts in a row, each cleared with Down and closed with
               // Enter.
               EXPECT_EQ(C.options[0].name, "Files");
               EXPECT_EQ(C.options[0].key, 'f');
             },
             true},
        Edit{"ChoiceNameAndAnEmptyKeyAnswer", kNothing,
             Typed({Ch('3'), keys::Down}, "Run", {keys::Enter, keys::Down, keys::Enter}),
             [](const menus::ChoiceRecord& c) {
               EXPECT_EQ(c.name, "Run");
               // An empty answer to the second prompt keeps the old key, so the string is as
               // before; the change comes from the name alone.
               EXPECT_EQ(C.options[0].choiceKeys, "123456789");
             },
             true},
        Edit{"ShowInMainCode1", kNothing, {Ch('4'), Ch('3')},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.showInMain, 2); }, true},
        Edit{"ShowInMainAbortKeepsIt", [](menus::ChoiceRecord& c) { c.showInMain = 4; },
             {Ch('4'), Ch('6')}, [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.showInMain, 4); },
             false},
        Edit{"ShowInMainLeftClosesWithoutHelpOrChange", kNothing, {Ch('4'), keys::Left},
             [](const menus::ChoiceRecord& c) {
               // Left asks for help in a list. This one just closes: the value stays, and no
               // request is left for the Master Screen to act on.
               EXPECT_EQ(c.showInMain, 0);
               EXPECT_FALSE(S.HelpRequested);
             },
             false},
        Edit{"Code1", kNothing, Typed({Ch('5')}, "ab", {keys::Enter}),
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code1.ascii, "ab"); }, true},
        Edit{"Code1UnchangedStillCountsAsAnEdit", kNothing, {Ch('5'), keys::Esc},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code1.ascii, ""); }, true},
        Edit{"Code3", kNothing, {Ch('9'), Ch('z'), keys::Enter},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code3.ascii, "z"); }, true},
        Edit{"AskCode2Yes", kNothing, {Ch('6'), Ch('y')},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.askCode2, 1); }, true},
        Edit{"AskCode2ReturnKeepsIt", kNothing, {Ch('6'), Ch('r')},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.askCode2, 0); }, false},
        Edit{"PresetCode2", kNothing, Typed({Ch('7'), keys::Down}, "hello", {keys::Enter}),
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code2, "hello"); }, true},
        Edit{"PresetCode2EndsWhenFifteenAreTyped", kNothing,
             Typed({Ch('7'), keys::Down}, "abcdefghijklmno", {}),
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code2, "abcdefghijklmno"); }, true},
        Edit{"Code2TypeBoth", [](menus::ChoiceRecord& c) { c.askCode2 = 1; }, {Ch('7'), Ch('b')},
             [](const menus::ChoiceRecord& c) {
               EXPECT_EQ(c.code2Type, 2);
               EXPECT_EQ(c.code2, "");
             },
             true},
        // Return, Esc and a help request (Left) close the type list as it was.
        Edit{"Code2TypeReturnKeepsIt", [](menus::ChoiceRecord& c) { c.askCode2 = 1; c.code2Type = 1; },
             {Ch('7'), Ch('r')}, [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code2Type, 1); }, false},
        Edit{"Code2TypeEscKeepsIt", [](menus::ChoiceRecord& c) { c.askCode2 = 1; c.code2Type = 1; },
             {Ch('7'), keys::Esc}, [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code2Type, 1); }, false},
        Edit{"Code2TypeLeftClosesWithoutHelpOrChange",
             [](menus::ChoiceRecord& c) { c.askCode2 = 1; c.code2Type = 1; }, {Ch('7'), keys::Left},
             [](const menus::ChoiceRecord& c) {
               EXPECT_EQ(c.code2Type, 1);
               EXPECT_FALSE(S.HelpRequested);
             },
             false},
        Edit{"Code2LengthFive", [](menus::ChoiceRecord& c) { c.askCode2 = 1; },
             {Ch('8'), keys::Down, Ch('5'), keys::Enter},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code2MaxLength, 5); }, true},
        Edit{"Code2LengthSixteenIsTheLargest", [](menus::ChoiceRecord& c) { c.askCode2 = 1; },
             {Ch('8'), keys::Down, Ch('1'), Ch('6'), keys::Enter},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code2MaxLength, 16); }, true},
        Edit{"Code2LengthZeroIsIgnoredButMarksTheChange",
             [](menus::ChoiceRecord& c) { c.askCode2 = 1; }, {Ch('8'), keys::Down, Ch('0'), keys::Enter},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code2MaxLength, 11); }, true},
        Edit{"Code2LengthSeventeenIsIgnored", [](menus::ChoiceRecord& c) { c.askCode2 = 1; },
             {Ch('8'), keys::Down, Ch('1'), Ch('7'), keys::Enter},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code2MaxLength, 11); }, true},
        Edit{"Code2LengthEmptyIsIgnored", [](menus::ChoiceRecord& c) { c.askCode2 = 1; },
             {Ch('8'), keys::Down, keys::Enter},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code2MaxLength, 11); }, true},
        Edit{"Code2LengthDoesNothingWithoutAsking", kNothing, {Ch('8')},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.code2MaxLength, 11); }, false},
        Edit{"ActionKeystrokes", kNothing, {Ch('a'), Ch('g')},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.action, 15); }, true},
        Edit{"ActionLast", kNothing, {Ch('a'), Ch('i')},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.action, 17); }, true},
        Edit{"ActionReturnKeepsIt", [](menus::ChoiceRecord& c) { c.action = 3; }, {Ch('a'), Ch('r')},
             [](const menus::ChoiceRecord& c) { EXPECT_EQ(c.action, 3); }, false},
        // The system's Help File is not there: its notice is continued.
        Edit{"ActionHelpClosesTheListUnchanged", kNothing, {Ch('a'), keys::Down, keys::Left, Ch('c')},
             [](const menus::ChoiceRecord& c) {
               // Down leaves the first row, Left asks for help, and c answers the notice, so c
               // does not pick an action. The list is closed afterwards, for the added r leaves
               // the Master Screen.
               EXPECT_EQ(c.action, 0);
               EXPECT_FALSE(S.HelpRequested);
             },
             false}),
    [](const ::testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

TEST_F(MasterScreenTest, AnEditShowsAtOnce) {
  // Key 4 picks the fourth action and closes the list. The Master Screen is drawn again before it
  // asks for its next key, so the new value is there when the keys run out.
  Keys({Ch('a'), Ch('4')});
  EXPECT_FALSE(Run());
  EXPECT_EQ(BoxRow(kRows, 9), "<a> (\x02) Action [Code to 1 Screen Line (remove & return)]") << Picture();
}

TEST_F(MasterScreenTest, TheActionListHasEighteenActionsAndReturn) {
  Keys({Ch('a')});
  EXPECT_FALSE(Run());
  EXPECT_EQ(BoxRow(19, 0), "<1> (\x02) None") << Picture();
  // Actions 0 to 8 have the keys 1 to 9 and actions 9 to 17 the keys a to i. So g is 9 + 6 = 15
  // and i is 17, the numbers the edit cases expect. Return comes after them with the key r and is
  // no action.
  EXPECT_EQ(BoxRow(19, 9), "<a> (\x02) Code to 3 Screen Lines (keep & return)");
  EXPECT_EQ(BoxRow(19, 17), "<i> (\x02) Code as DOS Command (quit)");
  EXPECT_EQ(BoxRow(19, 18), "<r> (\x02) Return");
}

// --- moves -----------------------------------------------------------------------

struct GotoMove {
  const char* name;
  // Zero-based positions are used below, while the keys typed and the titles count from 1.
  int choiceCount;  // of every Option
  int fromOption, fromChoice;
  std::vector<uint16_t> typed;
  int option, choice;
};
void PrintTo(const GotoMove& mv, std::ostream* os) { *os << mv.name; }

class MasterScreenMoves : public MasterScreenTest, public ::testing::WithParamInterface<GotoMove> {};

TEST_P(MasterScreenMoves, GoTo) {
  const GotoMove& mv = GetParam();
  for (auto& o : C.options) o.choiceCount = mv.choiceCount;
  // Set after the loop so that it overrides it. A move can then start on Choice 8 of Option 2, a
  // valid place, and reach an Option that lists only three.
  C.options[1].choiceCount = 9;  // Option 2 always has them all
  R.CurrentOption = mv.fromOption;
  R.CurrentChoice = mv.fromChoice;
  Keys(mv.typed);
  // No case leaves the screen, so it is still drawn, and its title can be compared with the new
  // position.
  EXPECT_FALSE(Run());
  EXPECT_EQ(R.CurrentOption, mv.option);
  EXPECT_EQ(R.CurrentChoice, mv.choice);
  // Turns the zero-based positions into the characters shown: option 2 and choice 2 give "{3\3}
  // Settings for {Opt-3\Cho3-3}".
  const std::string o(1, menus::PositionChar(mv.option)), c(1, menus::PositionChar(mv.choice));
  EXPECT_TRUE(TopHas(kRows, "{" + o + "\\" + c + "} Settings for {Opt-" + o + "\\Cho" + o + "-" + c + "}"))
      << Picture();
  // Moving about is no edit, so the Configure must not be marked as changed.
  EXPECT_FALSE(R.ConfigureChanged);
}

// The Goto prompt offers the present position, so 2 and 3 typed without Down make "1123", which is
// full and ends by itself; its first and last characters give Option 1 and Choice 3. In "17" the
// Option has only three Choices, so the Choice stays where it was. Option moves keep the Choice
// even beyond the count; from place 7 of three, Previous Choice then goes to the last one, 2, and
// Next Choice to 0.
INSTANTIATE_TEST_SUITE_P(
    Moves, MasterScreenMoves,
    ::testing::Values(
        GotoMove{"GotoThreeAloneIsOptionAndChoiceThree", 9, 0, 0, {Ch('g'), keys::Down, Ch('3'), keys::Enter}, 2, 2},
        GotoMove{"GotoTheExampleAndTwoMoreUsesFirstAndLast", 9, 0, 0, {Ch('g'), Ch('2'), Ch('3')}, 0, 2},
        GotoMove{"GotoAfterClearing", 9, 0, 0, {Ch('g'), keys::Down, Ch('4'), Ch('5'), keys::Enter}, 3, 4},
        GotoMove{"GotoAChoiceBeyondTheCountKeepsTheChoice", 3, 0, 1,
             {Ch('g'), keys::Down, Ch('1'), Ch('7'), keys::Enter}, 0, 1},
        GotoMove{"GotoNothingChangesNothing", 9, 4, 4, {Ch('g'), keys::Down, keys::Enter}, 4, 4},
        GotoMove{"PreviousOptionOnTheFirstGivesTheLastAndKeepsTheChoice", 9, 0, 5, {Ch('v')}, 8, 5},
        GotoMove{"NextOptionOnTheLastGivesTheFirst", 9, 8, 2, {Ch('o')}, 0, 2},
        GotoMove{"OptionMovesKeepAChoiceTheOptionDoesNotList", 3, 1, 7, {Ch('o')}, 2, 7},
        GotoMove{"NextChoiceWrapsAtTheOptionsCount", 3, 0, 2, {Ch('n')}, 0, 0},
        GotoMove{"PreviousChoiceWrapsAtTheOptionsCount", 3, 0, 0, {Ch('p')}, 0, 2},
        GotoMove{"PreviousChoiceFromBeyondTheCountComesBackInRange", 3, 1, 7, {Ch('o'), Ch('p')}, 2, 2},
        GotoMove{"NextChoiceFromBeyondTheCountWraps", 3, 1, 7, {Ch('o'), Ch('n')}, 2, 0}),
    [](const ::testing::TestParamInfo<GotoMove>& info) { return std::string(info.param.name); });

TEST_F(MasterScreenTest, TheGotoPromptShowsBothPositionsAsAnExample) {
  // Two different positions show the order in the example: Option 3 first, then Choice 5.
  R.CurrentOption = 2;
  R.CurrentChoice = 4;
  Keys({Ch('g')});
  EXPECT_FALSE(Run());
  EXPECT_TRUE(TopHas(1, "Enter Option and Choice to Goto {ex:35}")) << Picture();
  EXPECT_EQ(BoxRow(1, 0), "Enter: 35");
}

// --- help ----------------------------------------------------------------------

TEST_F(MasterScreenTest, HelpOnTheOptionOrTheChoiceOffersItsNameAsSearchWords) {
  // The two names differ, so a row that offered the name of the other would be found out.
  const std::pair<uint16_t, const char*> rows[] = {{Ch('b'), "Files"}, {Ch('c'), "Backup"}};
  for (const auto& [row, name] : rows) {
    SetUp();
    C.options[0].name = "Files";
    Choice().name = "Backup";
    Keys({row});
    EXPECT_FALSE(Run());
    EXPECT_TRUE(TopHas(1, "Enter SEARCH WORDS")) << Picture();
    EXPECT_EQ(BoxRow(1, 0), std::string("Enter: ") + name);
    // The words start at the first character: typing overwrites them.
    EXPECT_EQ(size_t(m.CursorColumn()), m.RowText(12).find(name));
  }
}

// The Configure's Help File with one record, indexed.
void WriteHelpFile(const std::string& dosDir, const fs::path& dir) {
  // Binary mode keeps the \r\n pairs as written here on each platform. The stream is a temporary
  // that is closed at the end of this statement, so the file is complete before ReIndexHelp reads
  // it.
  std::ofstream(dir / "demo.qvh", std::ios::binary)
      << "!!qvh!!\r\n!!qvh!!\r\n||\r\n||Backup||\r\nCopies the files away.\r\n||\r\n \r\n \r\n";
  R.ConfigureDir = dosDir;
  R.HelpFileName = "demo.qvh";
  help::ReIndexHelp("demo.qvh");
}

TEST_F(MasterScreenTest, HelpOnTheChoiceShowsItsRecordInTheConfiguresHelpFile) {
  WriteHelpFile(DosDir(), dir);
  Choice().name = "Backup";
  // Enter accepts the word the prompt offers. The keys then run out with the help still on the
  // screen, which is why both help flags are expected to be on.
  Keys({Ch('c'), keys::Enter});
  EXPECT_FALSE(Run());
  EXPECT_NE(m.DumpText().find("{Backup}"), std::string::npos) << Picture();
  EXPECT_NE(m.DumpText().find("Copies the files away."), std::string::npos) << Picture();
  EXPECT_TRUE(R.ExactHelp);
  EXPECT_TRUE(S.SearchWordsMode);
}

TEST_F(MasterScreenTest, HelpOnANameLeavesExactHelpOff) {
  for (uint16_t row : {Ch('b'), Ch('c')}) {
    SetUp();
    WriteHelpFile(DosDir(), dir);
    C.options[0].name = "Backup";
    Choice().name = "Backup";
    // Turned on beforehand, so the check at the end shows that help on a name switches it off, and
    // does not put back the value it found.
    R.ExactHelp = true;
    // Enter takes the offered name, Esc closes the help, and r leaves the Master Screen.
    Keys({row, keys::Enter, keys::Esc, Ch('r')});
    EXPECT_TRUE(Run()) << Picture();
    EXPECT_EQ(m.KeysLeft(), 0u);
    EXPECT_FALSE(R.ExactHelp);
    EXPECT_FALSE(S.SearchWordsMode);
    EXPECT_FALSE(S.HelpRequested);
    EXPECT_FALSE(R.ConfigureChanged);
  }
}

TEST_F(MasterScreenTest, AHelpRequestOnTheScreenShowsItAgain) {
  // The system's Help File is not there: its notice is continued.
  Keys({keys::Home, keys::Left, Ch('c')});
  EXPECT_FALSE(Run());
  EXPECT_FALSE(S.HelpRequested);
  EXPECT_TRUE(TopHas(kRows, "{1\\1} Settings for {Opt-1\\Cho1-1}")) << Picture();
}

}  // namespace
}  // namespace qv::editor_test
