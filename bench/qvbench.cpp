// qvbench: every benchmark of qvr side by side with its peers, in one run,
// printed as tables of figures and ratios. The harness is the outer terminal;
// each host (tmux, GNU screen, dvtm, a plain relay, qvr) hosts an interactive
// bash in it, and the same keys and the same output go through each in turn.
//
//   qvbench --qvr build/qvr [--size 100M] [--runs 3]
//           [--only throughput,keys,memory,menus,startup,help,idle,popup]
//           [--hosts NAME,...] [--sizes 80x25,200x60] [--cpus 0,1]
//
// On a machine of many cores the figures of a terminal's pipeline move from
// run to run by half (the scheduler spreads its stages over cores at random,
// a core woken from idle is slow to answer); on two, the machine these hosts
// are used on, every stage shares them and a run repeats within a few per
// cent. --cpus keeps the bench and all it starts on the CPUs given.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm_keycodes.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/harness.h"
#include "harness/help_bench.h"
#include "harness/words.h"

namespace qv::bench {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

constexpr const char* kPrompt = "qvbench$";
// The hosted shell reads HOME/.bashrc, which sets the prompt: a prompt
// passed in the environment does not survive the `sh -c` some hosts start it with.
constexpr const char* kShell = "bash --noprofile -i";

// --- the set-up ------------------------------------------------------------------

struct Setup {
  std::string work;      // everything of this run lives here
  std::string home;      // the children's HOME
  std::string qvr;       // the program under measure
  std::string path;      // the children's PATH
  std::string plainFile, colourFile;
  WordsFile plain, colour;
  uint64_t size = 100ull << 20;
  int runs = 3;
  std::vector<std::pair<int, int>> sizes{{80, 25}, {120, 40}, {200, 60}};
  std::set<std::string> only;
  std::set<std::string> hosts;  // empty: every host
  int serial = 0;

  bool Wants(const std::string& part) const { return only.empty() || only.count(part); }
  std::string NextId() { return std::to_string(getpid()) + "-" + std::to_string(++serial); }
};

std::string DirName(const std::string& p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

std::string Absolute(const std::string& p) {
  char buf[4096];
  if (realpath(p.c_str(), buf)) return buf;
  return p;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

// Where a program is on the children's PATH; empty when it is not there.
std::string Which(const Setup& s, const std::string& name) {
  size_t from = 0;
  while (from <= s.path.size()) {
    size_t colon = std::min(s.path.find(':', from), s.path.size());
    std::string candidate = s.path.substr(from, colon - from) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    from = colon + 1;
  }
  return {};
}

// The Configure the qvr hosts run: Option 1 is the benchmark menu, its Choice 1
// an Action 17 command that hosts an interactive bash, as a user would start a
// long command from the menu; eight more Options give the menu-key benchmark rows.
std::string BenchConfigure() {
  auto line = [](const std::string& s) { return s + "\r\n"; };
  std::string c = line("!!qvc-v2.0!!") + line("9");
  for (int i = 0; i < 9; ++i) c += line("1");
  c += line("123456789");
  for (int i = 0; i < 9; ++i) c += line("1");
  c += line("68") + line("0") + line("Bench Menu");
  const char* options[] = {"Shell", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
  for (const char* o : options) c += line(o);
  for (int i = 0; i < 9; ++i) {
    // name, show in main, ask Code-2, Code-2 type, max length, action, Code-2, Code-1, Code-3
    c += line(i == 0 ? "Bash" : "Echo") + line("0") + line("0") + line("2") + line("16");
    c += line(i == 0 ? "17" : "16") + line("") + line(i == 0 ? "bash -i" : "echo") + line("");
  }
  return c;
}

std::string BenchHelp() {
  return "!!qvh!!\r\n!!qvh!!\r\n||\r\n||qvhmark||\r\n||\r\n \r\n \r\n||top||\r\n||\r\n \r\n \r\n";
}

// --- hosts ------------------------------------------------------------------------

struct Step {
  std::string waitFor;  // text on the screen
  std::string send;     // then these keys
};

struct Host {
  std::string name;
  std::string exe;                 // its program, for its processes; empty: nothing between
  std::string missing;             // why it cannot be measured; empty: it can
  std::function<std::vector<std::string>(const std::string& id)> argv;
  std::vector<Step> steps;         // from its start to the hosted shell's prompt
  std::function<void(const std::string& id)> cleanup;
  std::vector<std::string> env;    // more of the children's environment
  bool isQvr = false;
  // The shell's screen is 80x25, centred in a larger terminal (the foreground
  // run's command): its final screen is compared at 80x25 only.
  bool centred = false;
};

void Quietly(const std::string& command) {
  std::string c = command + " >/dev/null 2>&1";
  if (std::system(c.c_str()) != 0) {
    // A server already gone is what a cleanup wants anyway.
  }
}

Host MakeHost(std::string name, std::string exe,
              std::function<std::vector<std::string>(const std::string& id)> argv) {
  Host h;
  h.name = std::move(name);
  h.exe = std::move(exe);
  h.argv = std::move(argv);
  return h;
}

std::vector<Host> Hosts(Setup& s) {
  std::vector<Host> hosts;
  const std::string work = s.work;

  Host direct = MakeHost("direct PTY (the limit)", "", [](const std::string&) {
                return std::vector<std::string>{"bash", "--noprofile", "-i"};
              });
  hosts.push_back(direct);

  Host script = MakeHost("script (plain relay)", Which(s, "script"), [](const std::string&) {
                return std::vector<std::string>{"script", "-q", "-c", kShell, "/dev/null"};
              });
  hosts.push_back(script);

  WriteText(work + "/tmux.conf", "set -g status off\nset -g escape-time 0\n");
  Host tmux = MakeHost("tmux", Which(s, "tmux"), [work](const std::string& id) {
              return std::vector<std::string>{"tmux", "-L", "qvbench-" + id, "-f", work + "/tmux.conf",
                                              "new-session", kShell};
            });
  tmux.cleanup = [](const std::string& id) { Quietly("tmux -L qvbench-" + id + " kill-server"); };
  hosts.push_back(tmux);

  WriteText(work + "/screenrc", "startup_message off\n");
  mkdir((work + "/screen").c_str(), 0700);
  Host screen = MakeHost("GNU screen", Which(s, "screen"), [work](const std::string& id) {
                return std::vector<std::string>{"screen", "-c", work + "/screenrc", "-S", "qvbench-" + id,
                                                "bash", "--noprofile", "-i"};
              });
  screen.env = {"SCREENDIR=" + work + "/screen"};
  screen.cleanup = [work](const std::string& id) {
    Quietly("SCREENDIR=" + work + "/screen screen -S qvbench-" + id + " -X quit");
  };
  hosts.push_back(screen);

  Host dvtm = MakeHost("dvtm", Which(s, "dvtm"), [](const std::string&) {
              return std::vector<std::string>{"dvtm", kShell};
            });
  hosts.push_back(dvtm);

  // The foreground run: the menu, then the Choice whose Action 17 command is the shell.
  Host fg = MakeHost("qvr (Action 17)", s.qvr, [](const std::string&) {
            return std::vector<std::string>{"qvr", "bench"};
          });
  fg.steps = {{"Press Return", "\r"}, {"Bench Menu", "1"}, {"Bash", "1"}};
  fg.isQvr = true;
  fg.centred = true;
  hosts.push_back(fg);

  // The resident host: the hosted shell is the user's.
  Host resident = MakeHost("qvr /r", s.qvr, [](const std::string&) {
                  return std::vector<std::string>{"qvr", "/r"};
                });
  resident.steps = {{"Press return", "\r"}};
  resident.isQvr = true;
  hosts.push_back(resident);

  for (Host& h : hosts) {
    if (h.name != direct.name && h.exe.empty()) h.missing = "not installed";
  }
  return hosts;
}

// A host hosting bash in the harness, at its prompt.
struct Hosted {
  const Host* host = nullptr;
  std::string id, tag;
  std::unique_ptr<PtyRun> run;

  std::vector<pid_t> Pids() const { return host->exe.empty() ? std::vector<pid_t>{} : TaggedProcesses(tag, host->exe); }
  ~Hosted() {
    run.reset();
    if (host && host->cleanup) host->cleanup(id);
  }
};

// The prompt begins the cursor's line, or the line of a command's screen
// that a larger terminal shows centred (the foreground run's), past its margin.
bool AtPrompt(const Screen& sc) {
  const std::string& line = sc.CursorLine();
  const size_t start = line.find_first_not_of(' ');
  return start != std::string::npos && line.compare(start, std::strlen(kPrompt), kPrompt) == 0;
}

// Starts the host and walks it to the hosted shell's prompt; the error in
// `why` when it does not get there.
std::unique_ptr<Hosted> StartHosted(Setup& s, const Host& host, int cols, int rows, std::string& why,
                                    const std::string& cwd = {}) {
  auto h = std::make_unique<Hosted>();
  h->host = &host;
  h->id = s.NextId();
  h->tag = "QVBENCH_TAG=" + h->id;
  PtyRun::Options o;
  o.argv = host.argv(h->id);
  o.cols = cols;
  o.rows = rows;
  o.env = CleanEnvironment(s.home, s.path);
  o.env.push_back(h->tag);
  SetEnvironment(o.env, host.env);
  o.cwd = cwd.empty() ? s.work : cwd;
  h->run = PtyRun::Start(o);
  if (!h->run) {
    why = "could not start";
    return nullptr;
  }
  for (const Step& step : host.steps) {
    auto shown = h->run->ReadUntil({[&](const Screen& sc) { return sc.Contains(step.waitFor); }, 0ms, 5000ms});
    if (!shown) {
      why = "\"" + step.waitFor + "\" never shown";
      return nullptr;
    }
    h->run->Send(step.send);
  }
  if (!h->run->ReadUntil({AtPrompt, 0ms, 5000ms})) {
    why = "no shell prompt within 5 s";
    std::fprintf(stderr, "qvbench: %s shows no prompt:\n%s", host.name.c_str(), h->run->Snapshot().Dump().c_str());
    return nullptr;
  }
  return h;
}

// Types a command line and waits for its echo, so the Enter that follows
// starts the clock on a command the shell has in full.
bool TypeCommand(Hosted& h, const std::string& command) {
  h.run->Send(command);
  return bool(h.run->ReadUntil({[&](const Screen& sc) { return sc.Contains(command); }, 0ms, 5000ms}));
}

// --- throughput and memory ----------------------------------------------------------

struct Throughput {
  double mbps = 0;
  double cpuS = 0;         // the host's processes, during the output
  uint64_t bytesOut = 0;   // what reached the outer terminal
  uint64_t rssIdleKiB = 0, rssAfterKiB = 0;
  Screen screen;
};

std::optional<Throughput> MeasureThroughput(Setup& s, const Host& host, int cols, int rows,
                                            const std::string& file, const WordsFile& words, std::string& why) {
  std::unique_ptr<Hosted> h = StartHosted(s, host, cols, rows, why);
  if (!h) return std::nullopt;
  h->run->ReadSettled(200ms, 2000ms);
  Throughput t;
  std::vector<pid_t> pids = h->Pids();
  t.rssIdleKiB = ResidentKiB(pids);
  if (!TypeCommand(*h, "cat " + file + "; read x")) {
    why = "the command line was not echoed";
    return std::nullopt;
  }
  const uint64_t before = h->run->BytesRead();
  const uint64_t cpu0 = CpuNs(pids);
  const Clock::time_point t0 = h->run->Send("\r");
  const ms timeout = ms(60000 + words.bytes / 1000);  // a host of 1 MB/s still finishes
  std::optional<Clock::time_point> end =
      h->run->ReadUntil({[&](const Screen& sc) { return sc.Contains(words.marker); }, 300ms, timeout});
  if (!end) {
    why = "the end of the output never showed";
    return std::nullopt;
  }
  t.cpuS = double(CpuNs(pids) - cpu0) / 1e9;
  t.rssAfterKiB = ResidentKiB(h->Pids());
  t.bytesOut = h->run->BytesRead() - before;
  t.mbps = double(words.bytes) / 1e6 / Seconds(*end - t0);
  t.screen = h->run->Snapshot();
  h->run->Send("\r");
  h->run->Send("exit\r");
  h->run->ReadToEnd(500ms);
  return t;
}

// --- keystroke round trips ---------------------------------------------------------------

// A character typed at the prompt and rubbed out again, in turn: from the key
// sent to the batch that shows it done, in microseconds. Every host runs at
// once and takes its keys in turn with the others, one key each, so a change
// in the machine's load falls on all of them alike and their ratios hold.
struct KeyTimes {
  std::vector<double> us;  // each key's round trip
  double cpuUs = 0;        // the host's processes' CPU a key; 0 with nothing between
};

std::map<std::string, KeyTimes> MeasureKeys(Setup& s, const std::vector<const Host*>& hosts, int count,
                                            std::map<std::string, std::string>& why) {
  std::vector<std::unique_ptr<Hosted>> running;
  for (const Host* host : hosts) {
    std::string w;
    std::unique_ptr<Hosted> h = StartHosted(s, *host, 80, 25, w);
    if (!h) {
      why[host->name] = w;
      continue;
    }
    h->run->ReadSettled(200ms, 2000ms);
    running.push_back(std::move(h));
  }
  const std::string typed = std::string(kPrompt) + " x";
  std::map<std::string, KeyTimes> us;
  std::map<std::string, uint64_t> cpu0;
  for (int i = 0; i < count + 10; ++i) {
    if (i == 10) {
      for (const std::unique_ptr<Hosted>& h : running) {
        if (h) cpu0[h->host->name] = CpuNs(h->Pids());
      }
    }
    const bool add = i % 2 == 0;
    const std::string want = add ? typed : kPrompt;
    for (std::unique_ptr<Hosted>& h : running) {
      if (!h) continue;
      const Clock::time_point t0 = h->run->Send(add ? "x" : "\x7f");
      auto shown = h->run->ReadUntil({[&](const Screen& sc) { return sc.CursorLine() == want; }, 0ms, 2000ms});
      if (!shown) {
        why[h->host->name] = "a key's echo never showed";
        us.erase(h->host->name);
        h.reset();
        continue;
      }
      // The first ones warm the host up.
      if (i >= 10) us[h->host->name].us.push_back(Seconds(*shown - t0) * 1e6);
    }
  }
  for (const std::unique_ptr<Hosted>& h : running) {
    if (h && us.count(h->host->name)) {
      us[h->host->name].cpuUs = double(CpuNs(h->Pids()) - cpu0[h->host->name]) / 1e3 / count;
    }
  }
  return us;
}

// --- menu keys --------------------------------------------------------------------------

struct MenuKeys {
  double frameUs = 0;    // median, key to the frame's last batch
  double cpuUs = 0;      // the program's CPU per key
};

// Down and Up arrows in turn over a menu of nine rows, so no key meets the end of the menu.
std::optional<MenuKeys> MeasureMenuKeys(Setup& s, const std::string& exe, std::vector<std::string> argv,
                                        const std::vector<Step>& steps, const std::string& ready, int cols,
                                        int rows, int count, std::string& why) {
  const std::string id = s.NextId();
  PtyRun::Options o;
  o.argv = std::move(argv);
  o.cols = cols;
  o.rows = rows;
  o.env = CleanEnvironment(s.home, s.path);
  o.env.push_back("QVBENCH_TAG=" + id);
  o.cwd = s.work;
  std::unique_ptr<PtyRun> run = PtyRun::Start(o);
  if (!run) {
    why = "could not start";
    return std::nullopt;
  }
  for (const Step& step : steps) {
    if (!run->ReadUntil({[&](const Screen& sc) { return sc.Contains(step.waitFor); }, 0ms, 5000ms})) {
      why = "\"" + step.waitFor + "\" never shown";
      return std::nullopt;
    }
    run->Send(step.send);
  }
  if (!run->ReadUntil({[&](const Screen& sc) { return sc.Contains(ready); }, 0ms, 5000ms})) {
    why = "\"" + ready + "\" never shown";
    return std::nullopt;
  }
  run->ReadSettled(100ms, 2000ms);
  std::vector<pid_t> pids = TaggedProcesses("QVBENCH_TAG=" + id, exe);
  const uint64_t cpu0 = CpuNs(pids);
  std::vector<double> us;
  for (int i = 0; i < count; ++i) {
    const bool down = (i / 8) % 2 == 0;
    const Clock::time_point t0 = run->SendKey(down ? VTERM_KEY_DOWN : VTERM_KEY_UP);
    auto end = run->ReadSettled(25ms, 2000ms);
    if (!end) {
      why = "an arrow key drew nothing";
      return std::nullopt;
    }
    us.push_back(Seconds(*end - t0) * 1e6);
  }
  MenuKeys m;
  m.frameUs = Median(us);
  m.cpuUs = double(CpuNs(pids) - cpu0) / 1e3 / count;
  return m;
}

// --- at rest and the pop-up ---------------------------------------------------------------

struct Idle {
  double wakeupsPerS = 0;  // context switches of the host's processes
  double cpuUsPerS = 0;
};

// A host at the hosted shell's prompt, left alone for `seconds` once it has settled.
std::optional<Idle> MeasureIdle(Setup& s, const Host& host, double seconds, std::string& why) {
  std::unique_ptr<Hosted> h = StartHosted(s, host, 80, 25, why);
  if (!h) return std::nullopt;
  h->run->ReadSettled(1000ms, 5000ms);
  const std::vector<pid_t> pids = h->Pids();
  const uint64_t switches0 = ContextSwitches(pids), cpu0 = CpuNs(pids);
  // Nothing is read meanwhile: the harness itself wakes nobody.
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  Idle idle;
  idle.wakeupsPerS = double(ContextSwitches(pids) - switches0) / seconds;
  idle.cpuUsPerS = double(CpuNs(pids) - cpu0) / 1e3 / seconds;
  h->run->Send("exit\r");
  h->run->ReadToEnd(500ms);
  return idle;
}

// F10 over the hosted shell's prompt, then Esc, `count` times: from the key
// to the batch that shows the First menu's box, in milliseconds.
std::optional<std::vector<double>> MeasurePopup(Setup& s, const Host& host, int count, std::string& why) {
  std::unique_ptr<Hosted> h = StartHosted(s, host, 80, 25, why);
  if (!h) return std::nullopt;
  h->run->ReadSettled(200ms, 2000ms);
  auto shown = [](const Screen& sc) { return sc.Contains("Menu Name"); };
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const Clock::time_point t0 = h->run->Send("\x1b[21~");
    auto at = h->run->ReadUntil({shown, 0ms, 5000ms});
    if (!at) {
      why = "the menu never showed";
      return std::nullopt;
    }
    ms.push_back(Seconds(*at - t0) * 1e3);
    h->run->Send("\x1b");
    if (!h->run->ReadUntil({[&](const Screen& sc) { return !shown(sc); }, 0ms, 5000ms})) {
      why = "the menu never closed";
      return std::nullopt;
    }
    // Keys some way apart, so each finds the host at rest.
    h->run->ReadSettled(150ms, 2000ms);
  }
  return ms;
}

// --- start-up ---------------------------------------------------------------------------

// From the start of the process to the batch that puts `until` on the screen, in milliseconds.
std::optional<double> MeasureStart(Setup& s, std::vector<std::string> argv, const std::vector<std::string>& env,
                                   const std::function<bool(const Screen&)>& until, const std::string& cwd,
                                   const std::function<void(const std::string&)>& cleanup, const std::string& id) {
  PtyRun::Options o;
  o.argv = std::move(argv);
  o.env = CleanEnvironment(s.home, s.path);
  SetEnvironment(o.env, env);
  o.cwd = cwd;
  std::unique_ptr<PtyRun> run = PtyRun::Start(o);
  if (!run) return std::nullopt;
  auto shown = run->ReadUntil({until, 0ms, 5000ms});
  std::optional<double> result;
  if (shown) result = Seconds(*shown - run->StartedAt()) * 1e3;
  run.reset();
  if (cleanup) cleanup(id);
  return result;
}

// --- tables ---------------------------------------------------------------------------

std::string Fixed(double v, int places = 1) {
  if (std::isnan(v)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

void Row(const std::vector<std::string>& cells) {
  std::string line = "|";
  for (const std::string& c : cells) line += " " + c + " |";
  std::puts(line.c_str());
}

void Header(const std::vector<std::string>& cells) {
  Row(cells);
  std::vector<std::string> rule(cells.size(), "---");
  Row(rule);
}

std::string SizeName(int cols, int rows) { return std::to_string(cols) + "x" + std::to_string(rows); }

// --- main ---------------------------------------------------------------------------------

std::set<std::string> List(const std::string& list) {
  std::set<std::string> out;
  size_t from = 0;
  while (from <= list.size()) {
    size_t comma = std::min(list.find(',', from), list.size());
    out.insert(list.substr(from, comma - from));
    from = comma + 1;
  }
  return out;
}

// "80x25,200x60" in the order given; empty when any item is not COLSxROWS.
std::vector<std::pair<int, int>> SizeList(const std::string& list) {
  std::vector<std::pair<int, int>> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    int cols = 0, rows = 0;
    char x = 0, more = 0;
    if (std::sscanf(item.c_str(), "%d%c%d%c", &cols, &x, &rows, &more) != 3 || x != 'x' || cols < 80 || rows < 24 ||
        cols > 1000 || rows > 1000) {
      return {};
    }
    out.emplace_back(cols, rows);
  }
  return out;
}

// The CPUs of "0,1" or "12-14", as taskset takes them; false when malformed.
bool CpuList(const std::string& list, cpu_set_t& set) {
  CPU_ZERO(&set);
  std::stringstream in(list);
  int count = 0;
  for (std::string item; std::getline(in, item, ',');) {
    int first = -1, last = -1;
    char dash = 0, more = 0;
    const int got = std::sscanf(item.c_str(), "%d%c%d%c", &first, &dash, &last, &more);
    if (got == 1) last = first;
    if (!(got == 1 || (got == 3 && dash == '-')) || first < 0 || last < first || last >= CPU_SETSIZE) return false;
    for (int c = first; c <= last; ++c, ++count) CPU_SET(c, &set);
  }
  return count > 0;
}

int Usage() {
  std::fputs("usage: qvbench --qvr PATH [--size 100M] [--runs N] [--work DIR]\n"
             "               [--only throughput,keys,memory,menus,startup,help,idle,popup] [--hosts NAME,...]\n"
             "               [--sizes 80x25,120x40,200x60] [--cpus LIST]\n", stderr);
  return 2;
}

int Main(int argc, char** argv) {
  Setup s;
  std::string work;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--qvr") {
      s.qvr = Absolute(value());
    } else if (a == "--size") {
      s.size = ParseSize(value());
    } else if (a == "--runs") {
      s.runs = std::atoi(value().c_str());
    } else if (a == "--work") {
      work = value();
    } else if (a == "--only") {
      s.only = List(value());
    } else if (a == "--hosts") {
      s.hosts = List(value());
    } else if (a == "--sizes") {
      s.sizes = SizeList(value());
      if (s.sizes.empty()) return Usage();
    } else if (a == "--cpus") {
      cpu_set_t set;
      if (!CpuList(value(), set)) return Usage();
      // Inherited by every host and program the bench starts.
      if (sched_setaffinity(0, sizeof set, &set) != 0) {
        std::perror("qvbench: --cpus");
        return 1;
      }
    } else {
      return Usage();
    }
  }
  if (s.qvr.empty() || access(s.qvr.c_str(), X_OK) != 0 || s.size == 0 || s.runs < 1) return Usage();

  std::string base = work.empty() ? "/tmp" : work;
  std::string tmpl = base + "/qvbench.XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("qvbench: work directory");
    return 1;
  }
  s.work = tmpl;
  s.home = s.work + "/home";
  mkdir(s.home.c_str(), 0700);
  WriteText(s.home + "/.bashrc", std::string("PS1='") + kPrompt + " '\nHISTFILE=/dev/null\n");
  s.path = DirName(s.qvr) + ":/usr/local/bin:/usr/bin:/bin";
  WriteText(s.work + "/bench.qvc", BenchConfigure());
  WriteText(s.work + "/bench.qvh", BenchHelp());

  std::vector<Host> hosts = Hosts(s);
  if (!s.hosts.empty()) {
    std::erase_if(hosts, [&](const Host& h) { return !s.hosts.count(h.name); });
  }
  cpu_set_t mine;
  const int cores = sched_getaffinity(0, sizeof mine, &mine) == 0 ? CPU_COUNT(&mine) : int(sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("# qvbench: %d cores, %s of output per run, %d runs (medians)\n\n", cores,
              (std::to_string(s.size >> 20) + " MiB").c_str(), s.runs);

  // Which hosts get to a prompt at all; the others are reported, not measured.
  for (Host& h : hosts) {
    if (!h.missing.empty()) continue;
    std::string why;
    if (!StartHosted(s, h, 80, 25, why)) h.missing = why;
  }
  std::puts("## Hosts\n");
  Header({"host", "state"});
  for (const Host& h : hosts) Row({h.name, h.missing.empty() ? "measured" : "missing: " + h.missing});
  std::puts("");
  auto ready = [](const Host& h) { return h.missing.empty(); };
  const Host* tmux = nullptr;
  const Host* relay = nullptr;
  for (const Host& h : hosts) {
    if (h.name == "tmux" && ready(h)) tmux = &h;
    if (h.name.rfind("script", 0) == 0 && ready(h)) relay = &h;
  }

  // --- throughput and memory ---
  if (s.Wants("throughput") || s.Wants("memory")) {
    s.plainFile = s.work + "/plain";
    s.colourFile = s.work + "/colour";
    if (!WriteWords(s.plainFile, s.size, false, 79, s.plain) || !WriteWords(s.colourFile, s.size, true, 79, s.colour)) {
      std::fputs("qvbench: cannot write the word files\n", stderr);
      return 1;
    }
    struct Key {
      std::string host;
      int cols;
      bool colour;
      bool operator<(const Key& o) const { return std::tie(host, cols, colour) < std::tie(o.host, o.cols, o.colour); }
    };
    std::map<Key, std::vector<Throughput>> results;
    std::map<Key, int> screensOff;
    std::map<std::pair<int, bool>, Screen> reference;
    std::map<std::string, std::string> failed;
    for (int run = 0; run < s.runs; ++run) {
      for (bool colour : {false, true}) {
        // One host after another, so a passing load on the machine touches
        // them all alike, and each host at both sizes back to back, so it
        // touches both of a host's sizes alike too. Each run begins one host
        // further on, so a slow spell of minutes does not fall on the same
        // neighbours in every run (the first run's first host is the direct
        // one, whose screens the others' are compared with).
        for (size_t i = 0; i < hosts.size(); ++i) {
          const Host& h = hosts[(i + size_t(run)) % hosts.size()];
          for (auto [cols, rows] : s.sizes) {
            if (!ready(h) || failed.count(h.name)) continue;
            std::string why;
            auto t = MeasureThroughput(s, h, cols, rows, colour ? s.colourFile : s.plainFile,
                                       colour ? s.colour : s.plain, why);
            if (!t) {
              failed[h.name] = why;
              continue;
            }
            if (h.exe.empty() && !reference.count({cols, colour})) reference[{cols, colour}] = t->screen;
            auto ref = reference.find({cols, colour});
            const bool comparable = !h.centred || (cols == 80 && rows == 25);
            if (comparable && ref != reference.end() && t->screen.RowsDiffering(ref->second) > 0) {
              ++screensOff[{h.name, cols, colour}];
              if (screensOff[{h.name, cols, colour}] == 1) {
                std::fprintf(stderr, "qvbench: %s at %s (%s) ends on another screen than the direct run:\n%s",
                             h.name.c_str(), SizeName(cols, rows).c_str(), colour ? "colour" : "plain",
                             t->screen.DiffAgainst(ref->second).c_str());
              }
            }
            std::fprintf(stderr, "qvbench: %s, %s %s: %.1f MB/s, CPU %.2f s\n", h.name.c_str(),
                         SizeName(cols, rows).c_str(), colour ? "colour" : "plain", t->mbps, t->cpuS);
            results[{h.name, cols, colour}].push_back(std::move(*t));
          }
        }
      }
      std::fprintf(stderr, "qvbench: throughput run %d of %d done\n", run + 1, s.runs);
    }
    auto mbps = [&](const std::string& host, int cols, bool colour) {
      std::vector<double> v;
      for (const Throughput& t : results[{host, cols, colour}]) v.push_back(t.mbps);
      return Median(v);
    };
    if (s.Wants("throughput")) {
      std::puts("## Output throughput (MB/s; the final screen compared with the direct run's)\n");
      std::vector<std::string> head{"host"};
      for (auto [cols, rows] : s.sizes) {
        head.push_back(SizeName(cols, rows) + " plain");
        head.push_back(SizeName(cols, rows) + " colour");
      }
      head.insert(head.end(), {"CPU s (80x25 plain)", "bytes out / in", "final screen"});
      Header(head);
      for (const Host& h : hosts) {
        if (!ready(h)) continue;
        std::vector<std::string> row{h.name};
        if (failed.count(h.name) && results.empty()) {
          row.push_back("failed: " + failed[h.name]);
          Row(row);
          continue;
        }
        int off = 0;
        for (auto [cols, rows] : s.sizes) {
          for (bool colour : {false, true}) {
            row.push_back(Fixed(mbps(h.name, cols, colour)));
            off += screensOff[{h.name, cols, colour}];
          }
        }
        std::vector<double> cpu, ratio;
        for (const Throughput& t : results[{h.name, 80, false}]) {
          cpu.push_back(t.cpuS);
          ratio.push_back(double(t.bytesOut) / double(s.plain.bytes));
        }
        row.push_back(h.exe.empty() ? "-" : Fixed(Median(cpu), 2));
        row.push_back(Fixed(Median(ratio), 2));
        row.push_back(failed.count(h.name) ? "failed: " + failed[h.name]
                                           : off == 0 ? "equal" : std::to_string(off) + " runs differ");
        Row(row);
      }
      std::puts("");
      std::puts("Ratios (medians; goal: qvr at least tmux, aiming at 1.5; at least half the plain relay;\n"
                "120x40 within 20% of 80x25):\n");
      std::vector<std::string> rhead{"ratio"};
      rhead.insert(rhead.end(), head.begin() + 1, head.begin() + 1 + 2 * long(s.sizes.size()));
      Header(rhead);
      for (const Host& h : hosts) {
        if (!h.isQvr || !ready(h)) continue;
        for (const Host* peer : {tmux, relay}) {
          if (!peer) continue;
          std::vector<std::string> row{h.name + " / " + peer->name};
          for (auto [cols, rows] : s.sizes) {
            for (bool colour : {false, true}) row.push_back(Fixed(mbps(h.name, cols, colour) / mbps(peer->name, cols, colour), 2));
          }
          Row(row);
        }
        if (s.sizes.size() >= 2) {
          std::vector<std::string> row{h.name + " " + SizeName(s.sizes[1].first, s.sizes[1].second) + " / " +
                                       SizeName(s.sizes[0].first, s.sizes[0].second)};
          for (bool colour : {false, true}) {
            row.push_back(Fixed(mbps(h.name, s.sizes[1].first, colour) / mbps(h.name, s.sizes[0].first, colour), 2));
          }
          Row(row);
        }
      }
      std::puts("");
    }
    if (s.Wants("memory")) {
      std::puts("## Resident memory of the host's processes (KiB; idle at the prompt, after the output)\n");
      Header({"host", "idle", "after output (largest)", "idle / tmux", "after / tmux"});
      auto rss = [&](const std::string& host, bool after) {
        std::vector<double> v;
        for (auto& [k, list] : results) {
          if (k.host != host) continue;
          for (const Throughput& t : list) v.push_back(double(after ? t.rssAfterKiB : t.rssIdleKiB));
        }
        if (v.empty()) return std::nan("");
        return after ? *std::max_element(v.begin(), v.end()) : Median(v);
      };
      for (const Host& h : hosts) {
        if (!ready(h) || h.exe.empty()) continue;
        std::vector<std::string> row{h.name, Fixed(rss(h.name, false), 0), Fixed(rss(h.name, true), 0)};
        row.push_back(tmux ? Fixed(rss(h.name, false) / rss(tmux->name, false), 2) : "-");
        row.push_back(tmux ? Fixed(rss(h.name, true) / rss(tmux->name, true), 2) : "-");
        Row(row);
      }
      std::puts("");
    }
  }

  // --- keystroke round trips ---
  if (s.Wants("keys")) {
    // Enough keys that the 99th percentile is not one or two hiccups of a busy machine.
    constexpr int kKeys = 2000;
    std::printf("## Keystroke round trip at the shell prompt, 80x25 (microseconds, %d keys a host)\n\n", kKeys);
    Header({"host", "median", "99th percentile", "median / tmux", "p99 / tmux", "CPU / key", "CPU / tmux"});
    std::vector<const Host*> measured;
    for (const Host& h : hosts) {
      if (ready(h)) measured.push_back(&h);
    }
    std::map<std::string, std::string> why;
    std::map<std::string, KeyTimes> got = MeasureKeys(s, measured, kKeys, why);
    for (const auto& [name, w] : why) Row({name, "failed: " + w, "", "", "", "", ""});
    for (const Host& h : hosts) {
      if (!got.count(h.name)) continue;
      const KeyTimes& k = got[h.name];
      const std::vector<double>& v = k.us;
      std::vector<std::string> row{h.name, Fixed(Median(v), 0), Fixed(Percentile(v, 99), 0)};
      bool peer = tmux && got.count(tmux->name);
      const KeyTimes* t = peer ? &got[tmux->name] : nullptr;
      row.push_back(peer ? Fixed(Median(v) / Median(t->us), 2) : "-");
      row.push_back(peer ? Fixed(Percentile(v, 99) / Percentile(t->us, 99), 2) : "-");
      const bool between = !h.exe.empty();
      row.push_back(between ? Fixed(k.cpuUs, 1) : "-");
      row.push_back(between && peer && t->cpuUs > 0 ? Fixed(k.cpuUs / t->cpuUs, 2) : "-");
      Row(row);
    }
    std::puts("");
  }

  // --- menu keys ---
  if (s.Wants("menus")) {
    std::puts("## Menu keys: an arrow key's frame (microseconds; Down and Up over nine rows, 160 keys)\n");
    Header({"terminal", "qvr frame", "dialog frame", "qvr CPU / key", "dialog CPU / key", "frame qvr / dialog",
            "CPU qvr / dialog"});
    std::string dialog = Which(s, "dialog");
    for (auto [cols, rows] : s.sizes) {
      std::string why;
      auto q = MeasureMenuKeys(s, s.qvr, {"qvr", "bench"}, {{"Press Return", "\r"}}, "Bench Menu", cols, rows, 160, why);
      std::optional<MenuKeys> d;
      std::string dwhy = "not installed";
      if (!dialog.empty()) {
        std::vector<std::string> argv{"dialog", "--menu", "Bench Menu", "20", "40", "12"};
        const char* items[] = {"Shell", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
        for (int i = 0; i < 9; ++i) {
          argv.push_back(std::to_string(i + 1));
          argv.push_back(items[i]);
        }
        d = MeasureMenuKeys(s, dialog, argv, {}, "Nine", cols, rows, 160, dwhy);
      }
      std::vector<std::string> row{SizeName(cols, rows)};
      row.push_back(q ? Fixed(q->frameUs, 0) : "failed: " + why);
      row.push_back(d ? Fixed(d->frameUs, 0) : "missing: " + dwhy);
      row.push_back(q ? Fixed(q->cpuUs, 0) : "-");
      row.push_back(d ? Fixed(d->cpuUs, 0) : "-");
      row.push_back(q && d ? Fixed(q->frameUs / d->frameUs, 2) : "-");
      row.push_back(q && d ? Fixed(q->cpuUs / d->cpuUs, 2) : "-");
      Row(row);
    }
    std::puts("");
  }

  // --- at rest ---
  if (s.Wants("idle")) {
    constexpr double kSeconds = 10;
    std::printf("## At rest at the shell prompt, 80x25 (%.0f s left alone)\n\n", kSeconds);
    Header({"host", "wake-ups / s", "CPU us / s"});
    for (const Host& h : hosts) {
      if (!ready(h) || h.exe.empty() || h.name.find("Action") != std::string::npos) continue;
      std::string why;
      auto idle = MeasureIdle(s, h, kSeconds, why);
      if (!idle) {
        Row({h.name, "failed: " + why, ""});
        continue;
      }
      Row({h.name, Fixed(idle->wakeupsPerS, 1), Fixed(idle->cpuUsPerS, 1)});
    }
    std::puts("");
  }

  // --- the pop-up ---
  if (s.Wants("popup")) {
    constexpr int kPopups = 40;
    std::printf("## The Hot Key to the menu's first frame, qvr /r at 80x25 (ms, %d pop-ups)\n\n", kPopups);
    Header({"host", "median", "90th percentile", "largest"});
    for (const Host& h : hosts) {
      if (!ready(h) || h.name != "qvr /r") continue;
      std::string why;
      auto ms = MeasurePopup(s, h, kPopups, why);
      if (!ms) {
        Row({h.name, "failed: " + why, "", ""});
        continue;
      }
      Row({h.name, Fixed(Median(*ms), 1), Fixed(Percentile(*ms, 90), 1),
           Fixed(*std::max_element(ms->begin(), ms->end()), 1)});
    }
    std::puts("");
  }

  // --- start-up ---
  if (s.Wants("startup")) {
    const int n = 20;
    std::puts("## Start-up, 80x25 (milliseconds, median of 20)\n");
    Header({"what", "until", "ms", "against", "ratio"});
    auto median = [&](const std::function<std::optional<double>()>& once) {
      std::vector<double> v;
      for (int i = 0; i < n; ++i) {
        if (auto t = once()) v.push_back(*t);
      }
      return v.size() == size_t(n) ? Median(v) : std::nan("");
    };
    auto box = [](const std::string& text) { return [text](const Screen& sc) { return sc.Contains(text); }; };
    // A named Configure found along PATH from another directory: the search the start-up makes.
    std::string elsewhere = s.work + "/elsewhere", onPath = s.work + "/onpath";
    mkdir(elsewhere.c_str(), 0755);
    mkdir(onPath.c_str(), 0755);
    WriteText(onPath + "/pathcfg.qvc", BenchConfigure());
    WriteText(onPath + "/pathcfg.qvh", BenchHelp());
    const std::vector<std::string> alongPath{"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:" +
                                             DirName(s.qvr) + ":" + onPath};
    std::string dialog = Which(s, "dialog");
    const std::string first = "Press Return (NON-TSR MODE)";
    // In turn, so a passing load on the machine touches each alike.
    std::vector<double> dv, qv, qnv;
    for (int i = 0; i < n; ++i) {
      if (!dialog.empty()) {
        if (auto t = MeasureStart(s, {"dialog", "--msgbox", "qvbench box", "6", "30"}, {}, box("qvbench box"),
                                  s.work, nullptr, "")) {
          dv.push_back(*t);
        }
      }
      if (auto t = MeasureStart(s, {"qvr"}, {}, box(first), s.work, nullptr, "")) qv.push_back(*t);
      if (auto t = MeasureStart(s, {"qvr", "pathcfg"}, alongPath, box(first), elsewhere, nullptr, "")) qnv.push_back(*t);
    }
    auto all = [&](const std::vector<double>& v) { return v.size() == size_t(n) ? Median(v) : std::nan(""); };
    double d = all(dv), q = all(qv), qn = all(qnv);
    std::string dname = dialog.empty() ? "dialog --msgbox (missing)" : "dialog --msgbox";
    Row({"dialog --msgbox", "its box", Fixed(d, 2), "", ""});
    Row({"qvr", "the start-up box", Fixed(q, 2), dname, Fixed(q / d, 2)});
    Row({"qvr NAME (found along PATH)", "the start-up box", Fixed(qn, 2), dname, Fixed(qn / d, 2)});
    std::map<std::string, double> prompt;
    for (const Host& h : hosts) {
      if (!ready(h) || h.exe.empty() || h.name.find("Action") != std::string::npos) continue;
      prompt[h.name] = median([&]() -> std::optional<double> {
        std::string id = s.NextId();
        std::vector<std::string> env = h.env;
        // The steps on the way (a start-up box) are part of its start.
        size_t step = 0;
        auto until = [&](const Screen& sc) { return AtPrompt(sc) || (step < h.steps.size() && sc.Contains(h.steps[step].waitFor)); };
        PtyRun::Options o;
        o.argv = h.argv(id);
        o.env = CleanEnvironment(s.home, s.path);
        SetEnvironment(o.env, env);
        o.cwd = s.work;
        std::unique_ptr<PtyRun> run = PtyRun::Start(o);
        if (!run) return std::nullopt;
        std::optional<Clock::time_point> at;
        while ((at = run->ReadUntil({until, 0ms, 5000ms})) && !AtPrompt(run->Snapshot())) run->Send(h.steps[step++].send);
        std::optional<double> result;
        if (at) result = Seconds(*at - run->StartedAt()) * 1e3;
        run.reset();
        if (h.cleanup) h.cleanup(id);
        return result;
      });
    }
    for (auto& [name, ms] : prompt) {
      bool against = tmux && name != tmux->name && prompt.count(tmux->name);
      Row({name, "the shell's first prompt", Fixed(ms, 2), against ? "tmux new-session" : "",
           against ? Fixed(ms / prompt[tmux->name], 2) : ""});
    }
    std::puts("");
  }

  // --- help ---
  if (s.Wants("help")) {
    std::puts("## Help: ReIndexHelp on a 50 MB Help File of 100,000 records\n");
    HelpFigures f = MeasureHelp(s.work + "/help", 50'000'000, 100'000);
    Header({"what", "ms", "against", "ratio"});
    Row({"one buffered read of the file", Fixed(f.readMs, 1), "", ""});
    Row({"ReIndexHelp", Fixed(f.reindexMs, 1), "the read", Fixed(f.reindexMs / f.readMs, 2)});
    if (f.indexWriteMs > 0) {
      Row({"of it: the index written to disk alone (fsync)", Fixed(f.indexWriteMs, 1), "ReIndexHelp",
           Fixed(f.indexWriteMs / f.reindexMs, 2)});
    }
    Row({"index check", f.indexOk ? "100,000 pairs, last topic in place" : "WRONG: " + f.indexProblem, "", ""});
    Row({"lookup of the last topic", f.lookupShown ? Fixed(f.lookupMs, 1) : "n/a: " + f.lookupProblem, "50 ms",
         f.lookupShown ? Fixed(f.lookupMs / 50, 2) : "-"});
    std::puts("");
  }

  Quietly("rm -rf '" + s.work + "'");
  return 0;
}

}  // namespace
}  // namespace qv::bench

int main(int argc, char** argv) { return qv::bench::Main(argc, argv); }
