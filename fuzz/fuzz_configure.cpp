// The Configure loader on arbitrary file contents: what it accepts must save,
// load and save again to the same bytes; the menus must run over it; the same
// bytes indexed as a Help File must not break the indexer.
#include "editor/editor.h"
#include "files/files.h"
#include "fuzz_support.h"
#include "help/help.h"
#include "menus/menus.h"

using namespace qv;
using platform::TestMachine;
namespace keys = platform::keys;

namespace {

fuzz::Workspace& W() {
  static fuzz::Workspace w;
  return w;
}

// Opens row `row` of the First menu and row `choice` of what it opens, then
// answers whatever follows with a few Enters and leaves with Esc.
void Drive(TestMachine& m, int row, int choice) {
  menus::R.LeaveMenus = false;
  menus::R.MenuLevel = 0;
  for (int i = 0; i < row; ++i) m.TypeKey(keys::Down);
  m.TypeKey(keys::Enter);
  for (int i = 0; i < choice; ++i) m.TypeKey(keys::Down);
  m.Type({keys::Enter, keys::Enter, keys::Enter, keys::Enter, keys::Esc, keys::Esc, keys::Esc,
          keys::Char('c')});
  try {
    menus::FirstMenu();
  } catch (const TestMachine::OutOfKeys&) {
  } catch (const TestMachine::Exited&) {
  }
  while (m.KeysLeft() > 0) {
    try {
      m.ReadKey();
    } catch (const TestMachine::OutOfKeys&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Workspace& w = W();
  TestMachine& m = w.Fresh();
  w.Put("f.qvc", bytes);
  // Notices the loader shows are answered; a refused file ends the run.
  for (int i = 0; i < 8; ++i) m.TypeKey(keys::Enter);
  try {
    editor::LoadConfigure("f.qvc", true);
  } catch (const TestMachine::Exited&) {
    return 0;
  } catch (const TestMachine::OutOfKeys&) {
    return 0;
  }

  const menus::Configure loaded = menus::C;
  try {
    editor::SaveConfigure("a.qvc");
    menus::C = menus::DefaultConfigure();
    editor::LoadConfigure("a.qvc", true);
    editor::SaveConfigure("b.qvc");
  } catch (const std::exception&) {
    fuzz::Fail("saving or loading back what was loaded stopped the program");
  }
  if (w.Bytes("a.qvc") != w.Bytes("b.qvc")) fuzz::Fail("second save differs from the first");

  // Every Option's first Choices, and the fixed rows, over what was loaded.
  menus::C = loaded;
  for (int option = 0; option < menus::C.OptionCount + 4; ++option)
    for (int choice = 0; choice < 3; ++choice) {
      menus::C = loaded;
      Drive(m, option, choice);
    }

  w.Put("f.qvh", bytes);
  m.Type({keys::Enter, keys::Enter, keys::Enter});
  try {
    help::ReIndexHelp("f.qvh");
  } catch (const TestMachine::OutOfKeys&) {
  }
  return 0;
}
