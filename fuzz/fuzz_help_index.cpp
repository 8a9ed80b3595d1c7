// The Help File index builder on arbitrary bytes: every offset it writes
// points at a mark line of the file, in file order, and the index ends with
// its end pair.
#include "files/files.h"
#include "fuzz_support.h"
#include "help/help.h"

using namespace qv;
using platform::TestMachine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Workspace w;
  TestMachine& m = w.Fresh();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  w.Put("f.qvh", bytes);
  for (int i = 0; i < 4; ++i) m.TypeKey(platform::keys::Enter);
  try {
    help::ReIndexHelp("f.qvh");
  } catch (const TestMachine::OutOfKeys&) {
    return 0;
  }
  if (!w.Exists("f.qvx")) return 0;
  std::optional<platform::DosFile> index =
      platform::DosFile::Open(menus::R.ConfigureDir + "f.qvx", platform::DosFile::Mode::Read);
  if (!index) fuzz::Fail("the index just written does not open");
  long long last = -1;
  bool ended = false;
  while (!index->Eof()) {
    const std::string name = files::ReadLine(*index);
    const std::string offset = files::ReadLine(*index);
    if (name == " " && offset == " ") {
      ended = true;
      break;
    }
    char* end = nullptr;
    const long long at = std::strtoll(offset.c_str(), &end, 10);
    if (offset.empty() || *end != '\0') fuzz::Fail("an index offset is not a number");
    if (at <= last || at < 0 || size_t(at) >= size) fuzz::Fail("an index offset is out of order or outside the file");
    // The line there, as the reader sees it: up to LF or 1Ah, without CRs.
    std::string line;
    for (size_t i = size_t(at); i < size && bytes[i] != '\n' && bytes[i] != '\x1a'; ++i)
      if (bytes[i] != '\r') line += bytes[i];
    if (line.find("||") == std::string::npos) fuzz::Fail("an index offset does not lead to a mark line");
    last = at;
  }
  if (!ended) fuzz::Fail("the index lacks its end pair");
  return 0;
}
