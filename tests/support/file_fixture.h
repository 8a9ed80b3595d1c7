// A fresh toolkit, Configure and run-time state on a fresh test machine, with
// a temporary directory of real files as ConfigureDir.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "model/configure.h"
#include "platform/testmachine/test_machine.h"
#include "screen/screen.h"
#include "support/screen_dump.h"
#include "support/system_fixture.h"

namespace qv::testing {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshSystemState();
    menus::R.ConfigureDir = DosDir();
  }

  // The temporary directory as the system names it, with a trailing backslash.
  std::string DosDir() const { return platform::DosPath(dir.string()) + "\\"; }

  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string Bytes(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The lines of a file written in text mode; a fault when any line lacks its CR LF.
  std::vector<std::string> Lines(const std::string& name) const {
    const std::string b = Bytes(name);
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < b.size()) {
      const size_t end = b.find("\r\n", pos);
      if (end == std::string::npos) {
        ADD_FAILURE() << name << ": last line without CR LF";
        break;
      }
      lines.push_back(b.substr(pos, end - pos));
      EXPECT_EQ(lines.back().find('\n'), std::string::npos) << name << ": bare LF";
      pos = end + 2;
    }
    return lines;
  }
  // The names in the temporary directory.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
  }
  static std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
  }

  // Runs `run` with the keys queued until it waits for one more: what the
  // screen shows then is the box that is waiting.
  std::string ScreenWhenWaiting(std::initializer_list<uint16_t> keysTyped,
                                const std::function<void()>& run) {
    m.Type(keysTyped);
    EXPECT_THROW(run(), platform::TestMachine::OutOfKeys);
    return m.DumpText();
  }
  std::string Picture() const { return ScreenPicture(m); }

  platform::ScopedTestMachine tm;
  platform::TestMachine& m = tm.machine;
  TempDir temp{"qv-files"};
  const fs::path dir = temp.path();
};

}  // namespace qv::testing
