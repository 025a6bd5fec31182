// The program as a user's terminal sees it: the real executable in an 80 x 25 pseudo-terminal,
// keys and mouse reports sent as an xterm-compatible terminal sends them.
#include <sched.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench.h"
#include "bench_pty.h"

namespace qelm::bench {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kEsc = "\x1b";
// The left button pressed on the first menu item, and let go far from the menu.
constexpr std::string_view kPressOnFirstItem = "\x1b[<0;30;8M";
constexpr std::string_view kReleaseAway = "\x1b[<0;5;20m";

// The main menu's bar: six items from row 8, 23 cells wide from column 28. The item taken shows
// yellow on red, the others white on blue (palette indexes of the backgrounds, or the text
// console's own red and blue in true colour).
constexpr int kMenuRow = 8, kMenuColumn = 28, kMenuLastColumn = 50;
constexpr int kRedBackground = 1, kBlueBackground = 4;
constexpr int kRedRgb = 0xAA0000, kBlueRgb = 0x0000AA;
constexpr std::string_view kMenuItems[] = {" Записать новый вопрос",  " Просмотреть вопросы",
                                           " Выбрать активную тему ", " Просмотр тестов",
                                           " Удалить вопрос",         " Выход"};

// The two colour modes of the terminal side, as the environment chooses them.
struct ColourMode {
  const char* name;
  std::vector<std::string> env;
  bool trueColour;
  // The SGRs of a highlight move: the old item's row to white on blue, the new one's to yellow
  // on red, each from the other's colours.
  std::string_view toPlain, toSelected;
};
const ColourMode kSixteen = {
    "16 colours", {"TERM=xterm-256color"}, false, "\x1b[97;44m", "\x1b[93;41m"};
const ColourMode kTrueColour = {"true colour",
                                {"TERM=xterm-256color", "COLORTERM=truecolor"},
                                true,
                                "\x1b[38;2;255;255;255;48;2;0;0;170m",
                                "\x1b[38;2;255;255;85;48;2;170;0;0m"};

// The least bytes that move the highlight from item `from` to item `to`: for each of the two
// rows a cursor move to its first cell, one SGR, and the UTF-8 of its 23 cells.
std::size_t LeastMoveBytes(const ColourMode& mode, int from, int to) {
  const auto row = [](int item) {
    std::string_view text = kMenuItems[item];
    std::size_t cells = 0;
    for (const unsigned char c : text) cells += (c & 0xC0) != 0x80;
    const std::string cup =
        "\x1b[" + std::to_string(kMenuRow + item) + ";" + std::to_string(kMenuColumn) + "H";
    return cup.size() + text.size() + (kMenuLastColumn - kMenuColumn + 1 - cells);
  };
  return row(from) + row(to) + mode.toPlain.size() + mode.toSelected.size();
}

// That least for each move of a cycle of the key sessions: six Down keys, six Up keys.
std::vector<double> LeastMoveCycle(const ColourMode& mode) {
  std::vector<double> least;
  int selected = 0;
  for (int k = 0; k < 12; ++k) {
    const int next = (selected + ((k / 6) % 2 == 0 ? 1 : 5)) % 6;
    least.push_back(static_cast<double>(LeastMoveBytes(mode, selected, next)));
    selected = next;
  }
  return least;
}

// Quiet long enough to be sure that the program has written all it means to: longer than one
// pass of its key wait.
constexpr int kQuietMs = 60;

bool MenuShown(const Pty& p, int selected = 0, bool trueColour = false) {
  if (p.RowText(13).find("Выход") == std::string::npos) return false;
  for (int k = 0; k < 6; ++k) {
    const bool red = k == selected;
    const int want =
        trueColour ? (red ? kRedRgb : kBlueRgb) : (red ? kRedBackground : kBlueBackground);
    const auto background = [&](int column) {
      return trueColour ? p.BackgroundRgb(column, kMenuRow + k)
                        : p.Background(column, kMenuRow + k);
    };
    if (background(kMenuColumn) != want || background(kMenuLastColumn) != want) return false;
  }
  return true;
}

bool StartEditor(const Options& o, const std::string& dir, Pty& p, std::string& why,
                 const ColourMode& mode = kSixteen) {
  if (!p.Start({o.editor}, dir, mode.env)) {
    why = p.Error();
    return false;
  }
  if (!p.WaitFor([&mode](const Pty& s) { return MenuShown(s, 0, mode.trueColour); })) {
    why = "the main menu did not appear";
    return false;
  }
  return true;
}

std::string PrepareWorkDir(const Options& o) {
  const fs::path dir = fs::path(o.scratchDir) / "bank";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(fs::path(o.sourceDir) / "examples", dir, fs::copy_options::recursive);
  return dir.string();
}

Figure Missing(std::string key, std::string what, std::string why) {
  Figure f;
  f.key = std::move(key);
  f.what = std::move(what);
  f.value = NAN;
  f.pass = false;
  f.note = "not measured: " + why;
  return f;
}

std::string Noise(const std::vector<double>& runs, const char* unit) {
  char text[160];
  std::snprintf(text, sizeof text, "%zu runs, %s to %s %s (spread %.0f%%)", runs.size(),
                Format(*std::min_element(runs.begin(), runs.end())).c_str(),
                Format(Maximum(runs)).c_str(), unit, SpreadPercent(runs));
  return text;
}

// --- Start-up, the first frame, a lone Esc and the memory at the menu ---

struct StartRun {
  double startupMs = NAN;
  double frameBytes = NAN;
  double lateBytes = 0;  // written after the menu was complete, before the program went quiet
  double escActMs = NAN;
  double escExitMs = NAN;
  double peakRssKib = NAN;
};

bool RunStartSession(const Options& o, const std::string& dir, StartRun& run, std::string& why) {
  Pty p;
  if (!StartEditor(o, dir, p, why)) return false;
  const Clock::time_point complete = p.LastOutputTime();
  const std::size_t atComplete = p.Output().size();
  p.Settle(200);
  run.startupMs = MicrosBetween(p.StartTime(), complete) / 1000;
  run.frameBytes = static_cast<double>(p.Output().size());
  run.lateBytes = static_cast<double>(p.Output().size() - atComplete);

  const ProcessUsage usage = ReadUsage(p.Pid());
  if (usage.ok) run.peakRssKib = static_cast<double>(usage.peakRssKib);

  const Clock::time_point sent = Clock::now();
  const double act = p.SendAndTimeFirstOutput(kEsc);
  const int status = p.WaitExit();
  if (act < 0 || status != 0) {
    why = "a lone Esc did not end the program (status " + std::to_string(status) + ")";
    return false;
  }
  run.escActMs = act / 1000;
  run.escExitMs = MicrosBetween(sent, p.ExitTime()) / 1000;
  return true;
}

void MeasureStart(const Options& o, const std::string& dir, Report& report) {
  std::vector<StartRun> runs;
  std::string why;
  for (int k = 0; k < o.sessions; ++k) {
    StartRun run;
    if (!RunStartSession(o, dir, run, why)) break;
    runs.push_back(run);
  }
  if (runs.empty()) {
    report.Add(Missing("startup_ms", "start-up to the full first frame", why));
    report.Add(Missing("esc_exit_ms", "lone Esc to the program's exit", why));
    return;
  }
  auto column = [&runs](double StartRun::*field) {
    std::vector<double> v;
    for (const StartRun& r : runs) v.push_back(r.*field);
    return v;
  };

  const std::vector<double> startup = column(&StartRun::startupMs);
  Figure& s = report.Add("startup_ms", "start-up to the full first frame", Median(startup), "ms");
  s.target = "<= 10 ms";
  s.pass = s.value <= 10;
  s.note = Noise(startup, "ms");

  const std::vector<double> bytes = column(&StartRun::frameBytes);
  Figure& b = report.Add("first_frame_bytes", "bytes of the first frame", Median(bytes), "B");
  b.target = "<= 3072 B";
  b.pass = Maximum(bytes) <= 3072;
  const double late = Maximum(column(&StartRun::lateBytes));
  b.note = "the largest of " + std::to_string(bytes.size()) + " runs: " + Format(Maximum(bytes)) +
           " B; written after the menu was complete: " + Format(late) + " B";

  const std::vector<double> act = column(&StartRun::escActMs);
  const std::vector<double> exit = column(&StartRun::escExitMs);
  Figure& e = report.Add("esc_exit_ms", "lone Esc to the program's exit", Median(exit), "ms");
  e.target = "<= 50 ms";
  e.pass = e.value <= 50;
  e.note = Noise(exit, "ms") + "; first output (the terminal given back) after " +
           Format(Median(act)) + " ms";

  const std::vector<double> rss = column(&StartRun::peakRssKib);
  Figure& m =
      report.Add("peak_rss_menu_kib", "peak resident memory, main menu", Median(rss), "KiB");
  m.target = "<= 2048 KiB";
  m.pass = Maximum(rss) <= 2048;
  m.note = "VmHWM just before the Esc; " + Noise(rss, "KiB");
}

// --- Keys on the main menu, and the raw echo program beside them ---

struct KeyRuns {
  std::vector<double> bytes;
  std::vector<double> latencyUs;
  int repaints = 0;  // outputs that cleared the screen
  int sessions = 0;
};

// What the keys of one session cost the process that answered them: processor time (schedstat's
// run time over the keys and the quiet after each) or, in a session of its own, system calls.
struct KeyCost {
  double cpuUs = NAN;
  double calls = NAN;
  std::vector<double> keyUs;  // each key's processor time, where it is taken key by key
};

// Measures the cost of the keys that `keys` sends: the processor time, or with countCalls the
// system calls (under a tracer, which slows the process down: its time is then no figure).
bool CostOfKeys(const Pty& p, int keys, bool countCalls, KeyCost& cost, std::string& why,
                const std::function<bool()>& sendKeys) {
  SyscallCounter counter;
  if (countCalls && !counter.Start(p.Pid())) {
    why = counter.Error();
    return false;
  }
  const ProcessUsage before = ReadUsage(p.Pid());
  if (!sendKeys()) return false;
  const ProcessUsage after = ReadUsage(p.Pid());
  if (countCalls) {
    const long long calls = counter.Stop();
    if (calls < 0) {
      why = "the system calls could not be counted";
      return false;
    }
    cost.calls = static_cast<double>(calls) / keys;
  } else if (before.ok && after.ok) {
    cost.cpuUs = static_cast<double>(after.cpuNs - before.cpuNs) / 1000 / keys;
  }
  return true;
}

// The median and the largest bytes of a highlight move, the median beside the least that the
// colour mode allows.
void AddKeyBytes(Report& report, const KeyRuns& runs, const ColourMode& mode,
                 const std::string& key, const std::string& what) {
  const double firstFrame = 3072;
  std::vector<double> cycle = LeastMoveCycle(mode);
  std::sort(cycle.begin(), cycle.end());
  const double least = cycle[cycle.size() / 2];  // the upper of the two middle moves
  Figure& med = report.Add(key + "_median", what + ", median", Median(runs.bytes), "B");
  med.reference = least;
  med.referenceWhat = "least";
  med.target = "<= " + Format(least) + " B";
  med.pass = med.value <= least;
  med.note = std::to_string(runs.bytes.size()) + " keys in " + std::to_string(runs.sessions) +
             " sessions, " + Format(*std::min_element(runs.bytes.begin(), runs.bytes.end())) +
             " to " + Format(Maximum(runs.bytes)) + " B; the least of a cycle " +
             Format(cycle.front()) + " to " + Format(cycle.back()) + " B";
  Figure& max = report.Add(key + "_max", what + ", maximum", Maximum(runs.bytes), "B");
  max.target = "no full repaint";
  max.pass = runs.repaints == 0 && max.value < firstFrame / 4;
  max.note = std::to_string(runs.repaints) + " outputs cleared the screen";
}

// One key of a session: six Down keys go round the menu once, six Up keys back again.
std::string_view KeyOf(int k) {
  return (k / 6) % 2 == 0 ? kDown : kUp;
}

// Key k to the editor after a quiet: timed to its first output, and the highlight checked to
// have moved. selected is the item highlighted before, then after.
bool EditorKey(Pty& p, int k, int& selected, KeyRuns& runs, const ColourMode& mode,
               std::string& why) {
  p.Settle(kQuietMs);
  const std::size_t before = p.Output().size();
  const double us = p.SendAndTimeFirstOutput(KeyOf(k));
  p.Settle(kQuietMs);
  selected = (selected + (KeyOf(k) == kDown ? 1 : 5)) % 6;
  if (us < 0 || !MenuShown(p, selected, mode.trueColour)) {
    why = "the highlight did not move to item " + std::to_string(selected + 1) + " in " + mode.name;
    return false;
  }
  const std::string_view out = std::string_view(p.Output()).substr(before);
  runs.bytes.push_back(static_cast<double>(out.size()));
  runs.latencyUs.push_back(us);
  if (out.find("\x1b[2J") != std::string_view::npos) ++runs.repaints;
  return true;
}

// The same key to the echo program: timed to its first output, then waited for whole.
bool EchoKey(Pty& p, int k, std::vector<double>& latencyUs, std::string& why) {
  p.Settle(kQuietMs);
  const std::size_t before = p.Output().size();
  const double us = p.SendAndTimeFirstOutput(KeyOf(k));
  if (us < 0) {
    why = "no echo";
    return false;
  }
  p.WaitFor([before](const Pty& s) { return s.Output().size() >= before + 3; }, 1000);
  p.Settle(kQuietMs);
  latencyUs.push_back(us);
  return true;
}

bool StartEcho(const Options& o, const std::string& dir, Pty& p, std::string& why) {
  if (!p.Start({o.echo}, dir, {"TERM=xterm-256color"})) {
    why = p.Error();
    return false;
  }
  if (!p.WaitFor([](const Pty& s) { return !s.Output().empty(); })) {
    why = "the echo program did not start";
    return false;
  }
  return true;
}

void StopEcho(Pty& p) {
  p.Send("q");
  p.WaitExit();
}

// The editor's keys alone: their bytes, or under a tracer their system calls.
bool RunKeySession(const Options& o, const std::string& dir, KeyRuns& runs, KeyCost& cost,
                   std::string& why, const ColourMode& mode = kSixteen, bool countCalls = false) {
  Pty p;
  if (!StartEditor(o, dir, p, why, mode)) return false;
  p.Settle(200);
  const auto sendKeys = [&] {
    int selected = 0;
    for (int k = 0; k < o.keys; ++k) {
      if (!EditorKey(p, k, selected, runs, mode, why)) return false;
    }
    return true;
  };
  return CostOfKeys(p, o.keys, countCalls, cost, why, sendKeys);
}

// The echo program's keys alone, under a tracer.
bool CountEchoCalls(const Options& o, const std::string& dir, KeyCost& cost, std::string& why) {
  Pty p;
  if (!StartEcho(o, dir, p, why)) return false;
  std::vector<double> unused;
  const auto sendKeys = [&] {
    for (int k = 0; k < o.keys; ++k) {
      if (!EchoKey(p, k, unused, why)) return false;
    }
    return true;
  };
  if (!CostOfKeys(p, o.keys, true, cost, why, sendKeys)) return false;
  StopEcho(p);
  return true;
}

// Where the processors differ (what else runs on each, and beside it), two programs on two of
// them differ too. So the two share one processor and the benchmark keeps to another, for as
// long as the session lasts; with a single processor allowed, all stay where they are.
class SharedProcessor {
 public:
  SharedProcessor() {
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0 || CPU_COUNT(&saved_) < 2) return;
    const int here = sched_getcpu();
    if (here < 0 || !CPU_ISSET(here, &saved_)) return;
    for (int cpu = 0; cpu < CPU_SETSIZE && programs_ < 0; ++cpu) {
      if (CPU_ISSET(cpu, &saved_) && cpu != here) programs_ = cpu;
    }
    cpu_set_t mine;
    CPU_ZERO(&mine);
    CPU_SET(here, &mine);
    pinned_ = sched_setaffinity(0, sizeof mine, &mine) == 0;
  }
  ~SharedProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  SharedProcessor(const SharedProcessor&) = delete;
  SharedProcessor& operator=(const SharedProcessor&) = delete;
  void Take(pid_t pid) const {
    if (!pinned_ || programs_ < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(programs_, &set);
    sched_setaffinity(pid, sizeof set, &set);
  }

 private:
  cpu_set_t saved_{};
  int programs_ = -1;
  bool pinned_ = false;
};

// The editor and the echo program side by side on one processor, each key sent to one and then
// to the other, so that both meet the machine in the same moments: a machine shared with other
// work changes its speed from second to second, which sessions taken one after the other would
// put into the comparison. Each program's processor time is its own over each key and the quiet
// after it.
bool RunPairedSession(const Options& o, const std::string& dir, KeyRuns& runs,
                      std::vector<double>& echoLatencyUs, KeyCost& cost, KeyCost& echoCost,
                      std::string& why) {
  const SharedProcessor processor;
  Pty editor, echo;
  if (!StartEditor(o, dir, editor, why) || !StartEcho(o, dir, echo, why)) return false;
  processor.Take(editor.Pid());
  processor.Take(echo.Pid());
  editor.Settle(200);
  // Each program's run time over each of its keys, from the quiet before the key to the quiet
  // after it, read while it sleeps (the run time of a sleeping process is exact).
  const auto timed = [](Pty& p, KeyCost& c, const std::function<bool()>& key) {
    const ProcessUsage before = ReadUsage(p.Pid());
    if (!key()) return false;
    const ProcessUsage after = ReadUsage(p.Pid());
    if (before.ok && after.ok)
      c.keyUs.push_back(static_cast<double>(after.cpuNs - before.cpuNs) / 1000);
    return true;
  };
  int selected = 0;
  for (int k = 0; k < o.keys; ++k) {
    if (!timed(editor, cost, [&] { return EditorKey(editor, k, selected, runs, kSixteen, why); }) ||
        !timed(echo, echoCost, [&] { return EchoKey(echo, k, echoLatencyUs, why); })) {
      return false;
    }
  }
  cost.cpuUs = Median(cost.keyUs);
  echoCost.cpuUs = Median(echoCost.keyUs);
  StopEcho(echo);
  return true;
}

void MeasureKeys(const Options& o, const std::string& dir, Report& report) {
  KeyRuns runs;
  std::vector<double> echo;
  std::vector<double> medianPerSession, echoMedianPerSession;
  std::string why;
  std::vector<double> cpuUs, echoCpuUs;  // the medians of the sessions
  std::vector<double> keyUs, echoKeyUs;  // every key's
  for (int k = 0; k < o.keySessions && why.empty(); ++k) {
    // Both programs in each session, a key to one and then to the other (RunPairedSession).
    KeyRuns one;
    std::vector<double> oneEcho;
    KeyCost cost, echoCost;
    if (!RunPairedSession(o, dir, one, oneEcho, cost, echoCost, why)) break;
    cpuUs.push_back(cost.cpuUs);
    echoCpuUs.push_back(echoCost.cpuUs);
    keyUs.insert(keyUs.end(), cost.keyUs.begin(), cost.keyUs.end());
    echoKeyUs.insert(echoKeyUs.end(), echoCost.keyUs.begin(), echoCost.keyUs.end());
    medianPerSession.push_back(Median(one.latencyUs));
    echoMedianPerSession.push_back(Median(oneEcho));
    runs.bytes.insert(runs.bytes.end(), one.bytes.begin(), one.bytes.end());
    runs.latencyUs.insert(runs.latencyUs.end(), one.latencyUs.begin(), one.latencyUs.end());
    runs.repaints += one.repaints;
    echo.insert(echo.end(), oneEcho.begin(), oneEcho.end());
  }
  if (runs.bytes.empty() || echo.empty()) {
    report.Add(Missing("key_bytes_median", "bytes per Down/Up on the main menu", why));
    report.Add(Missing("key_latency_median_us", "key to first output, median", why));
    return;
  }

  runs.sessions = static_cast<int>(medianPerSession.size());
  AddKeyBytes(report, runs, kSixteen, "key_bytes", "bytes per Down/Up on the main menu");

  // The same keys where the terminal has true colour: only the colours are longer.
  KeyRuns trueColour;
  std::string trueWhy;
  for (int k = 0; k < o.keySessions && trueWhy.empty(); ++k) {
    KeyRuns one;
    KeyCost unused;
    if (!RunKeySession(o, dir, one, unused, trueWhy, kTrueColour)) break;
    trueColour.bytes.insert(trueColour.bytes.end(), one.bytes.begin(), one.bytes.end());
    trueColour.repaints += one.repaints;
    ++trueColour.sessions;
  }
  if (trueColour.bytes.empty()) {
    report.Add(Missing("key_bytes_truecolour_median", "bytes per Down/Up in true colour", trueWhy));
  } else {
    AddKeyBytes(report, trueColour, kTrueColour, "key_bytes_truecolour",
                "bytes per Down/Up in true colour");
  }

  const double p50 = Median(runs.latencyUs), e50 = Median(echo);
  const double p90 = Percentile(runs.latencyUs, 90), e90 = Percentile(echo, 90);
  Figure& l50 = report.Add("key_latency_median_us", "key to first output, median", p50, "us");
  l50.reference = e50;
  l50.referenceWhat = "raw echo";
  l50.ratio = false;
  l50.target = "<= echo + 100 us";
  l50.pass = p50 <= e50 + 100;
  l50.note = "difference " + Format(p50 - e50) + " us; session medians " +
             Noise(medianPerSession, "us") + "; echo's " + Noise(echoMedianPerSession, "us");
  Figure& l90 = report.Add("key_latency_p90_us", "key to first output, 90th percentile", p90, "us");
  l90.reference = e90;
  l90.referenceWhat = "raw echo";
  l90.ratio = false;
  l90.target = "<= echo + 100 us";
  l90.pass = p90 <= e90 + 100;
  l90.note = "difference " + Format(p90 - e90) + " us";

  // The median of every key's time: a key that other work on the machine slowed down moves it
  // no more than any other key, where it would move a mean as far as it likes.
  const double cpu = Median(keyUs), echoCpu = Median(echoKeyUs);
  Figure& c = report.Add("key_cpu_us", "processor time per Down/Up on the main menu", cpu, "us");
  c.reference = echoCpu;
  c.referenceWhat = "raw echo";
  c.target = "<= 1.3x";
  c.pass = cpu <= 1.3 * echoCpu;
  const auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v) sum += x;
    return v.empty() ? NAN : sum / static_cast<double>(v.size());
  };
  c.note =
      "run time over each key and the quiet after it, on one processor beside the echo, "
      "the median of " +
      std::to_string(keyUs.size()) + " keys (mean " + Format(mean(keyUs)) + " us, echo's " +
      Format(mean(echoKeyUs)) + " us); the sessions' medians " + Noise(cpuUs, "us") + "; echo's " +
      Noise(echoCpuUs, "us");

  // The system calls, in a session of each under a tracer.
  KeyRuns unused;
  KeyCost calls, echoCalls;
  std::string callsWhy;
  if (!RunKeySession(o, dir, unused, calls, callsWhy, kSixteen, true) ||
      !CountEchoCalls(o, dir, echoCalls, callsWhy)) {
    report.Add(Missing("key_syscalls", "system calls per Down/Up on the main menu", callsWhy));
    return;
  }
  Figure& n =
      report.Add("key_syscalls", "system calls per Down/Up on the main menu", calls.calls, "");
  n.reference = echoCalls.calls;
  n.referenceWhat = "raw echo";
  n.ratio = false;
  n.target = "<= 4";
  n.pass = n.value <= 4;
  n.note = "counted by a tracer over " + std::to_string(o.keys) +
           " keys; the echo program reads and writes each of a key's 3 bytes apart";
}

// --- Waiting states: processor time while nothing happens ---

struct IdleState {
  const char* key;
  const char* what;
};
constexpr IdleState kStates[] = {
    {"idle_menu", "idle: main menu"},
    {"idle_mouse_hold", "idle: mouse button held on a menu item"},
    {"idle_screen_bar", "idle: choice bar in the results viewer"},
    {"idle_readline", "idle: topic number prompt (ReadLine)"},
    {"idle_browse_key", "idle: browse screen's key wait"},
};
constexpr int kStateCount = static_cast<int>(std::size(kStates));

struct Idle {
  double cpuPercent = NAN;   // from the scheduler's nanoseconds
  double tickPercent = NAN;  // from utime + stime
  double wakeupsPerSecond = NAN;
  double bytes = NAN;  // written while nothing happened
};

Idle MeasureIdle(Pty& p, int seconds) {
  Idle idle;
  p.Settle(200);
  const std::size_t before = p.Output().size();
  const ProcessUsage a = ReadUsage(p.Pid());
  const Clock::time_point t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const ProcessUsage b = ReadUsage(p.Pid());
  const double elapsedS = MicrosBetween(t0, Clock::now()) / 1e6;
  if (!a.ok || !b.ok) return idle;
  p.Settle(20);
  idle.cpuPercent = static_cast<double>(b.cpuNs - a.cpuNs) / 1e9 / elapsedS * 100;
  idle.tickPercent = static_cast<double>(b.cpuTicks - a.cpuTicks) /
                     static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsedS * 100;
  idle.wakeupsPerSecond = static_cast<double>(b.wakeups - a.wakeups) / elapsedS;
  idle.bytes = static_cast<double>(p.Output().size() - before);
  return idle;
}

bool RunIdleSession(const Options& o, const std::string& dir, Idle (&out)[kStateCount],
                    double& peakRssKib, std::string& why) {
  Pty p;
  if (!StartEditor(o, dir, p, why)) return false;
  auto fail = [&why](const char* step) {
    why = step;
    return false;
  };

  out[0] = MeasureIdle(p, o.idleSeconds);

  p.Send(kPressOnFirstItem);
  p.Settle(100);
  out[1] = MeasureIdle(p, o.idleSeconds);
  p.Send(kReleaseAway);
  p.Settle(kQuietMs);
  if (!MenuShown(p)) return fail("the menu did not stay after a release away from it");

  // The results viewer: a day's journal, its first page and the bar below it.
  p.Send(std::string(kDown) + std::string(kDown) + std::string(kDown) + "\r");
  if (!p.WaitForText(3, "введите дату")) return fail("the results viewer did not ask the day");
  p.Send("25.06\r");
  if (!p.WaitForText(23, "Для продолжения")) return fail("the journal's page did not appear");
  out[2] = MeasureIdle(p, o.idleSeconds);
  p.Send(kEsc);
  if (!p.WaitFor([](const Pty& s) { return MenuShown(s); })) return fail("no menu after Esc");

  // Browsing: the topic number prompt, then the first question's page.
  p.Settle(kQuietMs);
  p.Send(std::string(kDown) + "\r");
  if (!p.WaitForText(22, "Введите номер темы")) return fail("no topic number prompt");
  out[3] = MeasureIdle(p, o.idleSeconds);
  p.Send("1\r");
  if (!p.WaitForText(2, "Просмотр темы")) return fail("the topic's first question did not show");
  out[4] = MeasureIdle(p, o.idleSeconds);
  p.Send(kEsc);
  if (!p.WaitFor([](const Pty& s) { return MenuShown(s); })) return fail("no menu after Esc");

  p.Settle(kQuietMs);
  const ProcessUsage usage = ReadUsage(p.Pid());
  if (usage.ok) peakRssKib = static_cast<double>(usage.peakRssKib);
  p.Send(kEsc);
  p.WaitExit();
  return true;
}

void MeasureIdleStates(const Options& o, const std::string& dir, Report& report) {
  std::vector<Idle> runs[kStateCount];
  std::vector<double> rss;
  std::string why;
  for (int k = 0; k < o.idleSessions; ++k) {
    Idle one[kStateCount];
    double peak = NAN;
    if (!RunIdleSession(o, dir, one, peak, why)) break;
    for (int s = 0; s < kStateCount; ++s) runs[s].push_back(one[s]);
    rss.push_back(peak);
  }
  for (int s = 0; s < kStateCount; ++s) {
    if (runs[s].empty()) {
      report.Add(Missing(kStates[s].key, kStates[s].what, why));
      continue;
    }
    std::vector<double> cpu, ticks, wakeups, bytes;
    for (const Idle& i : runs[s]) {
      cpu.push_back(i.cpuPercent);
      ticks.push_back(i.tickPercent);
      wakeups.push_back(i.wakeupsPerSecond);
      bytes.push_back(i.bytes);
    }
    Figure& f = report.Add(std::string(kStates[s].key) + "_cpu_percent", kStates[s].what,
                           Median(cpu), "% CPU");
    f.target = "<= 0.1 %";
    f.pass = f.value <= 0.1;
    f.note = Noise(cpu, "%") + "; utime+stime " + Format(Median(ticks)) + " %; " +
             Format(Median(wakeups)) + " wake-ups/s; " + Format(Maximum(bytes)) +
             " B written while waiting";
  }
  if (!rss.empty()) {
    Figure& m = report.Add("peak_rss_kib", "peak resident memory, after every screen above",
                           Median(rss), "KiB");
    m.target = "<= 2048 KiB";
    m.pass = Maximum(rss) <= 2048;
    m.note = "VmHWM before the last Esc; " + Noise(rss, "KiB");
  }
}

}  // namespace

bool MeasureTerminal(const Options& o, Report& report) {
  const std::string dir = PrepareWorkDir(o);
  std::fprintf(stderr, "start-up, first frame and lone Esc: %d sessions\n", o.sessions);
  MeasureStart(o, dir, report);
  std::fprintf(stderr, "keys: %d sessions of %d keys, beside the raw echo program\n", o.keySessions,
               o.keys);
  MeasureKeys(o, dir, report);
  std::fprintf(stderr, "waiting states: %d sessions of %d x %d s\n", o.idleSessions, kStateCount,
               o.idleSeconds);
  MeasureIdleStates(o, dir, report);
  return true;
}

}  // namespace qelm::bench
