// The help viewer: the page box, its footer and commands, the searches that
// follow them, and the ways it ends.
#include "help/help.h"
#include "help_fixture.h"
#include "menus/menus.h"

namespace qv::help_test {
namespace {

// Runs the help viewer against small Help Files written for each test and reads the result from
// the test machine's screen and from the shared state in S, R and help::H. A test builds the file
// with Records, queues keys, and calls View, which returns true when the viewer ended and false
// when it ran out of keys with a page or notice still up. After a false return the screen can be
// read as the user would see it, by ShownName or Shows. R.ExactHelp lives outside the viewer and
// carries over from one View to the next, so tests that depend on it set it or start from off.
const std::string kFooterOff =
    "i=INDEX \xB3 f=FIND \xB3 t=TOP \xB3 \xC4\x10=AGAIN \xB3 \x11\xC4=NEXT \xB3 x=(OFF)";
const std::string kFooterOn =
    "i=INDEX \xB3 f=FIND \xB3 t=TOP \xB3 \xC4\x10=AGAIN \xB3 \x11\xC4=NEXT \xB3 x=(ON)";
const std::string kFooterContinue =
    "i=INDEX \xB3 f=FIND \xB3 t=TOP \xB3 \xC4\x10=AGAIN \xB3 \x11\xC4=NEXT \xB3 C=CONTINUE";

// A Help File as the system writes it: the version lines, then records of a
// name and text lines, each closed by "||" and two filler lines.
std::vector<std::string> Records(const std::vector<std::vector<std::string>>& records) {
  // These three lines take 9 + 9 + 4 = 22 bytes once each has its CR LF, so the first record
  // starts at offset 22.
  std::vector<std::string> lines{"!!qvh!!", "!!qvh!!", "||"};
  for (const std::vector<std::string>& r : records) {
    // The first string of a record is its name; the rest are text lines. An empty record is not
    // allowed, since r[0] and r.begin() + 1 are used unchecked.
    lines.push_back("||" + r[0] + "||");
    lines.insert(lines.end(), r.begin() + 1, r.end());
    lines.insert(lines.end(), {"||", " ", " "});
  }
  return lines;
}

class ViewerTest : public HelpTest {
 protected:
  // The name row of the page on show ("{name}"), or empty.
  std::string ShownName() const {
    // Rows are tried from the top, and the first one with a brace two columns right of a side
    // frame wins. The name row stands above the text, so a brace in the text cannot be taken for
    // it.
    for (int r = 0; r < platform::kRows; ++r) {
      const std::string row = m.RowText(r);
      // The frame, the box's blank fill, then the name in braces.
      const size_t frame = row.find('\xBA');
      if (frame == std::string::npos || row.compare(frame + 2, 1, "{") != 0) continue;
      const size_t close = row.find('}', frame);
      return row.substr(frame + 3, close - frame - 3);
    }
    return "";
  }
};

// The footer has 55 characters, so W is 59 and the box starts at column 10, row 10. The four rows
// are the name, two text lines and the end mark, which puts the bottom frame on row 15.
TEST_F(ViewerTest, ATwoLineRecordIsABoxOfFourRowsWithTheBarOnTheEndMark) {
  HelpFile(Records({{"Printing", "Pick the Option, then", "the Choice that prints."}}));
  EXPECT_FALSE(View("Printing", {}));
  // The footer is the widest text: W = its length + 4; n = 4 rows.
  const int W = int(kFooterOff.size()) + 4, x = (80 - W) / 2, y = (24 - 4) / 2;
  // The title has 18 characters and is centred inside the frame: 10 + 1 + 41 / 2 gives column 31.
  // It shows the topic in upper case, while the name row below keeps the file's spelling.
  EXPECT_EQ(m.TextAt(x + 1 + (W - 18) / 2, y, 18), "HELP on {PRINTING}") << Picture();
  EXPECT_EQ(m.TextAt(x + 2, y + 1, 10), "{Printing}");
  EXPECT_EQ(m.TextAt(x + 2, y + 2, 21), "Pick the Option, then");
  EXPECT_EQ(m.TextAt(x + 2, y + 3, 23), "the Choice that prints.");
  EXPECT_EQ(m.TextAt(x + 2, y + 4, 2), "||");
  EXPECT_EQ(uint8_t(m.TextAt(x, y + 5, 1)[0]), 0xC8) << "the bottom frame follows the end mark";
  EXPECT_EQ(m.TextAt(x + 1 + (W - int(kFooterOff.size())) / 2, y + 5, int(kFooterOff.size())), kFooterOff);
  EXPECT_EQ(m.AttrAt(x + 2, y + 4), 0x30) << "the bar: black on cyan";
  // A text line without the bar: yellow on blue.
  EXPECT_EQ(m.AttrAt(x + 2, y + 3), 0x1E);
  EXPECT_EQ(S.HelpTopic, "PRINTING");
  // The start is the offset of the record's name line, right behind the 22 bytes of version lines.
  EXPECT_EQ(help::H.TopicStart, 22);
  EXPECT_EQ(help::H.TopicEnd, 22 + 14 + 23 + 25);
  EXPECT_FALSE(S.StatusBoxShown);
}

// The second View starts with the setting the first one left on, so the same key turns it off
// again.
TEST_F(ViewerTest, XSwitchesExactHelpAndShowsTheTopicAgain) {
  HelpFile(Records({{"Printing", "one line"}}));
  EXPECT_FALSE(View("Printing", {keys::Char('x')}));
  EXPECT_TRUE(R.ExactHelp);
  EXPECT_TRUE(Shows(kFooterOn)) << Picture();
  EXPECT_EQ(ShownName(), "Printing");
  EXPECT_FALSE(View("Printing", {keys::Char('x')}));
  EXPECT_FALSE(R.ExactHelp) << "switched back";
  EXPECT_TRUE(Shows(kFooterOff));
}

TEST_F(ViewerTest, HelpToScreenFooterOffersContinue) {
  HelpFile(Records({{"Printing", "one line"}}));
  // With this mode set, the footer's last entry is C=CONTINUE in place of the Exact Help switch.
  S.KeepScreenMode = 1;
  EXPECT_FALSE(View("Printing", {}));
  EXPECT_TRUE(Shows(kFooterContinue)) << Picture();
}

// The match runs from the file's name to the topic: OPT occurs in OPT-1 and stands first in the
// file, so it hides the longer name until Exact Help is on.
TEST_F(ViewerTest, ExactHelpDecidesBetweenAnEarlierShortNameAndTheWholeName) {
  HelpFile(Records({{"opt", "about opt"}, {"opt-1", "about opt-1"}}));
  EXPECT_FALSE(View("Opt-1", {}));
  EXPECT_EQ(ShownName(), "opt") << "off: a name that occurs in the topic";
  R.ExactHelp = true;
  EXPECT_FALSE(View("Opt-1", {}));
  EXPECT_EQ(ShownName(), "opt-1") << "on: only the name itself, in any case";
}

// Printing comes first in the file but does not occur in HOW TO PRINT, so it is passed over; print
// does occur, and wins over the later full match by its place in the file.
TEST_F(ViewerTest, FindShowsTheFirstTopicWhoseNameOccursInTheWords) {
  HelpFile(Records({{"Printing", "x"}, {"print", "y"}, {"how to print", "z"}}));
  // These keys are queued ahead of the ones given to View, so the viewer reads f, the words, then
  // Enter.
  m.Type({keys::Char('f')});
  m.TypeText("how to print");
  EXPECT_FALSE(View("Printing", {keys::Enter}));
  EXPECT_EQ(ShownName(), "print") << Picture();
  EXPECT_EQ(S.HelpTopic, "HOW TO PRINT");
}

TEST_F(ViewerTest, FindWithExactHelpShowsOnlyTheTopicOfThoseWords) {
  HelpFile(Records({{"Printing", "x"}, {"print", "y"}, {"how to print", "z"}}));
  R.ExactHelp = true;
  m.Type({keys::Char('f')});
  m.TypeText("how to print");
  EXPECT_FALSE(View("Printing", {keys::Enter}));
  EXPECT_EQ(ShownName(), "how to print") << Picture();
}

// With Exact Help off, print would have answered these words. Here nothing matches, and the viewer
// ends without waiting for another key.
TEST_F(ViewerTest, FindWithExactHelpAndNoSuchTopicClosesTheViewer) {
  HelpFile(Records({{"Printing", "x"}, {"print", "y"}}));
  R.ExactHelp = true;
  m.Type({keys::Char('f')});
  m.TypeText("how to print");
  EXPECT_TRUE(View("Printing", {keys::Enter}));
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_FALSE(S.StatusBoxShown);
}

// The bar starts on the end mark, so Left needs no move first. The next topic is the next record
// in the file, and its bar stands on the end mark again, which lets a second Left go on to gamma.
TEST_F(ViewerTest, LeftArrowOnTheEndMarkShowsTheNextTopicAndAfterTheLastEnds) {
  HelpFile(Records({{"alpha", "a"}, {"beta", "b"}, {"gamma", "c"}}));
  R.ExactHelp = true;
  EXPECT_FALSE(View("alpha", {keys::Left}));
  EXPECT_EQ(ShownName(), "beta");
  EXPECT_FALSE(View("alpha", {keys::Left, keys::Left}));
  EXPECT_EQ(ShownName(), "gamma");
  EXPECT_TRUE(View("gamma", {keys::Left})) << "the last topic: the viewer closes";
  EXPECT_EQ(m.KeysLeft(), 0u);
}

TEST_F(ViewerTest, LeftArrowOnATextLineFollowsTheTopicItNames) {
  HelpFile(Records({{"Start", "see Printing"}, {"Printing", "how"}}));
  // Exact Help must be off: the whole line is the topic searched for, and no record is named "see
  // Printing", but the name Printing occurs in it.
  R.ExactHelp = false;
  // Up takes the bar from the end mark to the text line; without it Left would go to the next
  // record by position.
  EXPECT_FALSE(View("Start", {keys::Up, keys::Left}));
  EXPECT_EQ(ShownName(), "Printing") << Picture();
}

TEST_F(ViewerTest, IndexAndTopShowThoseTopics) {
  HelpFile(Records({{"index", "the topics"}, {"top", "how to start"}, {"Printing", "x"}}));
  EXPECT_FALSE(View("Printing", {keys::Char('i')}));
  EXPECT_EQ(ShownName(), "index");
  EXPECT_TRUE(S.HelpRequested);
  // Each View starts again from Printing, so t is tried on that page and not on the index page
  // shown before.
  EXPECT_FALSE(View("Printing", {keys::Char('t')}));
  EXPECT_EQ(ShownName(), "top");
}

// The search goes on behind the record on show and passes over "other", which does not match.
// After the second cho1-1 there is no further match, so another c ends the viewer.
TEST_F(ViewerTest, ContinueReadsOnToTheNextRecordOfTheSameName) {
  HelpFile(Records({{"cho1-1", "first"}, {"other", "x"}, {"cho1-1", "second"}}));
  R.ExactHelp = true;
  EXPECT_FALSE(View("Cho1-1", {keys::Char('c')}));
  EXPECT_TRUE(Shows("second")) << Picture();
  EXPECT_TRUE(View("Cho1-1", {keys::Char('c'), keys::Char('c')}));
}

TEST_F(ViewerTest, EscClosesAndEveryStatusBoxIsGone) {
  HelpFile(Records({{"Printing", "x"}}));
  EXPECT_TRUE(View("Printing", {keys::Esc}));
  EXPECT_FALSE(S.StatusBoxShown);
  EXPECT_EQ(ScreenText(m).find_first_not_of(" \n"), std::string::npos) << "the screen is as before";
}

// Both cases end at once without a key, unlike a missing Help File, which puts up a notice and
// waits.
TEST_F(ViewerTest, NothingIsShownWithoutAnIndexOrForAnUnknownTopic) {
  HelpFile(Records({{"Printing", "x"}}));
  EXPECT_TRUE(View("nothing of that name", {}));
  // HelpFile wrote this index beside the Help File. The topic is there, but without the index the
  // lookup finds nothing.
  fs::remove(dir / "demo.qvx");
  EXPECT_TRUE(View("Printing", {}));
  EXPECT_EQ(ScreenText(m).find_first_not_of(" \n"), std::string::npos) << Picture();
  EXPECT_EQ(m.stdoutText, "");
}

// View returns false because the notice waits for a key. The second file exists but does not begin
// with the version line.
TEST_F(ViewerTest, AMissingOrForeignHelpFileIsNamedInANotice) {
  const std::string path = R.ConfigureDir + kHelpName;
  EXPECT_FALSE(View("x", {}));
  EXPECT_TRUE(Shows("[" + path + "] Does Not Exists.")) << Picture();
  Put(kHelpName, "plain text\r\n");
  EXPECT_FALSE(View("x", {}));
  EXPECT_TRUE(Shows("[" + path + "] Is not a help files.")) << Picture();
}

// A page too wide for the screen counts as the next match. The title holds
// the topic, which holds the name of every match, so a topic too long for
// one page's title is too long for all: the viewer reads on through every
// match and ends as after the last, never on another page (the index).
TEST_F(ViewerTest, PagesTooWideToShowAreReadPastAndTheViewerEnds) {
  HelpFile(Records({{"Wide", "one"}, {"Wide", "two"}, {"index", "Wide", "Narrow"}}));
  const std::string topic = "wide" + std::string(62, 'w');
  EXPECT_TRUE(View(topic, {}));
  EXPECT_FALSE(Shows("HELP on")) << Picture();
  EXPECT_FALSE(m.stdoutText.empty()) << "the box was not refused";
  EXPECT_FALSE(S.StatusBoxShown);
}

TEST_F(ViewerTest, ARecordLongerThanThePageShowsWhatFitsAndItsEndMark) {
  std::vector<std::string> record{"long"};
  // Each line has at least 76 characters and there are 20 of them, so the record is too wide and
  // too long for the page.
  for (int i = 1; i <= 20; ++i) record.push_back("line " + std::to_string(i) + std::string(70, '.'));
  HelpFile(Records({record}));
  EXPECT_FALSE(View("long", {}));
  EXPECT_EQ(help::H.HelpPage.size(), size_t(help::kPageRows));
  // The last row is kept for the end mark even though text lines had to be left out, so the bar
  // still has its place to start.
  EXPECT_EQ(help::H.HelpPage.back(), "||");
  EXPECT_EQ(help::H.HelpPage[14].size(), help::kPageWidth);
}

// The end mark is the first line holding "||" anywhere, also beyond the 64
// characters a page row shows.
// The last record of a file cut short has no end mark: its lines show once.
TEST_F(ViewerTest, ARecordWithoutAnEndMarkShowsEachOfItsLinesOnce) {
  HelpFile({"!!qvh!!", "!!qvh!!", "||", "||open||", "first", "last"});
  EXPECT_FALSE(View("open", {}));
  EXPECT_EQ(help::H.HelpPage, (std::vector<std::string>{"{open}", "first", "last"})) << Picture();
}

// The end mark is the first line holding "||" anywhere, also beyond the 64
// characters a page row shows.
TEST_F(ViewerTest, AnEndMarkBeyondTheRowsWidthStillEndsTheRecord) {
  // The third page row is cut to 64 dashes, so its end mark is not visible, yet the page still
  // stops there with three rows: name, text and the cut line.
  HelpFile({"!!qvh!!", "||long||", "text", std::string(70, '-') + "||", "after", "||"});
  EXPECT_FALSE(View("long", {}));
  EXPECT_EQ(help::H.HelpPage.size(), 3u);
  EXPECT_EQ(help::H.HelpPage[2], std::string(64, '-'));
  EXPECT_FALSE(Shows("after")) << Picture();
}

// Offsets beyond 4 GB: the index leads the lookup straight there.
TEST_F(ViewerTest, ARecordBeyondFourGigabytesIsFound) {
  // The cast comes before the shift, since 5 << 30 (5,368,709,120) does not fit in a 32-bit int.
  const int64_t far = int64_t(5) << 30;
  Put(kHelpName, "!!qvh!!\r\n");
  fs::resize_file(dir / kHelpName, uintmax_t(far));
  {
    // Appending puts the record exactly at offset far. The inner block closes the stream, so the
    // bytes are written out before the viewer opens the file.
    std::ofstream out(dir / kHelpName, std::ios::binary | std::ios::app);
    out << "||faraway||\r\nat the end\r\n||\r\n";
  }
  // An index entry is four lines: the name, the decimal offset of the record's name line, and two
  // filler lines.
  Put("demo.qvx", "faraway\r\n" + std::to_string(far) + "\r\n \r\n \r\n");
  EXPECT_FALSE(View("faraway", {}));
  EXPECT_TRUE(Shows("at the end")) << Picture();
  EXPECT_EQ(help::H.TopicStart, far);
}

// --- Help to Screen ---------------------------------------------------------

class HelpToScreenTest : public ViewerTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    // cho1 comes first and would answer Cho1-1 with Exact Help off.
    HelpFile(Records({{"cho1", "the short name's text"}, {"cho1-1", "what Cho1-1 does"}}));
    // ChoiceRun takes only the Choice's number; the Option comes from R.
    R.CurrentOption = 0;
    menus::C.options[0].choices[0].action = GetParam();
  }
};

// The c asks for a further cho1-1 record. There is none, so the viewer ends and the run goes on to
// put the state back.
TEST_P(HelpToScreenTest, ShowsTheChoicesRecordAndCClosesIt) {
  const int action = GetParam();
  for (const bool exactBefore : {false, true}) {
    SCOPED_TRACE(exactBefore ? "Exact Help was on" : "Exact Help was off");
    // Called again for each pass, so the Help File and the Choice's Action are set anew before
    // every run.
    SetUp();
    m.Type({keys::Char('c')});
    R.ExactHelp = exactBefore;
    // Exact Help is on for the lookup: only cho1-1 is shown, so one c closes it
    // (with it off, cho1's page would come first and wait for another key).
    menus::ChoiceRun(0);
    EXPECT_EQ(m.KeysLeft(), 0u);
    EXPECT_EQ(S.KeepScreenMode, 0);
    EXPECT_FALSE(R.ExactHelp);  // off afterwards, whatever it was before
    EXPECT_EQ(S.FooterText, "Qovantrile v4.0");
    EXPECT_EQ(R.LeaveMenus, action == 12 || action == 14);
    // 13 and 14 leave the help box on the screen.
    EXPECT_EQ(Shows("what Cho1-1 does"), action >= 13) << Picture();
    EXPECT_FALSE(Shows("the short name's text")) << Picture();
    if (action == 12 || action == 14) {
      // The menus close with the cursor on the bottom line.
      EXPECT_EQ(m.CursorColumn(), 1);
      EXPECT_EQ(m.CursorRow(), 24);
    }
  }
}

// The Actions differ in two ways: 12 and 14 leave the menus, and 13 and 14 keep the help box on
// the screen.
INSTANTIATE_TEST_SUITE_P(Actions11To14, HelpToScreenTest, ::testing::Values(11, 12, 13, 14),
                         [](const auto& info) { return "Action" + std::to_string(info.param); });

}  // namespace
}  // namespace qv::help_test
