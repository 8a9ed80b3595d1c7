// Residency: a copy already loaded, going resident, the vector check.
//
// Not built yet: the resident mode comes in a later issue. Until then these
// entry points stand in for it: no loaded copy is ever found, going resident
// keeps nothing in memory and ends the run, and the vector check refuses every
// unload. They are defined here, inline, because the menus, which sit below
// resident/ in the build, ask the vector check.
#pragma once

namespace qv::resident {

// True when another copy is resident. Not built yet: always false.
inline bool FindResidentCopy() { return false; }

// Installs the hooks and keeps the program in memory; returns the exit status.
// Not built yet: installs nothing and returns 0.
inline int GoResident() { return 0; }

// True only if every hooked interrupt still points to this program, so that
// removing it breaks no later program's chain. Not built yet: always false,
// so "Removed from memory" leaves the program where it is.
inline bool VectorCheck() { return false; }

}  // namespace qv::resident
