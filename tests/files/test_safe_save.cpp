// Saving where others can reach: planted temporary names, protected and
// linked targets, two saves at once, names made from names, and the Help File
// and its index on a full disk.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "editor/editor.h"
#include "files/files.h"
#include "files/names.h"
#include "help/help.h"
#include "support/child_process.h"
#include "support/disk_faults.h"
#include "support/file_fixture.h"

namespace qv::files {
namespace {

namespace fs = std::filesystem;
using menus::C;
using menus::R;
using editor::DerivedNamesAreSafe;
using editor::LoadConfigure;
using editor::SaveConfigure;
using editor::SaveConfigureDialog;
namespace keys = platform::keys;

class SafeSaveTest : public testing::FileTest {
 protected:
  mode_t Mode(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(lstat((dir / name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }
  uid_t Owner(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(lstat((dir / name).c_str(), &st), 0) << name;
    return st.st_uid;
  }
  // Runs `run` with one Continue typed: true when a notice took it, and then
  // `shown` holds what that notice said (the box is gone afterwards, so the
  // run is repeated without keys to see it).
  bool NoticeShown(const std::function<void()>& run, std::string* shown = nullptr) {
    m.Type({keys::Char('c')});
    run();
    const bool took = m.KeysLeft() == 0;
    if (took && shown) *shown = ScreenWhenWaiting({}, run);
    return took;
  }
  std::vector<std::string> SkeletonLines() const {
    return std::vector<std::string>(help::HelpSkeleton, help::HelpSkeleton + help::kHelpSkeletonLines);
  }
  const std::vector<std::string> kSkeletonIndex = {"qvhmark", "22", "top", "45", " ", " "};
};

// --- planted temporary names ------------------------------------------------------

TEST_F(SafeSaveTest, PlantedTemporaryNamesNeitherLeakNorTakeTheConfigure) {
  Put("victim", "precious");
  chmod((dir / "victim").c_str(), 0600);
  SaveConfigure("demo.qvc");
  chmod((dir / "demo.qvc").c_str(), 0600);
  // What an attacker in the directory plants under the names the saver once used.
  fs::create_symlink(dir / "victim", dir / "demo.qvc.tmp");
  Put("demo.qvh.tmp", "");
  chmod((dir / "demo.qvh.tmp").c_str(), 0666);
  fs::create_symlink(dir / "victim", dir / "demo.qvx.tmp");
  C.MenuName = "Saved";

  EXPECT_FALSE(NoticeShown([] { SaveConfigure("demo.qvc"); }));
  EXPECT_EQ(Bytes("victim"), "precious");
  EXPECT_EQ(Lines("demo.qvc")[23], "Saved");
  EXPECT_FALSE(fs::is_symlink(dir / "demo.qvc"));
  EXPECT_EQ(Mode("demo.qvc"), 0600u);
  EXPECT_EQ(Owner("demo.qvc"), geteuid());
  EXPECT_EQ(Bytes("demo.qvh.tmp"), "");
  const std::set<std::string> names = {"victim",       "demo.qvc",     "demo.qvh",    "demo.qvx",
                                       "demo.qvc.tmp", "demo.qvh.tmp", "demo.qvx.tmp"};
  EXPECT_EQ(Names(), names);
}

// --- the target's protection and identity ------------------------------------------

TEST_F(SafeSaveTest, ModesOfTheConfigureAndItsIndexAreKept) {
  SaveConfigure("demo.qvc");
  chmod((dir / "demo.qvc").c_str(), 0600);
  chmod((dir / "demo.qvx").c_str(), 0640);
  const mode_t mask = umask(0);
  SaveConfigure("demo.qvc");
  umask(mask);
  EXPECT_EQ(Mode("demo.qvc"), 0600u);
  EXPECT_EQ(Mode("demo.qvx"), 0640u);
}

TEST_F(SafeSaveTest, ReadOnlyConfigureIsNotSavedAndStaysAsItWas) {
  Put("demo.qvc", "read only\r\n");
  chmod((dir / "demo.qvc").c_str(), 0444);
  R.ConfigureFileName = "keep.qvc";
  R.ConfigureChanged = true;
  std::string shown;
  EXPECT_TRUE(NoticeShown([] { SaveConfigure("demo.qvc"); }, &shown));
  EXPECT_NE(shown.find("Error. Not saved."), std::string::npos) << shown;
  EXPECT_EQ(Bytes("demo.qvc"), "read only\r\n");
  EXPECT_EQ(Mode("demo.qvc"), 0444u);
  EXPECT_EQ(R.ConfigureFileName, "keep.qvc");
  EXPECT_TRUE(R.ConfigureChanged);
  EXPECT_EQ(Names(), std::set<std::string>{"demo.qvc"});
}

TEST_F(SafeSaveTest, LinkedConfigureUpdatesTheRealFile) {
  fs::create_directory(dir / "store");
  Put("store/real.qvc", "old\r\n");
  chmod((dir / "store/real.qvc").c_str(), 0600);
  fs::create_symlink("store/real.qvc", dir / "menu.qvc");
  C.MenuName = "Through the link";
  SaveConfigure("menu.qvc");
  EXPECT_TRUE(fs::is_symlink(dir / "menu.qvc"));
  EXPECT_EQ(Lines("store/real.qvc")[23], "Through the link");
  EXPECT_EQ(Mode("store/real.qvc"), 0600u);
  // The Configure's names follow the name it was saved as.
  EXPECT_EQ(R.ConfigureFileName, "menu.qvc");
  EXPECT_TRUE(fs::exists(dir / "menu.qvh"));
  EXPECT_EQ(Lines("menu.qvx"), kSkeletonIndex);
  std::set<std::string> inStore;
  for (const auto& e : fs::directory_iterator(dir / "store")) inStore.insert(e.path().filename());
  EXPECT_EQ(inStore, std::set<std::string>{"real.qvc"});
}

TEST_F(SafeSaveTest, AnotherUsersConfigureTheUserMayNotWriteIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  chmod(dir.c_str(), 0777);
  SaveConfigure("theirs.qvc");  // root's, 0644 by the umask at most
  chmod((dir / "theirs.qvc").c_str(), 0644);
  const std::string before = Bytes("theirs.qvc");
  const testing::ChildEnd end = testing::RunInChild([] {
    if (!testing::BecomeOtherUser()) return 2;
    C.MenuName = "Not yours";
    platform::TestMachine& m = static_cast<platform::TestMachine&>(platform::M());
    m.Type({keys::Char('c')});
    SaveConfigure("theirs.qvc");
    return m.KeysLeft() == 0 ? 0 : 1;  // the notice took the key
  });
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(Bytes("theirs.qvc"), before);
  EXPECT_EQ(Owner("theirs.qvc"), 0u);
  EXPECT_EQ(Names(), (std::set<std::string>{"theirs.qvc", "theirs.qvh", "theirs.qvx"}));
}

// --- two saves of one name at once ---------------------------------------------------

// Two copies save different Configures under one name in a bounded loop while
// the file is read: every read is one whole Configure, and no save is told
// it failed.
TEST_F(SafeSaveTest, TwoCopiesSavingAtOnceEachWriteAWholeFile) {
  constexpr int kSaves = 40;
  menus::Configure configures[2] = {menus::DefaultConfigure(), menus::DefaultConfigure()};
  configures[0].MenuName = "First copy";
  configures[1].MenuName = "Second copy";
  configures[1].OptionCount = 3;
  std::string whole[2];
  for (int who = 0; who < 2; ++who) {
    C = configures[who];
    SaveConfigure("copy" + std::to_string(who) + ".qvc");
    whole[who] = Bytes("copy" + std::to_string(who) + ".qvc");
  }
  ASSERT_NE(whole[0], whole[1]);
  Put("race.qvc", whole[0]);

  pid_t pids[2];
  for (int who = 0; who < 2; ++who) {
    pids[who] = fork();
    if (pids[who] != 0) continue;
    C = configures[who];
    int told = 0;  // notices shown: a save reported as failed
    for (int i = 0; i < kSaves; ++i) {
      try {
        SaveConfigure("race.qvc");
      } catch (const platform::TestMachine::OutOfKeys&) {
        ++told;
      }
    }
    _exit(told == 0 ? 0 : 1);
  }
  int torn = 0, reads = 0;
  int status[2] = {-1, -1};
  bool done[2] = {false, false};
  while (!done[0] || !done[1]) {
    const std::string seen = Bytes("race.qvc");
    ++reads;
    torn += seen != whole[0] && seen != whole[1];
    for (int who = 0; who < 2; ++who) {
      if (!done[who]) done[who] = waitpid(pids[who], &status[who], WNOHANG) == pids[who];
    }
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  for (int who = 0; who < 2; ++who) {
    EXPECT_TRUE(WIFEXITED(status[who]) && WEXITSTATUS(status[who]) == 0)
        << "copy " << who << " was told a save failed";
  }
  const std::string last = Bytes("race.qvc");
  EXPECT_TRUE(last == whole[0] || last == whole[1]);
  EXPECT_EQ(Lines("race.qvx"), kSkeletonIndex);
  EXPECT_EQ(Lines("race.qvh"), SkeletonLines());
  EXPECT_EQ(Names(), (std::set<std::string>{"copy0.qvc", "copy0.qvh", "copy0.qvx", "copy1.qvc",
                                            "copy1.qvh", "copy1.qvx", "race.qvc", "race.qvh",
                                            "race.qvx"}));
}

// --- names made from names -------------------------------------------------------------

TEST_F(SafeSaveTest, DerivedNamesComeFromTheFileNamePartOnly) {
  fs::create_directory(dir / "d");
  Put("d.qvx", "the parent's own file\r\n");
  SaveConfigure(DosDir() + "d\\x.c");
  EXPECT_EQ(R.ConfigureDir, DosDir() + "d\\");
  EXPECT_EQ(R.HelpFileName, "x.h");
  EXPECT_EQ(Bytes("d.qvx"), "the parent's own file\r\n");
  EXPECT_EQ(Lines("d/x.h"), SkeletonLines());
  EXPECT_EQ(Lines("d/x.qvx"), kSkeletonIndex);
}

TEST_F(SafeSaveTest, RelativeNameWithADirectoryKeepsItsFilesTogether) {
  fs::create_directory(dir / "sub");
  SaveConfigure("sub\\x.qvc");
  EXPECT_EQ(R.ConfigureDir, DosDir() + "sub\\");
  EXPECT_EQ(R.ConfigureFileName, "x.qvc");
  EXPECT_EQ(Lines("sub/x.qvc").size(), 762u);
  EXPECT_EQ(Lines("sub/x.qvh"), SkeletonLines());
  EXPECT_EQ(Lines("sub/x.qvx"), kSkeletonIndex);
  EXPECT_EQ(Names(), std::set<std::string>{"sub"});
}

TEST_F(SafeSaveTest, IndexNames) {
  struct Case {
    const char* help;
    const char* index;
  };
  const Case cases[] = {
      {"DEMO.QVH", "DEMO.qvx"}, {"qv.qvh", "qv.qvx"},       {"x.h", "x.qvx"},
      {"README", "README.qvx"}, {"a.b.qvh", "a.b.qvx"},     {"C:\\d\\x.h", "x.qvx"},
      {"d.x\\noext", "noext.qvx"},
  };
  for (const Case& c : cases) EXPECT_EQ(help::IndexNameFor(c.help), c.index) << c.help;
}

TEST_F(SafeSaveTest, NamesWhoseDerivedNamesCollideAreRefused) {
  struct Case {
    const char* name;
    const char* why;
  };
  const Case cases[] = {
      {"x.qvh", "its own Help File"},
      {"X.QVH", "its own Help File, in capitals"},
      {"notes.h", "its own Help File, short extension"},
      {"x.qvx", "its own index"},
      {"X.QVX", "its own index, in capitals"},
      {"", "no file name at all"},
  };
  for (const Case& c : cases) {
    R.ConfigureDir = DosDir();
    R.ConfigureFileName = "keep.qvc";
    R.HelpFileName = "keep.qvh";
    R.ConfigureChanged = true;
    std::string shown;
    EXPECT_TRUE(NoticeShown([&] { SaveConfigure(DosDir() + c.name); }, &shown)) << c.why;
    EXPECT_NE(shown.find("Error. Not saved."), std::string::npos) << c.why << "\n" << shown;
    EXPECT_EQ(R.ConfigureFileName, "keep.qvc") << c.why;
    EXPECT_EQ(R.HelpFileName, "keep.qvh") << c.why;
    EXPECT_TRUE(R.ConfigureChanged) << c.why;
    EXPECT_TRUE(Names().empty()) << c.why;
  }
  EXPECT_TRUE(DerivedNamesAreSafe("demo.qvc"));
  EXPECT_TRUE(DerivedNamesAreSafe("x.c"));
  EXPECT_FALSE(DerivedNamesAreSafe(".."));
  EXPECT_FALSE(DerivedNamesAreSafe("d\\x.qvc"));
}

// The Re-Index row after loading a Configure named like an index.
TEST_F(SafeSaveTest, IndexNeverOverwritesTheConfigure) {
  Put("x.qvx", "the Configure\r\n");
  Put("x.qvh", help::HelpSkeleton[0] + std::string("\r\n"));
  R.ConfigureFileName = "x.qvx";
  std::string shown;
  EXPECT_TRUE(NoticeShown([] { help::ReIndexHelp("x.qvh"); }, &shown));
  EXPECT_NE(shown.find("x.qvx] Error. Not saved."), std::string::npos) << shown;
  EXPECT_EQ(Bytes("x.qvx"), "the Configure\r\n");
}

// --- the Help File skeleton and the index -----------------------------------------------

TEST_F(SafeSaveTest, EmptyHelpFileLeftByAFailureIsTreatedAsMissing) {
  Put("demo.qvh", "");
  chmod((dir / "demo.qvh").c_str(), 0640);
  EXPECT_FALSE(NoticeShown([] { SaveConfigure("demo.qvc"); }));
  EXPECT_EQ(Lines("demo.qvh"), SkeletonLines());
  EXPECT_EQ(Mode("demo.qvh"), 0640u);
  EXPECT_EQ(Lines("demo.qvx"), kSkeletonIndex);
}

TEST_F(SafeSaveTest, HelpFileThatCannotBeMadeIsNamedAndTheOldIndexStays) {
  // A link to nowhere stands where the Help File would go.
  fs::create_symlink(dir / "nowhere" / "x", dir / "demo.qvh");
  Put("demo.qvx", "old index\r\n");
  std::string shown;
  EXPECT_TRUE(NoticeShown([] { SaveConfigure("demo.qvc"); }, &shown));
  EXPECT_NE(shown.find("demo.qvh] Error. Not saved."), std::string::npos) << shown;
  EXPECT_EQ(Bytes("demo.qvx"), "old index\r\n");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  // The Configure itself was saved.
  EXPECT_EQ(R.ConfigureFileName, "demo.qvc");
  EXPECT_FALSE(R.ConfigureChanged);
  EXPECT_EQ(Lines("demo.qvc").size(), 762u);
}

TEST_F(SafeSaveTest, IndexOnAFullDiskLeavesTheOldIndex) {
  std::string helpText = "!!qvh!!\r\n";
  for (int i = 0; i < 2000; ++i) helpText += "||topic" + std::to_string(i) + "||\r\ntext\r\n||\r\n";
  Put("demo.qvh", helpText);
  Put("demo.qvx", "old\r\n0\r\n \r\n \r\n");
  std::string shown;
  {
    testing::FileSizeLimit full(8 * 1024);
    EXPECT_TRUE(NoticeShown([] { help::ReIndexHelp("demo.qvh"); }, &shown));
  }
  EXPECT_NE(shown.find("demo.qvx] Error. Not saved."), std::string::npos) << shown;
  EXPECT_EQ(Bytes("demo.qvx"), "old\r\n0\r\n \r\n \r\n");
  EXPECT_EQ(Bytes("demo.qvh"), helpText);
  EXPECT_EQ(Names(), (std::set<std::string>{"demo.qvh", "demo.qvx"}));

  // With room, the whole index replaces it, end pair and all.
  EXPECT_FALSE(NoticeShown([] { help::ReIndexHelp("demo.qvh"); }));
  const std::vector<std::string> index = Lines("demo.qvx");
  ASSERT_EQ(index.size(), 4002u);
  EXPECT_EQ(index[3998], "topic1999");
  EXPECT_EQ(index[4000], " ");
  EXPECT_EQ(index[4001], " ");
}

// A real full disk: a small file system with just room for the Configure.
// The skeleton then finds no room; nothing empty is left behind, and a later
// save with room writes it.
TEST_F(SafeSaveTest, HelpFileOnAFullFileSystemIsWrittenWholeOrNotAtAll) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const fs::path small = dir / "small";
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount";
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{small.string()};
  R.ConfigureDir = DosDir() + "small\\";
  SaveConfigure("probe.qvc");  // the size of a saved Configure
  const uintmax_t configureSize = fs::file_size(small / "probe.qvc");
  for (const auto& e : fs::directory_iterator(small)) fs::remove(e.path());

  struct statvfs vfs {};
  ASSERT_EQ(statvfs(small.c_str(), &vfs), 0);
  const uintmax_t block = vfs.f_bsize;
  const uintmax_t keep = (configureSize + block - 1) / block * block;
  {
    std::ofstream filler(small / "filler", std::ios::binary);
    filler << std::string(vfs.f_bavail * block - keep, 'f');
  }
  ASSERT_EQ(statvfs(small.c_str(), &vfs), 0);
  ASSERT_EQ(vfs.f_bavail * block, keep);

  // Stops at the notice: saving again would find no room for the Configure.
  const std::string shown = ScreenWhenWaiting({}, [] { SaveConfigure("demo.qvc"); });
  EXPECT_NE(shown.find("demo.qvh] Error. Not saved."), std::string::npos) << shown;
  EXPECT_EQ(fs::file_size(small / "demo.qvc"), configureSize);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(small)) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"demo.qvc", "filler"}));

  fs::remove(small / "filler");
  EXPECT_FALSE(NoticeShown([] { SaveConfigure("demo.qvc"); }));
  EXPECT_EQ(Lines("small/demo.qvh"), SkeletonLines());
  EXPECT_EQ(Lines("small/demo.qvx"), kSkeletonIndex);
}

// --- names that look like commands ---------------------------------------------------

// A name typed into a prompt or picked from a list is a file name and nothing
// else: saved, listed, loaded and indexed under exactly that name, and no
// command ever runs (the test machine records every one).
TEST_F(SafeSaveTest, NamesWithShellCharactersAreOnlyNames) {
  const char* const names[] = {
      "a;touch pwned.qvc", "$(touch pwned).qvc", "`touch pwned`.qvc", "a|touch pwned.qvc",
      "a&&touch pwned.qvc", "'q\"uote.qvc", "-rf.qvc",
  };
  for (const char* const& name : names) {
    const std::string title = "Saved " + std::to_string(&name - names);
    C.MenuName = title;
    EXPECT_FALSE(NoticeShown([&] { SaveConfigure(name); })) << name;
    EXPECT_EQ(Lines(name)[23], title) << name;
    const std::string base = std::string(name).substr(0, std::string(name).size() - 4);
    EXPECT_EQ(Lines(base + ".qvh"), SkeletonLines()) << name;
    EXPECT_EQ(Lines(base + ".qvx"), kSkeletonIndex) << name;
    bool listed = false;
    for (const platform::DirEntry& e : platform::ScanDirectory(DosDir() + "*.qvc")) listed |= e.name == name;
    EXPECT_TRUE(listed) << name;
    C.MenuName = "Other";
    LoadConfigure(name, true);
    EXPECT_EQ(C.MenuName, title) << name;
  }
  EXPECT_TRUE(m.commands.empty()) << m.commands.front();
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// --- the Save Configure row against a failing disk and a file changed meanwhile ----------

enum class SaveFault { OnDisk, RemovedWhileAsked, ReplacedWhileAsked };
struct SaveFaultCase {
  const char* name;
  SaveFault fault;
  bool saved;  // false: the notice, and everything as it was
  testing::Disk disk = testing::Disk::AsItIs;
};
void PrintTo(const SaveFaultCase& c, std::ostream* os) { *os << c.name; }

const SaveFaultCase kSaveFaults[] = {
    {"FullDisk", SaveFault::OnDisk, false, testing::Disk::Full},
    {"ReadOnlyDirectory", SaveFault::OnDisk, false, testing::Disk::ReadOnlyDirectory},
    // The user said to write it: it is written anew, and that is reported.
    {"RemovedWhileAsked", SaveFault::RemovedWhileAsked, true},
    // Another copy saved meanwhile: this save replaces it whole.
    {"ReplacedWhileAsked", SaveFault::ReplacedWhileAsked, true},
};

class SaveFaults : public SafeSaveTest, public ::testing::WithParamInterface<SaveFaultCase> {};

TEST_P(SaveFaults, LeaveTheOldFilesOrSaveWhole) {
  const SaveFaultCase& c = GetParam();
  C.MenuName = "Old";
  SaveConfigure("demo.qvc");
  const std::string configureBefore = Bytes("demo.qvc");
  const std::string helpBefore = Bytes("demo.qvh");
  const std::string indexBefore = Bytes("demo.qvx");
  C.MenuName = "New";
  R.ConfigureChanged = true;

  // The prompt takes Enter; while the overwrite question waits the fault
  // strikes; then the screen as a notice, if any, waits.
  std::string noticeScreen;
  m.onNextKey = [&] {
    m.onNextKey = [&] {
      if (c.fault == SaveFault::RemovedWhileAsked) fs::remove(dir / "demo.qvc");
      if (c.fault == SaveFault::ReplacedWhileAsked) Put("demo.qvc", "theirs\r\n");
      m.onNextKey = [&] { noticeScreen = m.DumpText(); };
    };
  };
  m.Type({keys::Enter, keys::Char('c'), keys::Char('c')});
  {
    const testing::RefusingDisk disk(c.disk, dir.string());
    if (!disk.ok) GTEST_SKIP() << "cannot make the directory read-only here";
    SaveConfigureDialog();
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"demo.qvc", "demo.qvh", "demo.qvx"}));
  EXPECT_EQ(Bytes("demo.qvh"), helpBefore);
  EXPECT_EQ(Bytes("demo.qvx"), indexBefore);
  if (c.saved) {
    EXPECT_EQ(m.KeysLeft(), 1u) << "no notice";
    EXPECT_EQ(Lines("demo.qvc")[23], "New");
    EXPECT_EQ(Lines("demo.qvc").size(), 762u);
    EXPECT_FALSE(R.ConfigureChanged);
    return;
  }
  EXPECT_EQ(m.KeysLeft(), 0u) << "a notice took the key";
  EXPECT_NE(noticeScreen.find(kNotSaved), std::string::npos) << noticeScreen;
  EXPECT_EQ(Bytes("demo.qvc"), configureBefore);
  EXPECT_TRUE(R.ConfigureChanged) << "nothing says it was saved";
}

INSTANTIATE_TEST_SUITE_P(SaveConfigureRow, SaveFaults, ::testing::ValuesIn(kSaveFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::files
