// The one-line field editor and the prompt box built on it.
#include <algorithm>

#include "screen/keycodes.h"
#include "screen/screen.h"

namespace qv::screen {

namespace {

using namespace detail;

constexpr int kFieldFore = 15, kFieldBack = 1;  // white on blue
constexpr int kWorkCapacity = 79;
constexpr size_t kMaxLengthCapacity = 3;
constexpr size_t kFilterCapacity = 3;
constexpr int kEscExit = 99;

// --- filters -----------------------------------------------------------------

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigitOrLetter(uint8_t c) { return IsDigit(c) || IsLetter(c); }
bool IsPrintable(uint8_t c) { return c >= 32 && c <= 126; }

struct Filter {
  const char* name;
  bool (*accepts)(uint8_t);
};
constexpr Filter kFilters[] = {
    {"n", IsDigit}, {"a", IsLetter}, {"an", IsDigitOrLetter}, {"all", IsPrintable}};

// An unknown filter name accepts nothing; the editing keys still work.
bool Accepts(const std::string& filter, uint8_t c) {
  for (const Filter& f : kFilters)
    if (filter == f.name) return f.accepts(c);
  return false;
}

bool IsControl(uint8_t c) { return c < 32 || c == 127; }

// --- the field -------------------------------------------------------------

struct Field {
  std::string text;     // the working text
  std::string initial;  // what Up puts back
  int pos = 0;          // the editing position P
  int maxLength = 0;
  int startCol = 0, startRow = 0;  // where the cursor stood on entry
};

void Write(std::string_view text) { platform::ConsoleWrite(text, kFieldFore, kFieldBack); }

void CursorTo(const Field& f, int p) {
  const int offset = f.startRow * platform::kCols + f.startCol + p;
  SetCursorPos(offset % platform::kCols, offset / platform::kCols);
}

int Length(const Field& f) { return int(f.text.size()); }

// Rewrites the text from P on, with one blank for the character that left.
void RewriteTail(Field& f, bool shrank) {
  CursorTo(f, f.pos);
  Write(f.text.substr(size_t(f.pos)) + (shrank ? " " : ""));
  CursorTo(f, f.pos);
}

void BlankField(const Field& f) {
  CursorTo(f, 0);
  Write(std::string(f.text.size(), ' '));
}

void TypeChar(Field& f, uint8_t c) {
  if (f.pos >= kWorkCapacity) return;
  if (f.pos < Length(f))
    f.text[size_t(f.pos)] = char(c);
  else
    f.text.push_back(char(c));
  Write(std::string(1, char(c)));
  ++f.pos;
}

void Backspace(Field& f) {
  if (f.pos == 0) return;
  --f.pos;
  f.text.erase(size_t(f.pos), 1);
  RewriteTail(f, true);
}

void Home(Field& f) {
  f.pos = 0;
  CursorTo(f, 0);
}

void Restore(Field& f) {
  BlankField(f);
  f.text = f.initial;
  CursorTo(f, 0);
  Write(f.text);
  f.pos = Length(f);
}

void Left(Field& f) {
  if (f.pos > 0) CursorTo(f, --f.pos);
}

void Right(Field& f) {
  if (f.pos < Length(f)) CursorTo(f, ++f.pos);
}

void End(Field& f) {
  f.pos = Length(f);
  CursorTo(f, f.pos);
}

void Clear(Field& f) {
  if (f.text.empty()) return;
  BlankField(f);
  f.text.clear();
  f.pos = 0;
  CursorTo(f, 0);
}

void Insert(Field& f) {
  if (Length(f) >= f.maxLength) return;
  f.text.insert(size_t(f.pos), 1, ' ');
  RewriteTail(f, false);
}

void Delete(Field& f) {
  if (f.pos >= Length(f)) return;
  f.text.erase(size_t(f.pos), 1);
  RewriteTail(f, true);
}

// Control keys by scan code. In search-words mode a key with an exit code ends
// the edit with it instead of editing. The letter keys match Ctrl and Alt alike
// (both carry the letter's scan code) and end with the capital's character code.
struct EditKey {
  uint8_t scan;
  void (*edit)(Field&);  // normal mode (and search-words mode without an exit code)
  int searchExit;        // 0: no exit in search-words mode
};
constexpr EditKey kEditKeys[] = {
    {kScanBackspace, Backspace, 0}, {kScanQ, nullptr, 'Q'},   {kScanR, nullptr, 'R'},
    {kScanI, nullptr, 'I'},         {kScanA, nullptr, 'A'},   {kScanHome, Home, 0},
    {kScanUp, Restore, -1},         {kScanLeft, Left, 0},     {kScanRight, Right, 0},
    {kScanEnd, End, 0},             {kScanDown, Clear, 1},    {kScanIns, Insert, 0},
    {kScanDel, Delete, 0},
};

void ActOnKey(Field& f, uint8_t scan) {
  for (const EditKey& k : kEditKeys) {
    if (k.scan != scan) continue;
    if (S.SearchWordsMode && k.searchExit != 0)
      S.EditExitCode = k.searchExit;
    else if (k.edit)
      k.edit(f);
    return;
  }
}

}  // namespace

std::string EditLine(int maxLength, const std::string& filter, const std::string& initial) {
  Field f;
  f.text = initial.substr(0, size_t(kWorkCapacity));
  f.initial = f.text;
  f.maxLength = std::min(maxLength, kWorkCapacity);
  f.startCol = CursorColumn();
  f.startRow = CursorRow();
  Write(f.text);
  f.pos = Length(f);
  if (S.SearchWordsMode) Home(f);  // new words overwrite the old from the first character
  S.EditExitCode = 0;

  uint8_t ch = 0;
  do {
    const uint16_t key = ReadKey();
    ch = key & 0xFF;
    if (Accepts(filter, ch)) TypeChar(f, ch);
    if (IsControl(ch)) ActOnKey(f, uint8_t(key >> 8));
  } while (f.pos < f.maxLength && ch != kEnter && ch != kEsc && S.EditExitCode == 0);

  if (ch == kEsc) S.EditExitCode = kEscExit;
  return f.text;
}

std::string PromptBox(const std::string& title, int maxLength, const std::string& filter,
                      const std::string& initial) {
  PromptFieldsT& fields = S.PromptFields;
  fields.maxLength = std::to_string(maxLength).substr(0, kMaxLengthCapacity);
  fields.filter = filter.substr(0, kFilterCapacity);
  fields.editBuffer = initial.substr(0, kEditBufferCapacity);
  NormalCursor();
  MenuBox(title, {fields.label}, {}, "z", kPromptMode, -1, -1, kFrameRestore);
  HideCursor();
  fields.maxLength = PromptFieldsT{}.maxLength;
  return fields.editBuffer.substr(0, size_t(std::max(maxLength, 0)));
}

}  // namespace qv::screen
