// Start-up: the command line, the directories, the default Configure and the
// Hot Key, then either the foreground run of the menus or the resident way.
#include "resident/startup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "editor/editor.h"
#include "files/names.h"
#include "menus/menus.h"
#include "model/configure.h"
#include "platform/platform.h"
#include "resident/resident.h"
#include "screen/screen.h"

namespace qv::resident {
namespace {

using menus::C;
using menus::R;

struct CursorPos {
  int col;
  int row;
};

// "/r" in any case, and the usual spellings of a Linux command line.
bool IsResidentSwitch(const std::string& word) {
  const std::string w = screen::StrUpper(word);
  return w == "/R" || w == "-R" || word == "--resident";
}

constexpr const char* kVersionText = "qvr (Qovantrile) 4.0\n";
// The shell functions as the user finds them: installed, under the share
// directory beside the program; else (a build tree) in the source's shell/.
std::string ShellFunctions(const char* file) {
  const std::string share = platform::InstalledShareDirectory();
  if (!share.empty() && platform::FileExists(platform::DosPath(share + "/shell/" + file))) {
    return share + "/shell/" + file;
  }
  return std::string("shell/") + file;
}

std::string UsageText() {
  return "Usage: qvr [NAME]                    the menus, once, in the foreground\n"
         "       qvr [NAME] /r [SHIFT FKEY]    resident over your shell; the Hot Key pops them up\n"
         "       qvr --help | --version\n"
         "\n"
         "  NAME        a Configure: demo means demo.qvc and its Help File demo.qvh. A bare\n"
         "              name is looked for in the current directory, then along PATH, then\n"
         "              in $XDG_CONFIG_HOME/qovantrile (~/.config/qovantrile), then in the\n"
         "              installed examples; a name with a directory part (examples/demo)\n"
         "              is read from there.\n"
         "  /r, -r, --resident\n"
         "              run $SHELL (else /bin/sh) inside qvr; the Hot Key (F10 unless the\n"
         "              Configure says otherwise) opens the menus over whatever runs.\n"
         "  SHIFT FKEY  the Hot Key, with /r: SHIFT is R (right Shift), L (left Shift),\n"
         "              C (Ctrl), A (Alt) or N (none); FKEY is 1 to 12. qvr demo /r A 5\n"
         "              pops up on Alt-F5.\n"
         "\n"
         "Settings:\n"
         "  QVR_PRINTER a device or file for the printer Actions, or |command\n"
         "              (default: lp -o raw, which honours LPDEST and PRINTER)\n"
         "  SHELL       the shell of the command Actions and of the resident session\n"
         "\n"
         "A keystroke Choice leaves its keys for the shell when qvr ends: to receive them,\n"
         "in ~/.bashrc:  source " + ShellFunctions("qvr.bash") + "\n"
         "in ~/.zshrc:   source " + ShellFunctions("qvr.zsh") + "\n"
         "In the menus, Left arrow shows help on the row under the bar.\n";
}

// At most the first two words are examined; a missing one counts as empty.
std::string Word(const std::vector<std::string>& args, size_t i) {
  return i < args.size() ? args[i] : std::string();
}

// The Configure's base name: the second word wins when both are names.
std::string ConfigureName(const std::vector<std::string>& args) {
  std::string name;
  for (size_t i = 0; i < 2; ++i) {
    const std::string w = Word(args, i);
    if (!w.empty() && !IsResidentSwitch(w)) name = w;
  }
  return name;
}

// "C:\home\a\", or "C:\" in the root.
std::string CurrentDirectoryName() {
  std::string dir = std::string(1, char('A' + platform::CurrentDrive())) + ":\\";
  std::string sub = platform::CurrentDirectory();
  if (!sub.empty() && sub.front() == '\\') sub.erase(0, 1);
  if (!sub.empty()) dir += sub + "\\";
  return dir;
}

// The directories a bare name is looked for in after the current one: along
// PATH, then where the user keeps their own Configures, then the installed
// examples (so that `qvr demo` runs anywhere). A directory whose name holds
// the separator cannot be put in the list, and is left out.
std::string ConfigureSearchPath() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  const std::string share = platform::InstalledShareDirectory();
  for (const std::string& d : {platform::UserConfigureDirectory(), share.empty() ? share : share + "/examples"}) {
    if (!d.empty() && d.find(':') == std::string::npos) dirs += ":" + d;
  }
  return dirs;
}

// A name with a directory part (examples/demo, examples\demo) names its file
// there: ConfigureDir becomes that directory and the base name is the
// Configure's, so the two are never joined twice. A bare name lives where its
// Help File is found: the current directory first, then along the
// directories above; a Help File found nowhere leaves the current directory.
//
// The Help File keeps a name the user knows it by: as found on disk, else as
// typed. (Names are found without regard to case, but one in capitals would
// show as DEMO.QVH in notices and give a second index, DEMO.qvx, beside
// demo.qvx.)
void LocateConfigure(const std::string& name, HelpSearch* early) {
  const std::string base = files::FileNamePart(name);
  R.ConfigureFileName = base + ".qvc";
  R.HelpFileName = files::HelpNameFor(R.ConfigureFileName);
  const std::optional<std::string> found = early && early->Begun()
                                               ? early->Answer()
                                               : platform::PathSearch(HelpSearchName(name), ConfigureSearchPath()).Answer();
  if (base.size() != name.size()) {
    R.ConfigureDir = files::DirectoryName(files::DirectoryPart(name));
    if (found) R.HelpFileName = files::FileNamePart(*found);
  } else if (found) {
    R.ConfigureDir = files::DirectoryPart(*found);
    R.HelpFileName = files::FileNamePart(*found);
  }
}

void EstablishDefaults() {
  C = menus::DefaultConfigure();
  R.CurrentOption = 0;
  R.CurrentChoice = 0;
  R.MenuLevel = 0;
  screen::S.InConfigureMode = false;
}

// Any of Enter, Esc or c closes it; which one does not matter.
void ShowStartupBox(const std::string& statusLine) {
  screen::MenuBox(screen::kProductTitle, {statusLine}, {""}, "c", 1, -1, -1, screen::kFrameRestore);
}

void PutCursorBack(CursorPos start) {
  screen::SetCursorPos(start.col, start.row);
  screen::NormalCursor();
}

int ForegroundRun(bool named, CursorPos start) {
  if (named) editor::LoadConfigure(R.ConfigureFileName, true);
  screen::HideCursor();
  ShowStartupBox("Press Return (NON-TSR MODE) ");
  menus::FirstMenu();
  PutCursorBack(start);
  return 0;
}

int ResidentWay(bool named, size_t wordCount, CursorPos start) {
  if (FindResidentCopy()) {
    ShowStartupBox("Press Return (Already loaded) ");
    PutCursorBack(start);
    return 0;
  }
  if (named) editor::LoadConfigure(R.ConfigureFileName, false);
  // Three or more words: the last two name the Hot Key.
  R.HotKeySource = wordCount >= 3 ? 1 : 2;
  editor::SetHotKey();
  const std::string statusLine = "Press return  (TSR MODE Hot key--> " + C.HotKeyName + ")";
  R.IsResident = true;
  // A Hot Key given on the command line installs without any box.
  if (R.HotKeySource != 1) ShowStartupBox(statusLine);
  R.HotKeySource = 0;  // from now on the menu's Hot Key row asks the user
  screen::SetCursorPos(start.col, start.row);
  return GoResident();
}

}  // namespace

std::string HelpSearchName(const std::string& name) {
  const std::string base = files::FileNamePart(name);
  const std::string help = files::HelpNameFor(base + ".qvc");
  if (base.size() != name.size()) return files::DirectoryName(files::DirectoryPart(name)) + help;
  return help;
}

HelpSearch::HelpSearch(const std::vector<std::string>& args) {
  const std::string name = ConfigureName(args);
  if (name.empty()) return;
  // The environment is read here: the search goes on while this thread changes it.
  search_ = std::make_unique<platform::PathSearch>(HelpSearchName(name), ConfigureSearchPath());
}

int Startup(const std::vector<std::string>& args, HelpSearch* early) {
  const CursorPos start{screen::CursorColumn(), screen::CursorRow()};

  // On this system the program file is the running executable, so its
  // directory is where the system's own Help File is installed.
  R.ConfigureDir = CurrentDirectoryName();
  R.ProgramDir = files::DirectoryPart(platform::ProgramFile());
  if (R.ProgramDir.empty()) R.ProgramDir = R.ConfigureDir;
  screen::S.FooterText = screen::kProductTitle;
  R.ConfigureFileName.clear();
  R.HelpFileName.clear();
  R.Args = args;

  const std::string name = ConfigureName(args);
  const bool named = !name.empty();
  if (named) LocateConfigure(name, early);

  EstablishDefaults();
  R.HotKeySource = 2;
  editor::SetHotKey();

  const bool resident = IsResidentSwitch(Word(args, 0)) || IsResidentSwitch(Word(args, 1));
  return resident ? ResidentWay(named, args.size(), start) : ForegroundRun(named, start);
}

int Main(int argc, char** argv) {
  // Asked before anything touches the terminal.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    }
    if (a == "--version") {
      std::fputs(kVersionText, stdout);
      return 0;
    }
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Listing the PATH's directories for a named Configure's Help File (a
  // thousand names in one where the name is not) is the longest part of the
  // start-up: it begins first and goes on while the terminal is set up.
  HelpSearch helpSearch(args);
  // Before any command can run, so none sees where the keys go.
  std::string keysRefusal;
  platform::KeysHandOver handOver = platform::KeysHandOver::Claim(&keysRefusal);
  std::string refusal;
  std::unique_ptr<platform::Machine> machine = platform::OpenTerminal(refusal);
  if (!machine) {
    std::fprintf(stderr, "qvr: %s\n", refusal.c_str());
    return 1;
  }
  platform::Install(machine.get());
  const int status = Startup(args, &helpSearch);
  // Keys a Choice typed are for the shell: hand them over once the terminal is its own again.
  const std::vector<uint16_t> keys = machine->DrainKeyBuffer();
  platform::Install(nullptr);
  machine.reset();
  // Said once the terminal is the shell's again, where it stays readable.
  if (!keysRefusal.empty()) std::fprintf(stderr, "qvr: %s\n", keysRefusal.c_str());
  if (!handOver.Hand(keys)) {
    std::fprintf(stderr, "qvr: the Choice's keys could not be typed into the shell; source %s or %s to receive them\n",
                 ShellFunctions("qvr.bash").c_str(), ShellFunctions("qvr.zsh").c_str());
  }
  return status;
}

}  // namespace qv::resident
