// Files far larger than any the system writes: a Configure of 100 MB, of a
// million lines, of lines a million characters long; Help Files of binary
// data and of 50 MB. Each must load or be refused without a crash, in bounded
// memory, and leave the program usable.
#include <sys/resource.h>

#include <random>

#include "editor/editor.h"
#include "files/files.h"
#include "help/help.h"
#include "menus/menus.h"
#include "support/file_fixture.h"
#include "support/sanitizers.h"

namespace qv::files {
namespace {

namespace fs = std::filesystem;
using menus::C;
using menus::R;
using editor::LoadConfigure;
using platform::TestMachine;
namespace keys = platform::keys;

// The peak resident set of this process so far, in MB.
long PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// A memory budget far below the size of the files: a reader that kept a file
// in memory, or a line of it whole, would pass it. Under AddressSanitizer freed
// blocks wait in its quarantine (256 MB), so only the plain build measures.
constexpr long kBudgetMb = testing::kUnderAddressSanitizer ? 400 : 40;

class LargeFileTest : public testing::FileTest {
 protected:
  // Writes `count` copies of `line` (with CR LF) after `head`, in large writes.
  void PutRepeated(const std::string& name, const std::string& head, const std::string& line,
                   long count) {
    std::ofstream out(dir / name, std::ios::binary);
    out << head;
    std::string block;
    for (int i = 0; i < 4096; ++i) block += line + "\r\n";
    for (long done = 0; done < count; done += 4096)
      out.write(block.data(), std::streamsize((line.size() + 2) * size_t(std::min(4096L, count - done))));
  }

  // The First menu still opens over what was loaded: its Options and its
  // fixed rows.
  void ExpectMenusUsable() {
    R.LeaveMenus = false;
    EXPECT_THROW(menus::FirstMenu(), TestMachine::OutOfKeys);
    const std::string shown = m.DumpText();
    EXPECT_NE(shown.find("> " + C.options[0].name.substr(0, 6)), std::string::npos) << shown;
    EXPECT_NE(shown.find("Second Menu"), std::string::npos) << shown;
  }
};

TEST_F(LargeFileTest, ConfigureOfAHundredMegabytesLoadsInBoundedMemory) {
  // A valid head, then 100 MB of text where the Choices stand.
  PutRepeated("big.qvc", "!!qvc-v2.0!!\r\n1\r\n1\r\nx\r\n1\r\n68\r\n0\r\nBig\r\nOpt\r\n",
              std::string(98, 'w'), 1024L * 1024);
  ASSERT_GE(fs::file_size(dir / "big.qvc"), 100u * 1000 * 1000);
  const long before = PeakRssMb();
  ASSERT_EQ(LoadConfigure("big.qvc", true), 0);
  EXPECT_LT(PeakRssMb() - before, kBudgetMb);
  EXPECT_EQ(C.OptionCount, 1);
  EXPECT_EQ(C.MenuName, "Big");
  EXPECT_LE(C.options[0].choices[0].name.size(), menus::kChoiceNameCap);
  ExpectMenusUsable();
}

TEST_F(LargeFileTest, AMillionLinesLoadAndTheRestIsIgnored) {
  PutRepeated("lines.qvc", "!!qvc-v2.0!!\r\n", "7", 1000 * 1000);
  const long before = PeakRssMb();
  ASSERT_EQ(LoadConfigure("lines.qvc", true), 0);
  EXPECT_LT(PeakRssMb() - before, kBudgetMb);
  EXPECT_EQ(C.OptionCount, 7);
  for (int i = 0; i < C.OptionCount; ++i) EXPECT_EQ(C.options[i].choiceCount, 7);
  ExpectMenusUsable();
}

TEST_F(LargeFileTest, LinesOfAMillionCharactersAreCutToTheirFields) {
  const std::string huge(1000 * 1000, 'n');
  std::string text = "!!qvc-v2.0!!\r\n2\r\n1\r\n1\r\n" + huge + "\r\n" + huge + "\r\n" + huge +
                     "\r\n68\r\n0\r\n" + huge + "\r\n" + huge + "\r\n" + huge + "\r\n";
  for (int field = 0; field < 2 * 9; ++field) text += huge + "\r\n";
  Put("wide.qvc", text);
  const long before = PeakRssMb();
  ASSERT_EQ(LoadConfigure("wide.qvc", true), 0);
  EXPECT_LT(PeakRssMb() - before, kBudgetMb);
  EXPECT_EQ(C.OptionCount, 2);
  EXPECT_EQ(C.MenuName, std::string(menus::kMenuNameCap, 'n'));
  EXPECT_EQ(C.options[0].name, std::string(menus::kOptionNameCap, 'n'));
  EXPECT_EQ(C.options[0].choices[0].name, std::string(menus::kChoiceNameCap, 'n'));
  EXPECT_EQ(C.options[0].choices[0].code1.length(), menus::MaxCodeKeys);
  ExpectMenusUsable();
  // The line reader itself holds no more of a line than its capacity.
  std::optional<platform::DosFile> file = platform::DosFile::Open(DosDir() + "wide.qvc", platform::DosFile::Mode::Read);
  ASSERT_TRUE(file);
  for (int i = 0; i < 4; ++i) files::ReadLine(*file);
  EXPECT_EQ(files::ReadLine(*file), std::string(files::kMaxLineLength, 'n'));
}

TEST_F(LargeFileTest, HelpFileOfFiftyMegabytesIsIndexedWhole) {
  // 100,000 records of about 500 bytes each.
  {
    std::ofstream out(dir / "big.qvh", std::ios::binary);
    out << "!!qvh!!\r\n!!qvh!!\r\n||\r\n";
    const std::string body = std::string(60, 'h') + "\r\n";
    for (int r = 0; r < 100000; ++r) {
      out << "||topic" << r << "||\r\n";
      for (int l = 0; l < 8; ++l) out << body;
      out << "||\r\n";
    }
  }
  ASSERT_GE(fs::file_size(dir / "big.qvh"), 50u * 1000 * 1000);
  const long before = PeakRssMb();
  help::ReIndexHelp("big.qvh");
  EXPECT_LT(PeakRssMb() - before, kBudgetMb);
  const std::vector<std::string> index = Lines("big.qvx");
  // Every record's name and offset, the lone "||" lines between records
  // unnamed, and the end pair.
  ASSERT_GE(index.size(), 2u * 100000 + 2);
  EXPECT_EQ(index[index.size() - 2], " ");
  EXPECT_EQ(index.back(), " ");
  const auto last = std::find(index.rbegin(), index.rend(), "topic99999");
  ASSERT_NE(last, index.rend());
  // The last record's offset points at its mark line.
  const long long offset = std::stoll(*(last - 1));
  std::ifstream in(dir / "big.qvh", std::ios::binary);
  in.seekg(offset);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "||topic99999||\r");
}

TEST_F(LargeFileTest, BinaryHelpFilesAreRefusedOrIndexedWithoutHarm) {
  std::mt19937 random(15);
  std::string noise(4 * 1000 * 1000, '\0');
  for (char& c : noise) c = char(random());
  Put("noise.qvh", noise);
  EXPECT_THROW(help::ReIndexHelp("noise.qvh"), TestMachine::OutOfKeys);
  EXPECT_NE(m.DumpText().find("Is not a help files."), std::string::npos) << m.DumpText();
  EXPECT_FALSE(fs::exists(dir / "noise.qvx"));

  // With the version line first, the rest is indexed whatever it holds.
  Put("noisy.qvh", "!!qvh!!\r\n" + noise);
  help::ReIndexHelp("noisy.qvh");
  const std::vector<std::string> index = Lines("noisy.qvx");
  ASSERT_GE(index.size(), 2u);
  EXPECT_EQ(index.back(), " ");
}

}  // namespace
}  // namespace qv::files
