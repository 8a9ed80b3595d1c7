/*
 * Plays the machine from memory: keys come from a queue the test fills, and output collects in
 * public fields and in the screen model. ReadKey takes keys stored by StoreKey before the scripted
 * ones, and running out of both throws. Commands go through a real shell with their output
 * captured. The dump functions turn the cells into text for comparison.
 */
#include "platform/testmachine/test_machine.h"

#include <array>
#include <cstdio>
#include <utility>
#include <sys/wait.h>

#include "platform/scancodes.h"

namespace qv::platform {

TestMachine::TestMachine() = default;

void TestMachine::Type(std::initializer_list<uint16_t> keys, uint8_t shiftByte) {
  for (uint16_t k : keys) TypeKey(k, shiftByte);
}

void TestMachine::TypeKey(uint16_t key, uint8_t shiftByte) { queue_.push_back(Key{key, shiftByte}); }

void TestMachine::TypeText(std::string_view text) {
  for (unsigned char c : text) TypeKey(keys::Char(char(c)));
}

Key TestMachine::ReadKey() {
  // The hook is cleared before it runs, so it can set a new one for the following key, or read a
  // key itself, without being called again.
  if (onNextKey) std::exchange(onNextKey, nullptr)();
  if (!keyBuffer.empty()) {
    // A stored key has no shift state of its own, so it gets that of the last scripted key read.
    Key k{keyBuffer.front(), shift_};
    keyBuffer.erase(keyBuffer.begin());
    return k;
  }
  if (queue_.empty()) throw OutOfKeys();
  Key k = queue_.front();
  queue_.pop_front();
  shift_ = k.shift;
  return k;
}

bool TestMachine::StoreKey(uint16_t value) {
  // A full buffer refuses the new key and keeps the old ones.
  if (keyBuffer.size() >= size_t(kKeyBufferSize)) return false;
  keyBuffer.push_back(value);
  return true;
}

std::vector<uint16_t> TestMachine::DrainKeyBuffer() {
  std::vector<uint16_t> out;
  out.swap(keyBuffer);
  return out;
}

void TestMachine::StdoutText(std::string_view text) {
  stdoutText.append(text);
  ConsoleWrite(text, 7, 0);
}

void TestMachine::Exit(int status, std::string_view message) {
  stdoutText.append(message);
  // Throwing keeps the promise not to return while letting the test go on.
  throw Exited(status, std::string(message));
}

int TestMachine::RunCommand(const std::string& commandLine) {
  commands.push_back(commandLine);
  std::string cmd = commandLine + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) commandOutput.append(buf.data(), n);
  // Called only once the output has been read to its end; a command still writing to a full pipe
  // would otherwise never finish.
  int st = pclose(p);
  // As a shell reports it: -1 stays for a command processor that never started.
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string TestMachine::RowText(int row) const { return TextAt(0, row, kCols); }

std::string TestMachine::TextAt(int col, int row, int len) const {
  std::string s;
  // Clipped at the right edge: with 80 columns, 5 characters from column 78 give only 2.
  for (int i = 0; i < len && col + i < kCols; ++i) {
    Cell c = screen_.Get(col + i, row);
    s.push_back(c.clear ? ' ' : char(c.ch));
  }
  return s;
}

std::string TestMachine::DumpText() const {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    std::string line = RowText(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    // Blank rows keep their newline, so a line's number in the dump is its screen row.
    out += '\n';
  }
  return out;
}

std::string TestMachine::DumpWithAttributes() const {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    // Left untrimmed, so the digit pairs of a given column line up from row to row.
    out += RowText(r);
    out += " |";
    for (int c = 0; c < kCols; ++c) {
      Cell cell = screen_.Get(c, r);
      if (cell.clear) {
        out += "..";
      } else {
        out += hex[cell.attr >> 4];
        out += hex[cell.attr & 15];
      }
    }
    out += '\n';
  }
  return out;
}

namespace keys {
uint16_t Char(char c) { return MakeKey(ScanCodeForChar(uint8_t(c)), uint8_t(c)); }
uint16_t Ctrl(char letter) {
  // Setting bit 0x20 makes the letter lower case: 'C' becomes 'c', whose character is then 3.
  uint8_t l = uint8_t(letter | 0x20);
  return MakeKey(ScanCodeForLetter(l), uint8_t(l - 'a' + 1));
}
uint16_t Alt(char letter) { return MakeKey(ScanCodeForLetter(uint8_t(letter)), 0); }
}  // namespace keys

ForegroundTerminal TestMachine::SaveForeground() { return foreground; }

void TestMachine::RestoreForeground(const ForegroundTerminal& saved) { restored.push_back(saved); }

// With no script set this returns 0 at once, since calling an empty std::function would throw.
int TestMachine::KeepResident() { return whileResident ? whileResident() : 0; }

bool TestMachine::PressKey(uint16_t key, uint8_t shiftByte) {
  InterruptFrame f;
  f.port60 = MakeCodeOf(key);
  f.shiftFlags = shiftByte;
  GetVector(interrupt::kKeyboard)(f);
  // Only a key that the handlers left marked as taken is recorded; one that a handler kept for
  // itself is not.
  if (f.keyTaken) keysPassed.push_back(f.port60);
  return f.keyTaken;
}

}  // namespace qv::platform
