// The run-time menus on the test machine: what the user sees in each box, and
// where each key leads.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "menus/box_text.h"
#include "menus/menus.h"
#include "model/configure.h"
#include "platform/testmachine/test_machine.h"
#include "screen/screen.h"
#include "support/screen_dump.h"
#include "support/system_fixture.h"

namespace qv {
namespace {

using platform::TestMachine;
namespace keys = platform::keys;
using testing::Region;
using testing::RunUntilWaiting;
using testing::ScreenPicture;
using testing::ScreenText;

// PC attributes: fore + 16 * back.
constexpr uint8_t Attr(int fore, int back) { return uint8_t(fore + 16 * back); }

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::FreshSystemState(); }

  // A new start for the next case of a table: fresh state and a blank screen.
  void Reset() {
    SetUp();
    m.Screen().Clear();
    m.keyBuffer.clear();
    m.stdoutText.clear();
  }

  void Type(std::initializer_list<uint16_t> ks) { m.Type(ks); }
  void Type(char c) { m.TypeKey(keys::Char(c)); }

  // Starts the First menu, types the keys and stops where it waits for more.
  void OpenWith(std::string_view typed) {
    m.TypeText(typed);
    RunUntilWaiting([] { menus::FirstMenu(); });
  }
  // As OpenWith, then clears the prompt reached, types the answer and Enter.
  void OpenAndAnswer(std::string_view typed, std::string_view answer) {
    m.TypeText(typed);
    m.Type({keys::Down});
    m.TypeText(answer);
    m.Type({keys::Enter});
    RunUntilWaiting([] { menus::FirstMenu(); });
  }

  platform::ScopedTestMachine tm;
  TestMachine& m = tm.machine;
};

// The default First menu: 13 rows, W = 24, centred at (28, 5).
constexpr const char* kDefaultFirstMenu =
    "╔═══════Menu Name═══════╗\n"
    "║ <1> Opt-1             ║\n"
    "║ <2> Opt-2             ║\n"
    "║ <3> Opt-3             ║\n"
    "║ <4> Opt-4             ║\n"
    "║ <5> Opt-5             ║\n"
    "║ <6> Opt-6             ║\n"
    "║ <7> Opt-7             ║\n"
    "║ <8> Opt-8             ║\n"
    "║ <9> Opt-9             ║\n"
    "║ <c> (☻) Configure     ║\n"
    "║ <q> (☻) Quit          ║\n"
    "║ <u> (☻) Unload        ║\n"
    "║ <s> (☻) Second Menu   ║\n"
    "╚════Qovantrile v4.0════╝\n";

TEST_F(MenusTest, FirstMenuShowsTheOptionsAndItsFixedRowsInItsColours) {
  RunUntilWaiting([] { menus::FirstMenu(); });
  EXPECT_EQ(Region(m, 28, 5, 52, 19), kDefaultFirstMenu) << ScreenPicture(m);
  EXPECT_EQ(menus::R.MenuLevel, 0);
  EXPECT_TRUE(m.GetCursorShape().hidden());
  // Rows yellow on blue, the bar black on cyan on the last row only.
  EXPECT_EQ(m.AttrAt(30, 6), Attr(14, 1));
  EXPECT_EQ(m.AttrAt(30, 17), Attr(14, 1));
  EXPECT_EQ(m.AttrAt(30, 18), Attr(0, 3));
  EXPECT_EQ(m.AttrAt(48, 18), Attr(0, 3));  // the last character of "Second Menu"
  EXPECT_EQ(m.AttrAt(28, 5), Attr(14, 1));  // frame
  EXPECT_EQ(m.AttrAt(36, 5), Attr(15, 4));  // title
}

TEST_F(MenusTest, QuittingAfterAConfirmationRestoresTheScreen) {
  Type({keys::Esc});
  Type('q');
  EXPECT_EQ(menus::FirstMenu(), 10);  // the Quit row of nine Options
  EXPECT_TRUE(testing::ScreenUntouched(m)) << ScreenPicture(m);
  EXPECT_EQ(m.KeysLeft(), 0u);
}

// Every way out in the foreground passes the confirmation and ends as Quit.
TEST_F(MenusTest, QuitUnloadAndEscAllAskAndEndAsQuit) {
  for (uint16_t first : {keys::Char('q'), keys::Char('u'), keys::Esc, keys::Char('Q')}) {
    Reset();
    m.TypeKey(first);
    RunUntilWaiting([] { menus::FirstMenu(); });
    EXPECT_NE(ScreenText(m).find("Will quit Qovantrile."), std::string::npos)
        << "key " << first << ScreenPicture(m);
    EXPECT_EQ(ScreenText(m).find("Configure changed"), std::string::npos);

    m.TypeKey(first);
    Type('q');
    EXPECT_EQ(menus::FirstMenu(), 10) << "key " << first;
  }
}

TEST_F(MenusTest, TheConfirmationShowsItsTwoRowsOverTheMenu) {
  OpenWith("q");
  // Widest row "<r> Return to Qovantrile": W = 29, x = 25, y = 11.
  EXPECT_EQ(Region(m, 25, 11, 54, 14),
            "╔════Will quit Qovantrile.═══╗\n"
            "║ <q> Quit                   ║\n"
            "║ <r> Return to Qovantrile   ║\n"
            "╚═══════Qovantrile v4.0══════╝\n")
      << ScreenPicture(m);
  EXPECT_EQ(m.AttrAt(27, 13), Attr(0, 3));  // the bar on the Return row
  EXPECT_EQ(m.AttrAt(27, 12), Attr(14, 1));
}

// Return, Esc and Enter (the bar starts on Return) all bring the menu back.
TEST_F(MenusTest, CancellingTheConfirmationShowsTheFirstMenuAgain) {
  for (uint16_t cancel : {keys::Char('r'), keys::Esc, keys::Enter}) {
    Reset();
    m.Type({keys::Esc, cancel});
    RunUntilWaiting([] { menus::FirstMenu(); });
    EXPECT_EQ(Region(m, 28, 5, 52, 19), kDefaultFirstMenu) << "key " << cancel << ScreenPicture(m);
    EXPECT_EQ(ScreenText(m).find("Will quit"), std::string::npos) << "key " << cancel;
  }
}

TEST_F(MenusTest, AChangedConfigureIsNamedInTheConfirmation) {
  menus::R.ConfigureChanged = true;
  OpenWith("q");
  EXPECT_NE(ScreenText(m).find("Will quit Qovantrile. Configure changed, but not saved."),
            std::string::npos)
      << ScreenPicture(m);
}

TEST_F(MenusTest, SecondMenuShowsTheHotKeyInBlueOnCyanAndReturns) {
  OpenWith("s");
  // Widest row "<h> (☻) Hot Key [F10]": W = 23, x = 28.
  EXPECT_EQ(Region(m, 28, 5, 51, 19),
            "╔═══════Menu Name══════╗\n"
            "║ <1> Opt-1            ║\n"
            "║ <2> Opt-2            ║\n"
            "║ <3> Opt-3            ║\n"
            "║ <4> Opt-4            ║\n"
            "║ <5> Opt-5            ║\n"
            "║ <6> Opt-6            ║\n"
            "║ <7> Opt-7            ║\n"
            "║ <8> Opt-8            ║\n"
            "║ <9> Opt-9            ║\n"
            "║ <c> (☻) Configure    ║\n"
            "║ <u> (☻) Utilities    ║\n"
            "║ <h> (☻) Hot Key [F10]║\n"
            "║ <f> (☻) First Menu   ║\n"
            "╚════Qovantrile v4.0═══╝\n")
      << ScreenPicture(m);
  EXPECT_EQ(menus::R.MenuLevel, 1);
  EXPECT_EQ(m.AttrAt(30, 6), Attr(1, 3));
  EXPECT_EQ(m.AttrAt(30, 18), Attr(0, 7));   // bar on "First Menu"
  EXPECT_EQ(m.AttrAt(46, 17), Attr(15, 3));  // the bracket of [F10]

  Reset();
  OpenWith("sf");
  EXPECT_EQ(Region(m, 28, 5, 52, 19), kDefaultFirstMenu) << ScreenPicture(m);
  EXPECT_EQ(menus::R.MenuLevel, 0);
  EXPECT_EQ(m.AttrAt(30, 6), Attr(14, 1));  // colours set back when it closed
}

TEST_F(MenusTest, EscInTheSecondMenuGoesBackToTheFirst) {
  Type('s');
  Type({keys::Esc, keys::Esc});
  Type('q');
  EXPECT_EQ(menus::FirstMenu(), 10);
  EXPECT_EQ(screen::S.MenuColors.MenuBack, 1);
}

TEST_F(MenusTest, AnOptionOpensItsChoiceMenu) {
  OpenWith("3");
  EXPECT_EQ(menus::R.CurrentOption, 2);
  // "<1> Cho3-1" gives no width: W = 19 from the footer, 10 rows, at (30, 7).
  EXPECT_EQ(Region(m, 30, 7, 49, 18),
            "╔═══════Opt-3══════╗\n"
            "║ <1> Cho3-1       ║\n"
            "║ <2> Cho3-2       ║\n"
            "║ <3> Cho3-3       ║\n"
            "║ <4> Cho3-4       ║\n"
            "║ <5> Cho3-5       ║\n"
            "║ <6> Cho3-6       ║\n"
            "║ <7> Cho3-7       ║\n"
            "║ <8> Cho3-8       ║\n"
            "║ <9> Cho3-9       ║\n"
            "║ <r> Return       ║\n"
            "╚══════════════════╝\n")
      << ScreenPicture(m);
  EXPECT_EQ(m.AttrAt(32, 8), Attr(11, 1));
  EXPECT_EQ(m.AttrAt(32, 17), Attr(0, 3));

  Reset();
  OpenWith("3r");
  EXPECT_EQ(Region(m, 28, 5, 52, 19), kDefaultFirstMenu) << ScreenPicture(m);
}

TEST_F(MenusTest, ThreeOptionsPutTheFixedRowsAtThreeToSix) {
  menus::C.OptionCount = 3;
  menus::C.options[0].key = 'A';
  OpenWith("");
  EXPECT_EQ(Region(m, 28, 8, 52, 16),
            "╔═══════Menu Name═══════╗\n"
            "║ <A> Opt-1             ║\n"
            "║ <2> Opt-2             ║\n"
            "║ <3> Opt-3             ║\n"
            "║ <c> (☻) Configure     ║\n"
            "║ <q> (☻) Quit          ║\n"
            "║ <u> (☻) Unload        ║\n"
            "║ <s> (☻) Second Menu   ║\n"
            "╚════Qovantrile v4.0════╝\n")
      << ScreenPicture(m);

  // The key letters are "a23cqus": a capital key is matched in lower case.
  Reset();
  menus::C.OptionCount = 3;
  menus::C.options[0].key = 'A';
  OpenWith("a");
  EXPECT_NE(ScreenText(m).find("<r> Return"), std::string::npos) << ScreenPicture(m);
  EXPECT_EQ(menus::R.CurrentOption, 0);

  Reset();
  menus::C.OptionCount = 3;
  Type('q');
  Type('q');
  EXPECT_EQ(menus::FirstMenu(), 4);
}

TEST_F(MenusTest, OptionRowsShowTheirShownTextButUnloadAndSecondMenuDoNot) {
  menus::C.ShownText[0] = "last";
  menus::C.ShownText[9] = "cfg";      // fixed row 0
  menus::C.ShownText[11] = "hidden";  // fixed row 2
  menus::C.ShownText[12] = "hidden";  // fixed row 3
  OpenWith("");
  const std::string screen = ScreenText(m);
  EXPECT_NE(screen.find("<1> Opt-1 [last]"), std::string::npos) << ScreenPicture(m);
  EXPECT_NE(screen.find("<c> (☻) Configure [cfg]"), std::string::npos);
  EXPECT_EQ(screen.find("hidden"), std::string::npos);
}

// Return, Right arrow and Esc give no Choice; a Choice key picks it.
TEST_F(MenusTest, AChoiceMenuOfFourChoicesHasFiveRows) {
  menus::C.options[0].choiceCount = 4;
  OpenWith("1");
  EXPECT_NE(ScreenText(m).find("<4> Cho1-4"), std::string::npos) << ScreenPicture(m);
  EXPECT_EQ(ScreenText(m).find("Cho1-5"), std::string::npos);
  // Five rows: the box spans rows 9 to 15 with "<r> Return" last.
  EXPECT_EQ(m.TextAt(32, 14, 10), "<r> Return") << ScreenPicture(m);
}

TEST_F(MenusTest, OnlyAChoiceKeyPicksAChoice) {
  struct Case {
    uint16_t key;
    int choice;
  };
  for (const Case& c : {Case{keys::Char('r'), 5}, Case{keys::Right, 5}, Case{keys::Esc, 5},
                        Case{keys::Char('4'), 3}, Case{keys::Char('1'), 0}}) {
    Reset();
    menus::C.options[0].choiceCount = 4;
    menus::R.CurrentChoice = 5;
    m.TypeText("1");
    m.TypeKey(c.key);
    RunUntilWaiting([] { menus::FirstMenu(); });
    EXPECT_EQ(menus::R.CurrentChoice, c.choice) << "key " << c.key;
    EXPECT_EQ(Region(m, 28, 5, 52, 19), kDefaultFirstMenu) << "key " << c.key << ScreenPicture(m);
  }
}

TEST_F(MenusTest, ChoiceKeysAreMatchedInLowerCase) {
  menus::C.options[1].choiceKeys = "XYZ456789";
  OpenWith("2");
  EXPECT_NE(ScreenText(m).find("<X> Cho2-1"), std::string::npos) << ScreenPicture(m);
  Reset();
  menus::C.options[1].choiceKeys = "XYZ456789";
  OpenWith("2y");
  EXPECT_EQ(menus::R.CurrentChoice, 1);
}

TEST_F(MenusTest, AChoiceRunShowsItsNameAfterTheOptionRow) {
  menus::C.options[0].choices[3].showInMain = 1;  // Choice Name
  OpenWith("14");
  EXPECT_NE(ScreenText(m).find("<1> Opt-1 [Cho1-4]"), std::string::npos) << ScreenPicture(m);
}

// A keystroke Action reached through the Second menu closes both main menus.
TEST_F(MenusTest, LeaveMenusClosesTheSecondAndTheFirstMenu) {
  menus::ChoiceRecord& ch = menus::C.options[0].choices[0];
  ch.action = 15;  // Keystrokes to Keyboard Buffer
  ch.code1.Append('l', 0x26, 0);
  ch.code1.Append('s', 0x1F, 0);
  m.TypeText("s11");
  EXPECT_EQ(menus::FirstMenu(), 12);  // the last result: the Second Menu row
  EXPECT_FALSE(menus::R.LeaveMenus);
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_TRUE(testing::ScreenUntouched(m)) << ScreenPicture(m);
  ASSERT_GE(m.keyBuffer.size(), 2u);
  EXPECT_EQ(m.keyBuffer[0] & 0xFF, 'l');
  EXPECT_EQ(m.keyBuffer[1] & 0xFF, 's');
}

TEST_F(MenusTest, CtrlRightMovesTheMenuToTheRightEdge) {
  m.Type({keys::CtrlRight});
  RunUntilWaiting([] { menus::FirstMenu(); });
  EXPECT_EQ(screen::S.MenuPosition, 1);
  // x = 79 - W: the right frame stands in column 79.
  EXPECT_EQ(Region(m, 55, 5, 79, 19), kDefaultFirstMenu) << ScreenPicture(m);
}

// No Help File here: the lookup's notice says so, and Enter closes it.
TEST_F(MenusTest, AHelpRequestIsAnsweredAndTheMenuShownAgain) {
  m.Type({keys::Left, keys::Enter});
  RunUntilWaiting([] { menus::FirstMenu(); });
  EXPECT_FALSE(screen::S.HelpRequested);
  EXPECT_EQ(Region(m, 28, 5, 52, 19), kDefaultFirstMenu) << ScreenPicture(m);
}

// The help request closes the Choice menu; the First menu answers it.
TEST_F(MenusTest, AHelpRequestInAChoiceMenuClosesIt) {
  menus::R.CurrentChoice = 4;
  m.TypeText("2");
  m.Type({keys::Left, keys::Enter});
  RunUntilWaiting([] { menus::FirstMenu(); });
  EXPECT_FALSE(screen::S.HelpRequested);
  EXPECT_EQ(menus::R.CurrentChoice, 4);
  EXPECT_EQ(Region(m, 28, 5, 52, 19), kDefaultFirstMenu) << ScreenPicture(m);
}

// --- resident ---------------------------------------------------------------

TEST_F(MenusTest, ResidentQuitAndEscCloseWithoutAQuestion) {
  struct Case {
    uint16_t key;
    int result;
  };
  for (const Case& c : {Case{keys::Esc, -1}, Case{keys::Char('q'), 10}}) {
    Reset();
    menus::R.IsResident = true;
    m.TypeKey(c.key);
    EXPECT_EQ(menus::FirstMenu(), c.result) << "key " << c.key;
    EXPECT_EQ(m.KeysLeft(), 0u);
  }
}

TEST_F(MenusTest, ResidentUnloadAsksTwiceWithTheBarOnLeave) {
  menus::R.IsResident = true;
  OpenWith("uq");
  // Widest row "<L> Leave Qovantrile in Memory": W = 35, x = 22, y = 10.
  EXPECT_EQ(Region(m, 22, 10, 57, 14),
            "╔══════════Qovantrile v4.0═════════╗\n"
            "║                                  ║\n"
            "║ <R> Removed from memory          ║\n"
            "║ <L> Leave Qovantrile in Memory   ║\n"
            "╚══════════Qovantrile v4.0═════════╝\n")
      << ScreenPicture(m);
  EXPECT_EQ(m.AttrAt(24, 13), Attr(0, 3));
  EXPECT_EQ(m.AttrAt(24, 12), Attr(14, 1));
}

// l (also the key of the empty row), Enter and r all end the menu; with the
// vector check refusing, nobody is approved for removal.
TEST_F(MenusTest, TheUnloadAnswerEndsTheMenuOnTheUnloadRow) {
  for (uint16_t answer : {keys::Char('l'), keys::Enter, keys::Char('r'), keys::Esc}) {
    Reset();
    menus::R.IsResident = true;
    m.TypeText("uq");
    m.TypeKey(answer);
    EXPECT_EQ(menus::FirstMenu(), 11) << "key " << answer;
    EXPECT_FALSE(menus::R.UnloadApproved) << "key " << answer;
    EXPECT_TRUE(testing::ScreenUntouched(m)) << ScreenPicture(m);
  }
}

TEST_F(MenusTest, ResidentUnloadCancelledAtTheConfirmationShowsTheMenu) {
  menus::R.IsResident = true;
  OpenWith("ur");
  EXPECT_EQ(Region(m, 28, 5, 52, 19), kDefaultFirstMenu) << ScreenPicture(m);
}

// --- Utilities --------------------------------------------------------------

TEST_F(MenusTest, UtilitiesMenuShowsItsRowsAndTheConfigureFile) {
  menus::R.ConfigureDir = "C:\\QV\\";
  menus::R.ConfigureFileName = "demo.qvc";
  OpenWith("su");
  // Widest row "<s> (☻) Save Configure [C:\QV\demo.qvc]": W = 41, x = 19, y = 8.
  EXPECT_EQ(Region(m, 19, 8, 60, 17),
            "╔════════════════UTILITIES═══════════════╗\n"
            "║ <d> (☻) Directory                      ║\n"
            "║ <s> (☻) Save Configure [C:\\QV\\demo.qvc]║\n"
            "║ <l> (☻) Load Configure                 ║\n"
            "║ <e> (☻) Exact Help (OFF)               ║\n"
            "║ <o> (☻) Size (Options)                 ║\n"
            "║ <c> (☻) Size (Choices)                 ║\n"
            "║ <i> (☻) Re-Index HELP                  ║\n"
            "║ <r> (☻) Return                         ║\n"
            "╚═════════════Qovantrile v4.0════════════╝\n")
      << ScreenPicture(m);
  EXPECT_EQ(m.AttrAt(21, 9), Attr(14, 3));
  EXPECT_EQ(m.AttrAt(21, 16), Attr(0, 7));
}

TEST_F(MenusTest, ExactHelpSwitchesAndTheMenuShowsTheOtherLabel) {
  OpenWith("sue");
  EXPECT_TRUE(menus::R.ExactHelp);
  EXPECT_NE(ScreenText(m).find("<e> (☻) Exact Help (ON)"), std::string::npos) << ScreenPicture(m);

  Reset();
  OpenWith("suee");
  EXPECT_FALSE(menus::R.ExactHelp);
  EXPECT_NE(ScreenText(m).find("<e> (☻) Exact Help (OFF)"), std::string::npos);
}

TEST_F(MenusTest, ReturnLeavesTheUtilitiesForTheSecondMenu) {
  OpenWith("sur");
  EXPECT_EQ(ScreenText(m).find("UTILITIES"), std::string::npos) << ScreenPicture(m);
  EXPECT_NE(ScreenText(m).find("<h> (☻) Hot Key [F10]"), std::string::npos);
  EXPECT_EQ(screen::S.MenuColors.BarBack, 7);
}

// Any row but the Exact Help switch leaves for the Second menu after its work.
TEST_F(MenusTest, AfterSizeOptionsTheSecondMenuShowsTheNewCount) {
  OpenAndAnswer("suo", "5");
  EXPECT_EQ(menus::C.OptionCount, 5);
  const std::string screen = ScreenText(m);
  EXPECT_EQ(screen.find("UTILITIES"), std::string::npos) << ScreenPicture(m);
  // Nine rows from row 8: the Options, then the fixed rows.
  EXPECT_EQ(testing::Glyphs(m.TextAt(30, 12, 9)), "<5> Opt-5") << ScreenPicture(m);
  EXPECT_EQ(testing::Glyphs(m.TextAt(30, 13, 17)), "<c> (☻) Configure");
  EXPECT_EQ(testing::Glyphs(m.TextAt(30, 15, 21)), "<h> (☻) Hot Key [F10]");
}

// However deep the directory, the Utilities menu opens: the Save row shows
// the end of the name when the whole would make the box wider than the screen.
struct SaveRowCase {
  const char* name;
  size_t dirLength;      // of ConfigureDir, "C:\\" and a trailing "\\" included
  std::string shown;     // what the Save row's brackets hold; empty for the full name
};

void PrintTo(const SaveRowCase& c, std::ostream* os) { *os << c.name; }

class UtilitiesSaveRow : public MenusTest, public ::testing::WithParamInterface<SaveRowCase> {};

TEST_P(UtilitiesSaveRow, TheMenuOpensWithTheNameThatFits) {
  const SaveRowCase& c = GetParam();
  menus::R.ConfigureDir = "C:\\" + std::string(c.dirLength - 4, 'd') + "\\";
  menus::R.ConfigureFileName = "demo.qvc";
  const std::string full = menus::R.ConfigureDir + menus::R.ConfigureFileName;
  OpenWith("su");
  EXPECT_EQ(m.stdoutText, "") << "the box was refused";
  const std::string shown = c.shown.empty() ? full : c.shown;
  EXPECT_NE(ScreenText(m).find("<s> (☻) Save Configure [" + shown + "]║"), std::string::npos)
      << ScreenPicture(m);
  EXPECT_NE(ScreenText(m).find("UTILITIES"), std::string::npos);
  EXPECT_EQ(menus::R.ConfigureDir + menus::R.ConfigureFileName, full) << "the name itself is kept whole";
}

// 52 characters of name fill the widest box, 53 would pass its right frame.
INSTANTIATE_TEST_SUITE_P(
    DirectoryDepths, UtilitiesSaveRow,
    ::testing::Values(
        SaveRowCase{"FiftyTwoCharactersShowWhole", 44, ""},
        SaveRowCase{"FiftyThreeShowTheirEnd", 45, "..." + std::string(40, 'd') + "\\demo.qvc"},
        SaveRowCase{"AHundredAndTwentyShowTheirEnd", 112, "..." + std::string(40, 'd') + "\\demo.qvc"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Hot Key row ------------------------------------------------------------

TEST_F(MenusTest, TheHotKeyRowSetsTheHotKeyAndShowsItsName) {
  OpenAndAnswer("sh4", "2");
  EXPECT_EQ(menus::C.HotKeyName, "Alt-F2");
  EXPECT_NE(ScreenText(m).find("<h> (☻) Hot Key [Alt-F2]"), std::string::npos) << ScreenPicture(m);
}

TEST_F(MenusTest, TheHotKeyRowFollowsALowerOptionCount) {
  menus::C.OptionCount = 5;
  OpenWith("s");
  EXPECT_EQ(testing::Glyphs(m.TextAt(30, 15, 21)), "<h> (☻) Hot Key [F10]") << ScreenPicture(m);
}

}  // namespace
}  // namespace qv
