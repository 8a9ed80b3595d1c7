// Not built yet: the resident mode (the hooks, the pop-up, keeping the program
// in memory and unloading it) comes in a later issue. These stand-ins keep the
// start-up and the menus whole until then.
#include "resident/resident.h"

namespace qv::resident {

// Not built yet: nothing can be resident, so none is found.
bool FindResidentCopy() { return false; }

// Not built yet: nothing is installed or kept; the run ends with status 0.
int GoResident() { return 0; }

// Not built yet: with no hooks installed none can be proved ours, so
// "Removed from memory" leaves the program where it is.
bool VectorCheck() { return false; }

}  // namespace qv::resident
