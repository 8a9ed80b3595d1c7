// The status boxes ("Loading Configure....", "Saving Configure....",
// "Re-Indexing......") reach a real terminal while the work they announce
// runs, not only at the next key, when they have long closed again.
#include <gtest/gtest.h>

#include <fstream>

#include "editor/editor.h"
#include "files/files.h"
#include "help/help.h"
#include "platform/fake_terminal.h"
#include "platform/scoped_env.h"
#include "support/system_fixture.h"
#include "support/temp_dir.h"

namespace qv::files {
namespace {

using editor::LoadConfigure;
using editor::SaveConfigure;
using platform::testing::FakeTerminal;
using platform::testing::PrintedText;

struct StatusCase {
  const char* name;
  // A plain function pointer, so the lambdas in the case list must capture nothing.
  void (*run)();
  const char* shown;
};
// GoogleTest finds this by argument type and prints the name instead of the struct's raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusOnTheTerminalTest : public ::testing::TestWithParam<StatusCase> {
 protected:
  StatusOnTheTerminalTest() : terminal(platform::kCols, platform::kRows), machine(platform::testing::On(terminal)) {
    platform::Install(&machine);
    testing::FreshSystemState();
    menus::R.ConfigureDir = platform::DosPath(dir.path().string()) + "\\";
    // The stream is local, so it is flushed and closed before the test body reads the Help File.
    std::ofstream help(dir.path() / "t.qvh", std::ios::binary);
    for (int i = 0; i < help::kHelpSkeletonLines; ++i) help << help::HelpSkeleton[i] << "\r\n";
  }
  // Runs before the members are destroyed, so the installed pointer never outlives machine.
  ~StatusOnTheTerminalTest() override { platform::Install(nullptr); }

  testing::TempDir dir{"qvr-status"};
  // Must stay declared above machine, which is built on it: members are initialised in this order.
  FakeTerminal terminal;
  platform::TerminalMachine machine;
};

TEST_P(StatusOnTheTerminalTest, IsSentWhileTheWorkRuns) {
  // Gives the Load case a file to read.
  SaveConfigure("t.qvc");
  machine.Flush();  // the terminal shows the box closed again
  terminal.Sync();
  // Without this mark the Save case would match the box of the preparing save.
  const size_t before = terminal.Bytes().size();
  GetParam().run();
  // No machine.Flush() here, unlike above: the text must have been sent by the run itself.
  terminal.Sync();
  const std::string shown = PrintedText(terminal.Bytes().substr(before));
  EXPECT_NE(shown.find(GetParam().shown), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, StatusOnTheTerminalTest,
    ::testing::Values(StatusCase{"Load", [] { LoadConfigure("t.qvc", false); }, "Loading Configure...."},
                      StatusCase{"Save", [] { SaveConfigure("t.qvc"); }, "Saving Configure...."},
                      StatusCase{"ReIndex", [] { help::ReIndexHelp("t.qvh"); }, "Re-Indexing......"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::files
