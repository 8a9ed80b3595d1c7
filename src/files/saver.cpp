// The Configure file's writer: the model as the lines of a file.
#include <cstdint>

#include "files/files.h"
#include "model/configure.h"

namespace qv::files {

namespace {

std::string Number(int value) { return std::to_string(int16_t(value)); }

// The key letters as one text: one key per Option, up to the first Option
// without a key.
std::string OptionKeys(const menus::Configure& c) {
  std::string keys;
  for (const menus::OptionRecord& o : c.options) {
    if (o.key == '\0') break;
    keys += o.key;
  }
  return keys;
}

void AddChoice(std::vector<std::string>& lines, const menus::ChoiceRecord& ch) {
  lines.push_back(ch.name);
  lines.push_back(Number(ch.showInMain));
  lines.push_back(Number(ch.askCode2));
  lines.push_back(Number(ch.code2Type));
  lines.push_back(Number(ch.code2MaxLength));
  lines.push_back(Number(ch.action));
  lines.push_back(ch.code2);
  lines.push_back(menus::codeToText(ch.code1));
  lines.push_back(menus::codeToText(ch.code3));
}

}  // namespace

std::vector<std::string> ConfigureLines(const menus::Configure& c) {
  std::vector<std::string> lines;
  lines.push_back(kConfigureVersion);
  lines.push_back(Number(c.OptionCount));
  for (int i = 0; i < c.OptionCount; ++i) lines.push_back(Number(c.options[i].choiceCount));
  lines.push_back(OptionKeys(c));
  for (int i = 0; i < c.OptionCount; ++i) lines.push_back(c.options[i].choiceKeys);
  lines.push_back(Number(c.HotKeyScan));
  lines.push_back(Number(c.HotKeyShift));
  lines.push_back(c.MenuName);
  for (int i = 0; i < c.OptionCount; ++i) lines.push_back(c.options[i].name);
  for (int i = 0; i < c.OptionCount; ++i) {
    const menus::OptionRecord& o = c.options[i];
    for (int k = 0; k < o.choiceCount; ++k) AddChoice(lines, o.choices[k]);
  }
  return lines;
}

}  // namespace qv::files
