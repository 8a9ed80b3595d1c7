// Recorded key sequences (Code-1, Code-3), the key names by scan code, their
// on-screen tokens and their text form in the Configure file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::menus {

inline constexpr int MaxCodeKeys = 16;

// Three parallel rows of bytes: `ascii` holds no 0 (an extended key is stored
// as 1), so its length is the code's length; `scan` and `shift` have meaning
// below that length and are 0 beyond it.
struct CodeString {
  std::string ascii;
  std::array<uint8_t, MaxCodeKeys + 1> scan{};
  std::array<uint8_t, MaxCodeKeys + 1> shift{};

  int length() const { return int(ascii.size()); }
  bool empty() const { return ascii.empty(); }
  // Appends a key when there is room; false when the code is full.
  bool Append(uint8_t ascii, uint8_t scan, uint8_t shift);
  bool operator==(const CodeString&) const = default;
};

// The 140 key names, indexed by scan code 00h..8Bh.
inline constexpr int kKeyNameCount = 140;
extern const std::array<std::string_view, kKeyNameCount> KeyNameTable;

bool isPlainKey(uint8_t ascii);
std::string keyToken(uint8_t ascii, uint8_t scan, uint8_t shift);
std::string codeToText(const CodeString& code);
CodeString codeFromText(std::string_view text, int capacity = MaxCodeKeys);
// Pushes the keys into the machine's keyboard buffer: ascii 1 goes as 0; keys
// that do not fit are lost.
void sendCodeKeys(std::string_view ascii, const uint8_t* scan);

}  // namespace qv::menus
