// The fixture of the help tests: a Help File with its index in a temporary
// ConfigureDir, and ways to read the page box the viewer shows.
#pragma once

#include <string>
#include <vector>

#include "help/help.h"
#include "menus/box_text.h"
#include "model/configure.h"
#include "support/file_fixture.h"

namespace qv::help_test {

namespace fs = std::filesystem;
using platform::TestMachine;
using testing::ScreenText;
namespace keys = platform::keys;
using menus::R;
using screen::S;

inline constexpr const char* kHelpName = "demo.qvh";

class HelpTest : public testing::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    help::H = {};
    R.HelpFileName = kHelpName;
  }

  // Writes the Help File of these lines and indexes it.
  void HelpFile(const std::vector<std::string>& lines) {
    Put(kHelpName, Join(lines));
    help::ReIndexHelp(kHelpName);
  }

  // Runs the viewer on the Configure's Help File with the keys queued; true
  // when it ended by itself (false: it still waits for a key).
  // Each run starts on a clear screen (a box left waiting by the last is gone).
  bool View(const std::string& topic, std::initializer_list<uint16_t> typed) {
    m.Screen().Clear();
    S.StatusBoxShown = false;
    S.HelpTopic = topic;
    m.Type(typed);
    try {
      help::HelpViewer(R.ConfigureDir, kHelpName);
    } catch (const TestMachine::OutOfKeys&) {
      return false;
    }
    return true;
  }

  // The screen row that holds `text`, or -1.
  int RowOf(const std::string& text) const {
    for (int r = 0; r < platform::kRows; ++r)
      if (m.RowText(r).find(text) != std::string::npos) return r;
    return -1;
  }
  bool Shows(const std::string& text) const { return RowOf(text) >= 0; }

  // The offsets of the mark lines of a Help File written as these lines with
  // CR LF, as its index must list them: name, offset, then the end pair.
  static std::vector<std::string> IndexFor(const std::vector<std::string>& lines) {
    std::vector<std::string> index;
    size_t offset = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (i > 0 && l.size() > 4 && l.find("||") != std::string::npos) {
        index.push_back(l.substr(2, l.size() - 4));
        index.push_back(std::to_string(offset));
      }
      offset += l.size() + 2;
    }
    index.push_back(" ");
    index.push_back(" ");
    return index;
  }
};

}  // namespace qv::help_test
