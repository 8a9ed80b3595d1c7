
#include <algorithm>
#include <charconv>
#include <vector>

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
// A Help File is read in parts at once, one for each MB up to four.
constexpr int64_t kPartSize = 1024 * 1024;
constexpr int64_t kMostParts = 4;
constexpr const char kCrLf[] = "\r\n";
constexpr size_t kDigits = 20;  // of the largest offset, its sign too
constexpr size_t kPairRoom = 2 + kDigits + 2;  // a pair beside its name

// One name and offset pair per mark line, in file order. A large Help File
// has a great many: they go into a buffer with their CR LF line ends and are
// written a batch at a time.
void WriteIndex(platform::DosFile& help, platform::DosFile& index) {
  std::vector<char> batch(kPairsBatch);
  size_t used = 0;
  const auto pair = [&](std::string_view line, int64_t offset) {
    const std::string_view name = detail::TopicName(line);
    if (used + name.size() + kPairRoom > batch.size()) {
      index.WriteRaw({batch.data(), used});
      used = 0;
      if (name.size() + kPairRoom > batch.size()) batch.resize(name.size() + kPairRoom);
    }
    char* out = std::copy(name.begin(), name.end(), batch.data() + used);
    out = std::copy_n(kCrLf, 2, out);
    out = std::to_chars(out, out + kDigits, offset).ptr;
    out = std::copy_n(kCrLf, 2, out);
    used = size_t(out - batch.data());
  };
  // Reading and scanning a file of many megabytes take twice as long as
  // reading it alone: its parts are read at once.
  const int64_t from = help.Tell(), size = help.Size() - from;
  const int64_t parts = std::clamp<int64_t>(size / kPartSize, 1, kMostParts);
  std::vector<int64_t> middles;
  for (int64_t k = 1; k < parts; ++k) middles.push_back(from + size / parts * k);
  detail::ForEachMarkLineInParts(help, middles, pair);
  index.WriteRaw({batch.data(), used});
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
    screen::Notice(screen::PathMessage("", path, " Does Not Exists."));
    return;
  }
  if (screen::StrUpper(files::ReadLine(*help)).find(kHelpVersion) == std::string::npos) {
    help.reset();
    screen::Notice(screen::PathMessage("", path, " Is not a help files."));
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
    // Names and offsets of the Help File's records: no more readable than it.
    index->NoWiderThan(*help);
    screen::ShowStatusBox(kReIndexBox);
    WriteIndex(*help, index->File());
    written = index->Commit();
    screen::HideStatusBox(kReIndexBox);
  }
  help.reset();
  if (!written) screen::Notice(screen::PathMessage("", indexPath, std::string(" ") + files::kNotSaved));
}

}  // namespace qv::help
