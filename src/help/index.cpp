
#include "files/files.h"
#include "files/names.h"
#include "help/help.h"
#include "help/records.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::help {

// Two version lines and a "||", then the two empty topics qvhmark and top,
// each a mark line, its end mark and two filler lines.
const char* const HelpSkeleton[] = {
    "!!qvh!!", "!!qvh!!", "||", "||qvhmark||", "||", " ", " ", "||top||", "||", " ", " ", "",
};
const int kHelpSkeletonLines = int(std::size(HelpSkeleton));

namespace {

constexpr const char* kReIndexBox = "Re-Indexing......";
constexpr const char* kEndPair = " ";

// One name and offset pair per mark line, in file order.
void WriteIndex(platform::DosFile& help, platform::DosFile& index) {
  std::string spill;
  for (;;) {
    const int64_t offset = help.Tell();
    if (help.Eof()) break;
    // Few lines are mark lines: the others are looked at where they lie.
    const std::string_view line = files::ReadLineView(help, spill);
    // A read that moves nowhere is the end, whatever Eof says (a 1Ah byte).
    if (help.Tell() == offset) break;
    if (!detail::IsMarkLine(line)) continue;
    screen::WriteLine(index, detail::TopicName(line));
    screen::WriteLine(index, std::to_string(offset));
  }
  screen::WriteLine(index, kEndPair);
  screen::WriteLine(index, kEndPair);
}

}  // namespace

std::string IndexNameFor(const std::string& helpFileName) {
  const std::string name = files::FileNamePart(helpFileName);
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".qvx";
}

void ReIndexHelp(const std::string& name) {
  const std::string path = menus::R.ConfigureDir + name;
  std::optional<platform::DosFile> help = platform::DosFile::Open(path, platform::DosFile::Mode::Read);
  if (!help) {
    screen::Notice(files::PathMessage("", path, " Does Not Exists."));
    return;
  }
  if (screen::StrUpper(files::ReadLine(*help)).find(kHelpVersion) == std::string::npos) {
    help.reset();
    screen::Notice(files::PathMessage("", path, " Is not a help files."));
    return;
  }
  const std::string indexPath = files::DirectoryPart(path) + IndexNameFor(path);
  // An index of the Configure's own name (x.qvx) would overwrite the Configure.
  const bool ownConfigure =
      screen::StrUpper(IndexNameFor(path)) == screen::StrUpper(menus::R.ConfigureFileName);
  std::optional<platform::ReplacementFile> index;
  if (!ownConfigure) index = platform::ReplacementFile::Begin(indexPath);
  bool written = false;
  if (index) {
    screen::ShowStatusBox(kReIndexBox);
    WriteIndex(*help, index->File());
    written = index->Commit();
    screen::HideStatusBox(kReIndexBox);
  }
  help.reset();
  if (!written) screen::Notice(files::PathMessage("", indexPath, std::string(" ") + files::kNotSaved));
}

}  // namespace qv::help
