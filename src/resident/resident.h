// Residency: a copy already loaded, going resident, the vector check and the
// unload. The top room: it starts the menus, and installs its vector check
// with the hooks for their Unload row (RunState::VectorCheck), so the menus
// never call up into it.
#pragma once

#include "platform/platform.h"

namespace qv::resident {

// The four bytes every copy of the program carries while it is resident.
inline constexpr platform::Signature ResidentSignature = {0x51, 0x56, 0x34, 0x52};

// True when another copy is resident in this terminal session (this process
// runs inside its shell).
bool FindResidentCopy();

// Installs the hooks, leaves the signature where a copy started inside finds
// it, and keeps the program running as the host of the user's shell; returns
// the shell's exit status once it has ended.
int GoResident();

// True only if every hooked interrupt still points to this program, so that
// removing it breaks no later program's chain.
bool VectorCheck();

// The hooks go and the signature is wiped; the host passes bytes on unchanged
// until the shell ends, and a new copy can be loaded inside.
void Unload();

}  // namespace qv::resident
