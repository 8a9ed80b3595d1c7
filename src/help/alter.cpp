// Changes to the Configure's Help File from the editing viewer: the page on
// show is appended, inserted or put in place of the current record, or the
// current record is deleted; the index is rebuilt afterwards.
//
// Every change puts the new Help File in place as one whole file: until it is
// complete the old one stays as it was, so a failure (a full disk) never
// leaves the user without help or with half of it. Delete, Replace and Insert
// write the new contents into qvr.qvt as well, which keeps them afterwards.
#include "files/files.h"
#include "files/names.h"
#include "help/help.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::help {

using menus::R;
using platform::DosFile;
using screen::S;

namespace {

constexpr const char* kEndMark = "||";
constexpr const char* kFillerLine = " ";
constexpr int kFirstTextRow = 1, kLastTextRow = 13;
constexpr const char* kNotReplaced = "Not replaced: the record holds more than its page shows.";

struct Question {
  std::string title;
  std::vector<std::string> rows;
  const char* keys;
};

Question QuestionFor(AlterKind kind, const std::string& topic) {
  const std::vector<std::string> continueOrAbort{"<C> Continue", "<A> Abort"};
  switch (kind) {
    case AlterKind::Delete: return {"Delete {" + topic + "} from Help File", continueOrAbort, "ca"};
    case AlterKind::Replace: return {"Replace {" + topic + "} in Help File", continueOrAbort, "ca"};
    case AlterKind::Insert:
      return {"Insert {" + topic + "} in Help File",
              {"<a> After current Help", "<b> Before current Help", "<q> Quit without inserting"},
              "abq"};
    case AlterKind::Append: break;
  }
  return {"Append {" + topic + "} to Help File", continueOrAbort, "ca"};
}

// The new record from the page: its mark line from row 0 without the braces,
// the text rows that hold something, the end mark. Rows 14 and 15 (the
// widener and the end mark of the page) are never written.
std::vector<std::string> NewRecord() {
  const std::vector<std::string>& page = H.HelpPage;
  const std::string& head = page.empty() ? std::string() : page[0];
  std::vector<std::string> lines{kEndMark + (head.size() >= 2 ? head.substr(1, head.size() - 2) : "") +
                                 kEndMark};
  for (int i = kFirstTextRow; i <= kLastTextRow && i < int(page.size()); ++i) {
    const std::string& row = page[size_t(i)];
    if (!row.empty() && row != kFillerRow) lines.push_back(row);
  }
  lines.push_back(kEndMark);
  return lines;
}

void WriteLines(DosFile& file, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) screen::WriteLine(file, line);
}

// Where the lines of the Help File go, by the offset each starts at.
enum class Place { Copy, Skip, RecordThenCopy, RecordThenSkip };

Place PlaceOf(AlterKind kind, bool after, int64_t start) {
  const bool inRecord = start >= H.TopicStart && start <= H.TopicEnd;
  switch (kind) {
    case AlterKind::Delete: return inRecord ? Place::Skip : Place::Copy;
    case AlterKind::Replace:
      return start < H.TopicStart ? Place::Copy : inRecord ? Place::RecordThenSkip : Place::RecordThenCopy;
    case AlterKind::Insert:
      if (after) return start <= H.TopicEnd ? Place::Copy : Place::RecordThenCopy;
      return start < H.TopicStart ? Place::Copy : Place::RecordThenCopy;
    case AlterKind::Append: break;
  }
  return Place::Copy;
}

const char* StatusText(AlterKind kind) {
  switch (kind) {
    case AlterKind::Delete: return "Removing from Help File....";
    case AlterKind::Replace: return "Replacing Text in Help File....";
    default: return "Inserting Text in Help File....";
  }
}

// Where the new contents go: qvr.qvt, which keeps them, and the replacement
// of the Help File, when it could be begun.
struct Outputs {
  DosFile& temp;
  DosFile* help;
  void Line(const std::string& line) {
    screen::WriteLine(temp, line);
    if (help) screen::WriteLine(*help, line);
  }
};

// The new contents, line by line, from the Help File and the page.
void CopyChanged(DosFile& help, Outputs& out, AlterKind kind, bool after) {
  const std::vector<std::string> record = kind == AlterKind::Delete ? std::vector<std::string>{} : NewRecord();
  bool recordWritten = kind == AlterKind::Delete;
  const auto writeRecord = [&] {
    for (const std::string& line : record) out.Line(line);
  };
  while (!help.Eof()) {
    const int64_t start = help.Tell();
    const std::string line = files::ReadLine(help);
    if (help.Tell() == start) break;  // nothing more to read (a 1Ah)
    Place place = PlaceOf(kind, after, start);
    if (place == Place::RecordThenCopy || place == Place::RecordThenSkip) {
      if (!recordWritten) writeRecord();
      recordWritten = true;
      place = place == Place::RecordThenCopy ? Place::Copy : Place::Skip;
    }
    if (place == Place::Copy) out.Line(line);
  }
  if (!recordWritten) writeRecord();
}

// The old text byte for byte (a CR LF stays one line end; the file is written
// in text mode), up to a 1Ah, as appending at the end would have kept it. A
// last line without its line end (a file edited by hand) gets one: what is
// written next begins a line of its own.
void CopyText(DosFile& from, DosFile& to) {
  constexpr size_t kChunk = 64 * 1024;
  std::string chunk;
  bool cr = false, lineOpen = false;
  while (std::optional<uint8_t> c = from.ReadChar()) {
    if (cr && *c != '\n') chunk += '\r';  // a lone CR is kept as it is
    cr = *c == '\r';
    lineOpen = *c != '\n';
    if (!cr) chunk += char(*c);
    if (chunk.size() >= kChunk) {
      to.Write(chunk);
      chunk.clear();
    }
  }
  if (cr) chunk += '\r';
  if (lineOpen) chunk += '\n';
  to.Write(chunk);
}

// The new record goes after the old text. Like every change it is written
// beside the Help File and put in place whole: a full disk leaves the old file
// as it was, never a record cut short.
bool Append(const std::string& path) {
  std::optional<DosFile> help = DosFile::Open(path, DosFile::Mode::Read);
  std::optional<platform::ReplacementFile> out;
  if (help) out = platform::ReplacementFile::Begin(path);
  if (!out) {
    screen::Notice(screen::PathMessage("", path, " Operation failed."));
    return false;
  }
  constexpr const char* kStatus = "Appending to Help File....";
  screen::ShowStatusBox(kStatus);
  CopyText(*help, out->File());
  WriteLines(out->File(), NewRecord());
  screen::HideStatusBox(kStatus);
  WriteLines(out->File(), {kFillerLine, kFillerLine});
  help.reset();
  if (!out->Commit()) {
    screen::Notice(screen::PathMessage("", path, " Operation failed."));
    return false;
  }
  return true;
}

// Whether the record on show still stands at its offsets, as the viewer's
// page ended it (at the first line holding "||", or the last line). Another
// copy, or another editor, may have rewritten the Help File since the lookup:
// offsets into that file would cut the wrong lines.
bool RecordStillThere(DosFile& help) {
  if (H.TopicEnd == 0) return true;  // no record: nothing is cut by offsets
  bool there = help.Seek(H.TopicStart) && files::ReadLine(help) == H.TopicMark;
  while (there && help.Tell() < H.TopicEnd && !help.Eof()) {
    there = files::ReadLine(help).find(kEndMark) == std::string::npos;
  }
  if (there) {
    there = help.Tell() == H.TopicEnd && !help.Eof() &&
            (files::ReadLine(help).find(kEndMark) != std::string::npos || help.Eof());
  }
  return help.Seek(0) && there;
}

bool Change(const std::string& path, AlterKind kind, bool after) {
  std::optional<DosFile> help = DosFile::Open(path, DosFile::Mode::Read);
  if (!help) {
    screen::Notice(screen::PathMessage("", path, " Does Not Exists."));
    return false;
  }
  if (!RecordStillThere(*help)) {
    screen::Notice(screen::PathMessage("", path, " Operation Failed"));
    return false;
  }
  // The temporary file is made anew each time: never an old file or a link of
  // that name, which the deletion takes away (or, being another user's, keeps
  // the new one from being made). The new contents go there and, at once,
  // into the Help File's own replacement: another copy of the program in
  // this directory may put its qvr.qvt in place meanwhile, so that name is
  // never read back. Both hold the Help File's text: neither may be more
  // readable than it.
  const std::string tempPath = R.ConfigureDir + kAlterTempFile;
  platform::DeleteFile(tempPath);
  std::optional<platform::ReplacementFile> temp = platform::ReplacementFile::Begin(tempPath);
  if (!temp) {
    screen::Notice(screen::PathMessage("", tempPath, " unable to create."));
    return false;
  }
  temp->NoWiderThan(*help);
  std::optional<platform::ReplacementFile> replacement = platform::ReplacementFile::Begin(path);
  Outputs out{temp->File(), replacement ? &replacement->File() : nullptr};
  const char* status = StatusText(kind);
  screen::ShowStatusBox(status);
  CopyChanged(*help, out, kind, after);
  screen::HideStatusBox(status);
  help.reset();
  if (!temp->Commit()) {
    screen::Notice(screen::PathMessage("", tempPath, " unable to create."));
    return false;
  }
  // Refused, or failed: the new contents stay in qvr.qvt only.
  if (!replacement || !replacement->Commit()) {
    screen::Notice(screen::PathMessage("", path, " Operation Failed"));
    return false;
  }
  return true;
}

}  // namespace

bool AlterHelp(AlterKind kind) {
  // The offsets of a record shown from the system's Help File do not belong
  // to the Configure's: only a new record may go there from such a page.
  if (!H.OnConfigureHelp && kind != AlterKind::Append) return false;

  S.FooterText = "Alter Help";
  // The page holds only what it showed: the rest of such a record would be
  // lost without the user having seen it.
  if (kind == AlterKind::Replace && H.TopicCut) {
    screen::Notice(kNotReplaced);
    return false;
  }
  const Question q = QuestionFor(kind, S.HelpTopic);
  const int r = screen::MenuBox(q.title, q.rows, {}, q.keys, int(q.rows.size()), -1, -1,
                                screen::kFrameRestore);
  const bool goesAhead = r == 0 || (kind == AlterKind::Insert && r == 1);
  if (!goesAhead) return false;
  const bool after = r == 0;
  if ((kind == AlterKind::Replace || (kind == AlterKind::Insert && !after)) && H.TopicEnd == 0) return true;

  const std::string path = R.ConfigureDir + R.HelpFileName;
  const bool done = kind == AlterKind::Append ? Append(path) : Change(path, kind, after);
  if (done) ReIndexHelp(R.HelpFileName);
  return true;
}

}  // namespace qv::help
