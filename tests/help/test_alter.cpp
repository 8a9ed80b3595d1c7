// Changes to the Configure's Help File: the five alterations on the skeleton,
// the rows a page writes, the questions, and what a failure leaves behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>

#include "help/help.h"
#include "help_fixture.h"
#include "support/disk_faults.h"
#include "support/temp_dir.h"

namespace qv::help_test {
namespace {

using help::AlterKind;
using help::H;

std::vector<std::string> Skeleton() {
  return std::vector<std::string>(help::HelpSkeleton, help::HelpSkeleton + help::kHelpSkeletonLines);
}

// The skeleton's record top: its mark line starts at 45, its end mark at 54.
constexpr int64_t kTopStart = 45, kTopEnd = 54;

// A 16-row editing page: the name, these text rows, fillers, the widener, "||".
std::vector<std::string> Page(const std::string& name, const std::vector<std::string>& text) {
  std::vector<std::string> page{"{" + name + "}"};
  page.insert(page.end(), text.begin(), text.end());
  page.resize(14, help::kFillerRow);
  page.push_back(std::string(58, ' '));
  page.push_back("||");
  return page;
}

class AlterTest : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    HelpFile(Skeleton());
    H.OnConfigureHelp = true;
    H.TopicStart = kTopStart;
    H.TopicEnd = kTopEnd;
    H.TopicMark = "||top||";
    S.HelpTopic = "TOP";
  }
  // Runs AlterHelp with the keys; its report, after checking every key was used.
  bool Alter(AlterKind kind, std::initializer_list<uint16_t> typed) {
    m.Type(typed);
    const bool went = help::AlterHelp(kind);
    EXPECT_EQ(m.KeysLeft(), 0u);
    return went;
  }
};

struct AlterCase {
  const char* name;
  AlterKind kind;
  char answer;
  std::vector<std::string> page;
  std::vector<std::string> file;  // the Help File afterwards
};

const std::vector<std::string> kSkeleton = Skeleton();

// A page of all thirteen text rows; the new file holds them all.
std::vector<std::string> ThirteenRows() {
  std::vector<std::string> rows;
  for (int i = 1; i <= 13; ++i) rows.push_back("Row " + std::to_string(i));
  return rows;
}
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b,
                                const std::vector<std::string>& c = {}) {
  a.insert(a.end(), b.begin(), b.end());
  a.insert(a.end(), c.begin(), c.end());
  return a;
}

const AlterCase kAlterCases[] = {
    {"Delete", AlterKind::Delete, 'c', Page("top", {}),
     {"!!qvh!!", "!!qvh!!", "||", "||qvhmark||", "||", " ", " ", " ", " ", ""}},
    {"Replace", AlterKind::Replace, 'c', Page("top", {"One line"}),
     {"!!qvh!!", "!!qvh!!", "||", "||qvhmark||", "||", " ", " ", "||top||", "One line", "||", " ", " ",
      ""}},
    {"InsertAfter", AlterKind::Insert, 'a', Page("new", {"New text"}),
     {"!!qvh!!", "!!qvh!!", "||", "||qvhmark||", "||", " ", " ", "||top||", "||", "||new||", "New text",
      "||", " ", " ", ""}},
    {"InsertBefore", AlterKind::Insert, 'b', Page("new", {"New text"}),
     {"!!qvh!!", "!!qvh!!", "||", "||qvhmark||", "||", " ", " ", "||new||", "New text", "||", "||top||",
      "||", " ", " ", ""}},
    {"Append", AlterKind::Append, 'c', Page("cho1-1", {"First", "Second"}),
     {"!!qvh!!", "!!qvh!!", "||", "||qvhmark||", "||", " ", " ", "||top||", "||", " ", " ", "",
      "||cho1-1||", "First", "Second", "||", " ", " "}},
    {"ReplaceWithThirteenRows", AlterKind::Replace, 'c', Page("top", ThirteenRows()),
     Concat({"!!qvh!!", "!!qvh!!", "||", "||qvhmark||", "||", " ", " ", "||top||"}, ThirteenRows(),
            {"||", " ", " ", ""})},
    {"AppendThirteenRows", AlterKind::Append, 'c', Page("new", ThirteenRows()),
     Concat({"!!qvh!!", "!!qvh!!", "||", "||qvhmark||", "||", " ", " ", "||top||", "||", " ", " ", "",
             "||new||"},
            ThirteenRows(), {"||", " ", " "})},
};

class AlterCases : public AlterTest, public ::testing::WithParamInterface<AlterCase> {};

TEST_P(AlterCases, GiveTheNewFileAndAMatchingIndex) {
  const AlterCase& c = GetParam();
  H.HelpPage = c.page;
  EXPECT_TRUE(Alter(c.kind, {keys::Char(c.answer)}));
  EXPECT_EQ(Lines(kHelpName), c.file);
  EXPECT_EQ(Lines("demo.qvx"), IndexFor(c.file));
  // Delete, Replace and Insert leave their new contents in qvr.qvt too.
  if (c.kind != AlterKind::Append) {
    EXPECT_EQ(Lines(help::kAlterTempFile), c.file);
  }
  EXPECT_FALSE(S.StatusBoxShown);
  EXPECT_EQ(S.FooterText, "Alter Help");
}

INSTANTIATE_TEST_SUITE_P(OnTheSkeleton, AlterCases, ::testing::ValuesIn(kAlterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlterTest, ReplacingThreeLinesByOneKeepsEverythingAround) {
  const std::vector<std::string> before{"!!qvh!!", "!!qvh!!", "||", "||a||", "x", "||", " ", " ",
                                        "||b||", "one", "two", "three", "||", " ", " ",
                                        "||c||", "y", "||"};
  HelpFile(before);
  // b's mark line starts at 22 + 7 + 3 + 4 + 3 + 3 = 42, its end mark after 7 + 5 + 5 + 7 bytes.
  H.TopicStart = 42;
  H.TopicEnd = 42 + 7 + 5 + 5 + 7;
  H.TopicMark = "||b||";
  S.HelpTopic = "B";
  H.HelpPage = Page("b", {"just one"});
  EXPECT_TRUE(Alter(AlterKind::Replace, {keys::Char('c')}));
  std::vector<std::string> want(before.begin(), before.begin() + 8);
  want.insert(want.end(), {"||b||", "just one", "||"});
  want.insert(want.end(), before.begin() + 13, before.end());
  EXPECT_EQ(Lines(kHelpName), want);
  EXPECT_EQ(Lines("demo.qvx"), IndexFor(want));
}

TEST_F(AlterTest, TheQuestionsNameTheTopicAndEscDeclinesEach) {
  struct Case {
    AlterKind kind;
    const char* title;
  };
  const Case cases[] = {
      {AlterKind::Delete, "Delete {TOP} from Help File"},
      {AlterKind::Replace, "Replace {TOP} in Help File"},
      {AlterKind::Insert, "Insert {TOP} in Help File"},
      {AlterKind::Append, "Append {TOP} to Help File"},
  };
  H.HelpPage = Page("top", {"changed"});
  const std::string before = Bytes(kHelpName);
  for (const Case& c : cases) {
    m.Screen().Clear();
    EXPECT_THROW(help::AlterHelp(c.kind), TestMachine::OutOfKeys);
    EXPECT_TRUE(Shows(c.title)) << Picture();
    EXPECT_FALSE(Alter(c.kind, {keys::Esc})) << c.title;
    EXPECT_EQ(Bytes(kHelpName), before) << c.title;
  }
  EXPECT_FALSE(fs::exists(dir / help::kAlterTempFile));
  EXPECT_FALSE(Alter(AlterKind::Insert, {keys::Char('q')})) << "Quit without inserting";
  EXPECT_FALSE(Alter(AlterKind::Replace, {keys::Char('a')})) << "Abort";
  EXPECT_EQ(Bytes(kHelpName), before);
}

TEST_F(AlterTest, OnlyTextRowsAreWrittenAndABlankRowStays) {
  H.HelpPage = Page("cho1-1", {"First", "", " ", help::kFillerRow, "Last"});
  EXPECT_TRUE(Alter(AlterKind::Append, {keys::Char('c')}));
  const std::vector<std::string> lines = Lines(kHelpName);
  const std::vector<std::string> tail(lines.end() - 7, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"||cho1-1||", "First", " ", "Last", "||", " ", " "}));
}

// On the page of a new topic (no record on show, TopicEnd 0) Replace and
// Insert Before stop; Insert After goes after the lines that start at or
// before offset 0: the first.
TEST_F(AlterTest, ReplaceAndInsertBeforeNeedARecordOnShow) {
  H.TopicStart = H.TopicEnd = 0;
  H.TopicMark.clear();
  H.HelpPage = Page("new", {"text"});
  const std::string before = Bytes(kHelpName);
  EXPECT_TRUE(Alter(AlterKind::Replace, {keys::Char('c')}));
  EXPECT_TRUE(Alter(AlterKind::Insert, {keys::Char('b')}));
  EXPECT_EQ(Bytes(kHelpName), before);
  EXPECT_FALSE(fs::exists(dir / help::kAlterTempFile));

  EXPECT_TRUE(Alter(AlterKind::Insert, {keys::Char('a')}));
  std::vector<std::string> want = Skeleton();
  want.insert(want.begin() + 1, {"||new||", "text", "||"});
  EXPECT_EQ(Lines(kHelpName), want);
  EXPECT_EQ(Lines("demo.qvx"), IndexFor(want));
}

// Insert After on a last record whose end mark ends the file puts the new
// record after it, at the end; a file cut short meanwhile, so that the end
// mark is no longer there, is refused and left as it is.
TEST_F(AlterTest, InsertAfterTheLastRecordGoesAtTheEndOfTheFile) {
  const std::vector<std::string> before{"!!qvh!!", "!!qvh!!", "||", "||a||", "x", "||"};
  HelpFile(before);
  H.TopicStart = 22;
  H.TopicEnd = 22 + 7 + 3;
  H.TopicMark = "||a||";
  S.HelpTopic = "A";
  H.HelpPage = Page("new", {"New text"});
  EXPECT_TRUE(Alter(AlterKind::Insert, {keys::Char('a')}));
  const std::vector<std::string> want = Concat(before, {"||new||", "New text", "||"});
  EXPECT_EQ(Lines(kHelpName), want);
  EXPECT_EQ(Lines("demo.qvx"), IndexFor(want));

  const std::vector<std::string> cut(before.begin(), before.end() - 1);
  HelpFile(cut);
  const std::string cutBytes = Bytes(kHelpName);
  m.Type({keys::Char('a')});
  EXPECT_THROW(help::AlterHelp(AlterKind::Insert), TestMachine::OutOfKeys);
  EXPECT_TRUE(Shows("[" + R.ConfigureDir + kHelpName + "] Operation Failed")) << Picture();
  EXPECT_EQ(Bytes(kHelpName), cutBytes);
}

TEST_F(AlterTest, ARecordOfTheSystemsHelpFileIsNotChangedInTheConfiguresFile) {
  H.OnConfigureHelp = false;
  H.HelpPage = Page("top", {"text"});
  const std::string before = Bytes(kHelpName);
  for (AlterKind kind : {AlterKind::Delete, AlterKind::Replace, AlterKind::Insert})
    EXPECT_FALSE(Alter(kind, {}));
  EXPECT_EQ(Bytes(kHelpName), before);
  EXPECT_TRUE(Alter(AlterKind::Append, {keys::Char('c')})) << "a new record may still go there";
}

TEST_F(AlterTest, AppendToAMissingHelpFileFails) {
  fs::remove(dir / kHelpName);
  H.HelpPage = Page("x", {"text"});
  m.Type({keys::Char('c')});
  EXPECT_THROW(help::AlterHelp(AlterKind::Append), TestMachine::OutOfKeys);
  EXPECT_TRUE(Shows("[" + R.ConfigureDir + kHelpName + "] Operation failed.")) << Picture();
  EXPECT_FALSE(fs::exists(dir / kHelpName));
}

// The old text stays byte for byte: a line longer than any record's, a lone
// CR; a final 1Ah is written over, as appending at the end would.
TEST_F(AlterTest, AppendKeepsTheOldTextAsItWas) {
  const std::string old = "!!qvh!!\r\n" + std::string(300, 'x') + "\r\na\rb\r\n";
  Put(kHelpName, old + "\x1A");
  H.HelpPage = Page("new", {"text"});
  EXPECT_TRUE(Alter(AlterKind::Append, {keys::Char('c')}));
  EXPECT_EQ(Bytes(kHelpName), old + "||new||\r\ntext\r\n||\r\n \r\n \r\n");
  // A lone CR that ends the file stays too; the line then gets its end.
  Put(kHelpName, "!!qvh!!\r\nlast\r");
  EXPECT_TRUE(Alter(AlterKind::Append, {keys::Char('c')}));
  EXPECT_EQ(Bytes(kHelpName), "!!qvh!!\r\nlast\r\r\n||new||\r\ntext\r\n||\r\n \r\n \r\n");
}

// A Help File edited by hand often lacks its last CR LF: the new mark line
// must still begin a line of its own, or the record could never be found and
// the old last record would lose its end mark.
TEST_F(AlterTest, AppendEndsAnUnterminatedLastLineFirst) {
  const std::string old = Join({"!!qvh!!", "!!qvh!!", "||", "||top||", "Text"}) + "||";
  for (const std::string& tail : {std::string(), std::string("\x1A")}) {
    Put(kHelpName, old + tail);
    H.HelpPage = Page("newtopic", {"text"});
    EXPECT_TRUE(Alter(AlterKind::Append, {keys::Char('c')}));
    EXPECT_EQ(Bytes(kHelpName), old + "\r\n||newtopic||\r\ntext\r\n||\r\n \r\n \r\n");
    EXPECT_EQ(Lines("demo.qvx"), IndexFor(Lines(kHelpName)));
    EXPECT_EQ(Lines("demo.qvx")[2], "newtopic");
  }
}

TEST_F(AlterTest, AFailedAppendLeavesTheHelpFileWhole) {
  H.HelpPage = Page("new", {"text"});
  const std::string before = Bytes(kHelpName);
  fs::permissions(dir / kHelpName, fs::perms::owner_read);
  m.Type({keys::Char('c')});
  EXPECT_THROW(help::AlterHelp(AlterKind::Append), TestMachine::OutOfKeys);
  EXPECT_TRUE(Shows("[" + R.ConfigureDir + kHelpName + "] Operation failed.")) << Picture();
  EXPECT_TRUE(Alter(AlterKind::Append, {keys::Char('c'), keys::Enter}));
  EXPECT_EQ(Bytes(kHelpName), before);
  EXPECT_EQ(fs::status(dir / kHelpName).permissions(), fs::perms::owner_read);
}

// The Help File cannot be replaced: it stays exactly as it was, the notice
// names it, the index is not rebuilt, and the new contents wait in qvr.qvt.
TEST_F(AlterTest, AFailedReplacementLeavesTheHelpFileWhole) {
  H.HelpPage = Page("top", {"One line"});
  const std::string before = Bytes(kHelpName);
  const std::string indexBefore = Bytes("demo.qvx");
  fs::permissions(dir / kHelpName, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  m.Type({keys::Char('c')});
  EXPECT_THROW(help::AlterHelp(AlterKind::Replace), TestMachine::OutOfKeys);
  EXPECT_TRUE(Shows("[" + R.ConfigureDir + kHelpName + "] Operation Failed")) << Picture();
  EXPECT_TRUE(Alter(AlterKind::Replace, {keys::Char('c'), keys::Enter}));
  EXPECT_EQ(Bytes(kHelpName), before);
  EXPECT_EQ(Bytes("demo.qvx"), indexBefore);
  EXPECT_EQ(Lines(help::kAlterTempFile)[8], "One line");
  EXPECT_FALSE(S.HelpRequested);
}

TEST_F(AlterTest, AReplacedHelpFileKeepsItsMode) {
  fs::permissions(dir / kHelpName, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  H.HelpPage = Page("top", {"One line"});
  EXPECT_TRUE(Alter(AlterKind::Replace, {keys::Char('c')}));
  EXPECT_EQ(fs::status(dir / kHelpName).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Lines(kHelpName)[8], "One line");
}

// A link planted under the temporary file's name is taken away, never written through.
TEST_F(AlterTest, ALinkNamedLikeTheTemporaryFileIsNotFollowed) {
  Put("victim", "keep me\r\n");
  fs::create_symlink(dir / "victim", dir / help::kAlterTempFile);
  H.HelpPage = Page("top", {"One line"});
  EXPECT_TRUE(Alter(AlterKind::Replace, {keys::Char('c')}));
  EXPECT_EQ(Bytes("victim"), "keep me\r\n");
  EXPECT_FALSE(fs::is_symlink(dir / help::kAlterTempFile));
  EXPECT_EQ(Lines(help::kAlterTempFile)[8], "One line");
  EXPECT_EQ(Lines(kHelpName)[8], "One line");
}

TEST_F(AlterTest, ATemporaryFileThatCannotBeMadeStopsTheChange) {
  fs::create_directories(dir / help::kAlterTempFile / "inside");
  H.HelpPage = Page("top", {"One line"});
  const std::string before = Bytes(kHelpName);
  m.Type({keys::Char('c')});
  EXPECT_THROW(help::AlterHelp(AlterKind::Delete), TestMachine::OutOfKeys);
  EXPECT_TRUE(Shows("[" + R.ConfigureDir + help::kAlterTempFile + "] unable to create.")) << Picture();
  EXPECT_EQ(Bytes(kHelpName), before);
}

// --- what others can read, and another copy beside this one ---------------------------

mode_t ModeOf(const fs::path& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Sets the umask for its lifetime.
class Umask {
 public:
  explicit Umask(mode_t m) : old_(umask(m)) {}
  ~Umask() { umask(old_); }

 private:
  mode_t old_;
};

// qvr.qvt and the index are copies of what the Help File holds: with umask 022
// a new one would be readable by everyone. Each takes the Help File's bits at
// most (its own too, when the index exists already), also when the Help File
// is reached through a link, another user's included.
TEST_F(AlterTest, TheTemporaryFileAndTheIndexAreNoMoreReadableThanTheHelpFile) {
  enum class Link { None, Own, Foreign };
  struct Case {
    const char* name;
    mode_t help;
    mode_t oldIndex;  // 0: no index before
    Link link;
    mode_t temp, index;
  };
  const Case cases[] = {
      {"private", 0600, 0, Link::None, 0600, 0600},
      {"group, old index for all", 0640, 0644, Link::None, 0640, 0640},
      {"for all, private old index", 0644, 0600, Link::None, 0644, 0600},
      {"through the user's link", 0600, 0, Link::Own, 0600, 0600},
      {"through another user's link", 0600, 0, Link::Foreign, 0600, 0600},
  };
  const Umask open(022);
  fs::create_directory(dir / "private");
  for (const Case& c : cases) {
    if (c.link == Link::Foreign && geteuid() != 0) {
      std::cout << "[ SKIPPED  ] " << c.name << ": needs root to give a link to another user\n";
      continue;
    }
    for (const char* name : {kHelpName, "demo.qvx", help::kAlterTempFile}) fs::remove(dir / name);
    const fs::path help = c.link == Link::None ? dir / kHelpName : dir / "private" / "real.qvh";
    std::ofstream(help, std::ios::binary) << Join(Skeleton());
    chmod(help.c_str(), c.help);
    if (c.link != Link::None) fs::create_symlink(help, dir / kHelpName);
    if (c.link == Link::Foreign) {
      ASSERT_EQ(lchown((dir / kHelpName).c_str(), 65534, 65534), 0);
    }
    if (c.oldIndex != 0) {
      Put("demo.qvx", "top\r\n45\r\n \r\n \r\n");
      chmod((dir / "demo.qvx").c_str(), c.oldIndex);
    }
    H.HelpPage = Page("top", {});
    // Another user's link is never replaced: the change stops at the Help File.
    m.Type({keys::Char('c')});
    if (c.link == Link::Foreign) m.Type({keys::Char('c')});
    EXPECT_TRUE(help::AlterHelp(AlterKind::Delete)) << c.name;
    help::ReIndexHelp(kHelpName);
    EXPECT_EQ(m.KeysLeft(), 0u) << c.name;
    EXPECT_EQ(Lines(help::kAlterTempFile)[7], " ") << c.name << ": the new contents";
    EXPECT_EQ(ModeOf(dir / help::kAlterTempFile), c.temp) << c.name;
    EXPECT_EQ(ModeOf(dir / "demo.qvx"), c.index) << c.name;
    EXPECT_EQ(ModeOf(help), c.help) << c.name;
  }
  // The index of a read-only Help File can be made again and again.
  for (const char* name : {kHelpName, "demo.qvx"}) fs::remove(dir / name);
  Put(kHelpName, Join(Skeleton()));
  chmod((dir / kHelpName).c_str(), 0400);
  for (int i = 0; i < 2; ++i) help::ReIndexHelp(kHelpName);
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(ModeOf(dir / "demo.qvx"), 0600u);
  EXPECT_FALSE(Shows("Not saved")) << Picture();
}

// Two copies of the program altering help in one directory share the name
// qvr.qvt. Each change must put in the Help File what it built itself, never
// what the other copy left under that name meanwhile; qvr.qvt still holds
// the last contents afterwards. The other copy here is a process that puts
// its own contents in place under that name again and again.
TEST_F(AlterTest, AnotherCopysTemporaryFileNeverEntersTheHelpFile) {
  constexpr int kRecords = 40;
  const auto name = [](int k) { return std::string(k < 10 ? "r0" : "r") + std::to_string(k); };
  std::vector<std::string> lines{"!!qvh!!", "!!qvh!!", "||"};
  for (int k = 0; k < kRecords; ++k) lines.insert(lines.end(), {"||" + name(k) + "||", "text " + name(k), "||"});
  HelpFile(lines);

  const std::string theirs = "!!qvh!!\r\n||theirs||\r\nTheir text\r\n||\r\n";
  const std::string tempPath = (dir / help::kAlterTempFile).string();
  const std::string theirTemp = (dir / ".theirs.tmp").string();
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    alarm(120);  // it stops by itself should the test never end it
    for (int i = 0; i < 10000000; ++i) {
      const int fd = ::open(theirTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0) _exit(1);
      if (write(fd, theirs.data(), theirs.size()) != ssize_t(theirs.size())) _exit(1);
      close(fd);
      rename(theirTemp.c_str(), tempPath.c_str());
    }
    _exit(0);
  }
  const auto stopOther = [&] {
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
  };
  // The first record goes each time; the rest moves up to its place.
  constexpr int64_t kFirst = 22, kRecordBytes = 9 + 10;
  for (int k = 0; k < kRecords; ++k) {
    H.TopicStart = kFirst;
    H.TopicEnd = kFirst + kRecordBytes;
    H.TopicMark = "||" + name(k) + "||";
    S.HelpTopic = platform::StrUpper(name(k));
    m.Type({keys::Char('c')});
    std::string notice;
    try {
      EXPECT_TRUE(help::AlterHelp(AlterKind::Delete));
    } catch (const TestMachine::OutOfKeys&) {
      notice = Picture();
    }
    lines.erase(lines.begin() + 3, lines.begin() + 6);
    if (!notice.empty() || Lines(kHelpName) != lines) {
      stopOther();
      FAIL() << "deleting " << name(k) << " showed:\n" << notice << "\nand left:\n" << Bytes(kHelpName);
    }
  }
  stopOther();
  // Alone again: qvr.qvt holds what the last change made.
  HelpFile(Skeleton());
  H.TopicStart = kTopStart;
  H.TopicEnd = kTopEnd;
  H.TopicMark = "||top||";
  EXPECT_TRUE(Alter(AlterKind::Delete, {keys::Char('c')}));
  EXPECT_EQ(Bytes(help::kAlterTempFile), Bytes(kHelpName));
}

// --- every change against a failing disk and a file changed meanwhile ---------------

// What goes wrong, and when: before the change starts, or while its question
// waits for the user (another copy of the program, or an editor, acts then).
enum class Fault {
  FullDisk,           // no write gets past a few bytes
  ReadOnlyDirectory,  // nothing can be made in ConfigureDir
  ReadOnlyHelpFile,   // the new contents can be built, not put in place
  HelpFileRemoved,    // while asked: the Help File is deleted
  RecordMoved,        // while asked: another copy inserted a record before it
  FileGrown,          // while asked: another copy appended a record; this one stays put
};

struct Change {
  const char* name;
  AlterKind kind;
  char answer;
};
const Change kChanges[] = {
    {"Append", AlterKind::Append, 'c'},   {"InsertAfter", AlterKind::Insert, 'a'},
    {"InsertBefore", AlterKind::Insert, 'b'}, {"Replace", AlterKind::Replace, 'c'},
    {"Delete", AlterKind::Delete, 'c'},
};

struct FaultCase {
  const char* name;
  Fault fault;
  // The notice after the path in brackets, for Append and for the others
  // ("" none: the change is made); `temp` when it names qvr.qvt.
  const char* appendNotice;
  const char* changeNotice;
  bool changeNamesTemp;
  testing::Disk disk = testing::Disk::AsItIs;
};
const FaultCase kFaults[] = {
    {"FullDisk", Fault::FullDisk, "Operation failed.", "unable to create.", true, testing::Disk::Full},
    {"ReadOnlyDirectory", Fault::ReadOnlyDirectory, "Operation failed.", "unable to create.", true,
     testing::Disk::ReadOnlyDirectory},
    {"ReadOnlyHelpFile", Fault::ReadOnlyHelpFile, "Operation failed.", "Operation Failed", false},
    {"HelpFileRemoved", Fault::HelpFileRemoved, "Operation failed.", "Does Not Exists.", false},
    {"RecordMoved", Fault::RecordMoved, "", "Operation Failed", false},
    {"FileGrown", Fault::FileGrown, "", "", false},
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }
void PrintTo(const FaultCase& f, std::ostream* os) { *os << f.name; }

std::vector<std::string> With(std::vector<std::string> lines, size_t at, const std::vector<std::string>& more) {
  lines.insert(lines.begin() + ptrdiff_t(at), more.begin(), more.end());
  return lines;
}
// The Help File as the other copy leaves it.
const std::vector<std::string> kMoved = With(Skeleton(), 7, {"||mine||", "Mine", "||"});
const std::vector<std::string> kGrown = With(Skeleton(), 12, {"||theirs||", "Their text", "||", " ", " "});

class AlterFaults : public AlterTest,
                    public ::testing::WithParamInterface<std::tuple<Change, FaultCase>> {};

TEST_P(AlterFaults, LeaveTheFileWholeAndSayWhatFailed) {
  // Named references, not a structured binding: clang 14 cannot capture one
  // in the lambdas below.
  const Change& change = std::get<0>(GetParam());
  const FaultCase& fault = std::get<1>(GetParam());
  const bool append = change.kind == AlterKind::Append;
  H.HelpPage = Page("new", {"New text"});
  const std::string indexBefore = Bytes("demo.qvx");
  std::string helpBefore = Bytes(kHelpName);

  // While the question waits; then the screen as the notice, if any, waits.
  std::string noticeScreen;
  m.onNextKey = [&] {
    switch (fault.fault) {
      case Fault::HelpFileRemoved: fs::remove(dir / kHelpName); break;
      case Fault::RecordMoved: Put(kHelpName, Join(kMoved)); break;
      case Fault::FileGrown: Put(kHelpName, Join(kGrown)); break;
      default: break;
    }
    helpBefore = fs::exists(dir / kHelpName) ? Bytes(kHelpName) : "";
    m.onNextKey = [&] { noticeScreen = m.DumpText(); };
  };
  if (fault.fault == Fault::ReadOnlyHelpFile) fs::permissions(dir / kHelpName, fs::perms::owner_read);
  m.Type({keys::Char(change.answer), keys::Char('c')});
  {
    const testing::RefusingDisk disk(fault.disk, dir.string());
    if (!disk.ok) GTEST_SKIP() << "cannot make the directory read-only here";
    EXPECT_TRUE(help::AlterHelp(change.kind)) << "went past its question";
  }

  const std::string notice = append ? fault.appendNotice : fault.changeNotice;
  if (notice.empty()) {
    // Made: the change is in the file and the index matches it.
    EXPECT_EQ(m.KeysLeft(), 1u) << "no notice was shown";
    const std::vector<std::string> lines = Lines(kHelpName);
    const std::set<std::string> has(lines.begin(), lines.end());
    EXPECT_EQ(has.count("||new||"), change.kind == AlterKind::Delete ? 0u : 1u);
    EXPECT_EQ(has.count("||top||"), change.kind == AlterKind::Replace || change.kind == AlterKind::Delete ? 0u : 1u);
    if (change.kind == AlterKind::Replace) {
      EXPECT_EQ(lines[7], "||new||");
    }
    // What the other copy wrote stays.
    EXPECT_EQ(has.count("||theirs||"), fault.fault == Fault::FileGrown ? 1u : 0u);
    EXPECT_EQ(has.count("||mine||"), fault.fault == Fault::RecordMoved ? 1u : 0u);
    EXPECT_EQ(Lines("demo.qvx"), IndexFor(lines));
    return;
  }
  // Failed: the notice names the file, the Help File is as it was before the
  // change (or as the other copy left it), and the index was not rebuilt.
  const std::string named = R.ConfigureDir + (fault.changeNamesTemp && !append ? help::kAlterTempFile : kHelpName);
  EXPECT_EQ(m.KeysLeft(), 0u) << "a notice took the key";
  EXPECT_NE(noticeScreen.find("[" + named + "] " + notice), std::string::npos) << noticeScreen;
  EXPECT_FALSE(S.HelpRequested);
  if (fault.fault == Fault::HelpFileRemoved) {
    EXPECT_FALSE(fs::exists(dir / kHelpName)) << "no Help File made anew";
  } else {
    EXPECT_EQ(Bytes(kHelpName), helpBefore);
  }
  EXPECT_EQ(Bytes("demo.qvx"), indexBefore);
  // Only the new contents built before the Help File refused them stay behind.
  std::set<std::string> names{"demo.qvx"};
  if (fault.fault != Fault::HelpFileRemoved) names.insert(kHelpName);
  if (fault.fault == Fault::ReadOnlyHelpFile && !append) names.insert(help::kAlterTempFile);
  EXPECT_EQ(Names(), names);
}

INSTANTIATE_TEST_SUITE_P(EveryChange, AlterFaults,
                         ::testing::Combine(::testing::ValuesIn(kChanges), ::testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// --- the page editor ----------------------------------------------------------

class PageEditorTest : public AlterTest {
 protected:
  void SetUp() override {
    AlterTest::SetUp();
    S.SearchWordsMode = true;
  }
};

TEST_F(PageEditorTest, UpOnRowOneBeepsAndMovesToTheName) {
  std::vector<std::string> page = Page("cho1-1", {});
  m.Type({keys::Up});
  EXPECT_THROW(help::HelpPageEditor("Edit HELP on {CHO1-1}", page, 16), TestMachine::OutOfKeys);
  EXPECT_EQ(m.beeps, 1);
  // A 16-row box: y = 4; row 0 of the page is screen row 5.
  EXPECT_EQ(m.CursorRow(), 5);
  EXPECT_EQ(m.TextAt(m.CursorColumn(), 5, 8), "{cho1-1}");
}

TEST_F(PageEditorTest, TypedRowsAndANewNameAreAppended) {
  std::vector<std::string> page = Page("cho1-1", {});
  m.Type({keys::Up});
  m.TypeText("{cho1-2}");
  m.Type({keys::Enter});
  m.TypeText("First");
  m.Type({keys::Enter});
  m.TypeText("Second");
  m.Type({keys::Ctrl('a'), keys::Char('c')});
  EXPECT_TRUE(help::HelpPageEditor("Edit HELP on {CHO1-1}", page, 16));
  EXPECT_EQ(m.KeysLeft(), 0u);
  const std::vector<std::string> lines = Lines(kHelpName);
  const std::vector<std::string> tail(lines.end() - 6, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"||cho1-2||", "First", "Second", "||", " ", " "}));
  EXPECT_EQ(S.EditExitCode, 0);
}

TEST_F(PageEditorTest, EscDropsThePageAndTheScreenIsAsBefore) {
  std::vector<std::string> page = Page("top", {});
  m.TypeText("typed");
  m.Type({keys::Esc});
  const std::string before = Bytes(kHelpName);
  EXPECT_FALSE(help::HelpPageEditor("Edit HELP on {TOP}", page, 16));
  EXPECT_EQ(Bytes(kHelpName), before);
  EXPECT_EQ(ScreenText(m).find_first_not_of(" \n"), std::string::npos) << Picture();
}

// The widener gives every field room for 61 characters.
TEST_F(PageEditorTest, ARowHoldsSixtyOneCharacters) {
  std::vector<std::string> page = Page("top", {});
  const std::string typed = std::string(60, 'a') + "bc";
  m.TypeText(typed);
  m.Type({keys::Esc});
  EXPECT_FALSE(help::HelpPageEditor("Edit HELP on {TOP}", page, 16));
  EXPECT_EQ(page[1], typed.substr(0, 61));
}

TEST_F(PageEditorTest, EnterOnTheLastTextRowStaysThere) {
  std::vector<std::string> page = Page("top", {});
  for (int i = 0; i < 15; ++i) m.Type({keys::Enter});
  m.TypeText("z");
  m.Type({keys::Esc});
  EXPECT_FALSE(help::HelpPageEditor("Edit HELP on {TOP}", page, 16));
  EXPECT_EQ(page[13], "z");
  EXPECT_EQ(page[14], std::string(58, ' '));
}

// --- the editing viewer ----------------------------------------------------------

class EditingViewerTest : public PageEditorTest {};

TEST_F(EditingViewerTest, ATopicNotInTheIndexOffersToAddIt) {
  EXPECT_FALSE(View("cho1-1", {}));
  EXPECT_TRUE(Shows("No help on {cho1-1}")) << Picture();
  EXPECT_TRUE(Shows("<a> (\x02) Add help"));
  EXPECT_TRUE(Shows("<r> (\x02) Return"));
  EXPECT_TRUE(Shows(" No Help"));
  EXPECT_TRUE(View("cho1-1", {keys::Char('r')}));

  EXPECT_FALSE(View("cho1-1", {keys::Char('a')}));
  EXPECT_TRUE(Shows("Edit HELP on {cho1-1}")) << Picture();
  EXPECT_TRUE(Shows(" Ctrl-A=Append \xB3 ESC=QUIT"));
  EXPECT_EQ(H.HelpPage, Page("cho1-1", {}));

  m.Type({keys::Char('a')});
  m.TypeText("First");
  m.Type({keys::Enter});
  m.TypeText("Second");
  EXPECT_TRUE(View("cho1-1", {keys::Ctrl('a'), keys::Char('c')}));
  EXPECT_EQ(Lines("demo.qvx"), IndexFor(Lines(kHelpName)));
  EXPECT_EQ(Lines("demo.qvx")[4], "cho1-1");
  EXPECT_FALSE(S.HelpRequested);
}

TEST_F(EditingViewerTest, APageOfARecordHasTheEditingFooterAndSixteenRows) {
  EXPECT_FALSE(View("top", {}));
  EXPECT_TRUE(Shows("Edit HELP on {TOP}")) << Picture();
  EXPECT_TRUE(Shows(" e=EDIT \xB3" "f=FIND \xB3 d=DELETE \xB3 q=QUIT"));
  EXPECT_EQ(H.HelpPage, Page("top", {}));
  EXPECT_TRUE(View("top", {keys::Char('q')}));
}

TEST_F(EditingViewerTest, EditThenReplaceRewritesTheRecordAndEndsTheViewer) {
  m.Type({keys::Char('e')});
  m.TypeText("How to begin.");
  EXPECT_TRUE(View("top", {keys::Ctrl('r'), keys::Char('c')}));
  EXPECT_EQ(m.KeysLeft(), 0u);
  const std::vector<std::string> lines = Lines(kHelpName);
  EXPECT_EQ(lines[7], "||top||");
  EXPECT_EQ(lines[8], "How to begin.");
  EXPECT_EQ(lines[9], "||");
  EXPECT_EQ(Lines("demo.qvx"), IndexFor(lines));
}

// The editing page holds 13 text rows of 64 characters and shows "||" for
// the end mark: Replace would write only what it holds. A record the page
// could not show whole is not replaced; the notice says why, the Help File
// stays as it was, and the viewer goes on as after a declined change.
TEST_F(EditingViewerTest, ReplaceIsRefusedForARecordThePageDidNotShowWhole) {
  const std::string refused = "Not replaced: the record holds more than its page shows.";
  std::vector<std::string> thirteen;
  for (int i = 1; i <= 13; ++i) thirteen.push_back(std::to_string(i) + std::string(62, '-'));
  struct Case {
    const char* name;
    std::vector<std::string> text;
    std::string endMark;
    bool replaced;
  };
  const Case cases[] = {
      {"thirteen lines of 64", thirteen, "||", true},
      {"an end mark with blanks after it", {"text"}, "||  ", true},
      {"fourteen lines", With(thirteen, 13, {"fourteen"}), "||", false},
      {"a line of 65", {"short", std::string(65, 'x')}, "||", false},
      {"an end mark with text", {"text"}, "see Printing ||", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines{"!!qvh!!", "!!qvh!!", "||", "||long||"};
    lines.insert(lines.end(), c.text.begin(), c.text.end());
    lines.insert(lines.end(), {c.endMark, " ", " "});
    HelpFile(lines);
    fs::remove(dir / help::kAlterTempFile);
    const std::string before = Bytes(kHelpName);
    const auto editAndReplace = [&] {
      m.Type({keys::Char('e')});
      m.TypeText("Z");
      m.Type({keys::Ctrl('r')});
    };
    editAndReplace();
    if (c.replaced) {
      EXPECT_TRUE(View("long", {keys::Char('c')})) << c.name << Picture();
      EXPECT_EQ(Lines(kHelpName)[4], "Z" + c.text[0].substr(1)) << c.name;
      continue;
    }
    EXPECT_FALSE(View("long", {})) << c.name;
    EXPECT_TRUE(Shows(refused)) << c.name << Picture();
    EXPECT_EQ(Bytes(kHelpName), before) << c.name;
    // Continue: the viewer reads on and finds no other record of that name.
    editAndReplace();
    EXPECT_TRUE(View("long", {keys::Char('c')})) << c.name << Picture();
    EXPECT_EQ(m.KeysLeft(), 0u) << c.name;
    EXPECT_EQ(Bytes(kHelpName), before) << c.name;
    EXPECT_FALSE(fs::exists(dir / help::kAlterTempFile)) << c.name;
  }
}

TEST_F(EditingViewerTest, DeleteRemovesTheRecordAndEndsTheViewer) {
  EXPECT_TRUE(View("top", {keys::Char('d'), keys::Char('c')}));
  EXPECT_EQ(Lines("demo.qvx"), (std::vector<std::string>{"qvhmark", "22", " ", " "}));
  // A second record of the name is not shown from the offsets of the file as
  // it was: the viewer has ended.
  HelpFile({"!!qvh!!", "!!qvh!!", "||", "||top||", "one", "||", "||top||", "two", "||"});
  EXPECT_TRUE(View("top", {keys::Char('d'), keys::Char('c')}));
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(Lines(kHelpName), (std::vector<std::string>{"!!qvh!!", "!!qvh!!", "||", "||top||", "two", "||"}));
}

// Reading on past the last match ends the viewer: a record was shown, so no
// "No help" box follows it.
TEST_F(EditingViewerTest, PastTheLastMatchTheViewerEndsWithoutANoHelpBox) {
  EXPECT_TRUE(View("top", {keys::Char('c')}));
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_FALSE(Shows("No help on")) << Picture();
}

TEST_F(EditingViewerTest, ADeclinedDeleteGoesOn) {
  // Abort, then the help request's search finds no further topic: the end.
  S.HelpRequested = true;
  EXPECT_TRUE(View("top", {keys::Char('d'), keys::Char('a')}));
  EXPECT_EQ(Lines(kHelpName), Skeleton());
}

// A Configure named qv has a Help File of the system's name, qv.qvh, in its
// own directory. A page of the system's Help File is still the system's:
// Delete does nothing to either file, though the Configure's holds a record
// of that name at the very same offsets.
TEST_F(EditingViewerTest, ASystemPageIsNotTheConfiguresForAHelpFileOfTheSameName) {
  const testing::TempDir program{"qv-program"};
  const auto record = [](const std::string& text) {
    return Join({"!!qvh!!", "!!qvh!!", "||", "||top||", text, "||", " ", " "});
  };
  const std::string systems = record("System help."), configures = record("Config help.");
  std::ofstream(program.path() / help::kSystemHelpFile, std::ios::binary) << systems;
  R.ConfigureDir = platform::DosPath(program.path().string()) + "\\";
  help::ReIndexHelp(help::kSystemHelpFile);
  R.ProgramDir = R.ConfigureDir;
  R.ConfigureDir = DosDir();
  R.HelpFileName = help::kSystemHelpFile;
  Put(help::kSystemHelpFile, configures);
  help::ReIndexHelp(help::kSystemHelpFile);

  m.Screen().Clear();
  S.HelpTopic = "top";
  m.Type({keys::Char('d'), keys::Char('c')});
  try {
    help::HelpViewer(R.ProgramDir, help::kSystemHelpFile);
  } catch (const TestMachine::OutOfKeys&) {
  }
  EXPECT_FALSE(H.OnConfigureHelp);
  EXPECT_FALSE(Shows("Delete {")) << Picture();
  EXPECT_EQ(Bytes(help::kSystemHelpFile), configures);
  std::ifstream in(program.path() / help::kSystemHelpFile, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), systems);
}

// --- the Master Screen's help on a name ------------------------------------------

TEST_F(HelpTest, HelpOnNameOffersTheNameAndOpensTheEditingViewer) {
  HelpFile(Skeleton());
  R.ExactHelp = false;
  m.Type({keys::Enter});
  EXPECT_THROW(help::HelpOnName("top"), TestMachine::OutOfKeys);
  EXPECT_TRUE(Shows("Edit HELP on {TOP}")) << Picture();
  EXPECT_TRUE(R.ExactHelp);
  EXPECT_TRUE(S.SearchWordsMode);

  m.Screen().Clear();
  m.Type({keys::Enter, keys::Char('q')});
  help::HelpOnName("top");
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_FALSE(S.HelpRequested);
  EXPECT_FALSE(S.SearchWordsMode);
  EXPECT_FALSE(R.ExactHelp);
  EXPECT_EQ(S.FooterText, "Qovantrile v4.0");
}

TEST_F(HelpTest, HelpOnNameTypesOverTheNameFromItsFirstCharacter) {
  HelpFile(Skeleton());
  m.TypeText("qvhmark");
  m.Type({keys::Enter});
  EXPECT_THROW(help::HelpOnName("top"), TestMachine::OutOfKeys);
  EXPECT_TRUE(Shows("Edit HELP on {QVHMARK}")) << Picture();
}

// --- what is not a plain file ----------------------------------------------------

// A FIFO nobody writes to would hold an open for reading for good, and
// /dev/zero gives a line without end: as the Help File or its index neither
// may hang the program. Each place says what it says of a missing file, and
// the menus go on. The alarm ends the test process if a read ever waits.
TEST_F(AlterTest, AFifoOrADeviceAsHelpFileOrIndexIsMissing) {
  const std::string path = R.ConfigureDir + kHelpName;
  const std::string missing = "[" + path + "] Does Not Exists.";
  struct Place {
    const char* name;
    std::function<void()> run;
    std::string notice;  // shown as it waits for its key; empty: nothing shown
  };
  H.HelpPage = Page("new", {"text"});
  const Place helpPlaces[] = {
      {"viewer", [] {
         S.HelpTopic = "top";
         help::HelpViewer(R.ConfigureDir, kHelpName);
       }, missing},
      {"re-index", [] { help::ReIndexHelp(kHelpName); }, missing},
      {"delete", [&] { Alter(AlterKind::Delete, {keys::Char('c')}); }, missing},
      {"append", [&] { Alter(AlterKind::Append, {keys::Char('c')}); }, "[" + path + "] Operation failed."},
  };
  const std::string skeleton = Bytes(kHelpName);
  alarm(60);
  for (const char* kind : {"fifo", "zero"}) {
    const auto make = [&](const char* name) {
      fs::remove(dir / name);
      if (std::string(kind) == "fifo") {
        ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
      } else {
        fs::create_symlink("/dev/zero", dir / name);
      }
    };
    make(kHelpName);
    for (const Place& p : helpPlaces) {
      m.Screen().Clear();
      EXPECT_THROW(p.run(), TestMachine::OutOfKeys) << kind << " " << p.name;
      EXPECT_TRUE(Shows(p.notice)) << kind << " " << p.name << Picture();
      m.Type({keys::Char('c')});
      EXPECT_NO_THROW(p.run()) << kind << " " << p.name;
      EXPECT_EQ(m.KeysLeft(), 0u) << kind << " " << p.name;
    }
    // A plain Help File whose index is not a plain file: nothing to look
    // up, so nothing is shown, as without an index.
    fs::remove(dir / kHelpName);
    Put(kHelpName, skeleton);
    make("demo.qvx");
    m.Screen().Clear();
    EXPECT_TRUE(View("top", {})) << kind;
    EXPECT_EQ(ScreenText(m).find_first_not_of(" \n"), std::string::npos) << kind << Picture();
    fs::remove(dir / "demo.qvx");
  }
  alarm(0);
}

}  // namespace
}  // namespace qv::help_test
