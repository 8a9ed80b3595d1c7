#include <cstdint>

#include "files/files.h"
#include "files/names.h"
#include "help/help.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::files {

namespace {

using menus::C;
using menus::R;

constexpr const char* kSavingBox = "Saving Configure....";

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

void WriteChoice(platform::DosFile& f, const menus::ChoiceRecord& ch) {
  using screen::WriteLine;
  WriteLine(f, ch.name);
  WriteLine(f, Number(ch.showInMain));
  WriteLine(f, Number(ch.askCode2));
  WriteLine(f, Number(ch.code2Type));
  WriteLine(f, Number(ch.code2MaxLength));
  WriteLine(f, Number(ch.action));
  WriteLine(f, ch.code2);
  WriteLine(f, menus::codeToText(ch.code1));
  WriteLine(f, menus::codeToText(ch.code3));
}

void WriteConfigure(platform::DosFile& f, const menus::Configure& c) {
  using screen::WriteLine;
  WriteLine(f, kConfigureVersion);
  WriteLine(f, Number(c.OptionCount));
  for (int i = 0; i < c.OptionCount; ++i) WriteLine(f, Number(c.options[i].choiceCount));
  WriteLine(f, OptionKeys(c));
  for (int i = 0; i < c.OptionCount; ++i) WriteLine(f, c.options[i].choiceKeys);
  WriteLine(f, Number(c.HotKeyScan));
  WriteLine(f, Number(c.HotKeyShift));
  WriteLine(f, c.MenuName);
  for (int i = 0; i < c.OptionCount; ++i) WriteLine(f, c.options[i].name);
  for (int i = 0; i < c.OptionCount; ++i) {
    const menus::OptionRecord& o = c.options[i];
    for (int k = 0; k < o.choiceCount; ++k) WriteChoice(f, o.choices[k]);
  }
}

// The new Configure replaces the old file only when every byte reached the
// disk, so a failed save leaves the old file whole; a target the user may not
// write is refused before anything is written.
bool WriteConfigureFile(const std::string& path) {
  std::optional<platform::ReplacementFile> f = platform::ReplacementFile::Begin(path);
  if (!f) return false;
  screen::ShowStatusBox(kSavingBox);
  WriteConfigure(f->File(), C);
  const bool written = f->Commit();
  screen::HideStatusBox(kSavingBox);
  return written;
}

// A Configure saved where no Help File of its name exists gets a new one with
// the skeleton, so that help can be added at once. An empty file of that name
// (left by a failed write) counts as missing; one with content is never
// rewritten. False when the skeleton could not be put in place.
bool CreateHelpFileIfMissing(const std::string& path) {
  if (platform::FileSize(path) > 0) return true;
  std::optional<platform::ReplacementFile> f =
      platform::ReplacementFile::Begin(path, platform::ReplacementFile::Create::OnlyIfMissing);
  if (f) {
    for (int i = 0; i < help::kHelpSkeletonLines; ++i) screen::WriteLine(f->File(), help::HelpSkeleton[i]);
    if (f->Commit()) return true;
  }
  // Another copy may have made it meanwhile.
  return platform::FileSize(path) > 0;
}

}  // namespace

void SaveConfigure(const std::string& name) {
  const std::string path = ConfigurePath(name);
  if (!DerivedNamesAreSafe(FileNamePart(name)) || !WriteConfigureFile(path)) {
    screen::Notice(kNotSaved);
    return;
  }
  // The Help File and the index go where the Configure went, also for a
  // relative name with a directory part (sub\x.qvc).
  R.ConfigureDir = DirectoryPart(path);
  R.ConfigureFileName = FileNamePart(name);
  R.HelpFileName = HelpNameFor(R.ConfigureFileName);
  const std::string helpPath = R.ConfigureDir + R.HelpFileName;
  // Without its Help File there is nothing to index; one notice names the file.
  if (CreateHelpFileIfMissing(helpPath)) help::ReIndexHelp(R.HelpFileName);
  else screen::Notice(PathMessage("", helpPath, std::string(" ") + kNotSaved));
  R.ConfigureChanged = false;
}

void SaveConfigureDialog() {
  std::string answer =
      AskFileName("<5> Save Current Configure {* or ? = Dir}", FirstAnswer(R.ConfigureFileName));
  if (answer.find(':') == std::string::npos) answer = R.ConfigureDir + answer;
  answer = WithConfigureExtension(answer);
  bool go;
  if (platform::FileExists(answer)) {
    screen::Beep();
    go = screen::Question(PathMessage("", answer, " Already Exists. Continue will overwrite."));
  } else {
    go = screen::Question(PathMessage("Save Configure as ", answer, ""));
  }
  if (go) SaveConfigure(answer);
}

}  // namespace qv::files
