/*
 * Turns characters into scan codes and shifted forms for a US keyboard. Two 128-entry tables,
 * indexed by character, are built from one list of keys at compile time; 0 in them means no key or
 * no shifted form. IsShiftedChar searches the list itself.
 */
#include "platform/scancodes.h"

#include <array>

namespace qv::platform {

namespace {

// Rows of the US keyboard as the BIOS numbers them: unshifted and shifted
// characters of each key, by scan code.
struct KeyChars {
  uint8_t scan;
  char plain;
  char shifted;
};
constexpr KeyChars kKeys[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'},  {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'},  {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'},  {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'},  {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'},  {0x35, '/', '?'}, {0x39, ' ', ' '},
};

constexpr std::array<uint8_t, 128> BuildTable() {
  std::array<uint8_t, 128> t{};
  for (const KeyChars& k : kKeys) {
    // Both characters of a key get its code: 'a' and 'A' give 0x1E.
    t[uint8_t(k.plain)] = k.scan;
    t[uint8_t(k.shifted)] = k.scan;
  }
  return t;
}
constexpr std::array<uint8_t, 128> kTable = BuildTable();

// For each plain character, the shifted character of its key (0 elsewhere).
constexpr std::array<uint8_t, 128> BuildShiftTable() {
  std::array<uint8_t, 128> t{};
  for (const KeyChars& k : kKeys) {
    if (k.plain != k.shifted) t[uint8_t(k.plain)] = uint8_t(k.shifted);
  }
  return t;
}
constexpr std::array<uint8_t, 128> kShifted = BuildShiftTable();

}  // namespace

// The range test must come first, as the table ends at 127. '!' has no entry and comes back
// unchanged.
uint8_t ShiftedChar(uint8_t ch) { return (ch < 128 && kShifted[ch]) ? kShifted[ch] : ch; }

bool IsShiftedChar(uint8_t ch) {
  for (const KeyChars& k : kKeys) {
    // The space bar lists a space as its shifted character too; the comparison makes it count as
    // unshifted.
    if (uint8_t(k.shifted) == ch) return k.plain != k.shifted;
  }
  return false;
}

uint8_t ScanCodeForChar(uint8_t ch) { return ch < 128 ? kTable[ch] : 0; }

uint8_t ScanCodeForLetter(uint8_t letter) {
  if (letter >= 'A' && letter <= 'Z') letter = uint8_t(letter - 'A' + 'a');
  // Digits and signs have codes in the table, so the letter test is what makes '1' give 0 here.
  return (letter >= 'a' && letter <= 'z') ? kTable[letter] : 0;
}

}  // namespace qv::platform
