// The Load Configure and Save Configure dialogs, driven by keys.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "editor/editor.h"
#include "files/files.h"
#include "menus/box_text.h"
#include "support/file_fixture.h"

namespace qv::files {
namespace {

namespace fs = std::filesystem;
using menus::C;
using menus::R;
using editor::LoadConfigure;
using editor::LoadConfigureDialog;
using editor::SaveConfigure;
using editor::SaveConfigureDialog;
namespace keys = platform::keys;

class DialogTest : public testing::FileTest {
 protected:
  // Clears the prompt's field, types the answer and ends it with Enter.
  void Answer(const std::string& text) {
    m.Type({keys::Down});
    m.TypeText(text);
    m.Type({keys::Enter});
  }
  void Press(char c) { m.Type({platform::keys::Char(c)}); }
  // The Configure file demo.qvc whose title is `title`.
  void SaveDemo(const std::string& title) {
    const menus::Configure keep = C;
    const menus::RunState names = R;
    C.MenuName = title;
    SaveConfigure("demo.qvc");
    C = keep;
    R = names;
  }
  bool Shows(const std::string& screen, const std::string& text) const {
    return screen.find(text) != std::string::npos;
  }
  // What each dialog shows when it waits for a key that was not queued.
  std::string LoadScreen() { return ScreenWhenWaiting({}, [] { LoadConfigureDialog(); }); }
  std::string SaveScreen() { return ScreenWhenWaiting({}, [] { SaveConfigureDialog(); }); }
  // A whole load: the answer, then Continue at the question and at the notice.
  void LoadAnswering(const std::string& answer) {
    Answer(answer);
    Press('c');
    Press('c');
    LoadConfigureDialog();
  }
  // A whole save of a new file: the answer, then Continue at the question.
  void SaveAnswering(const std::string& answer) {
    Answer(answer);
    Press('c');
    SaveConfigureDialog();
  }
};

TEST_F(DialogTest, LoadPromptStartsWithTheConfigureDirectory) {
  const std::string shown = LoadScreen();
  EXPECT_TRUE(Shows(shown, "<4> Load Configure {* or ? = Dir}")) << Picture();
  EXPECT_TRUE(Shows(shown, DosDir())) << Picture();
}

TEST_F(DialogTest, LoadByBareNameAddsTheExtension) {
  SaveDemo("Saved");
  const std::string dirBefore = R.ConfigureDir;
  Answer("DEMO");
  const std::string question = LoadScreen();
  EXPECT_TRUE(Shows(question, "Load Configure from [DEMO.qvc]")) << Picture();

  Answer("DEMO");
  Press('c');
  const std::string notice = LoadScreen();
  EXPECT_TRUE(Shows(notice, "[DEMO.qvc] Configure loaded.")) << Picture();

  C = menus::DefaultConfigure();
  R.ConfigureChanged = true;
  LoadAnswering("DEMO");
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(C.MenuName, "Saved");
  EXPECT_EQ(R.ConfigureFileName, "DEMO.qvc");
  EXPECT_EQ(R.HelpFileName, "DEMO.qvh");
  EXPECT_EQ(R.ConfigureDir, dirBefore);
  EXPECT_FALSE(R.ConfigureChanged);
}

TEST_F(DialogTest, LoadOfAMissingFileOnlyTellsSo) {
  Answer("NOPE");
  const std::string notice = LoadScreen();
  EXPECT_TRUE(Shows(notice, "[NOPE.qvc] Does Not Exists.")) << Picture();
  C.MenuName = "Mine";
  Answer("NOPE");
  Press('c');
  LoadConfigureDialog();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(C.MenuName, "Mine");
  EXPECT_EQ(R.ConfigureFileName, "");
}

// --- files the loader could not read --------------------------------------------

// A socket in the file system: it exists and is no directory, but nobody, not
// even root, can open it for reading.
void MakeSocket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  close(fd);
}

// A FIFO nobody writes to: opening it to read would wait for a writer forever.
void MakeFifo(const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }

// A device of endless text without a line end.
void MakeLinkToZero(const fs::path& path) { fs::create_symlink("/dev/zero", path); }

void MakeWithoutReadPermission(const fs::path& path) {
  std::ofstream(path, std::ios::binary) << "!!qvc-v2.0!!\r\n";
  fs::permissions(path, fs::perms::none);
}

struct UnreadableCase {
  const char* name;
  void (*make)(const fs::path&);
  bool rootReadsIt;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableLoad : public DialogTest, public ::testing::WithParamInterface<UnreadableCase> {};

// Unsaved changes must not be lost to a file the loader would refuse: the
// dialog names it as missing and the run goes on. The resident pop-up's
// loader refuses it too and keeps the Configure. The alarm ends the test
// process if a read ever waits or never ends.
TEST_P(UnreadableLoad, IsNamedAsMissingAndTheRunGoesOn) {
  const UnreadableCase& c = GetParam();
  if (c.rootReadsIt && geteuid() == 0) GTEST_SKIP() << "root reads it anyway; the socket case stands for root";
  c.make(dir / "locked.qvc");
  alarm(30);
  C.MenuName = "Mine";
  R.ConfigureChanged = true;
  Answer("locked");
  const std::string notice = LoadScreen();
  EXPECT_TRUE(Shows(notice, "[locked.qvc] Does Not Exists.")) << Picture();

  Answer("locked");
  Press('c');
  LoadConfigureDialog();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(C.MenuName, "Mine");
  EXPECT_TRUE(R.ConfigureChanged);
  EXPECT_EQ(R.ConfigureFileName, "");

  m.resident = true;
  m.Type({keys::Char('c')});
  EXPECT_NE(LoadConfigure("locked.qvc", false), 0);
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(C.MenuName, "Mine");
  alarm(0);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableLoad,
                         ::testing::Values(UnreadableCase{"Socket", MakeSocket, false},
                                           UnreadableCase{"Fifo", MakeFifo, false},
                                           UnreadableCase{"LinkToDevZero", MakeLinkToZero, false},
                                           UnreadableCase{"FileWithoutReadPermission",
                                                          MakeWithoutReadPermission, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- names longer than the prompt's field -----------------------------------------

// The field holds 45 characters: a picked name that with its directory is
// longer would be cut on the first key and name another file.
TEST_F(DialogTest, APickedNameTooLongForTheFieldIsRefusedAndThePromptComesBack) {
  const std::string name = std::string(30, 'n') + ".qvc";
  Put(name, "");
  const std::string pattern = DosDir() + "n*.qvc";
  ASSERT_GT(DosDir().size() + name.size(), 45u);
  ASSERT_LE(pattern.size(), 45u);
  Answer(pattern);
  Press('1');
  const std::string notice = LoadScreen();
  EXPECT_TRUE(Shows(notice, "[" + name + "] Name too long.")) << Picture();

  Answer(pattern);
  Press('1');
  Press('c');
  const std::string prompt = LoadScreen();
  EXPECT_TRUE(Shows(prompt, "<4> Load Configure {* or ? = Dir}")) << Picture();
  EXPECT_TRUE(Shows(prompt, "Enter: " + pattern)) << Picture();

  // Then a name that fits: everything drawn on the way is gone afterwards.
  m.Screen().Clear();
  Answer(pattern);
  Press('1');
  Press('c');
  Answer("nope");
  Press('c');
  LoadConfigureDialog();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_TRUE(testing::ScreenUntouched(m)) << Picture();
}

// A path of exactly the field's 45 characters fits: the Save prompt offers
// it whole, and a name picked from the list becomes the answer; one more
// character and the prompt offers the name alone, the pick is refused.
TEST_F(DialogTest, APathOfTheFieldsLengthIsOfferedAndPickedWhole) {
  for (size_t length : {size_t(45), size_t(46)}) {
    SetUp();
    const std::string pattern = DosDir() + "p*.qvc";
    ASSERT_LE(pattern.size() + 2, 45u) << "the temporary directory's name is too long for this test";
    const std::string name = "p" + std::string(length - DosDir().size() - 5, 'x') + ".qvc";
    const std::string full = DosDir() + name;
    ASSERT_EQ(full.size(), length);
    const bool fits = length <= 45;

    R.ConfigureFileName = name;
    const std::string offered = SaveScreen();
    EXPECT_TRUE(Shows(offered, "Enter: " + (fits ? full : name))) << length << Picture();

    Put(name, "");
    m.Screen().Clear();
    Answer(pattern);
    Press('1');
    const std::string after = LoadScreen();
    EXPECT_EQ(Shows(after, "Name too long."), !fits) << length << Picture();
    if (fits) {
      EXPECT_TRUE(Shows(after, "Enter: " + full)) << Picture();
    }
    fs::remove(dir / name);
  }
  // Beside a directory too long for the field, a name of 45 is offered alone.
  SetUp();
  R.ConfigureDir = DosDir() + std::string(30, 'd') + "\\";
  R.ConfigureFileName = std::string(41, 'n') + ".qvc";
  EXPECT_TRUE(Shows(SaveScreen(), "Enter: " + R.ConfigureFileName)) << Picture();
}

// A directory deeper than the field: the prompts start with the name alone,
// which the dialogs take from ConfigureDir, so the full name is saved and
// loaded; the messages show the end of the path.
TEST_F(DialogTest, ADeepConfigureDirectorySavesAndLoadsUnderTheFullName) {
  const fs::path deep = dir / "a-directory-with-a-long-name" / "and-another-below-it";
  fs::create_directories(deep);
  const std::string deepDir = platform::DosPath(deep.string()) + "\\";
  R.ConfigureDir = deepDir;
  R.ConfigureFileName = "demo.qvc";
  ASSERT_GT((deepDir + "demo.qvc").size(), 75u);

  const std::string prompt = SaveScreen();
  EXPECT_TRUE(Shows(prompt, "Enter: demo.qvc\xFF")) << Picture();  // then the field's fill
  m.Type({keys::Enter});
  const std::string question = SaveScreen();
  EXPECT_TRUE(Shows(question, "Save Configure as [...")) << Picture();
  EXPECT_TRUE(Shows(question, "and-another-below-it\\demo.qvc]")) << Picture();
  m.Type({keys::Enter, keys::Char('c')});
  SaveConfigureDialog();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_TRUE(fs::exists(deep / "demo.qvc"));
  EXPECT_EQ(R.ConfigureDir, deepDir);
  EXPECT_EQ(R.ConfigureFileName, "demo.qvc");

  m.Type({keys::Enter});
  const std::string overwrite = SaveScreen();
  EXPECT_TRUE(Shows(overwrite, "demo.qvc] Already Exists. Continue will overwrite.")) << Picture();

  C.MenuName = "Changed";
  const std::string loadPrompt = LoadScreen();
  EXPECT_TRUE(Shows(loadPrompt, "<4> Load Configure {* or ? = Dir}")) << Picture();
  EXPECT_FALSE(Shows(loadPrompt, "and-another")) << "the directory does not fit the field" << Picture();
  LoadAnswering("demo");
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(C.MenuName, "Menu Name");
  EXPECT_EQ(R.ConfigureDir, deepDir);
  EXPECT_EQ(m.stdoutText, "") << "a box was refused";
}

// "/" separates in an answer as "\\" does, after the drive too.
TEST_F(DialogTest, ADriveAndRootWrittenWithSlashesSavesAndLoadsThere) {
  fs::create_directory(dir / "x");
  const std::string slashed = "C:" + dir.string() + "/x/";  // C:/tmp/qv-files-.../x/
  SaveAnswering(slashed + "menu");
  EXPECT_TRUE(fs::exists(dir / "x" / "menu.qvc"));
  EXPECT_EQ(R.ConfigureDir, slashed);
  EXPECT_EQ(R.ConfigureFileName, "menu.qvc");

  R.ConfigureDir = DosDir();
  C.MenuName = "Other";
  Answer(slashed + "menu");
  const std::string question = LoadScreen();
  EXPECT_TRUE(Shows(question, "Load Configure from [" + slashed + "menu.qvc]")) << Picture();
  LoadAnswering(slashed + "menu");
  EXPECT_EQ(C.MenuName, "Menu Name");
  EXPECT_EQ(R.ConfigureDir, slashed);
  EXPECT_EQ(R.ConfigureFileName, "menu.qvc");
}

TEST_F(DialogTest, AbortAtTheLoadQuestionLoadsNothing) {
  SaveDemo("Saved");
  C.MenuName = "Mine";
  R.ConfigureChanged = true;
  for (uint16_t key : {keys::Char('a'), keys::Esc}) {
    Answer("demo");
    m.Type({key});
    LoadConfigureDialog();
    EXPECT_EQ(m.KeysLeft(), 0u);
    EXPECT_EQ(C.MenuName, "Mine");
    EXPECT_TRUE(R.ConfigureChanged);
    EXPECT_EQ(R.ConfigureFileName, "");
  }
}

TEST_F(DialogTest, LoadWithFullPathMovesTheDirectory) {
  fs::create_directory(dir / "SUB");
  const std::string sub = DosDir() + "SUB\\";
  R.ConfigureDir = sub;
  SaveDemo("InSub");
  R.ConfigureDir = DosDir();
  LoadAnswering(sub + "DEMO.QVC");
  EXPECT_EQ(C.MenuName, "InSub");
  EXPECT_EQ(R.ConfigureDir, sub);
  EXPECT_EQ(R.ConfigureFileName, "DEMO.QVC");
  EXPECT_EQ(R.HelpFileName, "DEMO.QVh");
}

// The extension rule looks at the file-name part only.
TEST_F(DialogTest, DottedDirectoriesStillGetTheExtension) {
  fs::create_directory(dir / "project.d");
  SaveAnswering(DosDir() + "project.d\\menu");
  EXPECT_TRUE(fs::exists(dir / "project.d" / "menu.qvc"));
  EXPECT_EQ(R.ConfigureDir, DosDir() + "project.d\\");
  EXPECT_EQ(R.ConfigureFileName, "menu.qvc");

  C.MenuName = "Other";
  R.ConfigureDir = DosDir();
  Answer("project.d\\menu");
  const std::string question = LoadScreen();
  EXPECT_TRUE(Shows(question, "Load Configure from [project.d\\menu.qvc]")) << Picture();
  LoadAnswering("project.d\\menu");
  EXPECT_EQ(C.MenuName, "Menu Name");
  EXPECT_EQ(R.ConfigureFileName, "menu.qvc");
}

TEST_F(DialogTest, ADottedFileNameKeepsItsExtension) {
  SaveAnswering("plain.txt");
  EXPECT_TRUE(fs::exists(dir / "plain.txt"));
  EXPECT_EQ(R.HelpFileName, "plain.txh");
}

TEST_F(DialogTest, SaveOverAnExistingFileBeepsAndAsks) {
  SaveDemo("Old");
  R.ConfigureFileName = "demo.qvc";
  const std::string before = Bytes("demo.qvc");
  C.MenuName = "New";
  m.Type({keys::Enter});
  const std::string question = SaveScreen();
  EXPECT_TRUE(Shows(question, "[" + DosDir() + "demo.qvc] Already Exists. Continue will overwrite."))
      << Picture();
  EXPECT_EQ(m.beeps, 1);

  m.Type({keys::Enter, keys::Char('a')});
  SaveConfigureDialog();
  EXPECT_EQ(Bytes("demo.qvc"), before);

  R.ConfigureChanged = true;
  m.Type({keys::Enter, keys::Char('c')});
  SaveConfigureDialog();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_NE(Bytes("demo.qvc"), before);
  EXPECT_FALSE(R.ConfigureChanged);
}

TEST_F(DialogTest, SaveUnderANewNameMakesItTheCurrentConfigure) {
  R.ConfigureFileName = "demo.qvc";
  Answer("NEW");
  const std::string question = SaveScreen();
  EXPECT_TRUE(Shows(question, "Save Configure as [" + DosDir() + "NEW.qvc]")) << Picture();
  EXPECT_EQ(m.beeps, 0);

  SaveAnswering("NEW");
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(R.ConfigureFileName, "NEW.qvc");
  EXPECT_EQ(R.HelpFileName, "NEW.qvh");
  EXPECT_EQ(Lines("NEW.qvc").size(), 762u);
  EXPECT_EQ(Lines("NEW.qvh").size(), 12u);
  const std::vector<std::string> index = {"qvhmark", "22", "top", "45", " ", " "};
  EXPECT_EQ(Lines("NEW.qvx"), index);
}

TEST_F(DialogTest, WildcardAnswerOpensThePickListAndAsksAgain) {
  SaveDemo("Picked");
  Answer(DosDir() + "*.qvc");
  const std::string list = LoadScreen();
  EXPECT_TRUE(Shows(list, "demo.qvc")) << Picture();

  Answer(DosDir() + "*.qvc");
  Press('1');  // the first file of the list
  const std::string prompt = LoadScreen();
  EXPECT_TRUE(Shows(prompt, "<4> Load Configure {* or ? = Dir}")) << Picture();
  EXPECT_TRUE(Shows(testing::Upper(prompt), testing::Upper(DosDir() + "demo.qvc"))) << Picture();

  Answer(DosDir() + "*.qvc");
  Press('1');
  m.Type({keys::Enter});
  Press('c');
  Press('c');
  LoadConfigureDialog();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(C.MenuName, "Picked");
  EXPECT_EQ(R.ConfigureFileName, "demo.qvc");
}

}  // namespace
}  // namespace qv::files
