// The screen and input toolkit: cell primitives, the one menu box engine that
// shows every box, the line editor, prompts and the small standard boxes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qv::screen {

using platform::Cell;

// ---------------------------------------------------------------------------
// Cell primitives. Coordinates are 0-based; nothing is clipped, but a cell
// beyond the last one of the screen is not written.

struct MenuColorsT {
  int MenuFore = 14;
  int MenuBack = 1;
  int BarBack = 3;
};

// The one save area shared by every box: a rectangle is saved column by column,
// top to bottom within a column.
using SaveArea = std::array<Cell, platform::kCells>;

void PutText(int col, int row, std::string_view text, int fore, int back);
void PutCell(int col, int row, uint8_t ch, int fore, int back);
// right and bottom exclusive.
void SaveAndClearRect(int left, int right, int top, int bottom, SaveArea& area, int blank);
void RestoreRect(int left, int right, int top, int bottom, const SaveArea& area);
// All bounds inclusive.
void DrawFrame(int left, int top, int right, int bottom);
void FillRect(int left, int top, int right, int bottom, uint8_t ch, int fore, int back);

// BIOS-style operations over the machine.
void SetCursorPos(int col, int row);
int CursorRow();
int CursorColumn();
void HideCursor();
void NormalCursor();
int GetVideoMode();
// Ends the run (status 1, "video must be in 80 column txt mode" on standard
// output) unless the screen is in an 80-column text mode.
void CheckVideoMode();
// Scan code in the high byte, character in the low byte.
uint16_t ReadKey();
void Beep();

// ---------------------------------------------------------------------------
// The menu box engine.

inline constexpr int kMarkerMode = -1;
inline constexpr int kPromptMode = 0;
inline constexpr int kFrameNone = 0;
inline constexpr int kFrameRestore = 1;
inline constexpr int kFrameKeep = 99;
inline constexpr int kResultAgain = 99;
inline constexpr int kResultRefused = -2;
inline constexpr const char* kProductTitle = "Qovantrile v4.0";
// The widest box the screen holds (its frame in columns 0 and 79): a title of
// up to kWidestBox - 4 characters, a row and its key text of up to kWidestBox - 5.
inline constexpr int kWidestBox = 79;

struct PromptFieldsT {
  std::string label = "Enter: ";          // capacity 7
  std::string editBuffer = std::string(51, ' ');  // capacity 51
  std::string maxLength = "2  ";          // decimal text, capacity 3
  std::string filter = "all";             // capacity 3
};

// The toolkit's globals, one instance (`S`). Tests reset it with `S = {}`.
struct ScreenState {
  MenuColorsT MenuColors;
  SaveArea ScreenSaveArea{};
  std::string FooterText = kProductTitle;
  int MenuPosition = 0;
  bool HelpRequested = false;
  int HelpRow = 0;
  std::string HelpTopic = std::string(64, ' ');
  // Owned by the run-time state of the menus; the engine reads them.
  bool InConfigureMode = false;
  int KeepScreenMode = 0;
  PromptFieldsT PromptFields;
  int EditExitCode = 0;
  bool SearchWordsMode = false;
  bool StatusBoxShown = false;
};
extern ScreenState S;

// Shows a box and runs it; see the result constants above. `keyTexts` may be
// shorter than `rows` (missing ones are empty).
int MenuBox(const std::string& title, const std::vector<std::string>& rows,
            const std::vector<std::string>& keyTexts, const std::string& keyLetters, int count,
            int x, int y, int frame);
void DrawMenuText(const std::string& title, int W, const std::vector<std::string>& rows,
                  const std::vector<std::string>& keyTexts, int col, int row, int n);
int MenuSelect(int x, int y, int n, const std::vector<std::string>& rows,
               const std::string& keyLetters);

// The standard notice: MenuBox with the message as title, the single row
// "<C> Continue", key letter "c", count 1, centred, framed; HelpRequested is
// cleared afterwards.
void Notice(const std::string& message);
// The standard question: rows "<C> Continue" and "<A> Abort", key letters "ca",
// count 2; HelpRequested is cleared first. True only for the result 0 (Continue).
bool Question(const std::string& message);

// ---------------------------------------------------------------------------
// Line editor, prompts and small boxes.

std::string EditLine(int maxLength, const std::string& filter, const std::string& initial);
std::string PromptBox(const std::string& title, int maxLength, const std::string& filter,
                      const std::string& initial);
int CheckPrinterReady();
// The bell and the printer's " Warning " box, until a key closes it.
void PrinterWarning();
void ShowStatusBox(const std::string& text);
void HideStatusBox(const std::string& text);
void WriteLine(platform::DosFile& file, const std::string& text);

std::string StrLeft(const std::string& s, int n);
std::string StrRight(const std::string& s, int n);
std::string StrMid(const std::string& s, int p, int k);
using platform::StrLower;
using platform::StrUpper;
// `text` when it has at most `width` characters; else "..." and as much of its
// end as fits, so that a path too long to show keeps its file name.
std::string TailToFit(const std::string& text, int width);
// A message naming a path in square brackets, `before` + "[" + path + "]" +
// `after`, with the path shortened to its end when the whole would be too
// wide for a box.
std::string PathMessage(const std::string& before, const std::string& path, const std::string& after);

}  // namespace qv::screen
