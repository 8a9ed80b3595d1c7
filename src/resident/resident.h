// Residency: a copy already loaded, going resident, the vector check.
//
// Not built yet: the resident mode comes in a later issue. Until then these
// entry points stand in for it (see residency.cpp): no loaded copy is ever
// found, going resident keeps nothing in memory and ends the run, and the
// vector check refuses every unload.
#pragma once

namespace qv::resident {

// True when another copy is resident.
bool FindResidentCopy();

// Installs the hooks and keeps the program in memory; returns the exit status.
int GoResident();

// True only if every hooked interrupt still points to this program, so that
// removing it breaks no later program's chain.
bool VectorCheck();

}  // namespace qv::resident
