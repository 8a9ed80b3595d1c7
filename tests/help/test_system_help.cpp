// The system's own Help File, data/qv.qvh: every row the system puts into
// its menus finds its own record, looked up as the system strips the row,
// with Exact Help off and on; the file fits the page and its index is current.
#include <fstream>
#include <iterator>

#include "editor/editor.h"
#include "help/help.h"
#include "help_fixture.h"
#include "menus/menus.h"

namespace qv::help_test {
namespace {

const std::string kDataDir = std::string(QVR_SOURCE_DIR) + "/data";

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// "(☻) " and "(☺) " after the key: the rows of the system's own commands.
std::string Command(const std::string& key, const std::string& label, char marker = '\x02') {
  return "<" + key + "> (" + marker + ") " + label;
}

struct RowCase {
  std::string row;    // as the menu shows it
  std::string topic;  // the record it must find
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.topic; }

// The rows of the No help question: its own Left arrow asks nothing (the
// question drops the request), but the lookup finds them when asked.
std::vector<RowCase> NoHelpRows() {
  return {{Command("a", "Add help"), "Add help"}, {Command("r", "Return"), "Return"}};
}

class SystemHelpTest : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    R.ProgramDir = platform::DosPath(kDataDir) + "\\";
  }
  // The name of the record on show ("{name}" on the page), or empty.
  std::string ShownRecord() const {
    const std::vector<std::string>& page = help::H.HelpPage;
    if (page.empty() || page[0].size() < 2 || !Shows("HELP on {")) return "";
    return page[0].substr(1, page[0].size() - 2);
  }
  void ExpectOwnRecord(const std::string& topic) {
    EXPECT_EQ(testing::Upper(ShownRecord()), testing::Upper(topic))
        << "Exact Help " << (R.ExactHelp ? "on" : "off") << Picture();
  }
};

class SystemRows : public SystemHelpTest,
                   public ::testing::WithParamInterface<std::tuple<RowCase, bool>> {};

TEST_P(SystemRows, FindTheirOwnRecord) {
  const auto& [c, exact] = GetParam();
  R.ExactHelp = exact;
  S.HelpTopic = c.row;
  help::H = {};
  EXPECT_THROW(help::HelpLookup(), TestMachine::OutOfKeys);
  ExpectOwnRecord(c.topic);
}

INSTANTIATE_TEST_SUITE_P(
    NoHelpQuestion, SystemRows, ::testing::Combine(::testing::ValuesIn(NoHelpRows()), ::testing::Bool()),
    [](const auto& info) {
      std::string name;
      for (char ch : std::get<0>(info.param).topic)
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      return name + "_" + std::to_string(info.index) + (std::get<1>(info.param) ? "_Exact" : "");
    });

// The live menus: the bar is moved onto each fixed row and Left pressed.
struct LiveMenu {
  const char* name;
  const char* keysFirst;  // typed before the bar moves: opens the menu
  int firstRow;           // the first row to walk
  std::vector<std::string> topics;  // empty: a row with a test of its own
  void (*run)();
};

class LiveMenus : public SystemHelpTest,
                  public ::testing::WithParamInterface<std::tuple<LiveMenu, bool>> {};

void PrintTo(const LiveMenu& m, std::ostream* os) { *os << m.name; }

TEST_P(LiveMenus, AnswerLeftOnEachSystemRowWithItsRecord) {
  const auto& [menu, exact] = GetParam();
  for (size_t i = 0; i < menu.topics.size(); ++i) {
    if (menu.topics[i].empty()) continue;  // a row walked on its own
    testing::FreshSystemState();
    SetUp();
    m.Screen().Clear();
    R.ExactHelp = exact;
    m.TypeText(menu.keysFirst);
    m.Type({keys::Home});
    for (int d = 0; d < menu.firstRow + int(i); ++d) m.Type({keys::Down});
    m.Type({keys::Left});
    EXPECT_THROW(menu.run(), TestMachine::OutOfKeys);
    ExpectOwnRecord(menu.topics[i]);
  }
}

void Configure() { editor::ConfigureMode(); }

// The Master Screen of a Choice that asks for Code-2: rows 6 and 7 change.
void ConfigureAskingCode2() {
  menus::C.options[0].choices[0].askCode2 = 1;
  editor::ConfigureMode();
}

const std::vector<std::string> kMasterRows{
    "Menu Name",         "Option Name/<Key>",  "Choice Name/<Key>", "Show in Main Menu",
    "Enter Code-1",      "User input Code-2",  "Enter Code-2",      "User input length",
    "Enter Code-3",      "Action",             "Option Help Screen", "Choice Help Screen",
    "GOTO",              "Previous Option",    "Next Option",       "Previous Choice",
    "Next Choice",       "Return"};

std::vector<std::string> MasterRowsAskingCode2() {
  std::vector<std::string> rows = kMasterRows;
  rows[6] = "User input type";
  return rows;
}

const std::vector<std::string> kActionRows{
    "None",
    "Code to Printer",
    "Code to Printer and Quit",
    "Code to 1 Screen Line (remove & return)",
    "Code to 1 Screen Line (remove & quit)",
    "Code to 1 Screen Line (keep & return)",
    "Code to 1 Screen Line (keep & quit)",
    "Code to 3 Screen Lines (remove & return)",
    "Code to 3 Screen Lines (remove & quit)",
    "Code to 3 Screen Lines (keep & return)",
    "Code to 3 Screen Lines (keep & quit)",
    "Help to Screen (remove & return)",
    "Help to Screen (remove & quit)",
    "Help to Screen (keep & return)",
    "Help to Screen (keep & quit)",
    "Keystrokes to Keyboard Buffer",
    "Code as DOS Command (return)",
    "Code as DOS Command (quit)",
    "Return"};

const LiveMenu kLiveMenus[] = {
    {"FirstMenu", "", 9, {"Configure", "Quit", "Unload", "Second Menu"}, [] { menus::FirstMenu(); }},
    {"SecondMenu", "s", 9, {"Configure", "Utilities", "Hot Key", "First Menu"}, [] { menus::FirstMenu(); }},
    {"Utilities",
     "su",
     0,
     {"Directory", "Save Configure", "Load Configure", "", "Size (Options)",
      "Size (Choices)", "Re-Index HELP", "Return"},
     [] { menus::FirstMenu(); }},
    {"ChoicesScreen", "", 9, {"Return"}, [] { editor::SetChoiceCounts(); }},
    {"ConfigureModeMenu", "", 0, {"Master Screen", "Return", "Step by Step"}, Configure},
    {"OptionNames", "s", 9, {"Return", "Next Step"}, Configure},
    {"ChoiceNames", "ss", 9, {"GOTO", "Previous Option", "Next Option", "Return", "Next Step"}, Configure},
    {"MasterScreen", "m", 0, kMasterRows, Configure},
    {"MasterScreenAskingCode2", "m", 0, MasterRowsAskingCode2(), ConfigureAskingCode2},
    {"ActionList", "ma", 0, kActionRows, Configure},
};

INSTANTIATE_TEST_SUITE_P(Walk, LiveMenus, ::testing::Combine(::testing::ValuesIn(kLiveMenus), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Exact" : "");
                         });

// The Exact Help row names its state; both labels have a record.
TEST_F(SystemHelpTest, TheExactHelpRowFindsTheRecordOfItsState) {
  for (bool exact : {false, true}) {
    testing::FreshSystemState();
    SetUp();
    m.Screen().Clear();
    R.ExactHelp = exact;
    m.TypeText("su");
    m.Type({keys::Home, keys::Down, keys::Down, keys::Down, keys::Left});
    EXPECT_THROW(menus::FirstMenu(), TestMachine::OutOfKeys);
    ExpectOwnRecord(exact ? "Exact Help (ON)" : "Exact Help (OFF)");
  }
}

// The Hot Key box's rows carry no command marker: their help is the
// Configure's, looked up under the row without its key.
TEST_F(SystemHelpTest, HotKeyRowsAreLookedUpInTheConfiguresHelpFile) {
  HelpFile({"!!qvh!!", "||RShift||", "the user's own words", "||"});
  m.TypeText("sh");
  m.Type({keys::Home, keys::Left});
  EXPECT_THROW(menus::FirstMenu(), TestMachine::OutOfKeys);
  ExpectOwnRecord("RShift");
  EXPECT_TRUE(Shows("the user's own words")) << Picture();
}

// An Option's row is the Configure's: Left on <1> Opt-1 looks Opt-1 up in
// HelpFileName in ConfigureDir, where an earlier opt answers unless Exact
// Help is on.
TEST_F(SystemHelpTest, AnOptionRowIsLookedUpInTheConfiguresHelpFile) {
  for (bool exact : {false, true}) {
    testing::FreshSystemState();
    SetUp();
    m.Screen().Clear();
    HelpFile({"!!qvh!!", "||opt||", "any Option", "||", "||opt-1||", "the first Option", "||"});
    R.ExactHelp = exact;
    m.Type({keys::Home, keys::Left});
    EXPECT_THROW(menus::FirstMenu(), TestMachine::OutOfKeys);
    ExpectOwnRecord(exact ? "opt-1" : "opt");
  }
}

TEST_F(SystemHelpTest, IndexAndTopAreThere) {
  for (const char* topic : {"top", "index"}) {
    R.ExactHelp = true;
    S.HelpTopic = topic;
    help::H = {};
    m.Screen().Clear();
    EXPECT_THROW(help::HelpViewer(R.ProgramDir, help::kSystemHelpFile), TestMachine::OutOfKeys);
    ExpectOwnRecord(topic);
  }
}

// Every record fits the page it is shown and edited on, and the shipped
// index is the one Re-Index HELP builds from the file.
TEST_F(SystemHelpTest, RecordsFitThePageAndTheIndexIsCurrent) {
  const std::string bytes = FileBytes(kDataDir + "/qv.qvh");
  Put("qv.qvh", bytes);
  const std::vector<std::string> lines = Lines("qv.qvh");
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0], "!!qvh!!");
  int textLines = -1;
  std::string name;
  for (const std::string& l : lines) {
    EXPECT_LE(l.size(), help::kPageWidth) << l;
    for (unsigned char c : l) EXPECT_TRUE(c >= 32 && c < 127) << "a byte the page cannot show in " << l;
    if (l.find("||") != std::string::npos) {
      if (l.size() > 4) {
        name = l.substr(2, l.size() - 4);
        textLines = 0;
      } else {
        textLines = -1;
      }
    } else if (textLines >= 0) {
      EXPECT_FALSE(l.empty()) << "an empty line in " << name << " is lost when the page is edited";
      EXPECT_LE(++textLines, 13) << name;
    }
  }
  help::ReIndexHelp("qv.qvh");
  EXPECT_EQ(Bytes("qv.qvx"), FileBytes(kDataDir + "/qv.qvx"));
}

// The demo's help works as shipped: its index is the one Re-Index HELP builds.
TEST_F(SystemHelpTest, TheDemosIndexIsCurrent) {
  const std::string examples = std::string(QVR_SOURCE_DIR) + "/examples";
  Put("demo.qvh", FileBytes(examples + "/demo.qvh"));
  help::ReIndexHelp("demo.qvh");
  EXPECT_EQ(Bytes("demo.qvx"), FileBytes(examples + "/demo.qvx"));
}

// The build puts the system's Help File and its index beside the program.
TEST_F(SystemHelpTest, TheBuildPutsTheHelpBesideTheProgram) {
  const fs::path program(QVR_BINARY);
  EXPECT_EQ(FileBytes((program.parent_path() / "qv.qvh").string()), FileBytes(kDataDir + "/qv.qvh"));
  EXPECT_EQ(FileBytes((program.parent_path() / "qv.qvx").string()), FileBytes(kDataDir + "/qv.qvx"));
}

}  // namespace
}  // namespace qv::help_test
