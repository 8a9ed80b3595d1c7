/*
 * Exercises the text-mode boxes (prompt, notice, question, printer warning, status box) and the
 * string helpers, by running them on a simulated machine and reading back its cells, cursor and
 * key queue. Prompts, notices and questions block inside the call, so a test queues its keys
 * first, or uses RunUntilWaiting to look at a box that is still open. Results come back both as
 * return values and through the shared state S, such as the exit code and the help and status box
 * flags. The status box takes no key: one call draws it and another puts the covered cells back.
 */
#include "screen/fixture.h"

namespace qv::screen::test {
namespace {

// --- PromptBox -------------------------------------------------------------------

using PromptBoxTest = ScreenTest;

// No Enter is queued: "12" plus the typed 7 reaches the limit of 3, and that alone closes the
// prompt with exit code 0.
TEST_F(PromptBoxTest, TypingTheLastCharacterEndsThePrompt) {
  m.TypeKey(keys::Char('7'));
  EXPECT_EQ(PromptBox("Enter Number of Desired Options", 3, "n", "12"), "127");
  EXPECT_EQ(S.EditExitCode, 0);
  EXPECT_EQ(m.KeysLeft(), 0u);
}

// A field that is already full at the start still waits for a key. The 4 goes into the working
// text, making "1234", and only the returned value is cut back to 3 characters.
TEST_F(PromptBoxTest, ResultIsCutToTheMaximumLength) {
  m.TypeKey(keys::Char('4'));
  EXPECT_EQ(PromptBox("Enter Number of Desired Options", 3, "n", "123"), "123");
  EXPECT_EQ(S.PromptFields.editBuffer, "1234") << "the working text itself is longer";
}

// The edited text is returned even on Esc: Backspace drops the c and x takes its place. Only exit
// code 99 tells a caller that the user backed out.
TEST_F(PromptBoxTest, EscReturnsWhatWasTypedAndSaysSo) {
  m.Type({keys::Backspace, keys::Char('x'), keys::Esc});
  EXPECT_EQ(PromptBox("Name", 19, "all", "abc"), "abx");
  EXPECT_EQ(S.EditExitCode, 99);
}

TEST_F(PromptBoxTest, ScreenCursorAndFieldsAreBackAfterwards) {
  // A painted background tells restoring the covered cells apart from merely blanking them.
  PaintPattern();
  const Screen before = Cells();
  // The cursor is made visible first, so the hidden cursor checked below can only be the prompt's
  // doing; it does not bring back the earlier shape.
  NormalCursor();
  m.Type({keys::Char('a'), keys::Enter});
  EXPECT_EQ(PromptBox("Title", 10, "a", ""), "a");
  EXPECT_EQ(Cells(), before) << Picture();
  EXPECT_TRUE(m.GetCursorShape().hidden());
  EXPECT_EQ(S.PromptFields.maxLength, PromptFieldsT{}.maxLength);
  EXPECT_EQ(S.PromptFields.filter, "a");
}

TEST_F(PromptBoxTest, FieldShowsTheInitialTextWithTheCursorAfterIt) {
  HideCursor();
  RunUntilWaiting([] { PromptBox("Enter Number of Desired Options", 3, "n", "12"); });
  EXPECT_EQ(m.GetCursorShape(), (platform::CursorShape{6, 8})) << "the normal cursor while typing";
  EXPECT_EQ(m.CursorRow(), 12);
  // "Enter: " fills columns 24 to 30 and "12" columns 31 and 32, so the cursor waits on column 33,
  // whose cell holds byte 0xFF rather than a space.
  EXPECT_EQ(m.TextAt(24, 12, 9), "Enter: 12") << Picture();
  EXPECT_EQ(m.TextAt(33, 12, 1), "\xFF");
  EXPECT_EQ(m.CursorColumn(), 33);
}

TEST_F(PromptBoxTest, InitialTextIsCutToTheBuffer) {
  m.TypeKey(keys::Enter);
  EXPECT_EQ(PromptBox("Words", 51, "all", std::string(60, 'w')), std::string(51, 'w'));
}

// In this mode the cursor starts on the first character and typing overwrites: "new" replaces
// "old" and the rest of the text stays.
TEST_F(PromptBoxTest, SearchWordsModeStartsAtTheFirstWord) {
  S.SearchWordsMode = true;
  m.Type({keys::Char('n'), keys::Char('e'), keys::Char('w'), keys::Enter});
  EXPECT_EQ(PromptBox("Enter SEARCH WORDS", 35, "all", "old words"), "new words");
}

// --- notices and questions -------------------------------------------------------------

using StandardBoxTest = ScreenTest;

TEST_F(StandardBoxTest, NoticeShowsTheMessageWithContinue) {
  // With this mode the box stays on the screen after the call returns, which lets the dump below
  // still find its text.
  S.KeepScreenMode = 2;
  m.TypeKey(keys::Char('c'));
  Notice("Disk is full.");
  const std::string dump = m.DumpText();
  EXPECT_NE(dump.find("Disk is full."), std::string::npos) << Picture();
  EXPECT_NE(dump.find("<C> Continue"), std::string::npos) << Picture();
}

TEST_F(StandardBoxTest, NoticeClearsAHelpRequest) {
  m.TypeKey(keys::Left);
  Notice("Message");
  EXPECT_FALSE(S.HelpRequested);
}

// Enter alone answers no, because the choice selected at first is not Continue. The help flag is
// raised before each key to prove that Question clears it whatever the answer.
TEST_F(StandardBoxTest, QuestionGoesAheadOnlyOnContinue) {
  struct Case {
    uint16_t key;
    bool answer;
  };
  for (const Case& c : {Case{keys::Char('c'), true}, Case{keys::Char('C'), true}, Case{keys::Char('a'), false},
                        Case{keys::Esc, false}, Case{keys::Right, false}, Case{keys::Enter, false}}) {
    S.HelpRequested = true;
    m.TypeKey(c.key);
    EXPECT_EQ(Question("Overwrite?"), c.answer) << c.key;
    EXPECT_FALSE(S.HelpRequested);
  }
}

// Home moves the selection to Continue, which Enter then accepts.
TEST_F(StandardBoxTest, QuestionWithHomeThenEnterContinues) {
  m.Type({keys::Home, keys::Enter});
  EXPECT_TRUE(Question("Overwrite?"));
}

// --- printer ---------------------------------------------------------------------------

using PrinterTest = ScreenTest;

TEST_F(PrinterTest, ReadyRule) {
  namespace pr = platform::printer;
  struct Case {
    uint8_t status;
    int ready;
  };
  // Ready needs both the selected and the not-busy bit, and none of out of paper, time-out or I/O
  // error.
  const Case cases[] = {
      {pr::kSelected | pr::kNotBusy, 1},
      {pr::kSelected | pr::kNotBusy | 0x40, 1},  // acknowledge does not matter
      {pr::kSelected | pr::kNotBusy | pr::kOutOfPaper, 0},
      {pr::kSelected | pr::kNotBusy | pr::kTimeOut, 0},
      {pr::kSelected | pr::kNotBusy | pr::kIoError, 0},
      {pr::kNotBusy, 0},
      {pr::kSelected, 0},
      {0, 0},
  };
  for (const Case& c : cases) {
    // The cast makes the trace print a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(int(c.status));
    m.printerStatus = c.status;
    m.beeps = 0;
    PaintPattern();
    const Screen before = Cells();
    // Only the not-ready path opens a box, so only it gets a key. A key queued for a ready printer
    // would be left over and fail the KeysLeft check.
    if (!c.ready) m.TypeKey(keys::Enter);
    EXPECT_EQ(CheckPrinterReady(), c.ready);
    EXPECT_EQ(m.beeps, c.ready ? 0 : 1);
    EXPECT_EQ(m.KeysLeft(), 0u);
    EXPECT_EQ(Cells(), before) << Picture();
  }
}

TEST_F(PrinterTest, WarningBoxTextsAndAnyKeyGivesZero) {
  m.printerStatus = 0;
  S.KeepScreenMode = 2;
  m.TypeKey(keys::Esc);
  EXPECT_EQ(CheckPrinterReady(), 0);
  const std::string dump = m.DumpText();
  EXPECT_NE(dump.find(" Warning "), std::string::npos) << Picture();
  EXPECT_NE(dump.find("Printer Not ready."), std::string::npos) << Picture();
  EXPECT_NE(dump.find("press <RETURN> to continue."), std::string::npos) << Picture();
}

// --- status box ------------------------------------------------------------------------

using StatusBoxTest = ScreenTest;

TEST_F(StatusBoxTest, CoversItsRectangleAndHidesOnce) {
  PaintPattern();
  const Screen before = Cells();
  ShowStatusBox("Searching......");
  EXPECT_TRUE(S.StatusBoxShown);
  // The text has 15 characters: (80 - 15) / 2 rounds down to 32 for the left frame, the text fills
  // columns 33 to 47, and the right frame lands on 48.
  EXPECT_EQ(CharAt(32, 12), kTopLeft) << Picture();
  EXPECT_EQ(CharAt(48, 12), kTopRight);
  EXPECT_EQ(CharAt(32, 14), kBottomLeft);
  EXPECT_EQ(CharAt(48, 14), kBottomRight);
  EXPECT_EQ(m.TextAt(33, 13, 15), "Searching......");
  EXPECT_EQ(m.AttrAt(33, 13), 0x4F);
  // The four cells just outside the frame, one on each side, must be unchanged. The saved cells
  // are indexed as row * 80 + column.
  EXPECT_EQ(m.Screen().Get(31, 13), before[13 * 80 + 31]);
  EXPECT_EQ(m.Screen().Get(49, 13), before[13 * 80 + 49]);
  EXPECT_EQ(m.Screen().Get(40, 11), before[11 * 80 + 40]);
  EXPECT_EQ(m.Screen().Get(40, 15), before[15 * 80 + 40]);

  HideStatusBox("Searching......");
  EXPECT_FALSE(S.StatusBoxShown);
  EXPECT_EQ(Cells(), before) << Picture();

  // A second hide must not put the old save area back over newer cells.
  PutText(35, 13, "newer", 7, 0);
  // The new text lies inside the box's old rectangle, so a second restore would wipe it out and
  // show up in the comparison.
  const Screen afterWork = Cells();
  HideStatusBox("Searching......");
  EXPECT_EQ(Cells(), afterWork) << Picture();
}

// (80 - 20) / 2 puts an even-length text's left frame on column 30; a box
// one column off either way is a fault the eye catches at once.
TEST_F(StatusBoxTest, AnEvenLengthTextSitsFromColumnThirtyToFiftyOne) {
  ShowStatusBox("Saving Configure....");
  EXPECT_EQ(CharAt(30, 12), kTopLeft) << Picture();
  EXPECT_EQ(CharAt(51, 12), kTopRight) << Picture();
  EXPECT_EQ(CharAt(30, 14), kBottomLeft);
  EXPECT_EQ(CharAt(51, 14), kBottomRight);
  EXPECT_EQ(m.TextAt(31, 13, 20), "Saving Configure....");
  EXPECT_TRUE(m.Screen().Get(29, 13).clear) << Picture();
  EXPECT_TRUE(m.Screen().Get(52, 13).clear) << Picture();
}

// Plain centring would give (80 - 78) / 2 = 1 and push the right frame to column 80, one past the
// last. The box starts at column 0 instead, so 78 characters just fit between the frames.
TEST_F(StatusBoxTest, LongestTextKeepsTheBoxOnTheScreen) {
  const std::string text(78, 's');
  ShowStatusBox(text);
  EXPECT_EQ(CharAt(0, 12), kTopLeft) << Picture();
  EXPECT_EQ(CharAt(79, 14), kBottomRight) << Picture();
  EXPECT_EQ(m.TextAt(1, 13, 78), text);
  EXPECT_TRUE(m.Screen().Get(0, 15).clear) << "nothing wrapped onto the next row";
  HideStatusBox(text);
  EXPECT_EQ(Cells(), Screen{}) << Picture();
}

// --- strings ---------------------------------------------------------------------------

TEST(StringOperations, LeftRightMid) {
  struct Case {
    std::string got, expected;
  };
  // StrMid counts positions from 1 and takes a length of 0 as "to the end". A string too short for
  // the request comes back whole, not empty, as "ALT-" does from position 5. StrLeft and StrMid
  // also cap their result at 79 characters, even when 90 are asked for.
  const Case cases[] = {
      {StrLeft("abcdef", 3), "abc"},
      {StrLeft("ab", 3), "ab"},
      {StrLeft("abc", 3), "abc"},
      {StrLeft("abc", 0), ""},
      {StrRight("abcdef", 2), "ef"},
      {StrRight("ab", 3), "ab"},
      {StrRight("abc", 0), ""},
      {StrMid("ALT-F1", 5, 0), "F1"},
      {StrMid("ALT-", 5, 0), "ALT-"},
      {StrMid("abcdef", 2, 3), "bcd"},
      {StrMid("abcdef", 1, 0), "abcdef"},
      {StrMid("abcd", 2, 3), "abcd"},  // needs p + k characters
      {StrMid("abcde", 2, 3), "bcd"},
      {StrLeft(std::string(100, 'x'), 90), std::string(79, 'x')},
      {StrMid(std::string(100, 'x'), 1, 0), std::string(79, 'x')},
      // Case changes only ASCII letters: code page 437 bytes (\x82 is é) stay.
      {StrUpper("demo.qvh \x82z"), "DEMO.QVH \x82Z"},
      {StrLower("WORK\\A1 \x90"), "work\\a1 \x90"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

}  // namespace
}  // namespace qv::screen::test
