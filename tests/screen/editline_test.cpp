/*
 * Feeds queued keys to EditLine on a test machine, then checks the returned text, the exit code,
 * the cursor and the screen cells. EditLine takes its mode from the toolkit state S and leaves its
 * exit code there, so cursor, mode and keys are set before the call. The key-by-key behaviour is
 * one table run by a parameterized test; separate tests cover colours, leftover keys, the length
 * cap and blanking. A key list must be long enough to end the edit, because the machine throws
 * when its queue runs dry.
 */
#include <cctype>

#include "screen/fixture.h"

namespace qv::screen::test {
namespace {

constexpr int kFieldCol = 10, kFieldRow = 5;

// One edit from start to end. The keys must be just those the edit consumes, since a leftover key
// fails the test as surely as a missing one.
struct EditCase {
  const char* what;
  std::string initial;
  // Typing that brings the cursor to this length ends the edit without Enter: length 3, "12" and
  // key 7 return "127". Text that is already full still takes one character, so "123" and key 4
  // return "1234".
  int maxLength;
  // Decides which typed characters are taken. An unknown name such as "xyz" takes none, while
  // Backspace and Enter keep working.
  std::string filter;
  // Starts the cursor on the first character instead of behind the last. Up and Down then end the
  // edit instead of restoring or clearing the text.
  bool searchWords;
  std::vector<uint16_t> keys;
  std::string text;  // returned, and what the field shows
  // 0 for Enter or a filled field, 99 for Esc. In search-words mode Up gives -1, Down 1, and the
  // Ctrl and Alt letters give the code of the capital: Q is 81, A is 65.
  int exitCode;
  // A screen column, not an offset: behind "abcd" in a field at column 10 it is 14.
  int cursorCol;
};

uint16_t Key(char c) { return keys::Char(c); }

// Typing overwrites at the cursor. Ins only opens a blank there for the next character: "abc" with
// Home, Ins and x becomes " abc", then "xabc". Filling the field with Ins does not end the edit,
// so the " ab" row still needs its Enter.
const EditCase kCases[] = {
    // typing and filters
    {"typing extends the text", "ab", 10, "all", false, {Key('c'), Key('d'), keys::Enter}, "abcd", 0, 14},
    {"filter n ignores letters", "", 10, "n", false, {Key('a'), Key('1'), Key('b'), Key('2'), keys::Enter}, "12", 0, 12},
    {"filter a ignores digits", "", 10, "a", false, {Key('x'), Key('1'), Key('Y'), keys::Enter}, "xY", 0, 12},
    {"filter an", "", 10, "an", false, {Key('a'), Key('-'), Key('1'), Key(' '), keys::Enter}, "a1", 0, 12},
    {"filter all accepts the blank", "", 10, "all", false, {Key('a'), Key(' '), Key('b'), keys::Enter}, "a b", 0, 13},
    {"filter all refuses 128 and up", "", 10, "all", false,
     {platform::MakeKey(0, 130), platform::MakeKey(0, 255), Key('~'), keys::Enter}, "~", 0, 11},
    {"unknown filter accepts nothing but keys still edit", "ab", 10, "xyz", false,
     {Key('c'), keys::Backspace, keys::Enter}, "a", 0, 11},
    // overwrite and insert
    {"Home then typing overwrites", "abc", 10, "all", false, {keys::Home, Key('x'), keys::Enter}, "xbc", 0, 11},
    {"Home Ins typing inserts", "abc", 10, "all", false, {keys::Home, keys::Ins, Key('x'), keys::Enter}, "xabc", 0, 11},
    {"Ins when the text is full is ignored", "ab", 3, "all", false,
     {keys::Home, keys::Ins, keys::Ins, keys::Enter}, " ab", 0, 10},
    // deleting
    {"Backspace", "abc", 10, "all", false, {keys::Backspace, keys::Enter}, "ab", 0, 12},
    {"Backspace at the start is ignored", "abc", 10, "all", false, {keys::Home, keys::Backspace, keys::Enter}, "abc", 0, 10},
    {"Backspace Left Left Del", "abc", 10, "all", false,
     {keys::Backspace, keys::Left, keys::Left, keys::Del, keys::Enter}, "b", 0, 10},
    {"Left Del", "abc", 10, "all", false, {keys::Left, keys::Del, keys::Enter}, "ab", 0, 12},
    {"Del at the end is ignored", "abc", 10, "all", false, {keys::Del, keys::Enter}, "abc", 0, 13},
    {"Backspace in the middle closes up", "abcd", 10, "all", false,
     {keys::Left, keys::Left, keys::Backspace, keys::Enter}, "acd", 0, 11},
    // moving
    {"Left at the start is ignored", "ab", 10, "all", false, {keys::Home, keys::Left, keys::Enter}, "ab", 0, 10},
    {"Right at the end is ignored", "ab", 10, "all", false, {keys::Right, keys::Enter}, "ab", 0, 12},
    {"Home Right", "ab", 10, "all", false, {keys::Home, keys::Right, keys::Enter}, "ab", 0, 11},
    {"End", "abc", 10, "all", false, {keys::Home, keys::End, keys::Enter}, "abc", 0, 13},
    // restore and clear
    {"Up restores the initial text", "abc", 10, "all", false, {Key('d'), Key('e'), keys::Up, keys::Enter}, "abc", 0, 13},
    {"Up after a deletion", "abc", 10, "all", false, {keys::Backspace, keys::Backspace, keys::Up, keys::Enter}, "abc", 0, 13},
    {"Down clears", "abc", 10, "all", false, {keys::Down, keys::Enter}, "", 0, 10},
    {"Down then typing", "abc", 10, "all", false, {keys::Down, Key('z'), keys::Enter}, "z", 0, 11},
    // keys that do nothing in normal mode
    {"Tab, Ctrl and Alt letters do nothing", "ab", 10, "all", false,
     {keys::Tab, keys::Ctrl('q'), keys::Alt('r'), keys::Ctrl('i'), keys::Alt('a'), keys::Enter}, "ab", 0, 12},
    // endings
    {"typing the last character ends the edit", "12", 3, "n", false, {Key('7')}, "127", 0, 13},
    {"initial text of full length: one more key", "123", 3, "n", false, {Key('4')}, "1234", 0, 14},
    {"initial text of full length: Left keeps it going", "123", 3, "all", false, {keys::Left, Key('x')}, "12x", 0, 13},
    {"Esc keeps the text", "ab", 10, "all", false, {Key('c'), keys::Esc}, "abc", 99, 13},
    // search-words mode
    {"search words: the cursor starts on the first word", "old words", 35, "all", true, {keys::Enter}, "old words", 0, 10},
    {"search words: typing overwrites from the start", "old words", 35, "all", true,
     {Key('n'), Key('e'), Key('w'), keys::Enter}, "new words", 0, 13},
    {"search words: Up ends", "old words", 35, "all", true, {keys::Up}, "old words", -1, 10},
    {"search words: Down ends", "old words", 35, "all", true, {Key('x'), keys::Down}, "xld words", 1, 11},
    {"search words: Ctrl-Q", "w", 35, "all", true, {keys::Ctrl('q')}, "w", 81, 10},
    {"search words: Alt-Q", "w", 35, "all", true, {keys::Alt('q')}, "w", 81, 10},
    {"search words: Ctrl-R", "w", 35, "all", true, {keys::Ctrl('r')}, "w", 82, 10},
    {"search words: Alt-I", "w", 35, "all", true, {keys::Alt('i')}, "w", 73, 10},
    {"search words: Ctrl-A", "w", 35, "all", true, {keys::Ctrl('a')}, "w", 65, 10},
    {"search words: plain letters are typed", "w", 35, "all", true, {Key('q'), Key('r'), keys::Enter}, "qr", 0, 12},
    {"search words: editing keys still work", "old", 35, "all", true,
     {keys::End, keys::Backspace, keys::Home, keys::Del, keys::Enter}, "l", 0, 10},
    {"search words: Esc", "old", 35, "all", true, {keys::Esc}, "old", 99, 10},
};

class EditLineTest : public ScreenTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditLineTest, KeysEditTheField) {
  const EditCase& c = GetParam();
  S.SearchWordsMode = c.searchWords;
  SetCursorPos(kFieldCol, kFieldRow);
  TypeAll(c.keys);
  // A value no case expects, so an exit code that was never set can't pass for 0.
  S.EditExitCode = 12345;
  const std::string text = EditLine(c.maxLength, c.filter, c.initial);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(S.EditExitCode, c.exitCode);
  EXPECT_EQ(m.CursorColumn(), c.cursorCol);
  EXPECT_EQ(m.CursorRow(), kFieldRow);
  EXPECT_EQ(m.KeysLeft(), 0u) << "the edit ended early";
  // The field shows the text: the rest of what was written is blanks.
  std::string shown = m.TextAt(kFieldCol, kFieldRow, 40);
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  // Trailing blanks come off both sides, as a blank that ends the text looks the same on the
  // screen as a blanked cell.
  std::string expected = c.text;
  while (!expected.empty() && expected.back() == ' ') expected.pop_back();
  EXPECT_EQ(shown, expected) << Picture();
}

INSTANTIATE_TEST_SUITE_P(Cases, EditLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                           std::string name;
                           // GoogleTest wants unique names of letters, digits and underscores, so
                           // two descriptions must differ in more than punctuation. The cast is
                           // there because isalnum is undefined for negative char values.
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(uint8_t(*p)) ? *p : '_';
                           return name;
                         });

using EditLineFieldTest = ScreenTest;

TEST_F(EditLineFieldTest, FieldIsWrittenWhiteOnBlueAtTheCursor) {
  SetCursorPos(20, 3);
  m.TypeKey(keys::Enter);
  EditLine(10, "all", "abc");
  EXPECT_EQ(m.TextAt(20, 3, 3), "abc");
  for (int col = 20; col < 23; ++col) EXPECT_EQ(m.AttrAt(col, 3), 0x1F);
  // Only the three characters are written, not the ten cells the field may grow to, so the
  // neighbours on both sides stay clear.
  EXPECT_TRUE(m.Screen().Get(19, 3).clear);
  EXPECT_TRUE(m.Screen().Get(23, 3).clear);
}

TEST_F(EditLineFieldTest, EditEndsWhenTheFieldIsFullLeavingLaterKeys) {
  SetCursorPos(0, 0);
  m.Type({keys::Char('a'), keys::Char('b'), keys::Enter});
  EXPECT_EQ(EditLine(2, "all", ""), "ab");
  EXPECT_EQ(S.EditExitCode, 0);
  EXPECT_EQ(m.KeysLeft(), 1u);
}

TEST_F(EditLineFieldTest, WorkingTextHoldsAtMostSeventyNineCharacters) {
  SetCursorPos(0, 0);
  m.Type({keys::End, keys::Char('x'), keys::Enter});
  // The x typed at the end of the full text must not show up in the result. From column 0, 79
  // characters end at column 78, still inside the row.
  const std::string text = EditLine(200, "all", std::string(100, 'a'));
  EXPECT_EQ(text, std::string(79, 'a'));
}

TEST_F(EditLineFieldTest, DeleteBlanksTheCellLeftBehind) {
  SetCursorPos(0, 0);
  m.Type({keys::Home, keys::Del, keys::Enter});
  EditLine(10, "all", "abc");
  EXPECT_EQ(m.TextAt(0, 0, 4), "bc  ");
  // Closing "abc" up to "bc" leaves column 2 over. It is written as a blank in the field's white
  // on blue, not cleared.
  EXPECT_EQ(m.AttrAt(2, 0), 0x1F);
}

}  // namespace
}  // namespace qv::screen::test
