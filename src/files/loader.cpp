#include <algorithm>
#include <cctype>
#include <cstdint>

#include "editor/editor.h"
#include "files/files.h"
#include "files/names.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::files {

namespace {

using menus::C;
using menus::R;

constexpr size_t kOptionKeysCap = 14;
constexpr const char* kLoadingBox = "Loading Configure....";
constexpr int kConsoleFore = 7, kConsoleBack = 0;

// Leading blanks, an optional sign, then digits up to the first other
// character; no digits reads as 0. Held as a signed 16-bit number: a value
// beyond that range is clamped rather than wrapped.
int16_t ParseNumber(const std::string& line) {
  size_t i = line.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (line[i] == '-' || line[i] == '+') negative = line[i++] == '-';
  long value = 0;
  for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
    value = std::min(value * 10 + (line[i] - '0'), 100000L);
  }
  if (negative) value = -value;
  return int16_t(std::clamp(value, long(INT16_MIN), long(INT16_MAX)));
}

// Every line goes through here, so whatever the file holds, each text is cut
// to its field and each number to its field's range.
class ConfigureReader {
 public:
  explicit ConfigureReader(platform::DosFile& file) : file_(file) {}
  std::string Text(size_t capacity) { return ReadLine(file_).substr(0, capacity); }
  int16_t Number() { return ParseNumber(ReadLine(file_)); }
  int Number(int lo, int hi) { return std::clamp(int(Number()), lo, hi); }
  menus::CodeString Code() { return menus::codeFromText(ReadLine(file_), menus::MaxCodeKeys); }

 private:
  platform::DosFile& file_;
};

// The progress text goes at the cursor, which is put back where it began.
void Progress(bool quiet, const std::string& text) {
  if (quiet) return;
  const int col = screen::CursorColumn(), row = screen::CursorRow();
  platform::ConsoleWrite(text, kConsoleFore, kConsoleBack);
  screen::SetCursorPos(col, row);
}

// The key letters line holds one key per Option; keys the line does not
// reach are left empty.
void ReadOptionKeys(ConfigureReader& in, menus::Configure& c) {
  const std::string keys = in.Text(kOptionKeysCap);
  for (int i = 0; i < menus::MaxOptions; ++i) {
    c.options[i].key = size_t(i) < keys.size() ? keys[i] : '\0';
  }
}

void ReadHead(ConfigureReader& in, menus::Configure& c) {
  c.OptionCount = in.Number(1, menus::MaxOptions);
  for (int i = 0; i < c.OptionCount; ++i) c.options[i].choiceCount = in.Number(1, menus::MaxChoices);
  ReadOptionKeys(in, c);
  for (int i = 0; i < c.OptionCount; ++i) c.options[i].choiceKeys = in.Text(menus::MaxChoices);
  // The Hot Key values are 16-bit words, written signed.
  c.HotKeyScan = uint16_t(in.Number());
  c.HotKeyShift = uint16_t(in.Number());
  c.MenuName = in.Text(menus::kMenuNameCap);
}

void ReadChoice(ConfigureReader& in, menus::ChoiceRecord& ch) {
  ch.name = in.Text(menus::kChoiceNameCap);
  ch.showInMain = in.Number(0, 4);
  ch.askCode2 = in.Number(0, 1);
  ch.code2Type = in.Number(0, 2);
  // 0 only comes from a short file; it is kept so that such a file reads as
  // the empty fields it lacks.
  ch.code2MaxLength = in.Number(0, int(menus::kCode2Cap));
  ch.action = in.Number(0, 17);
  ch.code2 = in.Text(menus::kCode2Cap);
  ch.code1 = in.Code();
  ch.code3 = in.Code();
}

void ReadBody(ConfigureReader& in, menus::Configure& c) {
  for (int i = 0; i < c.OptionCount; ++i) c.options[i].name = in.Text(menus::kOptionNameCap);
  for (int i = 0; i < c.OptionCount; ++i) {
    menus::OptionRecord& o = c.options[i];
    for (int k = 0; k < o.choiceCount; ++k) ReadChoice(in, o.choices[k]);
  }
}

// The Hot Key's display text, rebuilt from the loaded values.
void RebuildHotKeyName() {
  const int source = R.HotKeySource;
  R.HotKeySource = 2;
  editor::SetHotKey();
  R.HotKeySource = source;
}

// A file without the version line cannot be a Configure, and a missing one
// is said to be missing, with the path that was looked for. The foreground
// run ends; the resident pop-up cannot end the program under it, so it
// refuses the file and keeps the Configure. A notice too wide for a box could
// not be read before the end: the message then goes to standard output once
// the terminal is given back.
int Refuse(const std::string& shown, const char* what) {
  if (!platform::M().Resident()) {
    const std::string message = "[" + shown + "]" + what;
    if (int(message.size()) > screen::kWidestBox - 4) platform::M().Exit(1, message + "\n");
    screen::Notice(message);
    platform::M().Exit(1);
  }
  screen::Notice(PathMessage("", shown, what));
  return 1;
}

}  // namespace

int LoadConfigure(const std::string& name, bool quiet) {
  const std::string path = ConfigurePath(name);
  std::optional<platform::DosFile> file = platform::DosFile::Open(path, platform::DosFile::Mode::Read);
  if (!file && !platform::FileExists(path)) return Refuse(path, " Does Not Exists.");
  if (!file || ReadLine(*file) != kConfigureVersion) {
    file.reset();
    return Refuse(name, " Not a Ver 2.0 Configure");
  }
  if (HasDriveRoot(name)) R.ConfigureDir = DirectoryPart(name);

  if (!quiet) screen::ShowStatusBox(kLoadingBox);
  screen::HideCursor();
  Progress(quiet, "Loading...");

  // Read into a copy, so the Configure changes only once the file is read;
  // the fields the file does not hold keep their values.
  menus::Configure loaded = C;
  loaded.ShownText[loaded.FixedRow(2)].clear();
  ConfigureReader in(*file);
  ReadHead(in, loaded);
  Progress(quiet, "..........");
  ReadBody(in, loaded);
  Progress(quiet, std::string(10, ' '));
  if (!quiet) screen::HideStatusBox(kLoadingBox);
  file.reset();

  C = loaded;
  RebuildHotKeyName();
  R.ConfigureChanged = false;
  return 0;
}

// A file the loader could not read would end the run, losing what the user
// has not saved: the dialog lets through only a file that opens for reading.
int LoadConfigureDialog() {
  std::string answer = AskFileName("<4> Load Configure {* or ? = Dir}", FirstAnswer(""));
  answer = WithConfigureExtension(answer);
  if (!OpensForReading(ConfigurePath(answer))) {
    screen::Notice(PathMessage("", answer, " Does Not Exists."));
    return 0;
  }
  if (!screen::Question(PathMessage("Load Configure from ", answer, ""))) return 1;
  if (LoadConfigure(answer, false) != 0) return 0;
  R.ConfigureFileName = FileNamePart(answer);
  R.HelpFileName = HelpNameFor(R.ConfigureFileName);
  screen::Notice(PathMessage("", answer, " Configure loaded."));
  return 0;
}

}  // namespace qv::files
