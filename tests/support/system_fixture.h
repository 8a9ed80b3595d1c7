// The set-up every system test starts from: the toolkit, Configure and
// run-time state as a fresh start of the program has them.
#pragma once

#include <string>

#include "model/configure.h"
#include "resident/hooks.h"
#include "screen/screen.h"
#include "support/temp_dir.h"

namespace qv::testing {

inline void FreshSystemState() {
  screen::S = {};
  menus::C = menus::DefaultConfigure();
  menus::R = {};
  resident::H = {};
}

// Upper case of ASCII letters only, whatever the locale.
inline std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace qv::testing
