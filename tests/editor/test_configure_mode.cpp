// Configure mode: its menu and the step screens #1 (Option names) and #2
// (Choice names), their prompts and their moves.

#include <ostream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor_fixture.h"

namespace qv::editor_test {
namespace {

using menus::C;
using menus::R;
using screen::S;

// The low four bits hold the text colour and the next three the background, so 11 + 16 * 6 is
// 0x6B.
constexpr uint8_t kLightCyanOnBrown = 11 + 16 * 6;
constexpr uint8_t kYellowOnGreen = 14 + 16 * 2;
// The top bit makes the character blink: 0x80 | 0x4F gives 0xCF, and the same tag without blinking
// would read 0x4F.
constexpr uint8_t kBlinkingWhiteOnRed = 0x80 | (15 + 16 * 4);

// Drives the screens through the test machine's key queue. A test prepares C and R, queues the
// whole key sequence, runs a screen, then reads the drawn box and the state left in C, R and S.
// Stopping a run by letting the keys run out is the normal way to look at a box while it is open.
class ConfigureModeTest : public EditorTest {
 protected:
  // Each run starts from a blank screen too: a run that stopped in a box left it drawn.
  void SetUp() override {
    EditorTest::SetUp();
    m.Screen().Clear();
  }
  void Keys(const std::vector<uint16_t>& typed) {
    for (uint16_t k : typed) m.TypeKey(k);
  }
  // Runs `screen` on the keys; true when it ended by itself, false when it
  // asked for a key after the last (the box it asked in is still drawn).
  template <typename F>
  bool Run(F screen, const std::vector<uint16_t>& typed) {
    // The keys must be queued before the screen starts, because the call below does not come back
    // until the screen ends or asks for one key too many.
    Keys(typed);
    try {
      screen();
    } catch (const TestMachine::OutOfKeys&) {
      // Running out of keys is an expected outcome here, so it becomes a return value; an
      // exception of another type still fails the test.
      return false;
    }
    return true;
  }
  bool RunConfigureMode(const std::vector<uint16_t>& typed) { return Run(editor::ConfigureMode, typed); }
  bool RunChoiceNames(const std::vector<uint16_t>& typed) { return Run(editor::ChoiceNamesScreen, typed); }

  // n is the number of rows inside the box, so a title check also pins down how many rows the list
  // has.
  bool TopHas(int n, const std::string& text) const { return BoxTop(n).find(text) != std::string::npos; }
  bool BottomHas(int n, const std::string& text) const {
    return BoxBottom(n).find(text) != std::string::npos;
  }
  // The attribute of the footer's first character in the bottom frame of a
  // centred box of n rows.
  uint8_t FooterAttr(int n, const std::string& footer) const {
    const std::string line = BoxBottom(n);
    // The bottom frame lies n + 1 rows below the top one: 18 rows put the top at (24 - 18) / 2 = 3
    // and the bottom at 3 + 18 + 1 = 22. The index found in the line serves as the screen column,
    // so the footer must be present in it.
    return m.AttrAt(int(line.find(footer)), (24 - n) / 2 + n + 1);
  }
  // The colours of the frame of a centred box of n rows.
  uint8_t BoxAttr(int n) const {
    const int top = (24 - n) / 2;
    // 0xC9 is the upper left corner of a double frame in the PC character set. Its attribute
    // stands for the whole frame.
    return m.AttrAt(int(m.RowText(top).find('\xC9')), top);
  }
};

// --- the configure-mode menu --------------------------------------------------

TEST_F(ConfigureModeTest, TheMenuOffersMasterScreenReturnAndStepByStep) {
  // With no keys queued the menu is drawn and then waits, which is why the run reports false.
  EXPECT_FALSE(RunConfigureMode({}));
  EXPECT_TRUE(TopHas(3, "Switch to configure mode")) << Picture();
  EXPECT_EQ(BoxRow(3, 0), "<m> (\x02) Master Screen");
  EXPECT_EQ(BoxRow(3, 1), "<r> (\x02) Return");
  EXPECT_EQ(BoxRow(3, 2), "<s> (\x02) Step by Step");
  EXPECT_TRUE(BottomHas(3, "Qovantrile v4.0"));
  EXPECT_FALSE(S.InConfigureMode);
}

TEST_F(ConfigureModeTest, ReturnAndEscLeaveIt) {
  for (uint16_t key : {keys::Char('r'), keys::Char('R'), keys::Esc}) {
    // The framework calls SetUp once per test, so a loop that needs fresh state for its next key
    // has to call it again.
    SetUp();
    EXPECT_TRUE(RunConfigureMode({key})) << std::hex << key;
    EXPECT_EQ(S.FooterText, "Qovantrile v4.0");
    EXPECT_FALSE(R.ConfigureChanged);
  }
}

TEST_F(ConfigureModeTest, MasterScreenInLightCyanOnBrownWithItsTagBlinking) {
  // The value must have no effect: the title expected below is that of option 1, not option 5.
  R.CurrentOption = 4;  // left by the run-time menus
  EXPECT_FALSE(RunConfigureMode({keys::Char('m')}));
  EXPECT_TRUE(TopHas(18, "{1\\1} Settings for {Opt-1\\Cho1-1}")) << Picture();
  EXPECT_EQ(BoxAttr(18), kLightCyanOnBrown);
  EXPECT_EQ(FooterAttr(18, "{CONFIGURE #3}"), kBlinkingWhiteOnRed) << Picture();
  EXPECT_TRUE(S.InConfigureMode);
}

TEST_F(ConfigureModeTest, TheMasterScreenOpensOnTheCurrentChoiceOfTheFirstOption) {
  R.CurrentOption = 2;
  // Indexes count from 0 and titles from 1, so choice index 2 appears as 3. The option index 2 is
  // ignored and option 1 is shown.
  R.CurrentChoice = 2;
  EXPECT_FALSE(RunConfigureMode({keys::Char('m')}));
  EXPECT_TRUE(TopHas(18, "{1\\3} Settings for {Opt-1\\Cho1-3}")) << Picture();
}

TEST_F(ConfigureModeTest, AfterAVisitTheMenuComesBackInTheVisitsColours) {
  EXPECT_FALSE(RunConfigureMode({keys::Char('m'), keys::Esc}));
  EXPECT_TRUE(TopHas(3, "Switch to configure mode")) << Picture();
  EXPECT_EQ(BoxAttr(3), kLightCyanOnBrown);
  EXPECT_FALSE(S.InConfigureMode);
  // The footer is back to steady white on red, 0x4F, while the frame keeps the colours of the
  // screen just left.
  EXPECT_EQ(FooterAttr(3, "Qovantrile v4.0"), 15 + 16 * 4);

  SetUp();
  // The first Esc leaves the option names and the second the menu itself, so this run ends by
  // itself. The step's yellow on green remains in S afterwards.
  EXPECT_TRUE(RunConfigureMode({keys::Char('s'), keys::Esc, keys::Esc}));
  EXPECT_EQ(S.MenuColors.MenuFore, 14);
  EXPECT_EQ(S.MenuColors.MenuBack, 2);
  EXPECT_FALSE(S.InConfigureMode);
}

// --- #1 Option names -------------------------------------------------------------

TEST_F(ConfigureModeTest, OptionNamesListTheOptionsInUseThenReturnAndNextStep) {
  // Three options plus Return and Next Step make the five rows looked for below.
  C.OptionCount = 3;
  C.MenuName = "Tools";
  // The row label comes from the stored key, not from the position, so the second row reads <X>
  // while its neighbours keep 1 and 3.
  C.options[1].key = 'X';
  EXPECT_FALSE(RunConfigureMode({keys::Char('s')}));
  EXPECT_TRUE(TopHas(5, "{} Option Names for {Tools}")) << Picture();
  EXPECT_EQ(BoxRow(5, 0), "<1> Opt-1");
  EXPECT_EQ(BoxRow(5, 1), "<X> Opt-2");
  EXPECT_EQ(BoxRow(5, 2), "<3> Opt-3");
  EXPECT_EQ(BoxRow(5, 3), "<r> (\x02) Return");
  EXPECT_EQ(BoxRow(5, 4), "<s> (\x02) Next Step");
  EXPECT_EQ(BoxAttr(5), kYellowOnGreen);
  EXPECT_EQ(FooterAttr(5, "{CONFIGURE #1}"), kBlinkingWhiteOnRed);
  EXPECT_TRUE(m.GetCursorShape().hidden());

  // The upper-case key is matched by its lower-case letter.
  SetUp();
  // SetUp has put the default state back, so the key has to be set again; the title then shows the
  // default menu name.
  C.options[1].key = 'X';
  EXPECT_FALSE(RunConfigureMode({keys::Char('s'), keys::Char('x')}));
  EXPECT_TRUE(TopHas(1, "{2} Option Name for {Menu Name\\Opt-2}")) << Picture();
}

TEST_F(ConfigureModeTest, PickingAnOptionAsksItsNameAndKeyThenListsItsChoices) {
  // The test repeats the same path three times from a fresh state, with a longer key list each
  // time, to stop at the name prompt, at the key prompt and finally at the list of choices.
  const std::vector<uint16_t> pick{keys::Char('s'), keys::Char('2')};
  EXPECT_FALSE(RunConfigureMode(pick));
  EXPECT_TRUE(TopHas(1, "{2} Option Name for {Menu Name\\Opt-2}")) << Picture();
  EXPECT_TRUE(BottomHas(1, "{CONFIGURE #1a}"));
  EXPECT_EQ(BoxRow(1, 0), "Enter: Opt-2");

  std::vector<uint16_t> named = pick;
  // Down empties the field first; without it the typed letters would join the offered name.
  named.push_back(keys::Down);
  for (char c : std::string("Two")) named.push_back(keys::Char(c));
  named.push_back(keys::Enter);
  SetUp();
  // The key prompt puts the current choice in its title even though it asks for an option's key:
  // index 4 shows as the 5 in {2\5}.
  R.CurrentChoice = 4;
  EXPECT_FALSE(RunConfigureMode(named));
  EXPECT_TRUE(TopHas(1, "{2\\5} Select key for {Two}")) << Picture();
  EXPECT_EQ(BoxRow(1, 0), "Enter: 2") << Picture();

  std::vector<uint16_t> keyed = named;
  keyed.insert(keyed.end(), {keys::Down, keys::Char('t'), keys::Enter});
  SetUp();
  EXPECT_FALSE(RunConfigureMode(keyed));
  EXPECT_EQ(C.options[1].name, "Two");
  EXPECT_EQ(C.options[1].key, 't');
  EXPECT_EQ(R.CurrentOption, 1);
  EXPECT_TRUE(R.ConfigureChanged);
  // Fourteen rows are the nine choices plus the five commands below them.
  EXPECT_TRUE(TopHas(14, "{2} Choice Name for {Two}")) << Picture();
}

// One answer to the option key prompt and the key that must be stored afterwards. The name also
// becomes the test's name, so it may hold only letters and digits and must be unique.
struct KeyAnswer {
  const char* name;
  std::vector<uint16_t> typed;  // in the key prompt, which shows the old key "2"
  char key;
};
// Found by the test framework through the argument's type, so that a failing case is reported by
// its name and not as raw bytes.
void PrintTo(const KeyAnswer& a, std::ostream* os) { *os << a.name; }

class OptionKeyAnswers : public ConfigureModeTest, public ::testing::WithParamInterface<KeyAnswer> {};

TEST_P(OptionKeyAnswers, TheKeyStaysOneCharacter) {
  const KeyAnswer& a = GetParam();
  // These keys pick option 2 and accept its name unchanged, which leaves the run in the key prompt
  // where the case's own keys begin.
  std::vector<uint16_t> typed{keys::Char('s'), keys::Char('2'), keys::Enter};
  typed.insert(typed.end(), a.typed.begin(), a.typed.end());
  EXPECT_FALSE(RunConfigureMode(typed));
  EXPECT_TRUE(TopHas(14, "{2} Choice Name for {Opt-2}")) << Picture();
  EXPECT_EQ(C.options[1].key, a.key);
  // The flag is set even in the cases where the key stays as it was.
  EXPECT_TRUE(R.ConfigureChanged);
}

// The field takes two characters and ends by itself when full, so two cases need no Enter. Typing
// y after the offered 2 gives "2y", whose first character, 2, is stored; Q and z in an emptied
// field store Q, with its case kept. An empty field leaves the old key, whether it is ended with
// Enter or Esc.
INSTANTIATE_TEST_SUITE_P(
    Answers, OptionKeyAnswers,
    ::testing::Values(
        KeyAnswer{"EnterKeepsTheKey", {keys::Enter}, '2'},
        KeyAnswer{"AnEmptyAnswerKeepsTheOldKey", {keys::Down, keys::Enter}, '2'},
        KeyAnswer{"EscOnAnEmptyFieldKeepsTheOldKey", {keys::Backspace, keys::Esc}, '2'},
        KeyAnswer{"ANewKeyAfterClearing", {keys::Down, keys::Char('x'), keys::Enter}, 'x'},
        KeyAnswer{"TypingAfterTheOldKeyFillsTheFieldAndKeepsIt", {keys::Char('y')}, '2'},
        KeyAnswer{"TwoCharactersKeepTheFirstAsTyped",
                  {keys::Down, keys::Char('Q'), keys::Char('z')}, 'Q'}),
    [](const ::testing::TestParamInfo<KeyAnswer>& info) { return std::string(info.param.name); });

TEST_F(ConfigureModeTest, NextStepWithoutPickingAnOptionListsTheFirstOptionsChoices) {
  // Going on without a pick must not use this leftover index: the list below belongs to option 1.
  R.CurrentOption = 5;
  EXPECT_FALSE(RunConfigureMode({keys::Char('s'), keys::Char('s')}));
  EXPECT_TRUE(TopHas(14, "{1} Choice Name for {Opt-1}")) << Picture();
  EXPECT_TRUE(BottomHas(14, "{CONFIGURE #2}"));
}

TEST_F(ConfigureModeTest, EscGoesUpOneLevelAtATime) {
  // #2 -> #1 -> configure-mode menu -> out.
  EXPECT_TRUE(RunConfigureMode({keys::Char('s'), keys::Char('s'), keys::Esc, keys::Esc, keys::Esc}));
  // The third Esc has to be the key that ends the run, so nothing may be left in the queue.
  EXPECT_EQ(m.KeysLeft(), 0u);
  SetUp();
  EXPECT_FALSE(RunConfigureMode({keys::Char('s'), keys::Char('s'), keys::Esc}));
  EXPECT_TRUE(TopHas(11, "{} Option Names for {Menu Name}")) << Picture();
}

// --- #2 Choice names ----------------------------------------------------------

TEST_F(ConfigureModeTest, ChoiceNamesListTheChoicesThenTheFiveCommands) {
  R.CurrentOption = 1;
  // Two choices and five commands give seven rows. The key string still holds nine characters, and
  // those past the count must not produce rows.
  C.options[1].choiceCount = 2;
  C.options[1].choiceKeys = "ab3456789";
  EXPECT_FALSE(RunChoiceNames({}));
  EXPECT_TRUE(TopHas(7, "{2} Choice Name for {Opt-2}")) << Picture();
  const std::vector<std::string> rows{"<a> Cho2-1",
                                      "<b> Cho2-2",
                                      "<g> (\x02) GOTO",
                                      "<p> (\x02) Previous Option",
                                      "<n> (\x02) Next Option",
                                      "<r> (\x02) Return",
                                      "<s> (\x02) Next Step"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(BoxRow(7, i), rows[size_t(i)]) << i;
}

TEST_F(ConfigureModeTest, PickingAChoiceAsksItsNameAndKeyThenOpensItsMasterScreen) {
  std::vector<uint16_t> typed{keys::Char('3')};
  EXPECT_FALSE(RunChoiceNames(typed));
  EXPECT_TRUE(TopHas(1, "{1\\3} Choice Name for {Opt-1\\Cho1-3}")) << Picture();
  EXPECT_TRUE(BottomHas(1, "{CONFIGURE #2a}"));
  // The choice becomes the current one as soon as it is picked, while its name is still being
  // asked.
  EXPECT_EQ(R.CurrentChoice, 2);

  typed.push_back(keys::Down);
  for (char c : std::string("Three")) typed.push_back(keys::Char(c));
  typed.push_back(keys::Enter);
  SetUp();
  EXPECT_FALSE(RunChoiceNames(typed));
  EXPECT_TRUE(TopHas(1, "{1\\3} Select key {Opt-1\\Three}")) << Picture();
  EXPECT_EQ(BoxRow(1, 0), "Enter: 3");

  typed.insert(typed.end(), {keys::Down, keys::Enter});  // an empty answer keeps the key
  SetUp();
  EXPECT_FALSE(RunChoiceNames(typed));
  EXPECT_TRUE(TopHas(18, "{1\\3} Settings for {Opt-1\\Three}")) << Picture();
  EXPECT_EQ(C.options[0].choices[2].name, "Three");
  EXPECT_EQ(C.options[0].choiceKeys, "123456789");
  EXPECT_TRUE(R.ConfigureChanged);
}

TEST_F(ConfigureModeTest, AChoiceKeyWritesIntoAShortRowOfKeys) {
  C.options[0].choiceKeys = "12";  // as a Configure file may give it
  C.options[0].choiceCount = 3;
  EXPECT_FALSE(RunChoiceNames({keys::Home, keys::Down, keys::Down, keys::Enter, keys::Enter, keys::Down,
                               keys::Char('k'), keys::Enter}));
  EXPECT_EQ(C.options[0].choiceKeys, "12k");
}

// The row of keys is a text written as held: a key prompt left as it was
// adds nothing to it, and a key beyond its end fills only the places before.
TEST_F(ConfigureModeTest, AChoiceKeyPromptLeftAsItWasKeepsTheRowOfKeys) {
  struct Case {
    const char* keys;
    std::vector<uint16_t> typed;  // from the list of Choices
    const char* after;
  };
  const Case cases[] = {
      {"x", {keys::Home, keys::Enter, keys::Enter, keys::Enter}, "x"},
      {"x", {keys::Home, keys::Down, keys::Down, keys::Enter, keys::Enter, keys::Enter}, "x"},
      {"x", {keys::Home, keys::Down, keys::Down, keys::Enter, keys::Enter, keys::Down, keys::Char('z'),
             keys::Enter}, "x z"},
      {"", {keys::Home, keys::Enter, keys::Enter, keys::Enter}, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    C.options[0].choiceKeys = c.keys;
    C.options[0].choiceCount = 3;
    EXPECT_FALSE(RunChoiceNames(c.typed));
    EXPECT_EQ(C.options[0].choiceKeys, c.after) << "from \"" << c.keys << "\"";
  }
}

// A move between options on the choice names screen. The indexes from and to count from 0, while
// digits typed at the GOTO prompt count from 1.
struct Move {
  const char* name;
  int optionCount;
  int from;
  std::vector<uint16_t> typed;
  int to;
};
void PrintTo(const Move& mv, std::ostream* os) { *os << mv.name; }

class ChoiceNamesMoves : public ConfigureModeTest, public ::testing::WithParamInterface<Move> {};

TEST_P(ChoiceNamesMoves, GoToTheOption) {
  const Move& mv = GetParam();
  C.OptionCount = mv.optionCount;
  R.CurrentOption = mv.from;
  EXPECT_FALSE(RunChoiceNames(mv.typed));
  EXPECT_EQ(R.CurrentOption, mv.to);
  // Turns the index into the character shown, such as 4 into 5. The default option names carry the
  // same number, so it is used twice in the title.
  const std::string pos(1, menus::PositionChar(mv.to));
  EXPECT_TRUE(TopHas(14, "{" + pos + "} Choice Name for {Opt-" + pos + "}")) << Picture();
}

// Previous and Next wrap at the option count: with five options, index 0 goes back to 4 and 4 goes
// on to 0. From index 3, two Nexts and a Previous pass 4 and 5 and end on 4. In the first case the
// prompt already offers 1, and the 2 typed after it decides. A number above the count, or an empty
// answer, leaves the option alone.
INSTANTIATE_TEST_SUITE_P(
    Moves, ChoiceNamesMoves,
    ::testing::Values(
        Move{"GotoTheExampleThenTwoGoesToOptionTwo", 9, 0, {keys::Char('g'), keys::Char('2'), keys::Enter}, 1},
        Move{"GotoAfterClearing", 9, 0, {keys::Char('g'), keys::Down, keys::Char('7'), keys::Enter}, 6},
        Move{"GotoBeyondTheOptionsChangesNothing", 3, 0,
             {keys::Char('g'), keys::Down, keys::Char('5'), keys::Enter}, 0},
        Move{"GotoNothingChangesNothing", 9, 2, {keys::Char('g'), keys::Down, keys::Enter}, 2},
        Move{"PreviousOnTheFirstGivesTheLast", 5, 0, {keys::Char('p')}, 4},
        Move{"NextOnTheLastGivesTheFirst", 5, 4, {keys::Char('n')}, 0},
        Move{"NextAndPrevious", 9, 3, {keys::Char('n'), keys::Char('n'), keys::Char('p')}, 4}),
    [](const ::testing::TestParamInfo<Move>& info) { return std::string(info.param.name); });

TEST_F(ConfigureModeTest, TheGotoPromptShowsTheOptionAsAnExample) {
  R.CurrentOption = 2;
  EXPECT_FALSE(RunChoiceNames({keys::Char('g')}));
  EXPECT_TRUE(TopHas(1, "Enter Option {ex:3}")) << Picture();
  EXPECT_TRUE(BottomHas(1, "{CONFIGURE #2b}"));
  EXPECT_EQ(BoxRow(1, 0), "Enter: 3");
}

TEST_F(ConfigureModeTest, ARowPickedAfterAMoveIsReadAgainstTheListShown) {
  C.options[0].choiceCount = 3;  // rows: 3 Choices, GOTO 3, Previous 4, Next 5, Return 6
  C.options[1].choiceCount = 9;  // rows: 9 Choices, GOTO 9, ... Return 12
  // Next Option is row 5 of the short list; on the long list row 5 is Choice 6.
  // Then "9" is Choice 9 of the long list, beyond the short one.
  EXPECT_FALSE(RunChoiceNames({keys::Char('n'), keys::Char('9')}));
  EXPECT_TRUE(TopHas(1, "{2\\9} Choice Name for {Opt-2\\Cho2-9}")) << Picture();

  // Previous Option is row 10 of the long list; "r" is then row 6 of the
  // short list, its Return, where the long list has Choice 7.
  SetUp();
  C.options[0].choiceCount = 3;
  R.CurrentOption = 1;
  // True is expected because Return ends the screen; a Choice 7 picked by mistake would ask for a
  // name and run out of keys.
  EXPECT_TRUE(RunChoiceNames({keys::Char('p'), keys::Char('r')}));
  EXPECT_EQ(R.CurrentOption, 0);
  EXPECT_FALSE(R.ConfigureChanged);

  // The same with the selection bar: Right picks the last row of the list shown.
  SetUp();
  C.options[0].choiceCount = 3;
  // The long list has 9 + 5 = 14 rows, so its last is row 13, Next Step. The last row of the short
  // list is row 7, which would be Choice 8 here.
  EXPECT_FALSE(RunChoiceNames({keys::Char('n'), keys::Right}));
  EXPECT_TRUE(TopHas(18, "{2\\1} Settings for {Opt-2\\Cho2-1}")) << Picture();
}

TEST_F(ConfigureModeTest, AHelpRequestShowsTheScreenAgain) {
  // The system's Help File is not there: its notice is continued.
  EXPECT_FALSE(RunChoiceNames({keys::Down, keys::Left, keys::Char('c')}));
  // The request must be used up by the time the list asks for its next key.
  EXPECT_FALSE(S.HelpRequested);
  EXPECT_TRUE(TopHas(14, "{1} Choice Name for {Opt-1}")) << Picture();
  EXPECT_FALSE(R.ConfigureChanged);
}

}  // namespace
}  // namespace qv::editor_test
