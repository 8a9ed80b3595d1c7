// The Utilities' Load and Save Configure: the dialogs with their pick list
// and notices, the loader's status box and progress text around a read, and
// the save with its Help File and index. The bytes of a Configure are files/'s.
#include <optional>
#include <string>

#include "editor/editor.h"
#include "files/files.h"
#include "files/names.h"
#include "help/help.h"
#include "model/configure.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace qv::editor {

namespace {

using menus::C;
using menus::R;

constexpr const char* kLoadingBox = "Loading Configure....";
constexpr const char* kSavingBox = "Saving Configure....";
constexpr int kConsoleFore = 7, kConsoleBack = 0;
constexpr int kAnswerLength = 45;

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The dialogs' first answer for `name` in ConfigureDir: the full name when it
// fits the prompt's field, else the name alone (taken from ConfigureDir all
// the same), else nothing.
std::string FirstAnswer(const std::string& name) {
  const std::string full = R.ConfigureDir + name;
  if (full.size() <= size_t(kAnswerLength)) return full;
  if (name.size() <= size_t(kAnswerLength)) return name;
  return {};
}

// The dialogs' name prompt: the directory pick list runs while the answer
// holds "*" or "?". A picked name that with its directory cannot fit the
// field is refused with a notice, and the prompt comes back with the pattern.
// An answer longer than the field would be cut on the first key, and the cut
// name would name another file: the prompt only ever gets what fits.
std::string AskFileName(const std::string& title, std::string answer) {
  do {
    if (HasWildcard(answer)) {
      std::string pattern = answer;
      const std::string picked = FilePickList(pattern);
      // The list's title is in upper case; a full name the dialogs go on
      // with has the directory as on disk, so that their notices and the Save
      // row name a path the user knows (a relative one stays relative).
      const std::string dir = files::DirectoryPart(pattern);
      const std::string full = (files::HasDriveRoot(dir) ? files::DirectoryName(dir) : dir) + picked;
      if (full.size() <= size_t(kAnswerLength)) {
        answer = full;
      } else if (!picked.empty()) {
        screen::Notice(screen::PathMessage("", picked, " Name too long."));
      }
    }
    answer = screen::PromptBox(title, kAnswerLength, "all", answer);
  } while (HasWildcard(answer));
  return answer;
}

// The progress text goes at the cursor, which is put back where it began.
void Progress(bool quiet, const std::string& text) {
  if (quiet) return;
  const int col = screen::CursorColumn(), row = screen::CursorRow();
  platform::ConsoleWrite(text, kConsoleFore, kConsoleBack);
  screen::SetCursorPos(col, row);
}

// A file without the version line cannot be a Configure, and a missing one
// is said to be missing, with the path that was looked for. The foreground
// run ends; the resident pop-up cannot end the program under it, so it
// refuses the file and keeps the Configure. A notice too wide for a box could
// not be read before the end: the message then goes to standard output once
// the terminal is given back.
int Refuse(const std::string& shown, const char* what) {
  if (!platform::M().Resident()) {
    const std::string message = "[" + shown + "]" + what;
    if (int(message.size()) > screen::kWidestBox - 4) platform::M().Exit(1, message + "\n");
    screen::Notice(message);
    platform::M().Exit(1);
  }
  screen::Notice(screen::PathMessage("", shown, what));
  return 1;
}

// The new Configure replaces the old file only when every byte reached the
// disk, so a failed save leaves the old file whole; a target the user may not
// write is refused before anything is written.
bool WriteConfigureFile(const std::string& path) {
  std::optional<platform::ReplacementFile> f = platform::ReplacementFile::Begin(path);
  if (!f) return false;
  screen::ShowStatusBox(kSavingBox);
  for (const std::string& line : files::ConfigureLines(C)) screen::WriteLine(f->File(), line);
  const bool written = f->Commit();
  screen::HideStatusBox(kSavingBox);
  return written;
}

// A Configure saved where no Help File of its name exists gets a new one with
// the skeleton, so that help can be added at once. An empty file of that name
// (left by a failed write) counts as missing; one with content is never
// rewritten. False when the skeleton could not be put in place.
bool CreateHelpFileIfMissing(const std::string& path) {
  if (platform::FileSize(path) > 0) return true;
  std::optional<platform::ReplacementFile> f =
      platform::ReplacementFile::Begin(path, platform::ReplacementFile::Create::OnlyIfMissing);
  if (f) {
    for (int i = 0; i < help::kHelpSkeletonLines; ++i) screen::WriteLine(f->File(), help::HelpSkeleton[i]);
    if (f->Commit()) return true;
  }
  // Another copy may have made it meanwhile.
  return platform::FileSize(path) > 0;
}

}  // namespace

int LoadConfigure(const std::string& name, bool quiet) {
  // Read into a copy, so the Configure changes only once the file is read.
  const std::string path = files::ConfigurePath(name);
  menus::Configure loaded = C;
  const files::ConfigureRead read = files::ReadConfigure(path, loaded, [&](files::ReadStep step) {
        switch (step) {
          case files::ReadStep::Opened:
            if (files::HasDriveRoot(name)) R.ConfigureDir = files::DirectoryPart(name);
            if (!quiet) screen::ShowStatusBox(kLoadingBox);
            screen::HideCursor();
            Progress(quiet, "Loading...");
            break;
          case files::ReadStep::HeadRead: Progress(quiet, ".........."); break;
          case files::ReadStep::BodyRead:
            Progress(quiet, std::string(10, ' '));
            if (!quiet) screen::HideStatusBox(kLoadingBox);
            break;
        }
      });
  if (read == files::ConfigureRead::Missing) return Refuse(path, " Does Not Exists.");
  if (read == files::ConfigureRead::NotAConfigure) return Refuse(name, " Not a Ver 2.0 Configure");
  C = loaded;
  R.ConfigureChanged = false;
  return 0;
}

// A file the loader could not read would end the run, losing what the user
// has not saved: the dialog lets through only a file that opens for reading.
int LoadConfigureDialog() {
  std::string answer = AskFileName("<4> Load Configure {* or ? = Dir}", FirstAnswer(""));
  answer = files::WithConfigureExtension(answer);
  if (!files::OpensForReading(files::ConfigurePath(answer))) {
    screen::Notice(screen::PathMessage("", answer, " Does Not Exists."));
    return 0;
  }
  if (!screen::Question(screen::PathMessage("Load Configure from ", answer, ""))) return 1;
  if (LoadConfigure(answer, false) != 0) return 0;
  R.ConfigureFileName = files::FileNamePart(answer);
  R.HelpFileName = files::HelpNameFor(R.ConfigureFileName);
  screen::Notice(screen::PathMessage("", answer, " Configure loaded."));
  return 0;
}

bool DerivedNamesAreSafe(const std::string& configureFileName) {
  const std::string& name = configureFileName;
  if (name.empty() || name == "." || name == ".." || files::FileNamePart(name) != name) return false;
  const std::string helpName = files::HelpNameFor(name);
  const std::string indexName = help::IndexNameFor(helpName);
  // Existing names are found without regard to case, so names that differ
  // only in case are one file.
  const std::string n = platform::StrUpper(name), h = platform::StrUpper(helpName),
                    x = platform::StrUpper(indexName);
  return n != h && n != x && h != x;
}

void SaveConfigure(const std::string& name) {
  const std::string path = files::ConfigurePath(name);
  if (!DerivedNamesAreSafe(files::FileNamePart(name)) || !WriteConfigureFile(path)) {
    screen::Notice(files::kNotSaved);
    return;
  }
  // The Help File and the index go where the Configure went, also for a
  // relative name with a directory part (sub\x.qvc).
  R.ConfigureDir = files::DirectoryPart(path);
  R.ConfigureFileName = files::FileNamePart(name);
  R.HelpFileName = files::HelpNameFor(R.ConfigureFileName);
  const std::string helpPath = R.ConfigureDir + R.HelpFileName;
  // Without its Help File there is nothing to index; one notice names the file.
  if (CreateHelpFileIfMissing(helpPath)) help::ReIndexHelp(R.HelpFileName);
  else screen::Notice(screen::PathMessage("", helpPath, std::string(" ") + files::kNotSaved));
  R.ConfigureChanged = false;
}

void SaveConfigureDialog() {
  std::string answer =
      AskFileName("<5> Save Current Configure {* or ? = Dir}", FirstAnswer(R.ConfigureFileName));
  if (answer.find(':') == std::string::npos) answer = R.ConfigureDir + answer;
  answer = files::WithConfigureExtension(answer);
  bool go;
  if (platform::FileExists(answer)) {
    screen::Beep();
    go = screen::Question(screen::PathMessage("", answer, " Already Exists. Continue will overwrite."));
  } else {
    go = screen::Question(screen::PathMessage("Save Configure as ", answer, ""));
  }
  if (go) SaveConfigure(answer);
}

}  // namespace qv::editor
