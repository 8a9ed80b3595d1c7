// Helpers that show what a user would have seen when a test fails.
#pragma once

#include <string>

#include "platform/testmachine/test_machine.h"

namespace qv::testing {

// The screen as 25 framed lines of text, for failure messages.
std::string ScreenPicture(const platform::TestMachine& m);

}  // namespace qv::testing
