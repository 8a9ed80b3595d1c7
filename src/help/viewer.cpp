// The help viewer: finds HelpTopic through the index, shows its record as a
// page box and runs the page's commands (index, find, top, next, follow a
// line, exact matching, and in the editing viewer edit and delete).
#include <algorithm>
#include <optional>

#include "files/files.h"
#include "files/names.h"
#include "help/help.h"
#include "help/records.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::help {

using menus::R;
using screen::S;

namespace {

using detail::IndexEntry;
using platform::DosFile;

constexpr const char* kSearching = "Searching......";
constexpr const char* kViewKeys = "iftxccccccccccccc";
constexpr const char* kEditKeys = "efdqccccccccccc";
constexpr const char* kEndMark = "||";
constexpr const char* kViewFooter = "i=INDEX \xB3 f=FIND \xB3 t=TOP \xB3 \xC4>=AGAIN \xB3 <\xC4=NEXT \xB3 ";
constexpr const char* kEditViewFooter = " e=EDIT \xB3" "f=FIND \xB3 d=DELETE \xB3 q=QUIT";
constexpr const char* kEditPageFooter =
    " Ctrl-A=Append \xB3" "Ctrl-I=INSERT \xB3 Ctrl-R=REPLACE \xB3 ESC=QUIT";
constexpr const char* kNewPageFooter = " Ctrl-A=Append \xB3 ESC=QUIT";
constexpr const char* kNoHelpFooter = " No Help";
// The arrows of AGAIN and NEXT become triangles (10h, 11h) in the footer.
constexpr size_t kAgainArrow = 28, kNextArrow = 38;
constexpr int kSearchWordsLength = 35;

// The editing page: text rows 1 to 13, a row of blanks that gives every field
// room for 61 characters, and the end mark.
constexpr int kEditTextRows = 13;
constexpr size_t kWidenerBlanks = 58;
// In view the page holds the name, at most 14 text lines and the end mark.
constexpr int kViewTextRows = kPageRows - 2;

// Page results: the commands, then "the next match" from 4 on.
enum : int { kIndexOrEdit = 0, kFind = 1, kTopOrDelete = 2, kExactOrQuit = 3, kNextMatch = 4 };
constexpr int kEsc = -1;

// The topic rule: with ExactHelp the name must equal the topic, otherwise it
// must occur in it; both without regard to case (the topic comes in upper case).
bool Matches(std::string_view name, const std::string& upperTopic, bool exact) {
  const std::string n = platform::StrUpper(name);
  return exact ? n == upperTopic : upperTopic.find(n) != std::string::npos;
}

std::string ViewFooter() {
  std::string f = kViewFooter;
  f += S.KeepScreenMode != 0 ? "C=CONTINUE" : (R.ExactHelp ? "x=(ON)" : "x=(OFF)");
  f[kAgainArrow] = '\x10';
  f[kNextArrow] = '\x11';
  return f;
}

// The editing form of a page holding the name and its text rows: the rows
// after the text filled up to row 13, the widener and the end mark.
void ToEditForm(std::vector<std::string>& page) {
  page.resize(kEditTextRows + 1, kFillerRow);
  page.push_back(std::string(kWidenerBlanks, ' '));
  page.push_back(kEndMark);
}

class Viewer {
 public:
  Viewer(DosFile help, DosFile index, bool editing)
      : help_(std::move(help)), index_(std::move(index)), editing_(editing) {}

  void Run();

 private:
  // What a page's result leads to.
  enum class Next { ReadOn, End };

  bool FirstSearch();
  bool SearchOnward();
  void FillPage(const std::string& name);
  int ShowPage();
  Next Act(int r);
  void NoHelp();
  std::string Title() const { return (editing_ ? "Edit HELP on {" : "HELP on {") + S.HelpTopic + "}"; }

  DosFile help_;
  DosFile index_;
  bool editing_;
  bool shown_ = false;
};

// The first pair whose name matches HelpTopic by the topic rule.
bool Viewer::FirstSearch() {
  const std::string topic = platform::StrUpper(S.HelpTopic);
  while (std::optional<IndexEntry> e = detail::ReadIndexPair(index_)) {
    if (e->end || !Matches(e->pair.name, topic, R.ExactHelp)) continue;
    help_.Seek(e->pair.offset);
    return true;
  }
  return false;
}

// After a command: onward from the index's position, the first pair whose
// name occurs in HelpTopic, whatever ExactHelp says.
bool Viewer::SearchOnward() {
  const std::string topic = platform::StrUpper(S.HelpTopic);
  while (std::optional<IndexEntry> e = detail::ReadIndexPair(index_)) {
    if (e->end || !Matches(e->pair.name, topic, false)) continue;
    help_.Seek(e->pair.offset);
    return true;
  }
  return false;
}

// The record's lines up to and including its end mark. Lines beyond the
// page's room and characters beyond 64 are not shown (TopicCut tells).
void Viewer::FillPage(const std::string& name) {
  std::vector<std::string>& page = H.HelpPage;
  page.assign(1, "{" + name + "}");
  const int room = editing_ ? kEditTextRows : kViewTextRows;
  std::string last;
  bool closed = false;
  H.TopicCut = false;
  while (!help_.Eof()) {
    H.TopicEnd = help_.Tell();
    last = files::ReadLine(help_);
    closed = last.find(kEndMark) != std::string::npos;  // anywhere in the line, as the index sees it
    if (closed) {
      // The editing page shows the end mark as "||" alone.
      const size_t end = last.find_last_not_of(' ');
      H.TopicCut = H.TopicCut || (editing_ && last.substr(0, end + 1) != kEndMark);
    } else {
      H.TopicCut = H.TopicCut || last.size() > kPageWidth || int(page.size()) > room;
    }
    last.resize(std::min(last.size(), kPageWidth));
    if (closed) break;
    if (int(page.size()) <= room) page.push_back(last);
  }
  if (editing_) {
    ToEditForm(page);
  } else if (closed) {
    page.push_back(last);
  }
}

int Viewer::ShowPage() {
  S.FooterText = editing_ ? kEditViewFooter : ViewFooter();
  screen::HideStatusBox(kSearching);
  const std::vector<std::string>& page = H.HelpPage;
  const int r = screen::MenuBox(Title(), page, {}, editing_ ? kEditKeys : kViewKeys, int(page.size()),
                                -1, -1, screen::kFrameRestore);
  // A page too wide to show counts as "the next match".
  return r == screen::kResultRefused ? kNextMatch : r;
}

Viewer::Next Viewer::Act(int r) {
  if (r == kExactOrQuit) {
    if (editing_) return Next::End;
    R.ExactHelp = !R.ExactHelp;
    r = screen::kResultAgain;
  }
  if (r == kEsc) return Next::End;
  if (r == kTopOrDelete && editing_ && AlterHelp(AlterKind::Delete)) return Next::End;
  if (r == kFind) {
    r = screen::kResultAgain;
    S.FooterText = "SEARCH";
    S.HelpTopic = screen::PromptBox("Enter SEARCH WORDS", kSearchWordsLength, "all", "");
  }
  if (!editing_ && (r == kIndexOrEdit || r == kTopOrDelete)) {
    S.HelpTopic = r == kIndexOrEdit ? "index" : "top";
    r = screen::kResultAgain;
    S.HelpRequested = true;
  }
  const bool nextTopic = S.HelpTopic == kEndMark;  // Left arrow on the end mark
  if (r == screen::kResultAgain) {
    help_.Seek(0);
    if (!nextTopic) index_.Seek(0);
  }
  if ((S.HelpRequested || r == screen::kResultAgain) && r != kIndexOrEdit && r != kEsc && !nextTopic) {
    screen::ShowStatusBox(kSearching);
    if (!SearchOnward()) return Next::End;
  }
  if (nextTopic) {
    if (std::optional<IndexEntry> e = detail::ReadIndexPair(index_)) {
      S.HelpTopic = e->pair.name;
      help_.Seek(e->pair.offset);
    }
  }
  if (r == kIndexOrEdit && editing_) {
    S.FooterText = kEditPageFooter;
    if (HelpPageEditor(Title(), H.HelpPage, int(H.HelpPage.size()))) return Next::End;
  }
  return Next::ReadOn;
}

void Viewer::NoHelp() {
  help_.Close();
  index_.Close();
  S.FooterText = kNoHelpFooter;
  const int r = screen::MenuBox("No help on {" + S.HelpTopic + "}",
                                {"<a> (\x02) Add help", "<r> (\x02) Return"}, {}, "ar", 2, -1, -1,
                                screen::kFrameRestore);
  if (r == 0) {
    H.HelpPage.assign(1, "{" + S.HelpTopic + "}");
    ToEditForm(H.HelpPage);
    S.FooterText = kNewPageFooter;
    HelpPageEditor(Title(), H.HelpPage, kPageRows);
  }
  S.HelpRequested = false;
}

void Viewer::Run() {
  screen::ShowStatusBox(kSearching);
  if (!FirstSearch()) {
    screen::HideStatusBox(kSearching);
    if (editing_) NoHelp();
    return;
  }
  // The record scan: every mark line from the Help File's position on whose
  // name matches HelpTopic by the topic rule is shown in turn.
  std::string spill;
  while (!help_.Eof() && !index_.Eof()) {
    H.TopicStart = help_.Tell();
    // Most lines are looked at where they lie in the read buffer.
    const std::string_view line = files::ReadLineView(help_, spill);
    if (!detail::IsMarkLine(line)) continue;
    const std::string name(detail::TopicName(line));
    S.HelpTopic = platform::StrUpper(S.HelpTopic);
    if (!Matches(name, S.HelpTopic, R.ExactHelp)) continue;
    H.TopicMark = line;
    FillPage(name);
    shown_ = true;
    if (Act(ShowPage()) == Next::End) {
      screen::HideStatusBox(kSearching);
      return;
    }
  }
  screen::HideStatusBox(kSearching);
  if (!shown_ && editing_) NoHelp();
}

}  // namespace

void HelpViewer(const std::string& dir, const std::string& fileName) {
  H.TopicStart = H.TopicEnd = 0;
  H.TopicMark.clear();
  H.TopicCut = false;
  H.OnConfigureHelp = dir == R.ConfigureDir && fileName == R.HelpFileName;
  const std::string path = dir + fileName;
  std::optional<DosFile> help = DosFile::Open(path, DosFile::Mode::Read);
  if (!help) {
    screen::Notice(screen::PathMessage("", path, " Does Not Exists."));
    return;
  }
  if (platform::StrUpper(files::ReadLine(*help)).find(kHelpVersion) == std::string::npos) {
    screen::Notice(screen::PathMessage("", path, " Is not a help files."));
    return;
  }
  // Without an index nothing is shown: Re-Index HELP makes one.
  std::optional<DosFile> index = DosFile::Open(detail::IndexPathFor(dir, fileName), DosFile::Mode::Read);
  if (!index) return;
  Viewer(std::move(*help), std::move(*index), S.SearchWordsMode).Run();
}

}  // namespace qv::help
