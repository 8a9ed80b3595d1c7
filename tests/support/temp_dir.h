// A unique directory of real files under /tmp for one test, removed with all
// it holds when the TempDir goes. Entered, it is the current directory until
// then, and the old current directory comes back first.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::testing {

class TempDir {
 public:
  enum class Enter { No, Yes };

  explicit TempDir(std::string_view prefix, Enter enter = Enter::No) {
    std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
    // The name the system sees through getcwd, so that paths compare equal.
    path_ = std::filesystem::canonical(pattern);
    if (enter == Enter::Yes) {
      oldCwd_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!oldCwd_.empty()) std::filesystem::current_path(oldCwd_, ec);
    if (ec) ADD_FAILURE() << "cannot go back to " << oldCwd_ << ": " << ec.message();
    std::filesystem::remove_all(path_, ec);
    if (ec) ADD_FAILURE() << "cannot remove " << path_ << ": " << ec.message();
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path oldCwd_;
};

}  // namespace qv::testing
