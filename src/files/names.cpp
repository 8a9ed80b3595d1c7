#include "files/names.h"

#include "editor/editor.h"
#include "help/help.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::files {

namespace {

constexpr int kAnswerLength = 45;

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

}  // namespace

bool HasDriveRoot(const std::string& name) {
  return name.find(":\\") != std::string::npos || name.find(":/") != std::string::npos;
}

std::string ConfigurePath(const std::string& name) {
  return HasDriveRoot(name) ? name : menus::R.ConfigureDir + name;
}

std::string DirectoryPart(const std::string& path) { return path.substr(0, platform::FileNameStart(path)); }

std::string FileNamePart(const std::string& path) { return path.substr(platform::FileNameStart(path)); }

std::string DirectoryName(const std::string& dir) {
  std::string full = platform::DosPath(platform::PosixPath(dir));
  if (full.back() != '\\') full += '\\';
  return full;
}

// Only the file-name part counts, so a dot in a directory name (project.d)
// does not stop the extension.
std::string WithConfigureExtension(const std::string& answer) {
  if (FileNamePart(answer).find('.') != std::string::npos) return answer;
  return answer + ".qvc";
}

std::string HelpNameFor(const std::string& configureFileName) {
  if (configureFileName.empty()) return configureFileName;
  return configureFileName.substr(0, configureFileName.size() - 1) + "h";
}

bool DerivedNamesAreSafe(const std::string& configureFileName) {
  const std::string& name = configureFileName;
  if (name.empty() || name == "." || name == ".." || FileNamePart(name) != name) return false;
  const std::string helpName = HelpNameFor(name);
  const std::string indexName = help::IndexNameFor(helpName);
  // Existing names are found without regard to case, so names that differ
  // only in case are one file.
  const std::string n = platform::StrUpper(name), h = platform::StrUpper(helpName),
                    x = platform::StrUpper(indexName);
  return n != h && n != x && h != x;
}

bool OpensForReading(const std::string& dosPath) {
  return platform::DosFile::Open(dosPath, platform::DosFile::Mode::Read).has_value();
}

std::string PathMessage(const std::string& before, const std::string& path, const std::string& after) {
  const int room = screen::kWidestBox - 4 - int(before.size() + after.size()) - 2;
  return before + "[" + screen::TailToFit(path, room) + "]" + after;
}

std::string FirstAnswer(const std::string& name) {
  const std::string full = menus::R.ConfigureDir + name;
  if (full.size() <= size_t(kAnswerLength)) return full;
  if (name.size() <= size_t(kAnswerLength)) return name;
  return {};
}

// An answer longer than the field would be cut on the first key, and the cut
// name would name another file: the prompt only ever gets what fits.
std::string AskFileName(const std::string& title, std::string answer) {
  do {
    if (HasWildcard(answer)) {
      std::string pattern = answer;
      const std::string picked = editor::FilePickList(pattern);
      // The list's title is in upper case; a full name the dialogs go on
      // with has the directory as on disk, so that their notices and the Save
      // row name a path the user knows (a relative one stays relative).
      const std::string dir = DirectoryPart(pattern);
      const std::string full = (HasDriveRoot(dir) ? DirectoryName(dir) : dir) + picked;
      if (full.size() <= size_t(kAnswerLength)) {
        answer = full;
      } else if (!picked.empty()) {
        screen::Notice(PathMessage("", picked, " Name too long."));
      }
    }
    answer = screen::PromptBox(title, kAnswerLength, "all", answer);
  } while (HasWildcard(answer));
  return answer;
}

}  // namespace qv::files
