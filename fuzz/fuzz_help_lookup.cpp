// The help viewer on arbitrary Help File and index bytes, driven by a few keys
// the input picks (in the editing viewer too, so that AlterHelp runs on
// whatever offsets the index gave): it must end, never read or write out of
// bounds, and leave a page no larger than the page and no status box behind.
#include <array>

#include "fuzz_support.h"
#include "help/help.h"

using namespace qv;
using platform::TestMachine;
namespace keys = platform::keys;

namespace {

// Keys a reader of a help page uses, in every mode.
constexpr std::array<uint16_t, 16> kKeys = {
    0x2E63 /* c */,  keys::Left,      0x1769 /* i */, 0x1474 /* t */,
    0x2D78 /* x */,  0x2166 /* f */,  keys::Enter,    keys::Up,
    keys::CtrlRight, 0x2064 /* d */,  0x1265 /* e */, 0x1E01 /* Ctrl-A */,
    0x1709 /* Ctrl-I */, 0x1312 /* Ctrl-R */, 0x1E61 /* a */, 0x3062 /* b */,
};
constexpr size_t kPicks = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Workspace w;
  if (size < 1 + kPicks) return 0;
  TestMachine& m = w.Fresh();
  const uint8_t flags = data[0];
  for (size_t i = 1; i <= kPicks; ++i) m.TypeKey(kKeys[data[i] % kKeys.size()]);
  for (uint16_t k : {keys::Esc, keys::Enter, keys::Esc, keys::Esc}) m.TypeKey(k);

  // The Help File, then after a zero byte its index; without one the index is
  // rebuilt from the file, so that the records are found.
  const std::string rest(reinterpret_cast<const char*>(data) + 1 + kPicks, size - 1 - kPicks);
  const size_t zero = rest.find('\0');
  menus::R.HelpFileName = "f.qvh";
  menus::R.ExactHelp = flags & 1;
  screen::S.SearchWordsMode = flags & 2;
  screen::S.KeepScreenMode = (flags >> 2) % 3;
  screen::S.HelpTopic = (flags & 8) ? "index" : "top";
  help::H = {};
  w.Put("f.qvh", rest.substr(0, zero));
  if (zero != std::string::npos) {
    w.Put("f.qvx", rest.substr(zero + 1));
  } else {
    TestMachine quiet;  // notices of the rebuild answered apart from the keys above
    platform::Install(&quiet);
    quiet.TypeKey(keys::Enter);
    try {
      help::ReIndexHelp("f.qvh");
    } catch (const TestMachine::OutOfKeys&) {
    }
    platform::Install(&m);
    screen::S.StatusBoxShown = false;
  }

  bool ended = true;
  try {
    help::HelpViewer(menus::R.ConfigureDir, "f.qvh");
  } catch (const TestMachine::OutOfKeys&) {
    ended = false;
  }
  const std::vector<std::string>& page = help::H.HelpPage;
  if (page.size() > size_t(help::kPageRows)) fuzz::Fail("the page has more than 16 rows");
  for (size_t i = 1; i < page.size(); ++i)
    if (page[i].size() > help::kPageWidth) fuzz::Fail("a page row is longer than 64 characters");
  if (ended && screen::S.StatusBoxShown) fuzz::Fail("the viewer ended with its status box shown");
  return 0;
}
