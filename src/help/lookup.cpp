// Help lookup: which Help File a help request goes to, and the Master
// Screen's help on a name.
#include "help/help.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::help {

using menus::R;
using screen::S;

HelpState H;

namespace {

constexpr size_t kKeyPrefix = 4;  // "<1> ", "(☻) "
constexpr int kSearchWordsLength = 35;

// The command marker the system puts on its own rows, and the marker of a
// row that does nothing in the current state.
bool IsSystemRow(const std::string& topic) {
  return topic.find("(\x02) ") != std::string::npos || topic.find("(\x01)") != std::string::npos;
}

std::string DropPrefix(const std::string& s) { return s.size() > kKeyPrefix ? s.substr(kKeyPrefix) : ""; }

}  // namespace

void HelpLookup() {
  if (S.HelpTopic.find('>') != std::string::npos) S.HelpTopic = DropPrefix(S.HelpTopic);
  if (IsSystemRow(S.HelpTopic)) {
    S.HelpTopic = DropPrefix(S.HelpTopic);
    HelpViewer(R.ProgramDir, kSystemHelpFile);
  } else {
    HelpViewer(R.ConfigureDir, R.HelpFileName);
  }
  S.FooterText = screen::kProductTitle;
}

void HelpOnName(const std::string& name) {
  R.ExactHelp = true;
  S.HelpTopic = name;
  S.HelpRequested = true;
  S.SearchWordsMode = true;
  S.FooterText = "SEARCH";
  S.HelpTopic = screen::PromptBox("Enter SEARCH WORDS", kSearchWordsLength, "all", S.HelpTopic);
  HelpLookup();
  S.HelpRequested = false;
  S.SearchWordsMode = false;
  R.ExactHelp = false;
}

}  // namespace qv::help
