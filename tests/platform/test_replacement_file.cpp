// Replacing files safely: the temporary file beside the target, the old
// file's bits and owner, links, refused targets, failures, signals and two
// replacements of one file at once.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/restore.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using qv::testing::ChildEnd;
using qv::testing::RunInChild;

// Runs real replacements in a directory of the test's own and judges them from outside, by
// content, mode bits, owner and directory listing. A replacement goes Begin, then File().Write,
// then Commit; Replace does all three, while tests that need to look or interfere between the
// steps call them directly. Temporary files lie beside their target, so comparing Names with the
// exact expected set also proves that none was left behind. The umask is shared by the whole
// process, so tests that change it put it back, and identity changes and fatal signals are kept to
// child processes.
class ReplacementFileTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return (dir / name).string(); }
  std::string Dos(const std::string& name) const { return DosPath(At(name)); }
  // The stream is a temporary, so the bytes are flushed and the file closed before chmod. An
  // existing file is truncated in place and keeps its owner.
  void Put(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    // Creation filters the mode through the umask and leaves an existing file's mode alone, so the
    // exact bits are set here.
    chmod(At(name).c_str(), mode);
  }
  // Binary mode keeps the CR of each CR LF visible. A missing file reads as an empty string, so
  // tests that care about existence also check Names.
  std::string Get(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
  }
  // Lists names that begin with a dot too, as the temporary files do, and does not descend into
  // subdirectories.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
  }
  // Uses lstat, so a link is described itself and not the file it leads to.
  struct stat Stat(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(lstat(At(name).c_str(), &st), 0) << name;
    return st;
  }
  // Writes `text` over `name` through a replacement; the result of Commit.
  bool Replace(const std::string& name, const std::string& text,
               ReplacementFile::Create create = ReplacementFile::Create::Replace) const {
    // A refused Begin and a failed Commit both come out as false. Leaving without a successful
    // Commit destroys the replacement, which removes its temporary file.
    std::optional<ReplacementFile> r = ReplacementFile::Begin(Dos(name), create);
    if (!r) return false;
    r->File().Write(text);
    return r->Commit();
  }

  qv::testing::TempDir temp{"qv-replace"};
  // Must stay below temp: members are initialized in the order of their declaration, and this one
  // reads temp.path().
  const fs::path dir = temp.path();
};

TEST_F(ReplacementFileTest, NewFileIsWrittenInTextModeWithTheUmaskBits) {
  // A new file starts from 0666, and the umask 022 takes the write bits of group and others: 0644.
  const mode_t mask = umask(022);
  EXPECT_TRUE(Replace("demo.qvc", "one\ntwo\n"));
  umask(mask);
  EXPECT_EQ(Get("demo.qvc"), "one\r\ntwo\r\n");
  EXPECT_EQ(Stat("demo.qvc").st_mode & 07777, 0644u);
  EXPECT_EQ(Names(), std::set<std::string>{"demo.qvc"});
}

TEST_F(ReplacementFileTest, TemporaryFileIsPrivateBesideTheTargetUntilCommitted) {
  Put("demo.qvc", "old", 0644);
  // The name is asked for in capitals while the file on disk is in small letters, and Target must
  // give the spelling on disk.
  std::optional<ReplacementFile> r = ReplacementFile::Begin(Dos("DEMO.QVC"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Target(), At("demo.qvc")) << "an existing name is found without regard to case";
  const fs::path t = r->TemporaryPath();
  EXPECT_EQ(t.parent_path(), dir);
  // rfind with position 0 can match only at the start, so this is a test for the prefix.
  EXPECT_EQ(t.filename().string().rfind(".demo.qvc.", 0), 0u) << t;
  EXPECT_NE(t.filename(), "demo.qvc.tmp");
  // The target is 0644, yet the half-written text may be read by its owner alone.
  EXPECT_EQ(Stat(t.filename()).st_mode & 07777, 0600u);
  r->File().Write("new");
  EXPECT_EQ(Get("demo.qvc"), "old") << "nothing reaches the target before Commit";
  EXPECT_TRUE(r->Commit());
  EXPECT_EQ(Get("demo.qvc"), "new");
  EXPECT_EQ(Names(), std::set<std::string>{"demo.qvc"});
}

TEST_F(ReplacementFileTest, TemporaryNamesDifferEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    // Each replacement is abandoned at the end of its round, so its name is free again. Fifty
    // different names therefore come from the naming itself and not from dodging files that still
    // exist.
    std::optional<ReplacementFile> r = ReplacementFile::Begin(Dos("demo.qvc"));
    ASSERT_TRUE(r);
    seen.insert(r->TemporaryPath());
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_TRUE(Names().empty()) << "every abandoned temporary file is removed";
}

// Files planted under the names the old saver used are never touched.
TEST_F(ReplacementFileTest, PlantedTemporaryNamesAreLeftAlone) {
  Put("victim", "precious", 0600);
  Put("demo.qvc", "old", 0600);
  // Writing through this name would follow the link and overwrite victim.
  fs::create_symlink(At("victim"), dir / "demo.qvc.tmp");
  // This name begins just as the real temporary names do. Its 0666 would show in the mode check
  // below if the file were taken over and moved into place.
  Put(".demo.qvc.tmp", "", 0666);
  EXPECT_TRUE(Replace("demo.qvc", "new"));
  EXPECT_EQ(Get("victim"), "precious");
  EXPECT_TRUE(fs::is_symlink(dir / "demo.qvc.tmp"));
  EXPECT_EQ(Get(".demo.qvc.tmp"), "");
  EXPECT_EQ(Get("demo.qvc"), "new");
  EXPECT_EQ(Stat("demo.qvc").st_mode & 07777, 0600u);
  EXPECT_EQ(Stat("demo.qvc").st_uid, geteuid());
  // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
  // its commas into several macro arguments.
  EXPECT_EQ(Names(), (std::set<std::string>{"victim", "demo.qvc", "demo.qvc.tmp", ".demo.qvc.tmp"}));
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct FileModeCase {
  const char* name;
  mode_t mode;
};
// GoogleTest finds this by its name and prints the case readably instead of dumping its bytes.
void PrintTo(const FileModeCase& c, std::ostream* os) { *os << c.name; }

class KeepsMode : public ReplacementFileTest, public ::testing::WithParamInterface<FileModeCase> {};

TEST_P(KeepsMode, TheOldPermissionBitsStay) {
  Put("demo.qvc", "old", GetParam().mode);
  // A file made afresh under 077 could have 0600 at most, so a result of 0664 can only come from
  // the old file's bits.
  const mode_t mask = umask(077);  // the umask does not decide for a file that exists
  EXPECT_TRUE(Replace("demo.qvc", "new"));
  umask(mask);
  EXPECT_EQ(Get("demo.qvc"), "new");
  EXPECT_EQ(Stat("demo.qvc").st_mode & 07777, GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, KeepsMode,
                         ::testing::Values(FileModeCase{"private", 0600}, FileModeCase{"group_read", 0640},
                                           FileModeCase{"world_read", 0644},
                                           FileModeCase{"executable", 0755},
                                           FileModeCase{"group_write", 0664}, FileModeCase{"odd", 0606}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy of another file's text gets none of the bits that file lacks,
// whatever the umask (a new target) or the old target's bits; the bits are
// those of the file itself, also when it was opened through a link.
TEST_F(ReplacementFileTest, ACopyIsNoMoreReadableThanItsOriginal) {
  struct Case {
    const char* name;
    mode_t original;
    mode_t oldTarget;  // 0: no target before
    mode_t want;
  };
  // Each wanted mode is the old target's bits, or 0666 less the umask for a new one, cut down to
  // the original's bits, with the owner's write bit added. For 0640 over 0604 the common bits are
  // 0600. For 0444 and a new target, 0644 and 0444 share 0444, and the owner's write bit makes it
  // 0644.
  const Case cases[] = {
      {"new, private original", 0600, 0, 0600},
      {"new, original for the group", 0640, 0, 0640},
      {"new, original for all", 0666, 0, 0644},  // the umask still takes its bits
      {"old target for all", 0600, 0644, 0600},
      {"old target narrower", 0644, 0600, 0600},
      {"neither wider than the other", 0640, 0604, 0600},
      // The owner's write bit opens it to nobody else, and keeps it replaceable.
      {"read-only original", 0400, 0, 0600},
      {"read-only original for all", 0444, 0, 0644},
  };
  const mode_t mask = umask(022);
  for (const Case& c : cases) {
    // The copy from the round before would otherwise count as an old target in the cases that want
    // none.
    fs::remove(dir / "copy.qvx");
    Put("original.qvh", "text", c.original);
    // create_symlink fails on a name that exists, so the old link goes first.
    fs::remove(dir / "link.qvh");
    fs::create_symlink(dir / "original.qvh", dir / "link.qvh");
    if (c.oldTarget != 0) Put("copy.qvx", "old", c.oldTarget);
    std::optional<DosFile> original = DosFile::Open(Dos("link.qvh"), DosFile::Mode::Read);
    ASSERT_TRUE(original) << c.name;
    std::optional<ReplacementFile> r = ReplacementFile::Begin(Dos("copy.qvx"));
    ASSERT_TRUE(r) << c.name;
    r->NoWiderThan(*original);
    r->File().Write("copy");
    EXPECT_TRUE(r->Commit()) << c.name;
    EXPECT_EQ(Stat("copy.qvx").st_mode & 07777, c.want) << c.name;
  }
  umask(mask);
}

TEST_F(ReplacementFileTest, SetIdBitsAreNotCarriedOver) {
  // Keeping set-user-ID would let the new content run with the owner's rights, though it is not
  // the content that was given them.
  Put("demo.qvc", "old", 04755);
  EXPECT_TRUE(Replace("demo.qvc", "new"));
  EXPECT_EQ(Stat("demo.qvc").st_mode & 07777, 0755u);
}

TEST_F(ReplacementFileTest, OwnerAndGroupAreKeptWhereThePermissionAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  Put("demo.qvc", "old", 0640);
  // The replacement is created by root, so the owner and group found below must have been handed
  // over to it from the old file.
  ASSERT_EQ(chown(At("demo.qvc").c_str(), qv::testing::kOtherUid, qv::testing::kOtherGid), 0);
  EXPECT_TRUE(Replace("demo.qvc", "new"));
  const struct stat st = Stat("demo.qvc");
  EXPECT_EQ(st.st_uid, qv::testing::kOtherUid);
  EXPECT_EQ(st.st_gid, qv::testing::kOtherGid);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Get("demo.qvc"), "new");
}

// A user who may write another owner's file replaces it with a file of their
// own: others may no longer write it, and the group it cannot keep gets no
// more than others had.
TEST_F(ReplacementFileTest, AnotherOwnersWritableFileBecomesTheUsersWithoutExtraRights) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  // Creating the temporary file and renaming it over the target both need write permission on the
  // directory.
  chmod(dir.c_str(), 0777);
  struct Case {
    const char* what;
    mode_t before, after;
  };
  // Take 0676: the group's 7 is first held to the others' 6, then loses its write bit and ends as
  // 4; the others' 6 becomes 4 as well, giving 0644. In 0602 the others' only right is writing, so
  // nothing remains of it.
  const Case cases[] = {
      {"planted world-writable", 0666, 0644},
      {"group rwx, others rw", 0676, 0644},
      {"others may write only", 0602, 0600},
  };
  for (const Case& c : cases) {
    Put("shared.qvc", "old", c.before);  // root's, writable by others
    // The child changes user so that the test itself stays root. Status 2 means the change failed,
    // 1 that the replacement did.
    const ChildEnd end = RunInChild([&] {
      if (!qv::testing::BecomeOtherUser()) return 2;
      return Replace("shared.qvc", "new") ? 0 : 1;
    });
    EXPECT_EQ(end.status, 0) << c.what;
    const struct stat st = Stat("shared.qvc");
    EXPECT_EQ(st.st_uid, qv::testing::kOtherUid) << c.what;
    EXPECT_EQ(st.st_mode & 07777, c.after) << c.what;
    EXPECT_EQ(Get("shared.qvc"), "new") << c.what;
    EXPECT_EQ(Names(), std::set<std::string>{"shared.qvc"}) << c.what;
    // Without this the next Put would truncate the second user's file and leave them its owner,
    // and the case would no longer start from root's file.
    fs::remove(dir / "shared.qvc");
  }
}

// --- links --------------------------------------------------------------------

TEST_F(ReplacementFileTest, LinkIsFollowedAndStaysALink) {
  fs::create_directory(dir / "real");
  Put("real/menu.qvc", "old", 0600);
  struct Case {
    const char* what;
    std::string linkTo;
  };
  const Case cases[] = {
      {"absolute", At("real/menu.qvc")},
      {"relative", "real/menu.qvc"},
      {"through a second link", At("second")},
  };
  // A relative link is resolved from the directory that holds it, not from the working directory.
  fs::create_symlink("real/menu.qvc", dir / "second");
  int n = 0;
  for (const Case& c : cases) {
    const std::string link = "link" + std::to_string(n++);
    fs::create_symlink(c.linkTo, dir / link);
    const std::string text = std::string("new via ") + c.what;
    EXPECT_TRUE(Replace(link, text)) << c.what;
    EXPECT_TRUE(fs::is_symlink(dir / link)) << c.what;
    EXPECT_EQ(Get("real/menu.qvc"), text) << c.what;
    EXPECT_EQ(Stat("real/menu.qvc").st_mode & 07777, 0600u) << c.what;
  }
  // The temporary file belongs beside the real file, not beside the link, so this directory is the
  // one to search for leftovers.
  std::set<std::string> inReal;
  for (const auto& e : fs::directory_iterator(dir / "real")) inReal.insert(e.path().filename());
  EXPECT_EQ(inReal, std::set<std::string>{"menu.qvc"});
}

TEST_F(ReplacementFileTest, DanglingLinkIsRefused) {
  // Here even the directory is missing; for the second link only the file is. Both are refused, so
  // a link never leads to a new file being created.
  fs::create_symlink(At("nowhere/x.qvc"), dir / "dangling.qvc");
  fs::create_symlink(At("missing.qvc"), dir / "to_missing.qvc");
  EXPECT_FALSE(ReplacementFile::Begin(Dos("dangling.qvc")));
  EXPECT_FALSE(ReplacementFile::Begin(Dos("to_missing.qvc")));
  EXPECT_FALSE(fs::exists(dir / "missing.qvc"));
}

// A link that leads back to itself (ln -s x x), or round through another, is
// refused at once, never followed for ever: in a child under an alarm, so
// that a loop fails the test instead of hanging it.
TEST_F(ReplacementFileTest, ALinkLoopIsRefused) {
  fs::create_symlink("self.qvc", dir / "self.qvc");
  fs::create_symlink("b.qvc", dir / "a.qvc");
  fs::create_symlink("a.qvc", dir / "b.qvc");
  for (const char* name : {"self.qvc", "a.qvc"}) {
    const qv::testing::ChildEnd end = qv::testing::RunInChild([&] {
      alarm(20);
      return ReplacementFile::Begin(Dos(name)) ? 1 : 0;
    });
    // The alarm's default action kills the child, so a signal here means that Begin never
    // returned.
    EXPECT_EQ(end.signal, 0) << name << ": still following the links";
    EXPECT_EQ(end.status, 0) << name << ": accepted";
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"self.qvc", "a.qvc", "b.qvc"}));
}

TEST_F(ReplacementFileTest, AnotherUsersLinkIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another owner needs root";
  Put("victim", "precious", 0600);
  fs::create_symlink(At("victim"), dir / "demo.qvc");
  // lchown changes the link itself; chown would follow it and give away victim instead.
  ASSERT_EQ(lchown(At("demo.qvc").c_str(), qv::testing::kOtherUid, qv::testing::kOtherGid), 0);
  EXPECT_FALSE(ReplacementFile::Begin(Dos("demo.qvc")));
  EXPECT_EQ(Get("victim"), "precious");
  EXPECT_TRUE(fs::is_symlink(dir / "demo.qvc"));
}

// --- refused targets ------------------------------------------------------------

TEST_F(ReplacementFileTest, TargetsThatAreNotWritablePlainFilesAreRefused) {
  // Root may open a 0444 file for writing whatever its bits, and the refusal must hold when the
  // tests run as root too.
  Put("readonly.qvc", "ro", 0444);
  fs::create_directory(dir / "adir.qvc");
  // A plain open of a fifo for writing waits for a reader, and there is none here, so opening the
  // target before knowing its type could hang.
  ASSERT_EQ(mkfifo(At("fifo.qvc").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"a read-only file", "readonly.qvc"},
      {"a directory", "adir.qvc"},
      {"a fifo", "fifo.qvc"},
      {"a file in a missing directory", "nowhere/x.qvc"},
  };
  for (const Case& c : cases) EXPECT_FALSE(ReplacementFile::Begin(Dos(c.name))) << c.what;
  EXPECT_EQ(Get("readonly.qvc"), "ro");
  EXPECT_EQ(Stat("readonly.qvc").st_mode & 07777, 0444u);
  EXPECT_EQ(Names(), (std::set<std::string>{"readonly.qvc", "adir.qvc", "fifo.qvc"}));
}

TEST_F(ReplacementFileTest, AnotherOwnersFileTheUserMayNotWriteIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  chmod(dir.c_str(), 0777);  // the directory is writable; the file is not
  Put("theirs.qvc", "theirs", 0644);
  // A rename asks permission of the directory only, so the system would let this user replace the
  // file. The refusal has to come from Begin looking at the file's own permissions.
  const ChildEnd end = RunInChild([&] {
    if (!qv::testing::BecomeOtherUser()) return 2;
    return ReplacementFile::Begin(Dos("theirs.qvc")) ? 1 : 0;
  });
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(Get("theirs.qvc"), "theirs");
  EXPECT_EQ(Stat("theirs.qvc").st_uid, 0u);
  EXPECT_EQ(Names(), std::set<std::string>{"theirs.qvc"});
}

// --- failures leave the old file and no temporary file -------------------------------

TEST_F(ReplacementFileTest, WriteErrorKeepsTheOldFile) {
  Put("demo.qvc", "old", 0640);
  {
    // The block ends the replacement first and the limit after it, so the checks below see what
    // remains once both are gone.
    qv::testing::FileSizeLimit full(1000);
    std::optional<ReplacementFile> r = ReplacementFile::Begin(Dos("demo.qvc"));
    ASSERT_TRUE(r);
    // 102400 bytes run far past the limit of 1000. The failure is reported by Commit, so callers
    // must look at its result.
    r->File().Write(std::string(100 * 1024, 'x'));
    EXPECT_FALSE(r->Commit());
  }
  EXPECT_EQ(Get("demo.qvc"), "old");
  EXPECT_EQ(Stat("demo.qvc").st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), std::set<std::string>{"demo.qvc"});
}

TEST_F(ReplacementFileTest, AbandonedReplacementLeavesNothing) {
  Put("demo.qvc", "old");
  {
    std::optional<ReplacementFile> r = ReplacementFile::Begin(Dos("demo.qvc"));
    ASSERT_TRUE(r);
    r->File().Write("half");
    // Moving from an optional leaves it engaged, so both objects are destroyed. Only the new owner
    // may act on the temporary file; the emptied one has to do nothing.
    std::optional<ReplacementFile> moved = std::move(r);
  }
  EXPECT_EQ(Get("demo.qvc"), "old");
  EXPECT_EQ(Names(), std::set<std::string>{"demo.qvc"});
}

TEST_F(ReplacementFileTest, SwappedTemporaryFileIsNotMovedIntoPlace) {
  Put("demo.qvc", "old");
  std::optional<ReplacementFile> r = ReplacementFile::Begin(Dos("demo.qvc"));
  ASSERT_TRUE(r);
  r->File().Write("mine");
  Put("intruder", "theirs", 0666);
  // The temporary name now leads to another file, while the open one still holds "mine". Commit
  // must notice that they differ, or foreign content would become the target.
  fs::rename(dir / "intruder", r->TemporaryPath());
  EXPECT_FALSE(r->Commit());
  EXPECT_EQ(Get("demo.qvc"), "old");
}

TEST_F(ReplacementFileTest, CommitIsOnceOnly) {
  std::optional<ReplacementFile> r = ReplacementFile::Begin(Dos("demo.qvc"));
  ASSERT_TRUE(r);
  r->File().Write("one");
  EXPECT_TRUE(r->Commit());
  EXPECT_FALSE(r->Commit());
  EXPECT_EQ(Get("demo.qvc"), "one");
}

TEST_F(ReplacementFileTest, OnlyIfMissingNeverOverwritesContent) {
  using Create = ReplacementFile::Create;
  EXPECT_TRUE(Replace("new.qvh", "skeleton", Create::OnlyIfMissing));
  EXPECT_EQ(Get("new.qvh"), "skeleton");

  // An empty file counts as missing, but its mode is still kept.
  Put("empty.qvh", "", 0640);  // left by an earlier failure
  EXPECT_TRUE(Replace("empty.qvh", "skeleton", Create::OnlyIfMissing));
  EXPECT_EQ(Get("empty.qvh"), "skeleton");
  EXPECT_EQ(Stat("empty.qvh").st_mode & 07777, 0640u);

  Put("full.qvh", "help");
  EXPECT_FALSE(Replace("full.qvh", "skeleton", Create::OnlyIfMissing));
  EXPECT_EQ(Get("full.qvh"), "help");

  // Written by someone else while the skeleton was being written.
  std::optional<ReplacementFile> r = ReplacementFile::Begin(Dos("late.qvh"), Create::OnlyIfMissing);
  ASSERT_TRUE(r);
  r->File().Write("skeleton");
  Put("late.qvh", "their help");
  EXPECT_FALSE(r->Commit());
  EXPECT_EQ(Get("late.qvh"), "their help");
  // The refused replacement is still in scope here, so Commit itself must have removed the
  // temporary file, not the destructor.
  EXPECT_EQ(Names(), (std::set<std::string>{"new.qvh", "empty.qvh", "full.qvh", "late.qvh"}));
}

TEST_F(ReplacementFileTest, ManyReplacementsInTurnReuseTheRegistry) {
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(Replace("demo.qvc", std::to_string(i))) << i;
  EXPECT_EQ(Get("demo.qvc"), "99");
  EXPECT_EQ(Names(), std::set<std::string>{"demo.qvc"});
}

// --- signals ----------------------------------------------------------------------

TEST_F(ReplacementFileTest, RemoveTemporaryFilesUnlinksEveryLiveOne) {
  Put("a", "old a");
  std::optional<ReplacementFile> a = ReplacementFile::Begin(Dos("a"));
  std::optional<ReplacementFile> b = ReplacementFile::Begin(Dos("b"));
  ASSERT_TRUE(a && b);
  // That is "a" and two temporary files; "b" does not exist before its Commit.
  EXPECT_EQ(Names().size(), 3u);
  RemoveTemporaryFiles();
  EXPECT_EQ(Names(), std::set<std::string>{"a"});
  // The open file still takes writes after its name is unlinked, so only Commit can find out that
  // there is nothing left to rename.
  a->File().Write("new a");
  EXPECT_FALSE(a->Commit()) << "its file is gone";
  EXPECT_EQ(Get("a"), "old a");
}

// The terminal back end's handler for a terminating signal removes the
// temporary file before the program dies of the signal.
TEST_F(ReplacementFileTest, TerminatingSignalRemovesTheTemporaryFile) {
  Put("demo.qvc", "old", 0600);
  // Each round starts from the same untouched file, since no child gets as far as a Commit.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGSEGV}) {
    const ChildEnd end = RunInChild([&] {
      int master = -1, slave = -1;
      if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 2;
      termios tio{};
      tcgetattr(slave, &tio);
      ArmRestore(slave, tio, "");
      // A death by signal runs no destructors, so if the temporary file is gone afterwards, the
      // handler removed it.
      std::optional<ReplacementFile> r = ReplacementFile::Begin(Dos("demo.qvc"));
      if (!r) return 3;
      r->File().Write("half a Configure");
      r->File().Flush();
      raise(sig);
      return 4;
    });
    // The handler must let the signal take its effect, or the parent would not see the true cause
    // of death. The other ends are 2 for no pseudo-terminal, 3 for a refused Begin and 4 for a
    // signal survived.
    EXPECT_EQ(end.signal, sig) << strsignal(sig) << ", status " << end.status;
    EXPECT_EQ(Get("demo.qvc"), "old") << strsignal(sig);
    EXPECT_EQ(Names(), std::set<std::string>{"demo.qvc"}) << strsignal(sig);
  }
}

// --- two replacements of one file at once -------------------------------------------

// Every order of the steps of two replacements of one target: each ends whole
// or not at all, the last rename wins, each Commit tells the truth.
TEST_F(ReplacementFileTest, TwoReplacementsInEveryInterleavingStayWhole) {
  Put("demo.qvc", "old", 0640);
  const std::string text[2] = {std::string(3000, 'A') + "\n", std::string(5000, 'B') + "\n"};
  // Steps of each: 0 Begin, 1 first half, 2 second half, 3 Commit.
  std::vector<int> order = {0, 0, 0, 0, 1, 1, 1, 1};
  int orders = 0;
  do {
    std::optional<ReplacementFile> r[2];
    int step[2] = {0, 0};
    int lastCommitted = -1;
    bool committed[2] = {false, false};
    for (int who : order) {
      const std::string& t = text[who];
      // The nth appearance of a number in the order is that replacement's nth step, so each keeps
      // its own sequence however the two are mixed.
      switch (step[who]++) {
        case 0: r[who] = ReplacementFile::Begin(Dos("demo.qvc")); break;
        case 1: r[who]->File().Write(t.substr(0, t.size() / 2)); break;
        case 2: r[who]->File().Write(t.substr(t.size() / 2)); break;
        case 3:
          committed[who] = r[who]->Commit();
          lastCommitted = who;
          break;
      }
      ASSERT_TRUE(r[who]) << "order " << orders;
    }
    ++orders;
    EXPECT_TRUE(committed[0] && committed[1]) << "order " << orders;
    std::string want = text[lastCommitted];
    // Text mode puts a CR before the single line feed at the end, so the 3001 characters of the
    // first text are 3002 bytes on disk.
    want.insert(want.size() - 1, "\r");
    EXPECT_EQ(Get("demo.qvc"), want) << "order " << orders;
    EXPECT_EQ(Stat("demo.qvc").st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::set<std::string>{"demo.qvc"}) << "order " << orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 70);
}

// Two real processes replace one file in a bounded loop while a reader looks:
// the reader only ever sees one whole text or the other, and every
// replacement reports success.
TEST_F(ReplacementFileTest, TwoProcessesReplacingAtOnceNeverSpliceTheFile) {
  constexpr int kRounds = 150;
  // With no line feeds in them, the texts reach the disk unchanged and can be compared directly.
  // Their different lengths would also betray a mixture.
  const std::string text[2] = {std::string(20000, 'A'), std::string(30000, 'B')};
  Put("demo.qvc", text[0]);
  pid_t pids[2];
  for (int who = 0; who < 2; ++who) {
    pids[who] = fork();
    if (pids[who] == 0) {
      int failed = 0;
      for (int i = 0; i < kRounds; ++i) failed += !Replace("demo.qvc", text[who]);
      // Leaves without the destructors and exit handlers copied from the parent, whose directory
      // is still in use.
      _exit(failed == 0 ? 0 : 1);
    }
  }
  // The reader looks until both have finished, 2000 times at least.
  int torn = 0, reads = 0, running = 2;
  int ws[2] = {-1, -1};
  while (running > 0 || reads < 2000) {
    const std::string seen = Get("demo.qvc");
    // A moment without the file would count as torn too, as Get would then return an empty string,
    // which matches neither text.
    torn += seen != text[0] && seen != text[1];
    ++reads;
    for (int who = 0; who < 2; ++who) {
      // A child already reaped must not be waited for again: waitpid would fail and end the test.
      // The value -1 marks one still running.
      if (ws[who] != -1) continue;
      const pid_t r = waitpid(pids[who], &ws[who], WNOHANG);
      ASSERT_GE(r, 0);
      if (r == 0) ws[who] = -1;
      else --running;
    }
  }
  for (int status : ws) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a replacement reported a failure";
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  const std::string last = Get("demo.qvc");
  EXPECT_TRUE(last == text[0] || last == text[1]);
  EXPECT_EQ(Names(), std::set<std::string>{"demo.qvc"});
}

}  // namespace
}  // namespace qv::platform
