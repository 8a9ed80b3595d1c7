// Residency on this system: the resident copy is the host of the user's
// shell, one per terminal session, recognised from inside that shell by the
// signature in its record.
#include "resident/resident.h"

#include "menus/actions.h"
#include "model/configure.h"
#include "resident/hooks.h"
#include "screen/screen.h"

namespace qv::resident {

namespace {
// KeepResident's result when the user's shell could not be started.
constexpr int kShellNotStarted = -1;
}  // namespace

bool FindResidentCopy() { return platform::SignatureFound(ResidentSignature); }

int GoResident() {
  InstallHooks();
  // Without a private place for the record the copy still works; only a copy
  // started inside it cannot tell it is there.
  platform::PublishSignature(ResidentSignature);
  screen::NormalCursor();
  const int status = platform::M().KeepResident();
  platform::RemoveSignature();
  // No box can be shown once the host has given the terminal back.
  if (status == kShellNotStarted) {
    platform::M().Exit(1, "[" + platform::M().CommandProcessor() + "]" + menus::kCannotStart + "\n");
  }
  return status;
}

bool VectorCheck() {
  for (const HookEntry& e : H.HookTable) {
    if (e.interrupt == kTableEnd) break;
    if (platform::M().GetVector(uint8_t(e.interrupt)) != e.hook) return false;
  }
  return true;
}

void Unload() {
  RemoveHooks();
  platform::WipeSignature();
  menus::R.UnloadApproved = false;
  menus::R.IsResident = false;
}

}  // namespace qv::resident
