// Shared set-up of the toolkit's tests: a fresh test machine and fresh toolkit
// state per case, with helpers to paint and compare whole screens.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <utility>

#include "platform/testmachine/test_machine.h"
#include "screen/screen.h"
#include "support/screen_dump.h"

namespace qv::screen::test {

namespace keys = platform::keys;
using Screen = std::array<platform::Cell, platform::kCells>;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { S = {}; }

  platform::ScopedTestMachine scoped;
  platform::TestMachine& m = scoped.machine;

  Screen Cells() const { return m.Screen().cells; }
  std::string Picture() const { return qv::testing::ScreenPicture(m); }

  // Paints a pattern of varied characters and attributes, leaving every third
  // cell clear, so that a restore that loses a character, an attribute or the
  // clear flag shows up.
  void PaintPattern() {
    for (int i = 0; i < platform::kCells; ++i)
      if (i % 3 != 0) m.Screen().Put(i, uint8_t('a' + i % 26), uint8_t(i * 7));
  }

  void TypeAll(const std::vector<uint16_t>& ks) {
    for (uint16_t k : ks) m.TypeKey(k);
  }

  // Runs `f` until it waits for a key that was never queued: the screen is
  // then what the user sees while the box waits.
  template <class F>
  void RunUntilWaiting(F f) {
    EXPECT_THROW(f(), platform::TestMachine::OutOfKeys);
  }

  uint8_t CharAt(int col, int row) const { return m.Screen().Get(col, row).ch; }

  // The first cell (in reading order) holding `ch`.
  std::optional<std::pair<int, int>> Find(uint8_t ch) const {
    for (int row = 0; row < platform::kRows; ++row)
      for (int col = 0; col < platform::kCols; ++col) {
        const platform::Cell c = m.Screen().Get(col, row);
        if (!c.clear && c.ch == ch) return std::pair{col, row};
      }
    return std::nullopt;
  }
};

inline constexpr uint8_t kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188,
                         kHorizontal = 205, kVertical = 186;

}  // namespace qv::screen::test
