// DOS files over a real temporary directory: paths, text mode, offsets,
// write errors, directory search and the PATH search.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/platform.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using Mode = DosFile::Mode;

// Each test runs in a fresh temporary directory of its own, as its current
// directory.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qvdosXXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so the template has to be a
    // writable array rather than a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    oldCwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The process leaves the directory before it is deleted, so that neither the next test nor the
    // rest of the run starts in a current directory that no longer exists.
    fs::current_path(oldCwd_);
    fs::remove_all(dir_);
  }

  // The absolute POSIX path of a name inside the temporary directory.
  std::string At(const std::string& rel) const { return rel.empty() ? dir_ : dir_ + "/" + rel; }
  // The same in DOS form, upper-cased, so only case-insensitive lookup finds it.
  std::string UpperDos(const std::string& rel) const {
    // At makes the path absolute first, so the temporary directory's own name is upper-cased as
    // well: "sub/x.txt" becomes something like C:\TMP\QVDOS...\SUB\X.TXT, and each component needs
    // the lookup. The unsigned char parameter keeps bytes above 7Fh from reaching toupper as
    // negative values.
    std::string s = DosPath(At(rel));
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
  }
  // Missing parent directories are made on the way, so a test can name "sub/Inner/x.txt" at once.
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // when Put returns.
  void Put(const std::string& rel, std::string_view bytes) const {
    fs::create_directories(fs::path(At(rel)).parent_path());
    std::ofstream(At(rel), std::ios::binary) << bytes;
  }
  // Reads through a standard binary stream rather than DosFile, so the CRs and any 1Ah that
  // DosFile put on disk show up in the comparison. A missing file reads as an empty string.
  std::string Get(const std::string& rel) const {
    std::ifstream in(At(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A directory iterator gives names in no fixed order; the set makes the comparison independent
  // of it. The spelling is the one on disk, which is what the tests of case look at.
  std::set<std::string> NamesIn(const std::string& rel) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(At(rel))) names.insert(e.path().filename());
    return names;
  }

  std::string dir_;
  fs::path oldCwd_;
};

// Stops at the first empty answer of ReadChar, which comes at the end of the file and at a 1Ah
// alike, and leaves the file's offset there.
std::string ReadAll(DosFile& f) {
  std::string s;
  while (auto c = f.ReadChar()) s += char(*c);
  return s;
}

// Numbered CR LF lines, long enough to span several read buffers.
std::string ManyLines() {
  std::string s;
  for (int i = 0; s.size() < 100000; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

// ---------------------------------------------------------------------------
// Text mode and offsets

TEST_F(DosFilesTest, WriteTurnsEachLineEndIntoCrLf) {
  auto f = DosFile::Open("out.txt", Mode::Create);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->Write("one\ntwo\n\nend"));
  // Twelve characters are written and three of them are line feeds that each gain a CR, hence 15.
  // The file is still open here, so Tell has to include text that may not have reached the disk
  // yet.
  EXPECT_EQ(f->Tell(), 15);  // the CRs count
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(Get("out.txt"), "one\r\ntwo\r\n\r\nend");
}

// Raw bytes keep their bare line feeds and go out in order with the text around them.
TEST_F(DosFilesTest, WriteRawKeepsTheBytesAsTheyAre) {
  auto f = DosFile::Open("out.txt", Mode::Create);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->Write("a\n"));
  EXPECT_TRUE(f->WriteRaw("b\nc\r\n"));
  EXPECT_TRUE(f->Write("d\n"));
  // The two text writes give 3 bytes each with their added CR and the raw one gives its 5
  // unchanged: 3 + 5 + 3 = 11. A raw write that went around text still held in the buffer would
  // upset the order checked below.
  EXPECT_EQ(f->Tell(), 11);
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(Get("out.txt"), "a\r\nb\nc\r\nd\r\n");
  auto r = DosFile::Open("out.txt", Mode::Read);
  ASSERT_TRUE(r);
  // A file opened for reading refuses the write through its return value.
  EXPECT_FALSE(r->WriteRaw("x"));
}

TEST_F(DosFilesTest, ReadGivesBytesUnchangedAndStopsAtCtrlZ) {
  // Five bytes stand before the 1Ah, so 5 is both the length of the readable text and the offset
  // at which Tell stays. The explicit length makes the string independent of where a terminating
  // zero would fall.
  Put("in.txt", std::string("a\r\nb\xB3\x1A" "hidden", 11));
  auto f = DosFile::Open("in.txt", Mode::Read);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->Eof());
  EXPECT_EQ(ReadAll(*f), "a\r\nb\xB3");
  EXPECT_TRUE(f->Eof());
  EXPECT_EQ(f->Tell(), 5);
  EXPECT_FALSE(f->ReadChar());  // stays at the 1Ah
  EXPECT_EQ(f->Tell(), 5);
}

// Whole lines out of the buffer: each ends at its "\n" or where the buffer
// ends, never passes a 1Ah (in the first buffer or a later one, after a
// Seek too), and Consume moves Tell as reading them a byte at a time would.
TEST_F(DosFilesTest, BufferedLinesStopAtLineEndsBufferEndsAndCtrlZ) {
  std::string text = ManyLines();
  const size_t hidden = text.size() - 7;
  text[hidden] = '\x1A';
  Put("big.txt", text);
  auto f = DosFile::Open("big.txt", Mode::Read);
  ASSERT_TRUE(f);
  // The second and third starts are sought after the previous round has run into the 1Ah, so Seek
  // must also undo the state of being at the end. The middle start, 69995, begins well inside the
  // file.
  for (int64_t start : {int64_t(0), int64_t(hidden - 30000), int64_t(5)}) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(f->Seek(start));
    std::string got;
    for (std::string_view part = f->BufferedLine(); !part.empty(); part = f->BufferedLine()) {
      // The first line feed in a piece must be its last byte, or the piece must hold none at all;
      // a piece that ran on into a second line would fail here.
      ASSERT_EQ(part.find('\n'), part.back() == '\n' ? part.size() - 1 : std::string_view::npos);
      got += part;
      // Looking at a line does not move the file; Consume does. The piece is copied into `got`
      // before that, since the view refers to the file's own buffer.
      f->Consume(part.size());
      ASSERT_EQ(f->Tell(), start + int64_t(got.size()));
    }
    EXPECT_EQ(got, text.substr(size_t(start), hidden - size_t(start)));
    EXPECT_TRUE(f->Eof());
    EXPECT_FALSE(f->ReadChar());
  }
}

TEST_F(DosFilesTest, EmptyFileIsAtEndAtOnce) {
  Put("empty", "");
  auto f = DosFile::Open("empty", Mode::Read);
  ASSERT_TRUE(f);
  // The end is known before any read has been tried, unlike C's feof, which is set only by a read
  // that fails.
  EXPECT_TRUE(f->Eof());
  EXPECT_FALSE(f->ReadChar());
  EXPECT_EQ(f->Tell(), 0);
}

TEST_F(DosFilesTest, TellIsTheByteOffsetThroughoutABufferedRead) {
  const std::string text = ManyLines();
  Put("big.txt", text);
  auto f = DosFile::Open("big.txt", Mode::Read);
  ASSERT_TRUE(f);
  // Tell is checked before every single byte, so a mistake where the buffer is refilled shows at
  // the exact offset. ASSERT ends the test at the first mismatch instead of reporting thousands.
  for (size_t i = 0; i < text.size(); ++i) {
    ASSERT_EQ(f->Tell(), int64_t(i));
    auto c = f->ReadChar();
    ASSERT_TRUE(c) << "at " << i;
    ASSERT_EQ(*c, uint8_t(text[i])) << "at " << i;
  }
  EXPECT_TRUE(f->Eof());
  EXPECT_EQ(f->Tell(), int64_t(text.size()));
}

TEST_F(DosFilesTest, SeekDropsTheReadBuffer) {
  const std::string text = ManyLines();
  Put("big.txt", text);
  auto f = DosFile::Open("big.txt", Mode::Read);
  ASSERT_TRUE(f);
  // These reads fill the buffer from the start of the file. The seeks below then go far ahead,
  // back to near the start, to the last byte and to the first, so stale buffer contents would give
  // a wrong byte.
  for (int i = 0; i < 10; ++i) f->ReadChar();
  for (int64_t at : {int64_t(50000), int64_t(3), int64_t(text.size() - 1), int64_t(0)}) {
    ASSERT_TRUE(f->Seek(at));
    EXPECT_EQ(f->Tell(), at);
    auto c = f->ReadChar();
    ASSERT_TRUE(c) << "at " << at;
    EXPECT_EQ(*c, uint8_t(text[at])) << "at " << at;
    EXPECT_EQ(f->Tell(), at + 1);
  }
  // The offset just past the last byte is a valid place to seek to and counts as the end; a
  // negative one is refused.
  ASSERT_TRUE(f->Seek(int64_t(text.size())));
  EXPECT_TRUE(f->Eof());
  EXPECT_FALSE(f->Seek(-1));
}

TEST_F(DosFilesTest, SeekWhileWritingWritesThere) {
  auto f = DosFile::Open("out.txt", Mode::Create);
  ASSERT_TRUE(f);
  f->Write("abcdef");
  // Seeking back neither loses the six buffered characters nor shortens the file: XY replaces "cd"
  // at offsets 2 and 3, Tell gives 4, and "ef" remains behind it.
  ASSERT_TRUE(f->Seek(2));
  f->Write("XY");
  EXPECT_EQ(f->Tell(), 4);
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(Get("out.txt"), "abXYef");
}

TEST_F(DosFilesTest, CreateEmptiesAnExistingFile) {
  Put("out.txt", "old and longer contents");
  auto f = DosFile::Open("out.txt", Mode::Create);
  ASSERT_TRUE(f);
  f->Write("new");
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(Get("out.txt"), "new");
}

TEST_F(DosFilesTest, AppendWritesAtTheEnd) {
  Put("help.qvh", "one\r\n");
  auto f = DosFile::Open("help.qvh", Mode::Append);
  ASSERT_TRUE(f);
  // The offset starts at the existing size, not at 0, so Tell is the true position in the file
  // from the beginning.
  EXPECT_EQ(f->Tell(), 5);
  f->Write("two\n");
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(Get("help.qvh"), "one\r\ntwo\r\n");
}

TEST_F(DosFilesTest, AppendWritesOverAFinalCtrlZSoTheTextStaysReadable) {
  Put("help.qvh", "one\r\n\x1A");
  auto f = DosFile::Open("help.qvh", Mode::Append);
  ASSERT_TRUE(f);
  // The file has 6 bytes, but the position is 5, that of the 1Ah. Text added after the mark would
  // never be read, because reading stops there.
  EXPECT_EQ(f->Tell(), 5);
  f->Write("two\n");
  EXPECT_TRUE(f->Close());
  auto r = DosFile::Open("help.qvh", Mode::Read);
  ASSERT_TRUE(r);
  EXPECT_EQ(ReadAll(*r), "one\r\ntwo\r\n");
}

TEST_F(DosFilesTest, AMovedFileKeepsItsBufferedTextAndDescriptor) {
  auto f = DosFile::Open("out.txt", Mode::Create);
  ASSERT_TRUE(f);
  f->Write("abc");
  // The move takes the DosFile out of the optional but leaves the optional engaged, so the reset
  // below really runs the destructor of the moved-from object.
  DosFile g = std::move(*f);
  f.reset();  // the moved-from file must not close g's descriptor
  g.Write("def\n");
  EXPECT_TRUE(g.Close());
  EXPECT_EQ(Get("out.txt"), "abcdef\r\n");
}

TEST_F(DosFilesTest, DestroyingAnOpenFileWritesWhatItHolds) {
  {
    auto f = DosFile::Open("out.txt", Mode::Create);
    ASSERT_TRUE(f);
    // No Close follows: the destructor at the end of this block is what has to write the buffered
    // text.
    f->Write("kept\n");
  }
  EXPECT_EQ(Get("out.txt"), "kept\r\n");
}

// ---------------------------------------------------------------------------
// Errors

TEST(DosFileErrors, AFullDiskOpensButFlushReportsTheError) {
  // /dev/full is a Linux device that can be opened for writing but fails each write with "no space
  // left", which gives a full disk without filling one.
  auto f = DosFile::Open("/dev/full", Mode::Create);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->Write("x\n"));  // only buffered so far
  EXPECT_FALSE(f->Flush());
  // The failure is not forgotten once Flush has reported it: a caller that only looks at Close
  // still learns of it.
  EXPECT_FALSE(f->Close());
}

TEST(DosFileErrors, AFullDiskMakesCloseFail) {
  // The same device by a DOS name, which also passes through the drive and upper-case handling of
  // paths. Nothing is flushed explicitly, so Close is the first call that can tell.
  auto f = DosFile::Open("C:\\DEV\\FULL", Mode::Create);
  ASSERT_TRUE(f);
  f->Write("x\n");
  EXPECT_FALSE(f->Close());
}

TEST(DosFileErrors, AWriteLargerThanTheBufferReportsTheErrorAtOnce) {
  auto f = DosFile::Open("/dev/full", Mode::Create);
  ASSERT_TRUE(f);
  // This much cannot wait in the buffer, so part of it goes to the device within the call and
  // Write itself returns false.
  EXPECT_FALSE(f->Write(std::string(200000, 'x')));
}

// `what` only labels a failed expectation; `path` is given to DosFile::Open as it stands.
struct OpenFailure {
  const char* what;
  const char* path;
  Mode mode;
};

TEST_F(DosFilesTest, OpenGivesNothingForWhatCannotBeOpened) {
  fs::create_directory(At("sub"));
  const OpenFailure cases[] = {
      {"missing file", "nofile.txt", Mode::Read},
      {"missing file to append to", "nofile.txt", Mode::Append},
      {"file in a missing directory", "nodir\\x.txt", Mode::Create},
      {"directory read", "sub", Mode::Read},
      {"directory created", "SUB", Mode::Create},
      {"directory appended to", "sub\\", Mode::Append},
      {"empty name", "", Mode::Read},
  };
  for (const OpenFailure& c : cases) EXPECT_FALSE(DosFile::Open(c.path, c.mode)) << c.what;
  // Append needs an existing file: the failed attempts on this name must not have created it.
  EXPECT_FALSE(fs::exists(At("nofile.txt")));
}

// A FIFO with no writer would hold the open for good, and a device like
// /dev/zero gives a line without end: reading takes plain files only, and
// says so at once. The alarm ends the test process if an open ever blocks.
TEST_F(DosFilesTest, ReadingOpensOnlyPlainFilesAndNeverWaits) {
  ASSERT_EQ(mkfifo(At("fifo.qvh").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", At("zero.qvh"));
  fs::create_symlink(At("fifo.qvh"), At("tofifo.qvh"));
  Put("plain.qvh", "text");
  fs::create_symlink(At("plain.qvh"), At("toplain.qvh"));
  alarm(20);
  for (const char* name : {"fifo.qvh", "FIFO.QVH", "tofifo.qvh", "zero.qvh", "/dev/zero", "/dev/null", "/dev/tty"}) {
    EXPECT_FALSE(DosFile::Open(name, Mode::Read)) << name;
  }
  alarm(0);
  for (const char* name : {"plain.qvh", "toplain.qvh"}) {
    std::optional<DosFile> f = DosFile::Open(name, Mode::Read);
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(ReadAll(*f), "text") << name;
  }
}

// Runs as an unprivileged user for its lifetime when the tests run as root,
// since root may write anything.
class Unprivileged {
 public:
  // Only the effective user changes, so the process keeps the right to become root again in the
  // destructor. EXPECT is used because ASSERT returns from the function, which a constructor does
  // not allow.
  Unprivileged() : wasRoot_(geteuid() == 0) {
    if (wasRoot_) {
      EXPECT_EQ(seteuid(65534), 0);
    }
  }
  ~Unprivileged() {
    if (wasRoot_) {
      EXPECT_EQ(seteuid(0), 0);
    }
  }

 private:
  bool wasRoot_;
};

// The directory is read-only for its owner too, so that a normal user (who
// owns it) is refused as well as root running as nobody.
TEST_F(DosFilesTest, OpenGivesNothingWithoutPermission) {
  Put("locked.txt", "locked");
  // The two modes block different things: 0444 stops writing to the existing file, and 0555 on the
  // directory stops new names. 0555 also lets other users search the directory, which mkdtemp made
  // private to its owner, so the read as an unprivileged user can succeed.
  chmod(At("locked.txt").c_str(), 0444);
  chmod(dir_.c_str(), 0555);
  {
    // Lives only for this block, so the modes are put back below by the user that set them.
    Unprivileged user;
    EXPECT_FALSE(DosFile::Open("LOCKED.TXT", Mode::Create));
    EXPECT_FALSE(DosFile::Open("locked.txt", Mode::Append));
    EXPECT_FALSE(DosFile::Open("new.txt", Mode::Create));
    EXPECT_TRUE(DosFile::Open("locked.txt", Mode::Read));
  }
  // Without write permission on the directory, a normal user's TearDown could not remove the files
  // in it.
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(Get("locked.txt"), "locked");
  EXPECT_FALSE(fs::exists(At("new.txt")));
}

// ---------------------------------------------------------------------------
// Paths

TEST_F(DosFilesTest, PosixPathResolvesDosPaths) {
  Put("sub/Inner/x.txt", "x");
  Put("Demo.QVH", "d");
  const std::string top = UpperDos("");  // C:\TMP\QVDOS...
  // Components that exist take their spelling from the disk and missing ones keep the one given,
  // so "Sub\Missing\New.Txt" becomes sub/Missing/New.Txt. The drive letter makes no difference,
  // repeated and trailing separators vanish, and ".." at the root stays at the root.
  const struct {
    std::string dos;
    std::string posix;
  } cases[] = {
      {"demo.qvh", At("Demo.QVH")},
      {"DEMO.QVh", At("Demo.QVH")},
      {"SUB\\INNER\\X.TXT", At("sub/Inner/x.txt")},
      {"sub/inner/X.txt", At("sub/Inner/x.txt")},
      {"Sub\\Missing\\New.Txt", At("sub/Missing/New.Txt")},
      {"NEW.txt", At("NEW.txt")},
      {".\\sub\\..\\DEMO.QVH", At("Demo.QVH")},
      {"sub\\\\inner\\", At("sub/Inner")},
      {"C:sub", At("sub")},
      {"", dir_},
      {top + "\\SUB\\INNER\\X.TXT", At("sub/Inner/x.txt")},
      {"D" + top.substr(1) + "\\DEMO.QVH", At("Demo.QVH")},
      {top.substr(2) + "\\demo.qvh", At("Demo.QVH")},  // root without a drive
      {top.substr(2), dir_},
      {"\\", "/"},
      {"C:\\", "/"},
      {"d:/", "/"},
      {"C:\\..", "/"},
      {"\\TMP", "/tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(PosixPath(c.dos), c.posix) << c.dos;
}

TEST_F(DosFilesTest, DosPathOfPosixPaths) {
  // The reverse direction always names drive C and tidies the path: "/home/./b/../a" becomes
  // C:\home\a. Nothing here creates /home/a, so the result must not depend on its existing. A
  // relative path is completed from the current directory.
  const struct {
    std::string posix;
    std::string dos;
  } cases[] = {
      {"/", "C:\\"},
      {"/home/a", "C:\\home\\a"},
      {"/home/a/", "C:\\home\\a"},
      {"//home//a", "C:\\home\\a"},
      {"/home/./b/../a", "C:\\home\\a"},
      {"sub/x.txt", DosPath(dir_) + "\\sub\\x.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(DosPath(c.posix), c.dos) << c.posix;
}

TEST_F(DosFilesTest, CurrentDriveAndDirectory) {
  // Drives count from 0 for A, so 2 is C, the drive that DosPath puts in front.
  EXPECT_EQ(CurrentDrive(), 2);
  fs::create_directory(At("x"));
  fs::current_path(At("x"));
  // The DOS form of the current directory has neither a drive nor a leading backslash, so the
  // first slash is dropped here, and the root comes out as an empty string below.
  std::string expected = At("x").substr(1);
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(CurrentDirectory(), expected);
  fs::current_path("/");
  EXPECT_EQ(CurrentDirectory(), "");
}

TEST_F(DosFilesTest, NewNamesKeepTheCaseGiven) {
  fs::create_directory(At("sub"));
  auto a = DosFile::Open("NewFile.TXT", Mode::Create);
  auto b = DosFile::Open("SUB\\Report.Txt", Mode::Create);
  ASSERT_TRUE(a && b);
  a->Close();
  b->Close();
  // "SUB" found the existing "sub" and made no second directory; only the new last component keeps
  // the caller's spelling.
  EXPECT_EQ(NamesIn(""), (std::set<std::string>{"NewFile.TXT", "sub"}));
  EXPECT_EQ(NamesIn("sub"), std::set<std::string>{"Report.Txt"});
}

TEST_F(DosFilesTest, CreatingAnExistingNameInAnotherCaseReusesTheFile) {
  Put("Demo.QVH", "old");
  auto f = DosFile::Open("DEMO.qvh", Mode::Create);
  ASSERT_TRUE(f);
  f->Write("new");
  f->Close();
  // On a file system that tells case apart, opening the name as given would have left two files
  // here.
  EXPECT_EQ(NamesIn(""), std::set<std::string>{"Demo.QVH"});
  EXPECT_EQ(Get("Demo.QVH"), "new");
}

// Names are matched without regard to case only when the exact spelling is
// not there; among other spellings the first in byte order is taken.
TEST_F(DosFilesTest, OfNamesThatDifferOnlyInCaseTheExactSpellingWins) {
  Put("demo.qvc", "lower file");
  Put("DEMO.qvc", "upper file");
  Put("dir/x.txt", "lower directory");
  Put("Dir/x.txt", "upper directory");
  // The rule holds for directories as well as for the last name: DIR has no exact match, and "Dir"
  // comes before "dir" because capitals have the lower byte values.
  const struct {
    const char* name;
    const char* read;
  } cases[] = {
      {"demo.qvc", "lower file"},
      {"DEMO.qvc", "upper file"},
      {"Demo.QVC", "upper file"},  // "DEMO.qvc" sorts before "demo.qvc"
      {"dir\\x.txt", "lower directory"},
      {"Dir/x.txt", "upper directory"},
      {"DIR\\X.TXT", "upper directory"},
  };
  for (const auto& c : cases) {
    auto f = DosFile::Open(c.name, Mode::Read);
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(ReadAll(*f), c.read) << c.name;
  }
}

TEST_F(DosFilesTest, ExistingFileOpensWhateverTheCaseOfItsDirectories) {
  Put("sub/x.txt", "inside\r\n");
  auto f = DosFile::Open(UpperDos("sub/x.txt"), Mode::Read);
  ASSERT_TRUE(f);
  EXPECT_EQ(ReadAll(*f), "inside\r\n");
}

// ---------------------------------------------------------------------------
// Whole files

TEST_F(DosFilesTest, FileExistsAndDeleteFile) {
  Put("Demo.QVH", "d");
  fs::create_directory(At("sub"));
  EXPECT_TRUE(FileExists("DEMO.QVH"));
  // A directory does not count as a file, either here or for DeleteFile, which leaves it in place.
  EXPECT_FALSE(FileExists("sub"));
  EXPECT_FALSE(FileExists("nofile"));
  EXPECT_FALSE(DeleteFile("sub"));
  EXPECT_TRUE(DeleteFile("demo.qvh"));
  EXPECT_FALSE(FileExists("Demo.QVH"));
  EXPECT_FALSE(DeleteFile("demo.qvh"));
  EXPECT_TRUE(fs::is_directory(At("sub")));
}

// ---------------------------------------------------------------------------
// Directory search

class DirectoryTest : public DosFilesTest {
 protected:
  void SetUp() override {
    DosFilesTest::SetUp();
    for (const char* f : {"alpha.QVC", "Beta.txt", "demo.qvc", "README", "a long file name.text",
                          "sub/inner.txt"}) {
      Put(f, "");
    }
  }
  // Keeps the order of the entries, so the comparisons below check the sorting too: the dot
  // entries first, then the names without regard to case, with Beta.txt between alpha.QVC and
  // demo.qvc.
  static std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name);
    return names;
  }
};

TEST_F(DirectoryTest, PatternsMatchAsDosHasThem) {
  using V = std::vector<std::string>;
  const struct {
    std::string pattern;
    V names;
  } cases[] = {
      {"*.*", {".", "..", "a long file name.text", "alpha.QVC", "Beta.txt", "demo.qvc", "README", "sub"}},
      {"*.QVC", {"alpha.QVC", "demo.qvc"}},
      {"DEMO.*", {"demo.qvc"}},
      {"?eta.*", {"Beta.txt"}},
      {"readme.*", {"README"}},
      {"*.", {".", "..", "README", "sub"}},
      {"demo????.qvc", {"demo.qvc"}},
      {"d?mo.qv?", {"demo.qvc"}},
      {"*long*", {"a long file name.text"}},
      {"x*.*", {}},
      {"", {}},
      {"sub\\*.*", {".", "..", "inner.txt"}},
      {"SUB/*.TXT", {"inner.txt"}},
      {"nodir\\*.*", {}},
      {UpperDos("") + "\\*.qvc", {"alpha.QVC", "demo.qvc"}},
      {"C:*.txt", {"Beta.txt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(ScanDirectory(c.pattern)), c.names) << c.pattern;
}

TEST_F(DirectoryTest, DirectoriesAreFlagged) {
  for (const DirEntry& e : ScanDirectory("*.*")) {
    bool dir = e.name == "." || e.name == ".." || e.name == "sub";
    // The attribute is compared as a whole, so an ordinary file must have no bits set at all.
    EXPECT_EQ(e.attr, dir ? kAttrDirectory : 0) << e.name;
  }
}

TEST_F(DirectoryTest, TheRootHasNoDotEntries) {
  for (const char* pattern : {"C:\\*.*", "\\*.*"}) {
    std::vector<DirEntry> root = ScanDirectory(pattern);
    // Gives an iterator, so that absence is a comparison with end(); the ASSERT_NE below has to
    // come before the entry is dereferenced.
    auto named = [&](const char* n) {
      return std::find_if(root.begin(), root.end(), [&](const DirEntry& e) { return e.name == n; });
    };
    EXPECT_EQ(named("."), root.end()) << pattern;
    EXPECT_EQ(named(".."), root.end()) << pattern;
    ASSERT_NE(named("tmp"), root.end()) << pattern;
    EXPECT_EQ(named("tmp")->attr, kAttrDirectory);
  }
}

TEST_F(DirectoryTest, FindFirstAndFindNextWalkTheList) {
  DirSearch search;
  auto e = search.FindFirst("*.qvc");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "alpha.QVC");
  e = search.FindNext();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "demo.qvc");
  EXPECT_FALSE(search.FindNext());
  // A search that finds nothing also discards the previous list, so FindNext cannot go on with it.
  // The same object then starts afresh with another pattern.
  EXPECT_FALSE(search.FindFirst("none*"));
  EXPECT_FALSE(search.FindNext());
  e = search.FindFirst("SUB\\*.*");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, ".");
}

// ---------------------------------------------------------------------------
// PATH search

class SearchPathTest : public DosFilesTest {
 protected:
  void SetUp() override {
    // The base class makes the temporary directory that Put and At rely on, so it has to run
    // first.
    DosFilesTest::SetUp();
    const char* path = std::getenv("PATH");
    hadPath_ = path != nullptr;
    if (path) oldPath_ = path;
    for (const char* f : {"work/local.txt", "p1/local.txt", "p1/both", "p2/both", "p2/only2",
                          "p2/dir.qvh", "p2/Mixed.Case"}) {
      Put(f, "");
    }
    // A directory whose name matches dir.qvh but for case, in the earlier PATH entry: the search
    // must pass it over and go on to the file in p2.
    fs::create_directories(At("p1/Dir.qvh"));
    setenv("PATH", (At("p1") + ":" + At("p2")).c_str(), 1);
    fs::current_path(At("work"));
  }
  // PATH belongs to the whole process, so it is put back, or removed if it was not set. The base
  // class comes last; it leaves work before deleting the tree that contains it.
  void TearDown() override {
    if (hadPath_) setenv("PATH", oldPath_.c_str(), 1);
    else unsetenv("PATH");
    DosFilesTest::TearDown();
  }
  // Tells a PATH that was not set from one that was set but empty.
  bool hadPath_ = false;
  std::string oldPath_;
};

TEST_F(SearchPathTest, CurrentDirectoryFirstThenPathInOrder) {
  // local.txt stands in both work and p1, and the current directory wins. A name with a directory
  // part is looked up there: "..\p2\both" gives p2's file although p1 comes first in PATH.
  const struct {
    const char* name;
    const char* found;  // nullptr: found nowhere
  } cases[] = {
      {"local.txt", "work/local.txt"},
      {"both", "p1/both"},
      {"only2", "p2/only2"},
      {"ONLY2", "p2/only2"},
      {"dir.qvh", "p2/dir.qvh"},  // p1 has a directory of that name
      {"MIXED.CASE", "p2/Mixed.Case"},
      {"..\\p2\\both", "p2/both"},
      {"nowhere", nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string> got = SearchPath(c.name);
    if (c.found) {
      // The answer is a full DOS path in the spelling found on disk, whatever spelling was asked
      // for.
      EXPECT_EQ(got, DosPath(At(c.found))) << c.name;
    } else {
      EXPECT_FALSE(got) << c.name;
    }
  }
}

TEST_F(SearchPathTest, RelativeAndEmptyPathEntriesAreTakenFromTheCurrentDirectory) {
  // This splits into "../p2" and empty entries, all taken from work. p1 is no longer listed, so
  // once work's own local.txt is removed the remaining copy in p1 must not be found.
  setenv("PATH", "../p2::", 1);
  fs::remove(At("work/local.txt"));
  Put("work/here", "");
  EXPECT_EQ(SearchPath("only2"), DosPath(At("p2/only2")));
  EXPECT_EQ(SearchPath("here"), DosPath(At("work/here")));
  EXPECT_FALSE(SearchPath("local.txt"));
}

// A directory reached twice (a link to it, the current directory again) is
// searched where it first stands in PATH, under the name it has there.
TEST_F(SearchPathTest, ADirectoryNamedTwiceAnswersWhereItFirstStands) {
  fs::create_directory_symlink(At("p2"), At("l2"));
  // The link stands first, so p2's files are answered under l2, not under the directory the link
  // leads to. "both" shows the order as well: l2 comes before p1, which also has one.
  setenv("PATH", (At("l2") + ":" + At("p1") + ":" + At("p2") + ":" + At("work")).c_str(), 1);
  fs::remove(At("work/local.txt"));
  Put("work/late", "");
  EXPECT_EQ(SearchPath("both"), DosPath(At("l2/both")));
  EXPECT_EQ(SearchPath("ONLY2"), DosPath(At("l2/only2")));
  EXPECT_EQ(SearchPath("local.txt"), DosPath(At("p1/local.txt")));
  // The current directory, searched first, is where "late" is found, whatever PATH says after.
  EXPECT_EQ(SearchPath("late"), DosPath(At("work/late")));
}

// Directories of a thousand names are listed on threads of their own, while
// the small ones are listed by the caller: the answers follow the same rules,
// in PATH order, whichever thread listed each directory.
TEST_F(SearchPathTest, LargeDirectoriesListedAlongsideAnswerInPathOrder) {
  for (const char* big : {"big1", "big2"}) {
    fs::create_directories(At(big));
    for (int i = 0; i < 1000; ++i) Put(std::string(big) + "/filler-name-" + std::to_string(i), "");
    struct stat st;
    ASSERT_EQ(stat(At(big).c_str(), &st), 0);
    // Checks the premise of the test: should the directory report a smaller size, the searches
    // below would pass without using the helper threads.
    ASSERT_GE(st.st_size, 16 * 1024) << big << " is too small to be listed on a helper";
  }
  for (const char* f : {"big1/ALPHA.qvh", "small2/alpha.qvh", "small0/Beta.QVH", "big1/BETA.qvh",
                        "big2/Gamma.qvh", "big2/GAMMA.QVH", "big2/delta", "big2/EPSILON"}) {
    Put(f, "");
  }
  // These two directories stand earlier in PATH than the files delta and EPSILON in big2, so a
  // search that stopped at the first matching name would go wrong.
  fs::create_directories(At("big1/DELTA"));
  fs::create_directories(At("small2/epsilon"));
  setenv("PATH", (At("small0") + ":" + At("big1") + ":" + At("small2") + ":" + At("big2")).c_str(), 1);
  const struct {
    const char* name;
    const char* found;  // nullptr: found nowhere
  } cases[] = {
      {"alpha.qvh", "big1/ALPHA.qvh"},  // another spelling before the exact one
      {"beta.qvh", "small0/Beta.QVH"},  // a small directory before a large one
      {"gamma.qvh", "big2/GAMMA.QVH"},  // of two spellings the first in byte order
      {"delta", "big2/delta"},          // a directory of that name is passed over
      {"epsilon", "big2/EPSILON"},      // so is one of the exact name
      {"filler-name-7", "big1/filler-name-7"},
      {"nowhere", nullptr},
  };
  for (const auto& c : cases) {
    // Stays empty for a name found nowhere, so one comparison covers both found and not found.
    std::optional<std::string> expected;
    if (c.found) expected = DosPath(At(c.found));
    EXPECT_EQ(SearchPath(c.name), expected) << c.name;
    // Begun and answered later; answering again gives the same, and a search
    // never answered ends cleanly.
    PathSearch early(c.name, std::getenv("PATH"));
    EXPECT_EQ(early.Answer(), expected) << c.name;
    EXPECT_EQ(early.Answer(), expected) << c.name;
    PathSearch dropped(c.name, std::getenv("PATH"));
  }
}

TEST(ProgramFileTest, NamesTheRunningExecutable) {
  std::string dos = ProgramFile();
  ASSERT_EQ(dos.substr(0, 3), "C:\\");
  struct stat self, named;
  ASSERT_EQ(stat("/proc/self/exe", &self), 0);
  ASSERT_EQ(stat(PosixPath(dos).c_str(), &named), 0) << dos;
  // An inode number is unique only within its device, so both are compared. This identifies the
  // file itself, whichever path or link the program was started through.
  EXPECT_EQ(self.st_ino, named.st_ino);
  EXPECT_EQ(self.st_dev, named.st_dev);
}

}  // namespace
}  // namespace qv::platform
