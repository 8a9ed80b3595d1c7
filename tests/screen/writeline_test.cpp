/*
 * Writes lines through a DosFile and compares the raw bytes that reach the real file.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include "screen/fixture.h"
#include "support/temp_dir.h"

namespace qv::screen::test {
namespace {

namespace fs = std::filesystem;

class WriteLineTest : public ScreenTest {
 protected:
  // Binary mode keeps each CR LF as it is on disk.
  std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  qv::testing::TempDir temp{"qv-screen"};
  // Must stay declared after temp, because members are initialised in declaration order.
  const fs::path dir = temp.path();
};

TEST_F(WriteLineTest, EachLineEndsInCarriageReturnAndLineFeedOnDisk) {
  const fs::path path = dir / "out.txt";
  auto file = platform::DosFile::Open(platform::DosPath(path.string()), platform::DosFile::Mode::Create);
  ASSERT_TRUE(file.has_value());
  WriteLine(*file, "!!qvc-v2.0!!");
  WriteLine(*file, "");
  WriteLine(*file, "last line");
  // Closed before the file is read back, so that no output is still pending.
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(Bytes(path), "!!qvc-v2.0!!\r\n\r\nlast line\r\n");
}

}  // namespace
}  // namespace qv::screen::test
