// What every fuzz target stands on: a test machine whose commands never run
// (a fuzzed Configure must not reach a shell), a private directory of real
// files as ConfigureDir, and fresh system state for each input.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "model/configure.h"
#include "platform/testmachine/test_machine.h"
#include "screen/screen.h"

namespace qv::fuzz {

class FuzzMachine : public platform::TestMachine {
 public:
  int RunCommand(const std::string& commandLine) override {
    commands.push_back(commandLine);
    return 0;
  }
};

// One per fuzz process: the directory goes with the process.
class Workspace {
 public:
  Workspace() {
    char pattern[] = "/tmp/qv-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    dir_ = std::filesystem::canonical(pattern);
  }
  ~Workspace() {
    platform::Install(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Fresh state, an empty directory and a fresh machine for the next input.
  FuzzMachine& Fresh() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec))
      std::filesystem::remove_all(e.path(), ec);
    machine_ = std::make_unique<FuzzMachine>();
    platform::Install(machine_.get());
    screen::S = {};
    menus::C = menus::DefaultConfigure();
    menus::R = {};
    menus::R.ConfigureDir = platform::DosPath(dir_.string()) + "\\";
    return *machine_;
  }

  void Put(const std::string& name, std::string_view bytes) const {
    std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::string Bytes(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<FuzzMachine> machine_;
};

// A finding: print what is needed to understand it and stop, so libFuzzer
// keeps the input.
[[noreturn]] inline void Fail(const char* what) {
  fprintf(stderr, "fuzz finding: %s\n", what);
  abort();
}

}  // namespace qv::fuzz
