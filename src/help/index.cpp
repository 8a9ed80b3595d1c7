
#include <charconv>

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
constexpr size_t kPairsBatch = 64 * 1024;

// One name and offset pair per mark line, in file order. The pairs are
// written a batch at a time: a large Help File has a great many of them.
void WriteIndex(platform::DosFile& help, platform::DosFile& index) {
  std::string pairs;
  detail::ForEachMarkLine(help, [&](std::string_view line, int64_t offset) {
    pairs += detail::TopicName(line);
    pairs += '\n';
    char digits[24];
    pairs.append(digits, std::to_chars(digits, digits + sizeof digits, offset).ptr);
    pairs += '\n';
    if (pairs.size() >= kPairsBatch) {
      index.Write(pairs);
      pairs.clear();
    }
  });
  index.Write(pairs);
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
