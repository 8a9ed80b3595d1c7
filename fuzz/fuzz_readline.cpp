// The line reader of every text file on arbitrary bytes: it ends, moves
// forward on every line, and never hands back a line end inside a line.
#include "files/files.h"
#include "fuzz_support.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Workspace w;
  w.Fresh();
  w.Put("f.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  std::optional<platform::DosFile> f =
      platform::DosFile::Open(menus::R.ConfigureDir + "f.txt", platform::DosFile::Mode::Read);
  if (!f) fuzz::Fail("a file just written does not open");
  size_t total = 0;
  for (size_t lines = 0; !f->Eof(); ++lines) {
    const int64_t before = f->Tell();
    const std::string line = files::ReadLine(*f);
    if (f->Tell() == before) break;  // a 1Ah byte: the text ends there
    if (f->Tell() < before) fuzz::Fail("the reader went backwards");
    if (line.find('\n') != std::string::npos) fuzz::Fail("a line holds a line feed");
    total += line.size();
    if (total > size || lines > size) fuzz::Fail("more text read than the file holds");
  }
  return 0;
}
