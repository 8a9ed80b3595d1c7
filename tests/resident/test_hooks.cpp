// The hooks of the resident mode on the test machine: the keyboard hook's
// Hot Key, the timer and idle hooks' rules for starting a pop-up, the disk
// hook's counter, the pop-up's save and restore, and the table's install,
// check and removal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "menus/box_text.h"
#include "model/configure.h"
#include "platform/testmachine/test_machine.h"
#include "resident/hooks.h"
#include "resident/resident.h"
#include "resident/startup.h"
#include "support/system_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
namespace irq = platform::interrupt;
using menus::C;
using menus::R;
using platform::InterruptFrame;
using platform::TestMachine;
using resident::H;
using testing::ScreenText;

constexpr uint8_t kNum = platform::shift::kNumLock;
constexpr uint8_t kAlt = platform::shift::kAlt;

class HooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::FreshSystemState();
    R.IsResident = true;
    resident::InstallHooks();
  }
  // Each gives whether the hooks await the next tick.
  bool Tick() {
    InterruptFrame f;
    m.GetVector(irq::kTimer)(f);
    return f.awaitTick;
  }
  bool Idle() {
    InterruptFrame f;
    m.GetVector(irq::kIdle)(f);
    return f.awaitTick;
  }
  bool MenuShowing() { return ScreenText(m).find("Menu Name") != std::string::npos; }

  platform::ScopedTestMachine tm;
  TestMachine& m = tm.machine;
};

struct HotKeyCase {
  const char* name;
  uint16_t hotScan, hotShift;  // the Hot Key
  uint16_t key;                // typed
  uint8_t shift;
  bool swallowed;
};
void PrintTo(const HotKeyCase& c, std::ostream* os) { *os << c.name; }

const HotKeyCase kHotKeys[] = {
    {"F10Alone", 68, 0, keys::F10, kNum, true},
    {"F10WithShiftIsStillF10WhenTheMaskIsEmpty", 68, 0, 0x5D00, kNum | platform::shift::kLeftShift, true},
    {"OtherFunctionKeyPasses", 68, 0, keys::F1, kNum, false},
    {"PlainLetterPasses", 68, 0, keys::Char('a'), kNum, false},
    {"AltF5WithNumLock", 63, 40, 0x6C00, kAlt | kNum, true},
    {"AltF5WithoutNumLockPasses", 63, 40, 0x6C00, kAlt, false},
    {"F5WithoutAltPasses", 63, 40, 0x3F00, kNum, false},
    {"CtrlF12", 88, 36, 0x8A00, platform::shift::kCtrl | kNum, true},
    {"F12AloneWhenCtrlIsAskedPasses", 88, 36, 0x8600, kNum, false},
};

class HotKeyTest : public HooksTest, public ::testing::WithParamInterface<HotKeyCase> {};

TEST_P(HotKeyTest, TheHotKeyIsSwallowedAndRaisesARequestEveryOtherKeyPasses) {
  const HotKeyCase& c = GetParam();
  C.HotKeyScan = c.hotScan;
  C.HotKeyShift = c.hotShift;
  EXPECT_EQ(m.PressKey(c.key, c.shift), !c.swallowed);
  EXPECT_EQ(H.PopupRequested, c.swallowed ? 1 : 0);
  // Only a request needs the timer.
  InterruptFrame f;
  f.port60 = platform::MakeCodeOf(c.key);
  f.shiftFlags = c.shift;
  H.PopupRequested = 0;
  m.GetVector(irq::kKeyboard)(f);
  EXPECT_EQ(f.awaitTick, c.swallowed);
}

INSTANTIATE_TEST_SUITE_P(Keys, HotKeyTest, ::testing::ValuesIn(kHotKeys),
                         [](const ::testing::TestParamInfo<HotKeyCase>& i) { return std::string(i.param.name); });

TEST_F(HooksTest, WhileAPopupRunsTheHotKeyGoesOnLikeAnyKey) {
  H.PopupActive = 1;
  EXPECT_TRUE(m.PressKey(keys::F10));
  EXPECT_EQ(H.PopupRequested, 0);
}

TEST_F(HooksTest, TheTimerStartsAPopupOnlyWhenTheProgramAndTheDiskAreNotBusy) {
  m.PressKey(keys::F10);
  m.inDos = 1;
  EXPECT_TRUE(Tick()) << "a request still waiting awaits the next tick";
  EXPECT_EQ(H.PopupRequested, 1);
  EXPECT_EQ(m.ownTerminalUses, 0);
  m.inDos = 0;
  H.DiskBusy = 1;
  EXPECT_TRUE(Tick());
  EXPECT_EQ(m.ownTerminalUses, 0);
  H.DiskBusy = 0;
  m.Type({keys::Esc});
  EXPECT_FALSE(Tick()) << "the request was used up";
  EXPECT_EQ(m.ownTerminalUses, 1);
  EXPECT_EQ(m.KeysLeft(), 0u);  // Esc closed the First menu at once: no question when resident
  EXPECT_EQ(H.PopupRequested, 0);
  EXPECT_EQ(H.PopupActive, 0);
  // Without a request nothing more happens.
  Tick();
  EXPECT_EQ(m.ownTerminalUses, 1);
}

TEST_F(HooksTest, TheIdleCallIgnoresTheBusyProgramButNotTheDisk) {
  m.PressKey(keys::F10);
  m.inDos = 1;
  H.DiskBusy = 2;
  EXPECT_TRUE(Idle());
  EXPECT_EQ(m.ownTerminalUses, 0);
  H.DiskBusy = 0;
  m.Type({keys::Esc});
  EXPECT_FALSE(Idle());
  EXPECT_EQ(m.ownTerminalUses, 1);
}

TEST_F(HooksTest, ThePopupShowsTheFirstMenuAndPutsTheForegroundBack) {
  m.PressKey(keys::F10);
  testing::RunUntilWaiting([this] { Tick(); });
  // The menu waits for a key, in the menus' own terminal, the cursor theirs.
  EXPECT_TRUE(MenuShowing()) << ScreenText(m);
  EXPECT_EQ(H.PopupActive, 1);
  EXPECT_EQ(m.ownTerminalUses, 1);
  EXPECT_TRUE(m.restored.empty());
}

TEST_F(HooksTest, AfterThePopupTheCursorAndTheTerminalAreTheProgramsAgain) {
  m.foreground.cursorCol = 17;
  m.foreground.modes = "the program's modes";
  m.SetCursorShape(platform::CursorShape{0x20, 0});
  m.SetCursorPos(40, 20);
  m.PressKey(keys::F10);
  m.Type({keys::Esc});
  Tick();
  ASSERT_EQ(m.restored.size(), 1u);
  EXPECT_EQ(m.restored[0], m.foreground);
  EXPECT_EQ(m.GetCursorShape(), (platform::CursorShape{0x20, 0}));
  EXPECT_EQ(m.CursorColumn(), 40);
  EXPECT_EQ(m.CursorRow(), 20);
  EXPECT_TRUE(testing::ScreenUntouched(m)) << ScreenText(m);
}

TEST_F(HooksTest, InAModeOtherThanTextTheRequestIsUsedUpWithoutAMenu) {
  m.videoMode = 0x12;
  m.PressKey(keys::F10);
  Tick();  // no key queued: a menu would throw OutOfKeys
  EXPECT_EQ(H.PopupRequested, 0);
  EXPECT_EQ(m.restored.size(), 1u);
  EXPECT_TRUE(testing::ScreenUntouched(m));
  // Back in text mode the next Hot Key works.
  m.videoMode = 3;
  m.PressKey(keys::F10);
  m.Type({keys::Esc});
  Tick();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(m.restored.size(), 2u);
}

TEST_F(HooksTest, TheDiskHookCountsTheCallAndHandsItsResultsBack) {
  // The handler before ours: the BIOS, which fails this call.
  static uint16_t busyInside;
  resident::RemoveHooks();
  m.SetVector(irq::kDisk, [](InterruptFrame& f) {
    busyInside = H.DiskBusy;
    f.ax = 0x8000;
    f.carry = true;
  });
  resident::InstallHooks();
  InterruptFrame f;
  f.ax = 0x0201;
  m.GetVector(irq::kDisk)(f);
  EXPECT_EQ(busyInside, 1);
  EXPECT_EQ(f.ax, 0x8000);
  EXPECT_TRUE(f.carry);
  EXPECT_EQ(H.DiskBusy, 0);
}

TEST_F(HooksTest, TheVectorCheckFailsOnceAnotherProgramHookedAfterUs) {
  EXPECT_TRUE(resident::VectorCheck());
  m.SetVector(irq::kKeyboard, [](InterruptFrame& f) { f.keyTaken = true; });
  EXPECT_FALSE(resident::VectorCheck());
}

TEST_F(HooksTest, RemovedFromMemoryPutsTheOldHandlersBack) {
  // u: Unload, q to confirm, then r: Removed from memory.
  m.Type({keys::Char('u'), keys::Char('q'), keys::Char('r')});
  m.PressKey(keys::F10);
  Tick();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_FALSE(R.UnloadApproved);  // used up by the unload
  for (uint8_t n : {irq::kTimer, irq::kIdle, irq::kKeyboard, irq::kDisk}) {
    EXPECT_EQ(m.GetVector(n), platform::VectorTable::Default(n)) << int(n);
  }
  // The Hot Key now reaches the program underneath.
  EXPECT_TRUE(m.PressKey(keys::F10));
  EXPECT_EQ(H.PopupRequested, 0);
}

TEST_F(HooksTest, AnUnloadRefusedByTheVectorCheckLeavesTheHooksWorking) {
  static platform::InterruptHandler ours;
  ours = m.GetVector(irq::kKeyboard);
  // A later program hooks the keyboard and chains to us.
  m.SetVector(irq::kKeyboard, [](InterruptFrame& f) { ours(f); });
  m.Type({keys::Char('u'), keys::Char('q'), keys::Char('r')});
  m.PressKey(keys::F10);
  Tick();
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(m.GetVector(irq::kTimer), &resident::TimerHook);
  m.PressKey(keys::F10);
  EXPECT_EQ(H.PopupRequested, 1);
}

TEST_F(HooksTest, KeystrokesOfAChoiceAreInTheKeyboardBufferWhenThePopupCloses) {
  C.OptionCount = 1;
  C.options[0].choiceCount = 1;
  menus::ChoiceRecord& ch = C.options[0].choices[0];
  ch.action = 15;
  ch.code1.ascii = "ls";
  ch.code1.scan = {0x26, 0x1F};
  m.Type({keys::Char('1'), keys::Char('1')});
  m.PressKey(keys::F10);
  Tick();
  EXPECT_EQ(m.KeysLeft(), 0u);
  ASSERT_EQ(m.keyBuffer.size(), 2u);
  EXPECT_EQ(m.keyBuffer[0], 0x266C);
  EXPECT_EQ(m.keyBuffer[1], 0x1F73);
  EXPECT_EQ(m.restored.size(), 1u);
}

TEST(ResidentStartup, GoingResidentHostsUntilTheShellEndsAndGivesItsStatus) {
  testing::FreshSystemState();
  platform::ScopedTestMachine tm;
  TestMachine& m = tm.machine;
  m.Type({keys::Enter});  // the start-up box
  const char* outer = std::getenv(platform::kResidentVariable);
  const std::string outerRecord = outer ? outer : "";
  // The record a copy started inside would find, while the shell lives.
  std::string record;
  m.whileResident = [&m, &record] {
    const char* published = std::getenv(platform::kResidentVariable);
    record = published ? published : "";
    EXPECT_TRUE(fs::is_regular_file(record)) << "no record: " << record;
    // The Hot Key, the menu, Esc: one pop-up in the shell's life.
    m.PressKey(keys::F10);
    m.Type({keys::Esc});
    InterruptFrame f;
    m.GetVector(irq::kTimer)(f);
    return 7;
  };
  EXPECT_EQ(resident::Startup({"/r"}), 7);
  EXPECT_EQ(m.ownTerminalUses, 1);
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_TRUE(R.IsResident);
  // Once the shell has ended, its record and the directory made for it are gone.
  ASSERT_FALSE(record.empty());
  EXPECT_FALSE(fs::exists(record));
  EXPECT_FALSE(fs::exists(fs::path(record).parent_path()));
  if (outer) {
    setenv(platform::kResidentVariable, outerRecord.c_str(), 1);
  } else {
    unsetenv(platform::kResidentVariable);
  }
}

// The host gives the terminal back before it can tell, so the line goes to
// standard output and names the shell it tried.
TEST(ResidentStartup, AShellThatCannotStartEndsTheRunNamingIt) {
  testing::FreshSystemState();
  platform::ScopedTestMachine tm;
  TestMachine& m = tm.machine;
  m.Type({keys::Enter});  // the start-up box
  m.whileResident = [] { return -1; };
  try {
    resident::Startup({"/r"});
    ADD_FAILURE() << "the run went on";
  } catch (const TestMachine::Exited& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "[" + m.CommandProcessor() + "] Cannot start. Check SHELL.\n");
  }
}

}  // namespace
}  // namespace qv
