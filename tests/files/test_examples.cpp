// The shipped demo Configure must always load, use every Action, and have help
// for every Option and Choice it shows.
#include <set>

#include "editor/editor.h"
#include "files/files.h"
#include "help/help.h"
#include "support/file_fixture.h"

namespace qv::files {
namespace {

namespace fs = std::filesystem;
using menus::C;
using menus::R;
using editor::LoadConfigure;
using editor::SaveConfigure;

class ExamplesTest : public testing::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    for (const char* f : {"demo.qvc", "demo.qvh"})
      fs::copy_file(fs::path(QVR_SOURCE_DIR) / "examples" / f, dir / f);
  }
  // Topic names of the records of a Help File, as written in it.
  std::set<std::string> HelpTopics(const std::string& name) const {
    std::set<std::string> topics;
    for (const std::string& line : Lines(name))
      if (line.size() > 4 && line.find("||") != std::string::npos)
        topics.insert(line.substr(2, line.size() - 4));
    return topics;
  }
};

TEST_F(ExamplesTest, DemoLoadsWithinEveryCapacity) {
  LoadConfigure("demo.qvc", true);
  EXPECT_EQ(C.MenuName, "Demo Menu");
  ASSERT_GE(C.OptionCount, 1);
  ASSERT_LE(C.OptionCount, menus::MaxOptions);
  EXPECT_EQ(C.HotKeyName, "F10");
  EXPECT_FALSE(R.ConfigureChanged);
  for (int o = 0; o < C.OptionCount; ++o) {
    const menus::OptionRecord& opt = C.options[o];
    EXPECT_LE(opt.name.size(), 19u) << opt.name;
    for (int c = 0; c < opt.choiceCount; ++c) {
      const menus::ChoiceRecord& ch = opt.choices[c];
      EXPECT_LE(ch.name.size(), 11u) << ch.name;
      const std::string joined = ch.code1.ascii + ch.code2 + ch.code3.ascii;
      if (ch.action >= 16) {
        EXPECT_FALSE(joined.empty()) << ch.name << " runs an empty command";
      }
    }
  }
}

TEST_F(ExamplesTest, DemoOptionKeysLeaveTheFixedRowsReachable) {
  LoadConfigure("demo.qvc", true);
  // The first matching key letter wins, so an Option key equal to a fixed
  // row's letter would hide that row from the keyboard.
  for (int o = 0; o < C.OptionCount; ++o) {
    const char key = char(std::tolower(static_cast<unsigned char>(C.options[o].key)));
    EXPECT_EQ(std::string("cqusuhf").find(key), std::string::npos) << C.options[o].name << " takes " << key;
  }
}

TEST_F(ExamplesTest, DemoHasAChoiceForEveryAction) {
  LoadConfigure("demo.qvc", true);
  std::set<int> actions;
  for (int o = 0; o < C.OptionCount; ++o)
    for (int c = 0; c < C.options[o].choiceCount; ++c) actions.insert(C.options[o].choices[c].action);
  for (int a = 0; a <= 17; ++a) EXPECT_TRUE(actions.count(a)) << "no Choice with Action " << a;
}

// Also shows that no line was cut to a capacity (a code beyond 16 keys, a
// name too long) on the way in.
TEST_F(ExamplesTest, DemoSavesBackToTheSameBytes) {
  const std::string original = Bytes("demo.qvc");
  LoadConfigure("demo.qvc", true);
  SaveConfigure("again.qvc");
  EXPECT_EQ(Bytes("again.qvc"), original);
}

// The keystroke Action pushes Code-1, Code-2 and Code-3 into the 15-key
// buffer, which drops what does not fit: every such Choice of every shipped
// Configure must fit with the longest answer its prompt allows.
TEST_F(ExamplesTest, EveryKeystrokeChoiceFitsTheKeyBuffer) {
  constexpr int kKeystrokes = 15;
  int configures = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(QVR_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() != ".qvc") continue;
    ++configures;
    const std::string file = entry.path().filename().string();
    fs::copy_file(entry.path(), dir / ("shipped-" + file));
    ASSERT_EQ(LoadConfigure("shipped-" + file, true), 0) << file;
    for (int o = 0; o < C.OptionCount; ++o) {
      for (int c = 0; c < C.options[o].choiceCount; ++c) {
        const menus::ChoiceRecord& ch = C.options[o].choices[c];
        if (ch.action != kKeystrokes) continue;
        const int code2 = ch.askCode2 ? ch.code2MaxLength : int(ch.code2.size());
        const int keys = ch.code1.length() + code2 + ch.code3.length();
        EXPECT_LE(keys, platform::kKeyBufferSize)
            << file << ": " << C.options[o].name << " / " << ch.name << " needs " << keys << " keys";
      }
    }
  }
  EXPECT_GT(configures, 0) << "no Configure in examples/";
}

TEST_F(ExamplesTest, DemoHelpCoversEveryOptionAndChoice) {
  LoadConfigure("demo.qvc", true);
  const std::set<std::string> topics = HelpTopics("demo.qvh");
  for (int o = 0; o < C.OptionCount; ++o) {
    EXPECT_TRUE(topics.count(C.options[o].name)) << "no help for Option " << C.options[o].name;
    for (int c = 0; c < C.options[o].choiceCount; ++c) {
      const std::string& name = C.options[o].choices[c].name;
      EXPECT_TRUE(topics.count(name)) << "no help for Choice " << name;
      // A lookup matches a topic that occurs anywhere in the asked one, in
      // index order: no earlier topic may hide this one.
      for (const std::string& t : topics)
        if (t != name && testing::Upper(name).find(testing::Upper(t)) != std::string::npos)
          ADD_FAILURE() << "topic " << t << " would answer for " << name;
    }
  }
}

TEST_F(ExamplesTest, DemoHelpIndexes) {
  help::ReIndexHelp("demo.qvh");
  const std::vector<std::string> index = Lines("demo.qvx");
  ASSERT_GE(index.size(), 2u);
  EXPECT_EQ(index[0], "qvhmark");
  EXPECT_EQ(index[index.size() - 1], " ");
  EXPECT_EQ(index[index.size() - 2], " ");
  EXPECT_EQ(m.DumpText(), std::string(25, '\n')) << "re-indexing the demo showed a notice" << Picture();
}

}  // namespace
}  // namespace qv::files
