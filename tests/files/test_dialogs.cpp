// The Load Configure and Save Configure dialogs, driven by keys.
#include "files/files.h"
#include "support/file_fixture.h"

namespace qv::files {
namespace {

namespace fs = std::filesystem;
using menus::C;
using menus::R;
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
