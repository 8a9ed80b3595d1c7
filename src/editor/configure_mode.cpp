// The Configure row of the main menus.

#include "editor/editor.h"

namespace qv::editor {

// Not built yet: the step-by-step editor and the Master Screen come later.
// Until then the Configure row returns at once and changes nothing.
void ConfigureMode() {}

}  // namespace qv::editor
