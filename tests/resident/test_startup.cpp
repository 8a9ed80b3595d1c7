// Start-up on the test machine: the command line, the directories, the
// start-up box and the two ways. Files are real files in temporary
// directories; the current directory and PATH are set per case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "menus/box_text.h"
#include "model/configure.h"
#include "platform/testmachine/test_machine.h"
#include "resident/startup.h"
#include "screen/screen.h"
#include "support/screen_dump.h"
#include "support/system_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using menus::C;
using menus::R;
using platform::TestMachine;
using testing::Region;
using testing::RunUntilWaiting;
using testing::ScreenPicture;
using testing::ScreenText;

constexpr const char* kForegroundBox =
    "╔═════════Qovantrile v4.0════════╗\n"
    "║ Press Return (NON-TSR MODE)    ║\n"
    "╚═════════Qovantrile v4.0════════╝\n";

// A Configure of one Option with one Choice, as the saver writes it.
void WriteConfigure(const fs::path& file, const std::string& menuName, int scan = 68, int shift = 0) {
  std::ofstream out(file, std::ios::binary);
  for (const std::string& line :
       {std::string("!!qvc-v2.0!!"), std::string("1"), std::string("1"), std::string("d"),
        std::string("1"), std::to_string(scan), std::to_string(shift), menuName,
        std::string("Alpha"), std::string("Only"), std::string("0"), std::string("0"),
        std::string("0"), std::string("11"), std::string("0"), std::string(), std::string(),
        std::string()}) {
    out << line << "\r\n";
  }
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::FreshSystemState();
    for (const char* name : {"PATH", "HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      oldEnv_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    SetPath({});
    // No Configure of the user's is found unless a case puts it there.
    setenv("HOME", "/nonexistent-qv-home", 1);
    unsetenv("XDG_CONFIG_HOME");
    m.SetCursorPos(5, 7);
  }

  void TearDown() override {
    for (const auto& [name, value] : oldEnv_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  // PATH holds the given directories only (and one that does not exist).
  void SetPath(const std::vector<fs::path>& dirs) {
    std::string value = "/nonexistent-qv-dir";
    for (const fs::path& d : dirs) value += ":" + d.string();
    setenv("PATH", value.c_str(), 1);
  }

  fs::path OtherDir() { return made_.emplace_back("qv-startup").path(); }

  static std::string DosDir(const fs::path& dir) { return platform::DosPath(dir.string()) + "\\"; }
  static std::string ProgramDirOfThisProcess() {
    const std::string file = platform::ProgramFile();
    return file.substr(0, file.find_last_of('\\') + 1);
  }

  void Queue(std::initializer_list<uint16_t> ks) { m.Type(ks); }
  // Enter on the start-up box, then Esc and q on the First menu.
  void QueueWholeForegroundRun() { Queue({keys::Enter, keys::Esc, keys::Char('q')}); }

  platform::ScopedTestMachine tm;
  TestMachine& m = tm.machine;
  testing::TempDir workDir_{"qv-startup", testing::TempDir::Enter::Yes};
  const fs::path work_ = workDir_.path();

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> oldEnv_;
  std::deque<testing::TempDir> made_;  // a deque, so that no TempDir ever moves
};

TEST_F(StartupTest, NoArgumentsShowTheForegroundBoxInTheMiddleOfTheScreen) {
  RunUntilWaiting([] { resident::Startup({}); });
  EXPECT_EQ(Region(m, 23, 11, 56, 13), kForegroundBox) << ScreenPicture(m);
  EXPECT_TRUE(m.GetCursorShape().hidden());
  // The default Configure, with the Hot Key's name in the shown text of fixed row 2.
  menus::Configure want = menus::DefaultConfigure();
  want.ShownText[want.FixedRow(2)] = "F10";
  EXPECT_TRUE(C == want);
  EXPECT_EQ(screen::S.FooterText, "Qovantrile v4.0");
  EXPECT_EQ(R.ConfigureDir, DosDir(work_));
  EXPECT_EQ(R.ProgramDir, ProgramDirOfThisProcess());
  EXPECT_EQ(R.ConfigureFileName, "");
  EXPECT_EQ(R.HelpFileName, "");
  EXPECT_FALSE(R.IsResident);
}

TEST_F(StartupTest, TheFirstMenuFollowsTheStartupBox) {
  Queue({keys::Enter});
  RunUntilWaiting([] { resident::Startup({}); });
  EXPECT_NE(ScreenText(m).find("═══════Menu Name═══════"), std::string::npos) << ScreenPicture(m);
  EXPECT_NE(ScreenText(m).find("<9> Opt-9"), std::string::npos);
  EXPECT_EQ(ScreenText(m).find("NON-TSR"), std::string::npos);
}

TEST_F(StartupTest, AForegroundRunEndsWithTheCursorBackAndStatusZero) {
  QueueWholeForegroundRun();
  EXPECT_EQ(resident::Startup({}), 0);
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(m.CursorColumn(), 5);
  EXPECT_EQ(m.CursorRow(), 7);
  EXPECT_EQ(m.GetCursorShape(), (platform::CursorShape{6, 8}));
  EXPECT_TRUE(testing::ScreenUntouched(m)) << ScreenPicture(m);
}

// Any of Enter, Esc or c closes the start-up box.
TEST_F(StartupTest, AnyOfItsKeysClosesTheStartupBox) {
  for (uint16_t k : {keys::Enter, keys::Esc, keys::Char('c'), keys::Char('C')}) {
    m.Screen().Clear();
    m.TypeKey(k);
    RunUntilWaiting([] { resident::Startup({}); });
    EXPECT_NE(ScreenText(m).find("Menu Name"), std::string::npos) << "key " << k << ScreenPicture(m);
  }
}

TEST_F(StartupTest, TheRootDirectoryIsCColonBackslash) {
  fs::current_path("/");
  QueueWholeForegroundRun();
  EXPECT_EQ(resident::Startup({}), 0);
  EXPECT_EQ(R.ConfigureDir, "C:\\");
  EXPECT_EQ(R.ProgramDir, ProgramDirOfThisProcess());
}

// --- the Configure name -----------------------------------------------------

// The Help File is named as it is on disk, whatever case the name was typed
// in, so that notices name a file the user can find and a re-index writes the
// index beside it, not a second one in capitals.
TEST_F(StartupTest, TheHelpFileIsNamedAsOnDisk) {
  fs::create_directory(work_ / "sub");
  for (const char* dir : {"", "sub/"}) {
    WriteConfigure(work_ / dir / "Mixed.qvc", "Mixed Menu");
    std::ofstream(work_ / dir / "Mixed.qvh") << "!!qvh!!\r\n";
    for (const char* typed : {"mixed", "MIXED", "Mixed"}) {
      m.Screen().Clear();
      RunUntilWaiting([&] { resident::Startup({std::string(dir) + typed}); });
      EXPECT_EQ(C.MenuName, "Mixed Menu") << dir << typed;
      EXPECT_EQ(R.HelpFileName, "Mixed.qvh") << dir << typed;
    }
  }
}

TEST_F(StartupTest, TheSecondNameWins) {
  WriteConfigure(work_ / "two.qvc", "Two Menu");
  Queue({keys::Enter});
  RunUntilWaiting([] { resident::Startup({"one", "two"}); });
  EXPECT_EQ(R.ConfigureFileName, "two.qvc");
  EXPECT_EQ(R.HelpFileName, "two.qvh");  // as typed: there is none
  EXPECT_EQ(C.MenuName, "Two Menu");
  EXPECT_NE(ScreenText(m).find("Two Menu"), std::string::npos) << ScreenPicture(m);
  EXPECT_NE(ScreenText(m).find("<d> Alpha"), std::string::npos);
  EXPECT_EQ(ScreenText(m).find("Loading"), std::string::npos);  // quietly
}

TEST_F(StartupTest, TheConfigureDirectoryIsWhereTheHelpFileIsFoundAlongPath) {
  const fs::path along = OtherDir();
  std::ofstream(along / "demo.qvh") << "!!QVH!!\r\n";
  WriteConfigure(along / "demo.qvc", "Demo Along");
  WriteConfigure(work_ / "demo.qvc", "Demo Here");  // not beside the Help File
  SetPath({OtherDir(), along});
  QueueWholeForegroundRun();
  EXPECT_EQ(resident::Startup({"demo"}), 0);
  EXPECT_EQ(R.ConfigureDir, DosDir(along));
  EXPECT_EQ(C.MenuName, "Demo Along");
}

// The search begun on its own thread before the terminal is set up answers
// as the one Startup makes itself: a name found along PATH, one with a
// directory part in other case, one found nowhere.
TEST_F(StartupTest, TheSearchBegunEarlyFindsWhatStartupWouldFind) {
  const fs::path along = OtherDir();
  fs::create_directory(work_ / "sub");
  std::ofstream(along / "demo.qvh") << "!!QVH!!\r\n";
  WriteConfigure(along / "demo.qvc", "Demo Along");
  std::ofstream(work_ / "sub" / "Mixed.qvh") << "!!QVH!!\r\n";
  WriteConfigure(work_ / "sub" / "Mixed.qvc", "Mixed Menu");
  WriteConfigure(work_ / "none.qvc", "None Here");
  SetPath({along});
  for (const char* name : {"demo", "sub/MIXED", "none"}) {
    std::string dir[2], help[2], menu[2];
    for (int early = 0; early < 2; ++early) {
      resident::HelpSearch search = early ? resident::HelpSearch({name}) : resident::HelpSearch();
      EXPECT_EQ(search.Begun(), early == 1);
      QueueWholeForegroundRun();
      EXPECT_EQ(resident::Startup({name}, &search), 0) << name;
      dir[early] = R.ConfigureDir;
      help[early] = R.HelpFileName;
      menu[early] = C.MenuName;
    }
    EXPECT_EQ(dir[1], dir[0]) << name;
    EXPECT_EQ(help[1], help[0]) << name;
    EXPECT_EQ(menu[1], menu[0]) << name;
  }
  EXPECT_FALSE(resident::HelpSearch(std::vector<std::string>{}).Begun());
  EXPECT_FALSE(resident::HelpSearch({"/r"}).Begun());
}

TEST_F(StartupTest, AHelpFileInTheCurrentDirectoryComesBeforePath) {
  const fs::path along = OtherDir();
  std::ofstream(along / "demo.qvh") << "!!QVH!!\r\n";
  std::ofstream(work_ / "demo.qvh") << "!!QVH!!\r\n";
  WriteConfigure(along / "demo.qvc", "Demo Along");
  WriteConfigure(work_ / "demo.qvc", "Demo Here");
  SetPath({along});
  QueueWholeForegroundRun();
  EXPECT_EQ(resident::Startup({"demo"}), 0);
  EXPECT_EQ(R.ConfigureDir, DosDir(work_));
  EXPECT_EQ(C.MenuName, "Demo Here");
}

// After the current directory and PATH, a bare name is looked for where the
// user keeps their own Configures: $XDG_CONFIG_HOME/qovantrile, else
// ~/.config/qovantrile (a relative XDG_CONFIG_HOME counts as unset). The
// directory it is found in becomes ConfigureDir, as for PATH.
struct UserDirCase {
  const char* what;
  const char* xdg;          // "" unset, "rel" a relative value, "abs" the config directory
  bool alsoHere;            // a demo in the current directory too
  bool alsoAlongPath;       // a demo in a PATH directory too
  const char* expectMenu;   // whose demo is loaded
};

void PrintTo(const UserDirCase& c, std::ostream* os) { *os << c.what; }

class StartupUserDirectory : public StartupTest, public ::testing::WithParamInterface<UserDirCase> {};

TEST_P(StartupUserDirectory, FindsTheUsersOwnConfiguresAfterPath) {
  const UserDirCase& c = GetParam();
  const fs::path home = OtherDir();
  const fs::path config = OtherDir();
  // The directory the case names holds the user's demo; the other one a decoy.
  const fs::path users = std::string(c.xdg) == "abs" ? config / "qovantrile" : home / ".config" / "qovantrile";
  const fs::path decoy = std::string(c.xdg) == "abs" ? home / ".config" / "qovantrile" : config / "qovantrile";
  for (const fs::path& d : {users, decoy}) fs::create_directories(d);
  std::ofstream(users / "demo.qvh") << "!!QVH!!\r\n";
  WriteConfigure(users / "demo.qvc", "Demo Of User");
  std::ofstream(decoy / "demo.qvh") << "!!QVH!!\r\n";
  WriteConfigure(decoy / "demo.qvc", "Demo Decoy");
  setenv("HOME", home.c_str(), 1);
  if (std::string(c.xdg) == "abs") setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (std::string(c.xdg) == "rel") setenv("XDG_CONFIG_HOME", "relative/config", 1);
  fs::create_directories(work_ / "relative" / "config" / "qovantrile");
  std::ofstream(work_ / "relative" / "config" / "qovantrile" / "demo.qvh") << "!!QVH!!\r\n";
  const fs::path along = OtherDir();
  if (c.alsoAlongPath) {
    std::ofstream(along / "demo.qvh") << "!!QVH!!\r\n";
    WriteConfigure(along / "demo.qvc", "Demo Along");
  }
  SetPath({along});
  if (c.alsoHere) {
    std::ofstream(work_ / "demo.qvh") << "!!QVH!!\r\n";
    WriteConfigure(work_ / "demo.qvc", "Demo Here");
  }
  for (int early = 0; early < 2; ++early) {
    resident::HelpSearch search = early ? resident::HelpSearch({"demo"}) : resident::HelpSearch();
    QueueWholeForegroundRun();
    EXPECT_EQ(resident::Startup({"demo"}, &search), 0) << c.what;
    EXPECT_EQ(C.MenuName, c.expectMenu) << c.what << (early ? ", searched early" : "");
    const fs::path dir = std::string(c.expectMenu) == "Demo Here"    ? work_
                         : std::string(c.expectMenu) == "Demo Along" ? along
                                                                      : users;
    EXPECT_EQ(R.ConfigureDir, DosDir(dir)) << c.what;
    EXPECT_EQ(R.HelpFileName, "demo.qvh") << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupUserDirectory,
    ::testing::Values(UserDirCase{"XdgConfigHome", "abs", false, false, "Demo Of User"},
                      UserDirCase{"HomeConfigWithoutXdg", "", false, false, "Demo Of User"},
                      UserDirCase{"RelativeXdgIsIgnored", "rel", false, false, "Demo Of User"},
                      UserDirCase{"PathComesFirst", "abs", false, true, "Demo Along"},
                      UserDirCase{"CurrentDirectoryComesFirst", "", true, true, "Demo Here"}),
    [](const ::testing::TestParamInfo<UserDirCase>& info) { return std::string(info.param.what); });

TEST_F(StartupTest, WithoutItsHelpFileTheConfigureIsReadFromTheCurrentDirectory) {
  WriteConfigure(work_ / "demo.qvc", "Demo Here");
  QueueWholeForegroundRun();
  EXPECT_EQ(resident::Startup({"demo"}), 0);
  EXPECT_EQ(R.ConfigureDir, DosDir(work_));
  EXPECT_EQ(C.MenuName, "Demo Here");
}

// A name with a directory part loads the file there; that directory becomes
// ConfigureDir and the base name the Configure's, so that nothing is joined twice.
struct DirectoryNameCase {
  const char* name;
  std::string (*argument)(const fs::path& work);
  const char* fileName;
};

void PrintTo(const DirectoryNameCase& c, std::ostream* os) { *os << c.name; }

class StartupWithADirectory : public StartupTest, public ::testing::WithParamInterface<DirectoryNameCase> {};

TEST_P(StartupWithADirectory, LoadsTheFileThereAndSplitsTheName) {
  const DirectoryNameCase& c = GetParam();
  fs::create_directory(work_ / "Sub");
  WriteConfigure(work_ / "Sub" / "demo.qvc", "Demo In Sub");
  WriteConfigure(work_ / "demo.qvc", "Demo Here");
  const std::string argument = c.argument(work_);
  QueueWholeForegroundRun();
  EXPECT_EQ(resident::Startup({argument}), 0) << argument;
  EXPECT_EQ(C.MenuName, "Demo In Sub") << argument;
  EXPECT_EQ(R.ConfigureDir, DosDir(work_ / "Sub")) << argument;
  EXPECT_EQ(R.ConfigureFileName, c.fileName) << argument;
  EXPECT_EQ(R.HelpFileName, std::string(c.fileName).substr(0, 4) + ".qvh");
}

INSTANTIATE_TEST_SUITE_P(
    Names, StartupWithADirectory,
    ::testing::Values(
        DirectoryNameCase{"RelativeWithSlash", [](const fs::path&) { return std::string("Sub/demo"); },
                          "demo.qvc"},
        DirectoryNameCase{"RelativeWithBackslash", [](const fs::path&) { return std::string("Sub\\demo"); },
                          "demo.qvc"},
        DirectoryNameCase{"DirectoryInAnotherCase", [](const fs::path&) { return std::string("SUB/DEMO"); },
                          "DEMO.qvc"},
        DirectoryNameCase{"FullPosixPath", [](const fs::path& w) { return (w / "Sub" / "demo").string(); },
                          "demo.qvc"},
        DirectoryNameCase{"FullDosPath",
                          [](const fs::path& w) { return platform::DosPath((w / "Sub").string()) + "\\demo"; },
                          "demo.qvc"}),
    [](const auto& info) { return std::string(info.param.name); });

// After a full path on the command line the Save row names the file once.
TEST_F(StartupTest, AFullPathShowsOnceInTheSaveRow) {
  fs::create_directory(work_ / "sub");
  WriteConfigure(work_ / "sub" / "demo.qvc", "Demo In Sub");
  Queue({keys::Enter, keys::Char('s'), keys::Char('u')});
  const std::string argument = (work_ / "sub" / "demo").string();
  RunUntilWaiting([&] { resident::Startup({argument}); });
  EXPECT_NE(ScreenText(m).find("Save Configure [" + DosDir(work_ / "sub") + "demo.qvc]"), std::string::npos)
      << ScreenPicture(m);
}

// A notice too wide for a box would end the run with nothing to read: the
// message goes to standard output once the terminal is given back. The widest
// box holds a notice of 75 characters; from 76 on it goes out whole.
TEST_F(StartupTest, ARefusalTooWideForABoxGoesToStandardOutput) {
  const std::string fixed = "[" + DosDir(work_) + ".qvc] Does Not Exists.";
  ASSERT_LT(fixed.size(), 75u) << "the temporary directory's name is too long for this test";
  for (size_t length : {size_t(75), size_t(76), fixed.size() + 70}) {
    const std::string name(length - fixed.size(), 'n');
    const std::string message = "[" + DosDir(work_) + name + ".qvc] Does Not Exists.";
    const bool boxed = length <= 75;
    m.Screen().Clear();
    m.stdoutText.clear();
    if (boxed) {
      RunUntilWaiting([&] { resident::Startup({name}); });
      EXPECT_NE(ScreenText(m).find(message), std::string::npos) << length << ScreenPicture(m);
      Queue({keys::Enter});
    }
    try {
      resident::Startup({name});
      ADD_FAILURE() << length << ": the program went on";
    } catch (const TestMachine::Exited& e) {
      EXPECT_EQ(e.status, 1) << length;
      EXPECT_EQ(e.message, boxed ? "" : message + "\n") << length;
    }
    EXPECT_EQ(m.stdoutText.find("range error"), std::string::npos) << length << ": a box was refused";
    EXPECT_EQ(m.stdoutText.find("menu won't fit"), std::string::npos) << length << ": a box was refused";
    EXPECT_EQ(m.KeysLeft(), 0u) << length;
  }
}

// A named foreground run loads its Configure quietly: no "Loading
// Configure...." box, and nothing written at the cursor, where the shell's
// last line is.
TEST_F(StartupTest, ANamedForegroundRunLoadsWithoutABoxOrProgressText) {
  WriteConfigure(work_ / "demo.qvc", "Demo Here");
  // Every frame the program asks to be shown at once (a status box does).
  struct FramesMachine : TestMachine {
    std::vector<std::string> shown;
    void Flush() override { shown.push_back(DumpText()); }
  } f;
  platform::Install(&f);
  f.SetCursorPos(5, 7);
  screen::PutText(5, 7, "the shell's last line", 7, 0);
  std::string atTheBox;
  f.onNextKey = [&] {
    if (atTheBox.empty()) atTheBox = f.DumpText();
  };
  f.Type({keys::Enter, keys::Esc, keys::Char('q')});
  const int status = resident::Startup({"demo"});
  platform::Install(&m);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(C.MenuName, "Demo Here");
  EXPECT_NE(atTheBox.find("Press Return (NON-TSR MODE)"), std::string::npos) << atTheBox;
  EXPECT_NE(atTheBox.find("the shell's last line"), std::string::npos) << atTheBox;
  for (const std::string& frame : f.shown) EXPECT_EQ(frame.find("Loading"), std::string::npos) << frame;
}

// The notice says the file is missing and names the path looked for, not
// that the file is no Configure.
TEST_F(StartupTest, AMissingConfigureEndsTheProgramWithStatusOne) {
  for (const char* name : {"nothere", "nodir/nothere"}) {
    RunUntilWaiting([name] { resident::Startup({name}); });
    const std::string shown = ScreenText(m);
    EXPECT_NE(shown.find("[" + R.ConfigureDir + "nothere.qvc] Does Not Exists."), std::string::npos)
        << name << ScreenPicture(m);
    EXPECT_EQ(shown.find("Not a Ver 2.0"), std::string::npos) << name;
    Queue({keys::Enter});  // the notice
    try {
      resident::Startup({name});
      ADD_FAILURE() << name << ": the program went on";
    } catch (const TestMachine::Exited& e) {
      EXPECT_EQ(e.status, 1) << name;
    }
    EXPECT_EQ(m.KeysLeft(), 0u) << name;
  }
}

TEST_F(StartupTest, AScreenThatIsNotInTextModeEndsAtTheFirstBox) {
  m.videoMode = 0;
  try {
    resident::Startup({});
    ADD_FAILURE() << "the program went on";
  } catch (const TestMachine::Exited& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.message.find("video must be in 80 column txt mode"), std::string::npos) << e.message;
  }
}

// --- the resident way -------------------------------------------------------

TEST_F(StartupTest, TheSwitchInEitherCaseTakesTheResidentWay) {
  for (const char* sw : {"/r", "/R", "-r", "--resident"}) {
    m.Screen().Clear();
    RunUntilWaiting([sw] { resident::Startup({sw}); });
    EXPECT_EQ(Region(m, 18, 11, 62, 13),
              "╔══════════════Qovantrile v4.0══════════════╗\n"
              "║ Press return  (TSR MODE Hot key--> F10)   ║\n"
              "╚══════════════Qovantrile v4.0══════════════╝\n")
        << sw << ScreenPicture(m);
    EXPECT_TRUE(R.IsResident) << sw;
    EXPECT_EQ(R.ConfigureFileName, "") << sw;
  }
}

TEST_F(StartupTest, TheResidentWayEndsWithStatusZeroAndTheCursorBack) {
  Queue({keys::Enter});
  EXPECT_EQ(resident::Startup({"/r"}), 0);
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(R.HotKeySource, 0);  // later Hot Key settings ask the user
  EXPECT_EQ(m.CursorColumn(), 5);
  EXPECT_EQ(m.CursorRow(), 7);
}

TEST_F(StartupTest, ResidentWithANameLoadsItsConfigureAndItsHotKey) {
  WriteConfigure(work_ / "demo.qvc", "Demo Menu", 88, 33);
  RunUntilWaiting([] { resident::Startup({"demo", "/r"}); });
  EXPECT_EQ(C.MenuName, "Demo Menu");
  EXPECT_EQ(R.HelpFileName, "demo.qvh");
  EXPECT_EQ(Region(m, 14, 11, 65, 13),
            "╔══════════════════Qovantrile v4.0═════════════════╗\n"
            "║ Press return  (TSR MODE Hot key--> RShift-F12)   ║\n"
            "╚══════════════════Qovantrile v4.0═════════════════╝\n")
      << ScreenPicture(m);
}

// With the Hot Key on the command line the program installs without a box.
TEST_F(StartupTest, AHotKeyOnTheCommandLineInstallsWithoutAnyBox) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  for (const Case& c : {Case{{"demo", "/r", "A", "5"}, "demo.qvc"}, Case{{"/r", "A", "5"}, "A.qvc"}}) {
    testing::FreshSystemState();
    WriteConfigure(work_ / c.file, "Loaded " + c.file);
    EXPECT_EQ(resident::Startup(c.args), 0) << c.file;
    EXPECT_EQ(R.ConfigureFileName, c.file);
    EXPECT_EQ(C.MenuName, "Loaded " + c.file);
    EXPECT_EQ(C.HotKeyName, "Alt-F5");
    EXPECT_EQ(C.HotKeyScan, 63);
    EXPECT_EQ(C.HotKeyShift, 40);
    EXPECT_TRUE(R.IsResident);
    EXPECT_EQ(R.Args, c.args);
  }
}

// --- the process entry --------------------------------------------------------

// --help and --version answer on standard output and leave the terminal
// alone: the real program, run without a terminal at all.
TEST(CommandLineTest, HelpAndVersionPrintAndEndWithoutTouchingTheScreen) {
  struct Case {
    const char* args;
    const char* mustHold;
  };
  for (const Case& c : {Case{"--help", "Usage: qvr [NAME]"}, Case{"--help", "QVR_PRINTER"},
                        Case{"--help", "-r, --resident"}, Case{"demo --help", "SHIFT FKEY"},
                        Case{"--version", "qvr (Qovantrile) 4.0"}}) {
    const std::string command = std::string(QVR_BINARY) + " " + c.args + " </dev/null 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.args << ": " << status;
    EXPECT_NE(out.find(c.mustHold), std::string::npos) << c.args << ":\n" << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << c.args << ": an escape sequence";
    EXPECT_EQ(out.find("must be a terminal"), std::string::npos) << c.args;
  }
}

TEST_F(StartupTest, WithoutATerminalMainRefusesToRun) {
  const int savedIn = dup(0);
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  dup2(null, 0);
  close(null);
  char name[] = "qvr";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStderr();
  const int status = resident::Main(1, argv);
  const std::string err = ::testing::internal::GetCapturedStderr();
  dup2(savedIn, 0);
  close(savedIn);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "qvr: standard input and output must be a terminal\n");
}

}  // namespace
}  // namespace qv

