// The Help File index: rebuilt from the mark lines, with the byte offset of each.
#include "files/files.h"
#include "help/help.h"
#include "help/records.h"
#include "support/file_fixture.h"

namespace qv::help {
namespace {

namespace fs = std::filesystem;
using platform::TestMachine;
namespace keys = platform::keys;

// The tests share this fixture: a help text is written into the test directory, rebuilt into an
// index by ReIndexHelp, and read back as lines. An index is pairs of lines, a name and then its
// decimal byte offset, closed by two lines of one space.
class IndexTest : public testing::FileTest {
 protected:
  std::vector<std::string> Skeleton() const {
    return std::vector<std::string>(HelpSkeleton, HelpSkeleton + kHelpSkeletonLines);
  }
  // Each call overwrites the same demo.qvh, so one test can run many texts in turn. The key check
  // is an EXPECT because the fatal ASSERT form cannot be used in a function that returns a value.
  std::vector<std::string> IndexOf(const std::string& helpBytes) {
    Put("demo.qvh", helpBytes);
    ReIndexHelp("demo.qvh");
    EXPECT_EQ(m.KeysLeft(), 0u);
    return Lines("demo.qvx");
  }
};

// Pins the exact skeleton text, since the offsets expected in the next test depend on the length
// of every line before a mark.
TEST_F(IndexTest, SkeletonIsTwelveLinesOfTwoEmptyTopics) {
  const std::vector<std::string> want = {"!!qvh!!", "!!qvh!!", "||", "||qvhmark||", "||", " ", " ",
                                         "||top||", "||",      " ",  " ",           ""};
  EXPECT_EQ(Skeleton(), want);
}

TEST_F(IndexTest, SkeletonIndexesAtItsMarkLines) {
  // Each line counts with its two line-end bytes: 9 + 9 + 4 puts the first name at 22, and 13 + 4
  // + 3 + 3 more puts "top" at 45. The second version line and the bare bars add no entry.
  const std::vector<std::string> want = {"qvhmark", "22", "top", "45", " ", " "};
  EXPECT_EQ(IndexOf(Join(Skeleton())), want);
  EXPECT_FALSE(screen::S.StatusBoxShown);
}

TEST_F(IndexTest, MarkLinesAndNames) {
  struct Case {
    const char* what;
    std::string help;
    std::vector<std::string> index;
  };
  // A line is a mark when it holds two bars side by side and is longer than four characters. Its
  // name is what remains after two characters are cut from each end, so "ab||cd" gives "||", and a
  // trailing space leaves one bar in "Printing|".
  const Case cases[] = {
      {"bars alone are no mark line",
       "!!qvh!!\r\n||\r\n|||\r\n||||\r\n",
       {" ", " "}},
      {"the last two characters are cut whatever they are",
       "!!qvh!!\r\n||Printing|| \r\n",
       {"Printing|", "9", " ", " "}},
      {"two records of one name, in file order",
       "!!qvh!!\r\n||top||\r\na\r\n||\r\n||top||\r\nb\r\n||\r\n",
       {"top", "9", "top", "25", " ", " "}},
      {"only the version line",
       "!!qvh!!\r\n",
       {" ", " "}},
      {"version text in mixed case between words",
       "My !!QvH!! file\r\n||x1||\r\n",
       {"x1", "17", " ", " "}},
      {"bare line feeds count as one byte each",
       "!!qvh!!\n\n||a b||\ntext\n||\n",
       {"a b", "9", " ", " "}},
      {"a mark anywhere in a long enough line",
       "!!qvh!!\r\nab||cd\r\n",
       {"||", "9", " ", " "}},
      {"1Ah ends the file",
       "!!qvh!!\r\n||one||\r\n\x1A||two||\r\n",
       {"one", "9", " ", " "}},
  };
  for (const Case& c : cases) EXPECT_EQ(IndexOf(c.help), c.index) << c.what;
}

TEST_F(IndexTest, OffsetsGoBeyondSixtyFourKilobytes) {
  std::string help = "!!qvh!!\r\n";
  std::vector<std::string> want;
  for (int i = 0; i < 3000; ++i) {
    want.push_back("t" + std::to_string(i));
    // The offset is taken before the record is appended, so it is the position of the record's
    // first bar. The first is 9, just past the version line.
    want.push_back(std::to_string(help.size()));
    help += "||t" + std::to_string(i) + "||\r\nsome text of the topic\r\n||\r\n \r\n";
  }
  want.push_back(" ");
  want.push_back(" ");
  // Guards the test itself: a shorter text would never need an offset that overflows 16 bits.
  ASSERT_GT(help.size(), 70000u);
  EXPECT_EQ(IndexOf(help), want);
}

TEST_F(IndexTest, IndexNameReplacesTheExtension) {
  Put("DEMO.QVH", Join(Skeleton()));
  ReIndexHelp("DEMO.QVH");
  // The base name keeps its case, while the new extension is written in lower case.
  EXPECT_TRUE(fs::exists(dir / "DEMO.qvx"));
}

TEST_F(IndexTest, NotAHelpFileLeavesTheOldIndex) {
  Put("demo.qvh", "plain\r\n||top||\r\n");
  Put("demo.qvx", "old\r\n0\r\n \r\n \r\n");
  const std::string path = menus::R.ConfigureDir + "demo.qvh";
  // This run gets no keys, so the notice can be read while the call waits. The second run below
  // gets one key and goes to its end, and only then is the old index compared.
  const std::string shown = ScreenWhenWaiting({}, [] { ReIndexHelp("demo.qvh"); });
  EXPECT_NE(shown.find("[" + path + "] Is not a help files."), std::string::npos) << Picture();
  m.Type({keys::Char('c')});
  ReIndexHelp("demo.qvh");
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(Bytes("demo.qvx"), "old\r\n0\r\n \r\n \r\n");
}

// The lookup reads the index where the rebuild wrote it, whatever the
// Help File's extension.
TEST_F(IndexTest, LookupAndRebuildNameTheSameIndex) {
  // The names cover a usual extension, a short one, none at all, and a second dot, where only the
  // last part may be replaced.
  for (const char* name : {"demo.qvh", "x.h", "README", "a.b.qvh"}) {
    Put(name, Join(Skeleton()));
    ReIndexHelp(name);
    const std::string index = detail::IndexPathFor(menus::R.ConfigureDir, name);
    EXPECT_EQ(index, menus::R.ConfigureDir + IndexNameFor(name)) << name;
    EXPECT_TRUE(platform::FileExists(index)) << name << ": " << index;
  }
  EXPECT_FALSE(fs::exists(dir / "qvx")) << "x.h's index is not the bare extension";
}

TEST_F(IndexTest, MissingHelpFileIsNamedWithItsPath) {
  const std::string path = menus::R.ConfigureDir + "none.qvh";
  const std::string shown = ScreenWhenWaiting({}, [] { ReIndexHelp("none.qvh"); });
  EXPECT_NE(shown.find("[" + path + "] Does Not Exists."), std::string::npos) << Picture();
  m.Type({keys::Char('c')});
  ReIndexHelp("none.qvh");
  EXPECT_FALSE(fs::exists(dir / "none.qvx"));
}

// In a deep ConfigureDir the notices that name a Help File or its index
// show the end of the path, as the file dialogs do: the whole path made a box
// wider than the screen, which was refused ("range error") and said nothing.
TEST_F(IndexTest, ANoticeOfADeepDirectoryShowsTheEndOfThePath) {
  struct Case {
    const char* name;
    const char* helpBytes;  // nullptr: no Help File
    // A directory standing at the index's path makes creating the index file fail, which brings up
    // the "Not saved" notice.
    bool indexIsADirectory;
    std::function<void()> run;
    const char* shownEnd;
  };
  const Case cases[] = {
      {"re-index, no Help File", nullptr, false, [] { ReIndexHelp("demo.qvh"); },
       "below-it\\demo.qvh] Does Not Exists."},
      {"re-index, not a Help File", "plain\r\n", false, [] { ReIndexHelp("demo.qvh"); },
       "below-it\\demo.qvh] Is not a help files."},
      {"re-index, index not written", "!!qvh!!\r\n||top||\r\n||\r\n", true,
       [] { ReIndexHelp("demo.qvh"); }, "below-it\\demo.qvx] Error. Not saved."},
      {"viewer, no Help File", nullptr, false, [] { HelpViewer(menus::R.ConfigureDir, "demo.qvh"); },
       "below-it\\demo.qvh] Does Not Exists."},
      {"viewer, not a Help File", "plain\r\n", false,
       [] { HelpViewer(menus::R.ConfigureDir, "demo.qvh"); }, "below-it\\demo.qvh] Is not a help files."},
  };
  const fs::path deep = dir / "a-directory-with-a-long-name" / "and-another-below-it";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the case before left behind; otherwise its Help File, or the directory in the
    // index's place, would change the outcome of the next one.
    fs::remove_all(dir / "a-directory-with-a-long-name");
    fs::create_directories(deep);
    if (c.helpBytes) Put("a-directory-with-a-long-name/and-another-below-it/demo.qvh", c.helpBytes);
    if (c.indexIsADirectory) fs::create_directory(deep / "demo.qvx");
    menus::R.ConfigureDir = platform::DosPath(deep.string()) + "\\";
    // Without a path this long the notice might fit whole, and the check for the leading dots
    // would mean nothing.
    ASSERT_GT((menus::R.ConfigureDir + "demo.qvh").size(), 75u);
    m.stdoutText.clear();
    const std::string shown = ScreenWhenWaiting({}, c.run);
    EXPECT_EQ(m.stdoutText, "") << "the notice was refused";
    EXPECT_NE(shown.find("[..."), std::string::npos) << Picture();
    EXPECT_NE(shown.find(c.shownEnd), std::string::npos) << Picture();
    // Some cases expect the same words, so a notice left on the screen could satisfy a later case
    // that showed none.
    m.Screen().Clear();
  }
}

// Lines come whole, however long the system writes them; only a line past
// the safety limit is cut, and the reader goes on at the next line.
TEST_F(IndexTest, ReadLineDropsCarriageReturnsAndCutsOnlyBeyondItsLimit) {
  const std::string longest(files::kMaxLineLength, 'y');
  // The carriage return inside "a\rb" is dropped without ending the line, and "zzz" lies past the
  // limit, so it is lost instead of becoming a line of its own.
  Put("lines.txt", "a\rb\r\n" + std::string(400, 'x') + "\n" + longest + "zzz\r\nlast");
  std::optional<platform::DosFile> f =
      platform::DosFile::Open(menus::R.ConfigureDir + "lines.txt", platform::DosFile::Mode::Read);
  ASSERT_TRUE(f);
  EXPECT_EQ(files::ReadLine(*f), "ab");
  EXPECT_EQ(files::ReadLine(*f), std::string(400, 'x'));
  EXPECT_EQ(files::ReadLine(*f), longest);
  EXPECT_EQ(files::ReadLine(*f), "last");
  // Reading at the end gives an empty string, just as an empty line would, so Eof is what tells
  // the two apart.
  EXPECT_EQ(files::ReadLine(*f), "");
  EXPECT_TRUE(f->Eof());
}

}  // namespace
}  // namespace qv::help
