// The help system: the Help File index, the lookup, the viewer with its
// search, the page editor and the changes it makes to the Help File.
//
// A Help File is a text file of topic records ("||name||", text lines, "||");
// its index (.qvx, beside it) lists each record's name and the byte offset of
// its mark line. The lookup reads the index to find a record and then the Help
// File from that offset on. Two Help Files are in use: the Configure's own
// (HelpFileName in ConfigureDir), the only one the editor changes, and the
// system's own, qv.qvh beside the program, for the rows the system puts into
// its menus.
//
// Every menu and the Master Screen ask help from the rooms above; help
// calls none of them, and stands on the files, the screen and the model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::help {

inline constexpr const char* kHelpVersion = "!!QVH!!";
// The system's own Help File, in ProgramDir.
inline constexpr const char* kSystemHelpFile = "qv.qvh";
// Where AlterHelp builds the new contents, in ConfigureDir.
inline constexpr const char* kAlterTempFile = "qvr.qvt";

// The lines a new Help File starts with.
extern const char* const HelpSkeleton[];
extern const int kHelpSkeletonLines;

// The page a record is shown and edited on: 16 rows of at most 64 characters.
inline constexpr int kPageRows = 16;
inline constexpr size_t kPageWidth = 64;
// A row of the editing page that holds no text (AlterHelp skips it).
inline constexpr const char* kFillerRow = "\xFF";

// The viewer's state, one instance (`H`). Tests reset it with `H = {}`.
struct HelpState {
  // The rows of the box a record is shown or edited in.
  std::vector<std::string> HelpPage;
  // Byte offsets in the Help File of the mark line and of the end mark of the
  // record last put on the page; 0 before any.
  int64_t TopicStart = 0;
  int64_t TopicEnd = 0;
  // The mark line read at TopicStart: AlterHelp finds the record there again
  // before it cuts by the offsets.
  std::string TopicMark;
  // The page lacks some of that record's text (lines beyond its rows,
  // characters beyond a row's 64, text beside the end mark): a Replace by
  // the page would lose what the user never saw.
  bool TopicCut = false;
  // The viewer runs on the Configure's Help File, the only one AlterHelp
  // changes (the offsets above belong to the file on show).
  bool OnConfigureHelp = false;
};
extern HelpState H;

// The index of a Help File: made from the file-name part only, its extension
// replaced by "qvx" (DEMO.QVH gives DEMO.qvx, x.h gives x.qvx, README gives
// README.qvx), so it always lies beside the Help File.
std::string IndexNameFor(const std::string& helpFileName);

// Rebuilds the index (.qvx) of the Help File `name` in ConfigureDir. The new
// index replaces the old one only when whole; when it cannot be written the
// old one stays and the notice "[index] Error. Not saved." says so.
void ReIndexHelp(const std::string& name);

// Help on HelpTopic, the row a menu's help request was made on: a row of the
// system's own (with its command marker) is looked up in qv.qvh in ProgramDir,
// any other in the Configure's Help File. The menus call it after a help
// request and clear HelpRequested afterwards. With SearchWordsMode set the
// viewer is the editing viewer.
void HelpLookup();

// Looks HelpTopic up in dir + fileName and runs the viewer on it.
void HelpViewer(const std::string& dir, const std::string& fileName);

// The Master Screen's help on an Option's or a Choice's name: ExactHelp on,
// the name offered in the "Enter SEARCH WORDS" prompt (typing overwrites it
// from its first character), then HelpLookup with HelpRequested and
// SearchWordsMode set, so the user may edit, add or delete the help record.
// Afterwards HelpRequested, SearchWordsMode and ExactHelp are all off.
void HelpOnName(const std::string& name);

// Edits rows 1.. of `page` (n rows) in a centred box; Ctrl-A, Ctrl-I and
// Ctrl-R hand the page to AlterHelp as Append, Insert and Replace, Esc drops
// it. True when AlterHelp went past its question.
bool HelpPageEditor(const std::string& title, std::vector<std::string>& page, int n);

enum class AlterKind { Delete, Replace, Insert, Append };

// Changes the Configure's Help File by the page H.HelpPage and the current
// record (H.TopicStart, H.TopicEnd), then rebuilds its index. True when the
// user went past the question (the viewer's offsets are then out of date).
bool AlterHelp(AlterKind kind);

}  // namespace qv::help
