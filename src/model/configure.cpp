/*
 * Defines the shared configuration and run state, building the default Options and Choices during
 * static initialization.
 */
#include "model/configure.h"

namespace qv::menus {

Configure C = DefaultConfigure();
RunState R;

// 0 gives '1', 8 gives '9', 9 gives 'a', 17 gives 'i'; outside 0..17 gives '.'.
char PositionChar(int n) {
  if (n >= 0 && n <= 8) return char('1' + n);
  if (n >= 9 && n <= 17) return char('a' + n - 9);
  return '.';
}

Configure DefaultConfigure() {
  Configure c;
  for (int i = 0; i < MaxOptions; ++i) {
    OptionRecord& o = c.options[i];
    o.name = std::string("Opt-") + PositionChar(i);
    o.key = PositionChar(i);
    for (int k = 0; k < MaxChoices; ++k) {
      // Option 0, Choice 9 becomes "Cho1-a".
      o.choices[k].name = std::string("Cho") + PositionChar(i) + "-" + PositionChar(k);
    }
  }
  return c;
}

}  // namespace qv::menus
