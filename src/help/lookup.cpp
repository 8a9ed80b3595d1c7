// Help lookup and the help viewer: not built yet. The menus call these after
// a help request; until the viewer exists a help request shows nothing.
#include "help/help.h"

namespace qv::help {

// Not built yet: will find HelpTopic in the Configure's or the system's Help File.
void HelpLookup() {}

// Not built yet: will show the topic found in dir + fileName.
void HelpViewer(const std::string& dir, const std::string& fileName) {
  (void)dir;
  (void)fileName;
}

}  // namespace qv::help
