// The directory and file pick list and the Directory utility, over real files.

#include <cstdio>
#include <vector>

#include "editor/editor.h"
#include "editor_fixture.h"

namespace qv::editor_test {
namespace {

// Drives editor::FilePickList and editor::ListDirectory with typed keys over real files, then
// reads the box back from the test machine's screen. Keys are queued before the call. A list that
// asks for one key more than was queued throws OutOfKeys, which leaves the box standing so that
// its rows, page line and title can be compared. Pick is for key sequences that end the list, Show
// for those that leave it waiting. Tests that change the process's current directory put it back
// before they end.
constexpr int kPickListRows = 16;  // the pick list box
// Entries 1 to 9 of 20: the range, the arrows, then the total. The down arrow stands alone because
// nothing comes before entry 1.
const std::string kPageLine20First = "\xCD\xCD[1-9]\xCD\xCD\xCD[\x19]\xCD\xCD\xCD[20]\xCD\xCD\xCD";

class PickListTest : public EditorTest {
 protected:
  // Files F01.TXT .. F<n>.TXT, numbered with two or three digits.
  void MakeFiles(int n, const char* format = "F%02d.TXT") {
    // The expected pages rely on name order, so the digits need zero padding. Past 99 files the
    // caller must pass a three-digit format, or F100 would sort between F10 and F11.
    for (int i = 1; i <= n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, format, i);
      Touch(name);
    }
  }
  // The pattern is taken by value because FilePickList rewrites its argument. The KeysLeft check
  // catches a list that ended before it had read every typed key; one that wants more keys fails
  // the test through the uncaught OutOfKeys.
  std::string Pick(std::string pattern, std::initializer_list<uint16_t> keysTyped) {
    m.Type(keysTyped);
    std::string picked = editor::FilePickList(pattern);
    EXPECT_EQ(m.KeysLeft(), 0u) << Picture();
    return picked;
  }
  // Types the keys and leaves the list on the screen (it is still waiting for a key).
  void Show(std::string pattern, std::initializer_list<uint16_t> keysTyped) {
    // The throw is itself a check: had one of the typed keys closed the list, the call would have
    // returned and the expectation failed.
    m.Type(keysTyped);
    EXPECT_THROW(editor::FilePickList(pattern), TestMachine::OutOfKeys);
  }
  // Rows 0 to 8 hold the entries, row 9 is bare, row 10 is the page line, and rows 11 to 15 hold
  // the commands from Quit to Next.
  std::string Row(int i) const { return BoxRow(kPickListRows, i); }
  std::string PageLine() const { return Row(10); }
};

// --- paging ------------------------------------------------------------------

struct PageCase {
  // Also becomes the GoogleTest case name, so it may hold only letters, digits and underscores.
  const char* name;
  std::vector<uint16_t> keys;
  const char* first;  // row 0
  const char* last;   // row 8
  std::string pageLine;
};

// ctest lists each case by its name.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PickListPaging : public PickListTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PickListPaging, ShowsTheRightNineOfTwenty) {
  MakeFiles(20);
  // A page holds nine entries and the last page is kept full. With 20 files, Next goes from 1 to
  // 10, and a second Next would start at 19 but is pulled back to 20 - 9 + 1 = 12. Previous then
  // starts at 12 - 9 = 3.
  const PageCase& c = GetParam();
  // Show takes an initializer_list, which cannot be built from the vector in the case, so the keys
  // are queued one at a time.
  for (uint16_t k : c.keys) m.TypeKey(k);
  std::string pattern = "*.txt";
  EXPECT_THROW(editor::FilePickList(pattern), TestMachine::OutOfKeys);
  EXPECT_EQ(Row(0), c.first) << Picture();
  EXPECT_EQ(Row(8), c.last) << Picture();
  EXPECT_EQ(PageLine(), c.pageLine) << Picture();
}

// A middle bracket with one arrow has three line characters on either side, one with both arrows
// has two.
const std::string kUp = "\x18", kDown = "\x19", kL2 = "\xCD\xCD", kL3 = "\xCD\xCD\xCD";
INSTANTIATE_TEST_SUITE_P(
    Keys, PickListPaging,
    ::testing::Values(
        PageCase{"FirstPage", {}, "<1> f01.txt", "<9> f09.txt", kPageLine20First},
        PageCase{"Next", {'n'}, "<1> f10.txt", "<9> f18.txt",
                 kL2 + "[10-18]" + kL2 + "[" + kUp + kDown + "]" + kL2 + "[20]" + kL3},
        PageCase{"NextTwicePullsBackToAFullLastPage", {'n', 'n'}, "<1> f12.txt", "<9> f20.txt",
                 kL2 + "[12-20]" + kL3 + "[" + kUp + "]" + kL3 + "[20]" + kL3},
        PageCase{"PreviousFromTheLastPage", {'n', 'n', 'p'}, "<1> f03.txt", "<9> f11.txt",
                 kL2 + "[3-11]" + kL2 + "[" + kUp + kDown + "]" + kL2 + "[20]" + kL3},
        PageCase{"Bottom", {'b'}, "<1> f12.txt", "<9> f20.txt",
                 kL2 + "[12-20]" + kL3 + "[" + kUp + "]" + kL3 + "[20]" + kL3},
        PageCase{"BottomThenTop", {'b', 't'}, "<1> f01.txt", "<9> f09.txt", kPageLine20First},
        PageCase{"PreviousOnTheFirstPageStays", {'p'}, "<1> f01.txt", "<9> f09.txt", kPageLine20First},
        PageCase{"NextOnTheLastPageStays", {'b', 'n'}, "<1> f12.txt", "<9> f20.txt",
                 kL2 + "[12-20]" + kL3 + "[" + kUp + "]" + kL3 + "[20]" + kL3},
        // The bar starts on the last row, Next: Enter pages like "n".
        PageCase{"EnterOnTheStartingBarIsNext", {keys::Enter}, "<1> f10.txt", "<9> f18.txt",
                 kL2 + "[10-18]" + kL2 + "[" + kUp + kDown + "]" + kL2 + "[20]" + kL3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickListTest, RowsBelowTheEntriesAndTheFixedRows) {
  MakeFiles(20);
  Show("*.txt", {});
  EXPECT_EQ(Row(9), "");
  EXPECT_EQ(Row(11), "<Q>uit");
  EXPECT_EQ(Row(12), "<T>op");
  EXPECT_EQ(Row(13), "<B>ottom");
  EXPECT_EQ(Row(14), "<P>revious");
  EXPECT_EQ(Row(15), "<N>ext");
}

TEST_F(PickListTest, PickingAfterPagingReturnsTheEntryShown) {
  MakeFiles(20);
  // A digit counts from the top of the page on screen: after two Nexts the page starts at entry
  // 12, so 1 gives 12; after one Previous it starts at 3, so 9 gives 3 + 8 = 11. Every call starts
  // again on the first page.
  EXPECT_EQ(Pick("*.txt", {'n', 'n', '1'}), "f12.txt");
  EXPECT_EQ(Pick("*.txt", {'n', 'n', 'p', '9'}), "f11.txt");
  EXPECT_EQ(Pick("*.txt", {'n', '5'}), "f14.txt");
}

TEST_F(PickListTest, ThreeEntriesLeaveTheOtherRowsBare) {
  MakeFiles(3);
  Show("*.txt", {});
  EXPECT_EQ(Row(2), "<3> f03.txt");
  // Rows without an entry keep their number, so row 3 reads "<4>" and nothing more.
  for (int i = 3; i < 9; ++i) EXPECT_EQ(Row(i), "<" + std::to_string(i + 1) + ">") << Picture();
  EXPECT_EQ(PageLine(), kL2 + "[1-3]" + kL3 + "[" + kDown + "]" + kL3 + "[3]" + kL3);
  // Choosing a numbered row without an entry ends the list with an empty name; it does not show
  // the box again.
  EXPECT_EQ(Pick("*.txt", {'5'}), "");
  EXPECT_EQ(Pick("*.txt", {'3'}), "f03.txt");
}

TEST_F(PickListTest, NoMatchGivesTheEmptyPageLineAndEmptyPicks) {
  Show(DosDir() + "nowhere\\*.*", {});
  // With no entries the range and the arrows are empty brackets and the total is 0. A directory
  // that does not exist looks the same as one without a match.
  EXPECT_EQ(PageLine(), kL3 + "[]\xCD\xCD\xCD\xCD[]\xCD\xCD\xCD\xCD[0]" + kL3) << Picture();
  EXPECT_EQ(Row(0), "<1>");
  EXPECT_EQ(Pick(DosDir() + "nowhere\\*.*", {'1'}), "");
  // Paging through zero entries must neither end the list nor move it off its empty page; the
  // final 9 is what closes it.
  EXPECT_EQ(Pick("*.none", {'b', 't', 'n', 'p', '9'}), "");
}

TEST_F(PickListTest, QuitAndEscReturnNothing) {
  MakeFiles(3);
  // Quitting gives the same empty string as choosing a row without an entry, so the result cannot
  // tell the two apart.
  EXPECT_EQ(Pick("*.txt", {'q'}), "");
  EXPECT_EQ(Pick("*.txt", {'Q'}), "");
  EXPECT_EQ(Pick("*.txt", {keys::Esc}), "");
}

// Keys that only show the box again: a pick afterwards still sees the first page.
TEST_F(PickListTest, TheEmptyRowThePageLineAndHelpOnlyShowTheBoxAgain) {
  // Twelve files make a second page. Had one of the keys below paged, the list would start at
  // entry 4 and the 2 would give f05.txt instead of f02.txt.
  MakeFiles(12);
  // Nine Downs from row 0 reach the bare row 9, and five Ups from row 15 reach the page line in
  // row 10.
  const std::vector<std::vector<uint16_t>> cases = {
      {'x'},
      {keys::Home, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down, keys::Down,
       keys::Down, keys::Down, keys::Enter},
      {keys::End, keys::Up, keys::Up, keys::Up, keys::Up, keys::Up, keys::Enter},
      {keys::Home, keys::Left, keys::Enter},  // Enter closes the lookup's "Does Not Exists." notice
  };
  for (const auto& c : cases) {
    for (uint16_t k : c) m.TypeKey(k);
    EXPECT_EQ(Pick("*.txt", {'2'}), "f02.txt") << "after " << c.size() << " keys" << Picture();
    // The flag is shared screen state, so a request left standing would outlast this call.
    EXPECT_FALSE(screen::S.HelpRequested);
  }
}

// --- names -----------------------------------------------------------------

struct NameCase {
  const char* name;
  const char* pattern;
  const char* shown;
  const char* picked;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the same namespace as
// NameCase.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class PickListNames : public PickListTest, public ::testing::WithParamInterface<NameCase> {};

// The four names start with different letters, so each pattern matches one entry and that entry is
// in row 0. "w*.*" must also match a name without a dot, as in DOS.
TEST_P(PickListNames, DirectoriesUpperWithBackslashFilesLower) {
  Touch("CONFIG.QVC");
  Touch("Mixed.Qvh");
  MakeDir("work");
  MakeDir("Data.Old");
  const NameCase& c = GetParam();
  Show(c.pattern, {});
  EXPECT_EQ(Row(0), std::string("<1> ") + c.shown) << Picture();
  EXPECT_EQ(Pick(c.pattern, {'1'}), c.picked);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PickListNames,
    ::testing::Values(NameCase{"UpperCaseFile", "c*.*", "config.qvc", "config.qvc"},
                      NameCase{"MixedCaseFile", "m*.*", "mixed.qvh", "mixed.qvh"},
                      NameCase{"Directory", "w*.*", "WORK\\", "WORK\\"},
                      NameCase{"DirectoryWithADot", "d*.old", "DATA.OLD\\", "DATA.OLD\\"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickListTest, ThePickedFileNameOpensTheFile) {
  Touch("CONFIG.QVC", "!!qvc-v2.0!!\r\n");
  std::string pattern = "*.qvc";
  m.Type({'1'});
  std::string picked = editor::FilePickList(pattern);
  // FilePickList has put the directory into the pattern, so the text up to its last backslash plus
  // the picked name is a full path. The name comes back in lower case while the file on disk is in
  // capitals, so the lookup must ignore case.
  std::string path = pattern.substr(0, pattern.rfind('\\') + 1) + picked;
  EXPECT_TRUE(platform::FileExists(path)) << path;
}

// Up to the widest the box holds (70 characters after "<1> ") a name shows whole.
TEST_F(PickListTest, LongNamesAreListedAndReturnedWhole) {
  for (const std::string& name : {std::string("a_configure_with_a_rather_long_name.qvc"),
                                 std::string(66, 'w') + ".qvc"}) {
    Touch(name);
    Show("*.qvc", {});
    EXPECT_EQ(Row(0), "<1> " + name) << Picture();
    EXPECT_EQ(Pick("*.qvc", {'1'}), name);
    EXPECT_TRUE(platform::FileExists(DosDir() + name));
    // Both names match "*.qvc"; if the first stayed, it would still hold row 0 in the next round.
    fs::remove(dir / name);
  }
}

// A name wider than the screen is cut where it is shown, never where it is returned.
TEST_F(PickListTest, NamesTooWideForTheBoxAreCutOnlyOnTheScreen) {
  const std::string file = std::string(100, 'f') + ".qvc";
  const std::string folder = std::string(90, 'd');
  Touch(file);
  MakeDir(folder);
  Show("*.qvc", {});
  EXPECT_EQ(Row(0), "<1> " + std::string(69, 'f') + "~") << Picture();
  Show("d*.*", {});
  // A directory gives up one more letter so that its backslash stays visible: 68 letters, "~" and
  // "\\" fill the same 70 columns as 69 letters and "~".
  EXPECT_EQ(Row(0), "<1> " + std::string(68, 'D') + "~\\") << Picture();
  EXPECT_EQ(m.stdoutText, "");

  EXPECT_EQ(Pick("*.qvc", {'1'}), file);
  EXPECT_TRUE(platform::FileExists(DosDir() + file));
  EXPECT_EQ(Pick("d*.*", {'1'}), Upper(folder) + "\\");
}

TEST_F(PickListTest, APatternTooWideForTheBoxShowsItsEnd) {
  const std::string deep = std::string(80, 'p');
  MakeDir(deep);
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before it is listed.
  std::ofstream(dir / deep / "notes.txt") << "x";
  const std::string pattern = DosDir() + deep + "\\*.txt";
  Show(pattern, {});
  EXPECT_EQ(m.stdoutText, "");
  // The title loses its front, not its end, so the file mask stays readable.
  EXPECT_NE(BoxTop(kPickListRows).find("...PPPP"), std::string::npos) << Picture();
  EXPECT_NE(BoxTop(kPickListRows).find("\\*.TXT"), std::string::npos) << Picture();
  EXPECT_EQ(Pick(pattern, {'1'}), "notes.txt");
}

TEST_F(PickListTest, AtMostHundredAndFiftyEntries) {
  MakeFiles(160, "F%03d.TXT");
  Show("*.txt", {'b'});
  // The ten files past the limit are the last by name, so the cut has to follow name order, not
  // the order in which the disk returns them. The last page starts at 150 - 9 + 1 = 142.
  EXPECT_EQ(Row(8), "<9> f150.txt") << Picture();
  EXPECT_EQ(PageLine(), kL2 + "[142-150]" + kL3 + "[" + kUp + "]" + kL3 + "[150]" + kL3);
}

// --- the pattern ------------------------------------------------------------

TEST_F(PickListTest, ABarePatternGetsTheCurrentDirectoryAndUpperCase) {
  std::string pattern = "*.qvc";
  m.Type({'q'});
  // The completed pattern is written back through the argument even when the list is quit.
  editor::FilePickList(pattern);
  EXPECT_EQ(pattern, Upper(DosDir()) + "*.QVC");

  Show("*.qvc", {});
  EXPECT_NE(BoxTop(kPickListRows).find(Upper(DosDir()) + "*.QVC"), std::string::npos) << Picture();
}

TEST_F(PickListTest, APatternWithADirectoryIsOnlyUpperCased) {
  std::string pattern = "c:\\no\\such\\dir\\x*.q?c";
  m.Type({'q'});
  editor::FilePickList(pattern);
  EXPECT_EQ(pattern, "C:\\NO\\SUCH\\DIR\\X*.Q?C");
}

// A pattern written with "/" names its directory as one with "\\" does: it
// gets no current directory in front and lists that directory.
TEST_F(PickListTest, APatternWrittenWithSlashesListsItsDirectory) {
  MakeFiles(2);
  // Moves away from the files' directory; otherwise a list that wrongly read the current directory
  // would find them too.
  fs::current_path("/");
  const std::string slashed = "C:" + dir.string() + "/*.txt";  // C:/tmp/qv-editor-.../*.txt
  std::string pattern = slashed;
  m.Type({'1'});
  const std::string picked = editor::FilePickList(pattern);
  EXPECT_EQ(pattern, Upper(slashed));
  EXPECT_EQ(picked, "f01.txt") << Picture();
  Show(slashed, {});
  // The pattern itself has no backslash, so one in the title could only come from a current
  // directory put in front.
  EXPECT_EQ(BoxTop(kPickListRows).find("\\"), std::string::npos) << "a second path in the title" << Picture();
  EXPECT_NE(BoxTop(kPickListRows).find(Upper(slashed)), std::string::npos) << Picture();
  fs::current_path(dir);
}

TEST_F(PickListTest, TheRootDirectoryIsWrittenWithOneBackslash) {
  fs::current_path("/");
  std::string pattern = "*.qvc";
  m.Type({'q'});
  editor::FilePickList(pattern);
  fs::current_path(dir);
  // The root already ends in a backslash, so joining it with the pattern must not add a second
  // one.
  EXPECT_EQ(pattern, "C:\\*.QVC");
}

// --- Directory --------------------------------------------------------------

TEST_F(PickListTest, DirectoryWithAnEmptyAnswerListsEverything) {
  MakeFiles(2);
  MakeDir("work");
  m.Type({keys::Enter});
  EXPECT_THROW(editor::ListDirectory(), TestMachine::OutOfKeys);
  EXPECT_NE(BoxTop(kPickListRows).find(Upper(DosDir()) + "*.*"), std::string::npos) << Picture();
  std::string rows;
  // Joining the rows with "|" lets the searches below match a whole entry, from the end of its
  // number to the end of its name, in whichever row it stands.
  for (int i = 0; i < 9; ++i) rows += Row(i) + "|";
  EXPECT_NE(rows.find("> f01.txt|"), std::string::npos) << rows;
  EXPECT_NE(rows.find("> f02.txt|"), std::string::npos) << rows;
  EXPECT_NE(rows.find("> WORK\\|"), std::string::npos) << rows;
}

TEST_F(PickListTest, DirectoryAsksWithItsPromptAndListsTheAnswer) {
  MakeFiles(3);
  // With no keys queued the call stops at the prompt, where the cursor must be visible.
  EXPECT_THROW(editor::ListDirectory(), TestMachine::OutOfKeys);
  EXPECT_NE(m.DumpText().find("Directory {* or ? = List Files}"), std::string::npos) << Picture();
  EXPECT_FALSE(m.GetCursorShape().hidden());

  m.TypeText("f0?.txt");
  // Enter sends the answer, and the 1 picks a file, which here does nothing more than close the
  // list.
  m.Type({keys::Enter, '1'});
  editor::ListDirectory();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_TRUE(m.GetCursorShape().hidden());
}

}  // namespace
}  // namespace qv::editor_test
