// The Configure file's reader: the lines of a file into the model.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "files/files.h"
#include "model/configure.h"
#include "model/hotkey.h"

namespace qv::files {

namespace {

constexpr size_t kOptionKeysCap = 14;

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

}  // namespace

ConfigureRead ReadConfigure(const std::string& path, menus::Configure& c,
                            const std::function<void(ReadStep)>& step) {
  const auto told = [&](ReadStep s) {
    if (step) step(s);
  };
  std::optional<platform::DosFile> file = platform::DosFile::Open(path, platform::DosFile::Mode::Read);
  if (!file && !platform::FileExists(path)) return ConfigureRead::Missing;
  if (!file || ReadLine(*file) != kConfigureVersion) return ConfigureRead::NotAConfigure;
  told(ReadStep::Opened);
  c.ShownText[c.FixedRow(2)].clear();
  ConfigureReader in(*file);
  ReadHead(in, c);
  told(ReadStep::HeadRead);
  ReadBody(in, c);
  told(ReadStep::BodyRead);
  file.reset();
  menus::HotKeyFromStoredValues(c);
  return ConfigureRead::Read;
}

}  // namespace qv::files
