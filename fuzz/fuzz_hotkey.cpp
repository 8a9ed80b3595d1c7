// The resident host's Hot Key matcher on arbitrary terminal input: the key
// decoder's units go through the keyboard vector with the hooks installed, as
// the host hands them on. It never crashes; a unit is swallowed only when it
// is the Hot Key with all of its shift keys, and then asks for the pop-up;
// every other unit reaches the program underneath as the very bytes sent, in
// order, and no byte is lost or made up.
#include <string>

#include "fuzz_support.h"
#include "model/configure.h"
#include "platform/terminal/key_decoder.h"
#include "resident/hooks.h"

using qv::platform::InterruptFrame;
using qv::platform::KeyDecoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static qv::fuzz::Workspace workspace;
  qv::fuzz::FuzzMachine& m = workspace.Fresh();
  // The first byte picks the Hot Key and its shift keys, the second how the
  // input is cut and how far apart its pieces come.
  static const uint8_t kHotKeys[] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88};
  namespace shift = qv::platform::shift;
  static const uint8_t kShifts[] = {0, shift::kCtrl, shift::kAlt, shift::kLeftShift | shift::kRightShift,
                                    shift::kCtrl | shift::kAlt};
  qv::menus::C.HotKeyScan = kHotKeys[data[0] % std::size(kHotKeys)];
  qv::menus::C.HotKeyShift = kShifts[(data[0] / std::size(kHotKeys)) % std::size(kShifts)];
  const uint8_t plan = data[1];
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);

  qv::resident::H = {};
  qv::resident::InstallHooks();
  KeyDecoder decoder("xterm-256color");
  std::string seen, passed, expected;
  bool swallowedAny = false;
  auto deliver = [&](const KeyDecoder::Decoded& d) {
    seen += d.bytes;
    bool hot = false;
    if (d.key) {
      InterruptFrame f;
      f.port60 = qv::platform::MakeCodeOf(d.key->value);
      f.shiftFlags = d.key->shift;
      m.GetVector(qv::platform::interrupt::kKeyboard)(f);
      hot = f.port60 == qv::menus::C.HotKeyScan &&
            (f.shiftFlags & qv::menus::C.HotKeyShift) == qv::menus::C.HotKeyShift;
      if (hot == f.keyTaken) qv::fuzz::Fail("the Hot Key passed on, or another key swallowed");
      if (!f.keyTaken) {
        swallowedAny = true;
        return;
      }
    }
    passed += d.bytes;
  };
  int64_t now = 0;
  const size_t piece = 1 + (plan & 0x0F);
  for (size_t at = 0; at < input.size(); at += piece) {
    decoder.Feed(std::string_view(input).substr(at, piece), now);
    now += (plan >> 4) * 7;
    while (auto d = decoder.NextDecoded(now)) deliver(*d);
  }
  now += KeyDecoder::kEscapeDelayMs * 4;
  while (auto d = decoder.NextDecoded(now)) deliver(*d);
  qv::resident::RemoveHooks();

  if (seen != input) qv::fuzz::Fail("the units do not give back the bytes fed in");
  if (passed.size() > input.size()) qv::fuzz::Fail("bytes made up");
  if (swallowedAny != (qv::resident::H.PopupRequested != 0)) qv::fuzz::Fail("a Hot Key without its request");
  if (!swallowedAny && passed != input) qv::fuzz::Fail("bytes lost without a Hot Key");
  return 0;
}
