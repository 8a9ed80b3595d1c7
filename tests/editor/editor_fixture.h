// The fixture of the editor tests: fresh toolkit, Configure and run-time state
// on a fresh test machine, run inside a temporary directory of real files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/configure.h"
#include "platform/testmachine/test_machine.h"
#include "screen/screen.h"
#include "support/screen_dump.h"
#include "support/system_fixture.h"

namespace qv::editor_test {

namespace fs = std::filesystem;
using platform::TestMachine;
namespace keys = platform::keys;
using qv::testing::Upper;

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { qv::testing::FreshSystemState(); }

  void Touch(const std::string& name, const std::string& text = "") {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  void MakeDir(const std::string& name) { fs::create_directory(dir / name); }
  // The temporary directory as the system names it, with a trailing backslash.
  std::string DosDir() const { return platform::DosPath(dir.string()) + "\\"; }

  // The text inside the frame on a screen row; the box's fill (255) reads as
  // blanks, and the blanks at both ends are left out.
  std::string Inside(int row) const {
    std::string line = m.RowText(row);
    for (char& c : line)
      if (c == '\xFF') c = ' ';
    size_t l = line.find('\xBA'), r = line.rfind('\xBA');
    if (l == std::string::npos || r == l) return "(no frame on row " + std::to_string(row) + ")";
    std::string in = line.substr(l + 1, r - l - 1);
    size_t first = in.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return in.substr(first, in.find_last_not_of(' ') - first + 1);
  }
  // Row i of a centred box of n rows.
  std::string BoxRow(int n, int i) const { return Inside((24 - n) / 2 + 1 + i); }
  // The top and bottom frame lines of a centred box of n rows.
  std::string BoxTop(int n) const { return m.RowText((24 - n) / 2); }
  std::string BoxBottom(int n) const { return m.RowText((24 - n) / 2 + n + 1); }
  std::string Picture() const { return testing::ScreenPicture(m); }

  platform::ScopedTestMachine tm;
  TestMachine& m = tm.machine;
  qv::testing::TempDir temp{"qv-editor", qv::testing::TempDir::Enter::Yes};
  const fs::path dir = temp.path();
};

}  // namespace qv::editor_test
