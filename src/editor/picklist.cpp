// The directory and file pick list: the names matching a DOS pattern, nine at
// a time, with page keys.
//
// Names are kept whole, however long: the callers open the picked name, so it
// must be the name on disk. Only what is shown is cut, and only when a name
// would make the box too wide for the screen.

#include <string>
#include <vector>

#include "editor/editor.h"
#include "files/names.h"
#include "help/help.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace qv::editor {

namespace {

using screen::S;

constexpr int kMaxEntries = 150;
constexpr int kPageRows = 9;
constexpr int kRowCount = 16;
constexpr const char* kKeyLetters = "123456789xxqtbpn";
enum Row { kEmptyRow = 9, kPageLineRow = 10, kQuit = 11, kTop = 12, kBottom = 13, kPrevious = 14, kNext = 15 };

// A row of the widest box: "<1> " and 70 characters of the name.
constexpr size_t kMaxShownName = screen::kWidestBox - 5 - 4;

// Code page 437 characters of the page line.
constexpr const char* kLine2 = "\xCD\xCD";
constexpr const char* kLine3 = "\xCD\xCD\xCD";
constexpr const char* kLine4 = "\xCD\xCD\xCD\xCD";
constexpr char kUpArrow = 24;
constexpr char kDownArrow = 25;
constexpr const char* kDenied = " Permission denied.";


// The current drive and directory with a trailing backslash: C:\WORK\, or C:\ in the root.
std::string CurrentDirPath() {
  std::string dir = platform::CurrentDirectory();
  return std::string(1, char('A' + platform::CurrentDrive())) + ":\\" + dir + (dir.empty() ? "" : "\\");
}

// A directory (its attribute exactly the directory bit) in upper case with a
// trailing backslash, anything else in lower case.
std::string EntryText(const platform::DirEntry& e) {
  return e.attr == platform::kAttrDirectory ? screen::StrUpper(e.name) + "\\" : screen::StrLower(e.name);
}

std::vector<std::string> SearchEntries(const std::string& pattern) {
  std::vector<std::string> entries;
  platform::DirSearch search;
  for (auto e = search.FindFirst(pattern); e && int(entries.size()) < kMaxEntries; e = search.FindNext()) {
    entries.push_back(EntryText(*e));
  }
  return entries;
}

// A name too long for the box, cut with "~" where it was cut, keeping a
// directory's backslash.
std::string ShownName(const std::string& entry) {
  if (entry.size() <= kMaxShownName) return entry;
  const bool directory = entry.back() == '\\';
  const size_t keep = kMaxShownName - 1 - (directory ? 1 : 0);
  return entry.substr(0, keep) + "~" + (directory ? "\\" : "");
}

// The page line for entries a+1 .. a+shown of n.
std::string PageLine(int a, int shown, int n) {
  if (n == 0) return std::string(kLine3) + "[]" + kLine4 + "[]" + kLine4 + "[0]" + kLine3;
  std::string line = std::string(kLine2) + "[" + std::to_string(a + 1) + "-" + std::to_string(a + shown) + "]";
  if (a == 0) {
    line += std::string(kLine3) + "[" + kDownArrow + "]" + kLine3;
  } else if (a >= n - kPageRows) {
    line += std::string(kLine3) + "[" + kUpArrow + "]" + kLine3;
  } else {
    line += std::string(kLine2) + "[" + kUpArrow + kDownArrow + "]" + kLine2;
  }
  return line + "[" + std::to_string(n) + "]" + kLine3;
}

std::vector<std::string> PageRows(const std::vector<std::string>& entries, int a) {
  const int n = int(entries.size());
  std::vector<std::string> rows;
  int shown = 0;
  for (int i = 0; i < kPageRows; ++i) {
    std::string row = "<" + std::string(1, char('1' + i)) + "> ";
    if (a + i < n) {
      row += ShownName(entries[a + i]);
      ++shown;
    }
    rows.push_back(row);
  }
  rows.emplace_back();
  rows.push_back(PageLine(a, shown, n));
  for (const char* text : {"<Q>uit", "<T>op", "<B>ottom", "<P>revious", "<N>ext"}) rows.emplace_back(text);
  return rows;
}

// The page start after a page key; a result that is not one leaves it.
int MovedPageStart(int result, int a, int n) {
  switch (result) {
    case kTop: return 0;
    case kBottom: return n - kPageRows;
    case kPrevious: return a - kPageRows;
    case kNext: return a + kPageRows;
    default: return a;
  }
}

}  // namespace

std::string FilePickList(std::string& pattern) {
  // "/" separates as "\" does: C:/tmp/*.* names its own directory.
  if (platform::FileNameStart(pattern) == 0) pattern = CurrentDirPath() + pattern;
  pattern = screen::StrUpper(pattern);
  const std::vector<std::string> entries = SearchEntries(pattern);
  const int n = int(entries.size());
  // An empty list would read as "no such files": say why there is none.
  if (n == 0 && platform::DirectoryDenied(pattern)) {
    screen::Notice(screen::PathMessage("", files::DirectoryName(files::DirectoryPart(pattern)), kDenied));
    return {};
  }
  int a = 0;
  for (;;) {
    if (a + kPageRows > n) a = n - kPageRows;
    if (a < 0) a = 0;
    S.HelpRequested = false;
    // A long pattern shows its end, where the file part is.
    const std::string title = screen::TailToFit(pattern, screen::kWidestBox - 4);
    const int r = screen::MenuBox(title, PageRows(entries, a), {}, kKeyLetters, kRowCount, -1, -1,
                                  screen::kFrameRestore);
    if (r >= 0 && r < kPageRows) return a + r < n ? entries[a + r] : std::string();
    // A refused box would be refused again: leave rather than loop for ever.
    if (r == kQuit || r == -1 || r == screen::kResultRefused) return {};
    a = MovedPageStart(r, a, n);
    if (S.HelpRequested) {
      help::HelpLookup();
      S.HelpRequested = false;
    }
  }
}

void ListDirectory() {
  screen::NormalCursor();
  std::string pattern = screen::PromptBox("Directory {* or ? = List Files}", 35, "all", "");
  screen::HideCursor();
  if (pattern.empty()) pattern = "*.*";
  FilePickList(pattern);
}

}  // namespace qv::editor
