// The screen underneath: a libvterm terminal the size of the real one, which
// the program underneath (a command, later the resident child shell) writes
// into. It takes bytes and reports damage; the host owns every file descriptor.
// Internal to platform/.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/terminal/renderer.h"

struct VTerm;
struct VTermScreen;

namespace qv::platform {

// What the child is told it runs on: the terminal type libvterm emulates.
inline constexpr const char* kChildTerm = "xterm-256color";

class VtermScreen {
 public:
  // A changed rectangle of cells: [col, col + cols) x [row, row + rows).
  using DamageFn = std::function<void(int col, int row, int cols, int rows)>;

  VtermScreen(int cols, int rows);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Output of the program underneath.
  void Write(std::string_view bytes);
  // Keeps the content; reports no damage (the overlay stays as it is).
  void Resize(int cols, int rows);
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

  // Called for each rectangle the program underneath writes.
  void OnDamage(DamageFn fn) { onDamage_ = std::move(fn); }
  void OnBell(std::function<void()> fn) { onBell_ = std::move(fn); }

  // The cells as the renderer takes them; `out` is resized to the screen.
  void Fill(Grid& out) const;
  // The program's own cursor, where the terminal should show it during a command.
  CursorView Cursor() const;
  // The text of a row (trailing blanks dropped), UTF-8.
  std::string RowText(int row) const;

  // Encodes a BIOS key for the program underneath as its terminal modes want
  // it; the bytes join the replies.
  void SendKey(uint16_t key, uint8_t shiftByte);
  // True while the program has asked for application cursor keys (DECCKM),
  // so the real terminal can be put in the same mode and its bytes pass on unchanged.
  bool ApplicationCursorKeys();
  // Bytes for the program underneath: its terminal's answers to its queries
  // and the encoded keys. Taken once.
  std::string TakeToChild();

 private:
  friend struct VtermCallbacks;

  VTerm* vt_;
  VTermScreen* screen_;
  int cols_, rows_;
  bool quiet_ = false;  // no damage reported (resizing)
  bool cursorVisible_ = true;
  int cursorStyle_ = kCursorBlock;
  DamageFn onDamage_;
  std::function<void()> onBell_;
  std::string toChild_;
};

}  // namespace qv::platform
