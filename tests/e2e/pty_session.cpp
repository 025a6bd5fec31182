#include "e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace qelm::e2e {

namespace {

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int RemainingMs(std::int64_t deadline) {
  const std::int64_t left = deadline - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int ColourIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // a direct RGB colour: never sent by the programs under test
}

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Only calls that are safe between fork and exec.
[[noreturn]] void RunChild(int slave, const char* dir, char* const* argv, char* const* envp,
                           int errorPipe) {
  auto fail = [errorPipe](int step) {
    const int report[2] = {step, errno};
    [[maybe_unused]] ssize_t n = write(errorPipe, report, sizeof report);
    _exit(127);
  };
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGCHLD, SIGWINCH, SIGHUP, SIGTERM, SIGTSTP,
                  SIGTTIN, SIGTTOU, SIGCONT}) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
  }
  if (setsid() < 0) fail(1);
  if (ioctl(slave, TIOCSCTTY, 0) < 0) fail(2);
  for (int fd = 0; fd < 3; ++fd) {
    if (dup2(slave, fd) < 0) fail(3);
  }
  if (dir != nullptr && chdir(dir) < 0) fail(4);
  // Everything else of the test stays out of the program; the error pipe closes on exec.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != errorPipe) close(fd);
  }
  execve(argv[0], argv, envp);
  fail(5);
  _exit(127);
}

}  // namespace

std::string ExitStatus::Describe() const {
  if (timedOut) return "did not end in time (killed)";
  if (exited) return "exit status " + std::to_string(code);
  if (signal != 0) return std::string("killed by signal ") + strsignal(signal);
  return "still running";
}

bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeTermios(const termios& t) {
  char text[160];
  std::snprintf(text, sizeof text, "iflag=%#o oflag=%#o cflag=%#o lflag=%#o VMIN=%d VTIME=%d",
                t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_cc[VMIN], t.c_cc[VTIME]);
  return text;
}

PtySession::PtySession() = default;

PtySession::~PtySession() {
  if (Running()) {
    kill(pid_, SIGKILL);
    int ws = 0;
    waitpid(pid_, &ws, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

bool PtySession::Start(const std::vector<std::string>& argv, const std::string& workingDir,
                       const std::vector<std::string>& env, int columns, int rows) {
  if (pid_ > 0 || argv.empty()) {
    startError_ = pid_ > 0 ? "already started" : "no program given";
    return false;
  }
  columns_ = columns;
  rows_ = rows;

  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtySession::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &PtySession::OnSetTermProp;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
  modeChanges_.clear();  // the reset's own settings are the terminal's starting state

  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) < 0) {
    startError_ = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  tcgetattr(slave_, &termiosBefore_);

  // Everything the child needs is made before the fork.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& add : env) replaced = replaced || NameOf(add) == NameOf(entry);
    if (!replaced) envStrings.push_back(entry);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = argv;
  std::vector<char*> args;
  for (std::string& s : argStrings) args.push_back(s.data());
  args.push_back(nullptr);

  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) < 0) {
    startError_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    startError_ = std::string("fork: ") + std::strerror(errno);
    close(errorPipe[0]);
    close(errorPipe[1]);
    return false;
  }
  if (pid == 0) {
    RunChild(slave_, workingDir.empty() ? nullptr : workingDir.c_str(), args.data(),
             envp.data(), errorPipe[1]);
  }
  pid_ = pid;
  close(errorPipe[1]);
  int report[2] = {0, 0};
  ssize_t n;
  do {
    n = read(errorPipe[0], report, sizeof report);
  } while (n < 0 && errno == EINTR);
  close(errorPipe[0]);
  if (n > 0) {
    static const char* const kSteps[] = {"", "setsid", "TIOCSCTTY", "dup2", "chdir", "exec"};
    startError_ = std::string(kSteps[report[0] >= 1 && report[0] <= 5 ? report[0] : 0]) + " " +
                  argv[0] + ": " + std::strerror(report[1]);
    int ws = 0;
    waitpid(pid_, &ws, 0);
    Reap(ws);
    return false;
  }
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  return true;
}

void PtySession::Feed(const char* bytes, std::size_t length) {
  // One byte at a time, so that a mode change is known to the byte.
  for (std::size_t i = 0; i < length; ++i) {
    raw_ += bytes[i];
    vterm_input_write(vt_, bytes + i, 1);
  }
}

bool PtySession::ReadAvailable() {
  bool got = false;
  char buffer[65536];
  while (master_ >= 0 && !masterAtEnd_) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      Feed(buffer, static_cast<std::size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    masterAtEnd_ = true;  // EIO: no slave side is open any more
  }
  return got;
}

void PtySession::Reap(int waitStatus) {
  reaped_ = true;
  if (WIFEXITED(waitStatus)) {
    status_.exited = true;
    status_.code = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    status_.signal = WTERMSIG(waitStatus);
  }
}

// The program has ended: note the terminal's settings, then let go of the slave side so that
// the master reads everything that was written and then reports the end.
void PtySession::Finish() {
  if (slave_ >= 0) {
    termios after{};
    if (tcgetattr(slave_, &after) == 0) termiosAfter_ = after;
    close(slave_);
    slave_ = -1;
  }
  const std::int64_t deadline = NowMs() + kDefaultTimeoutMs;
  while (master_ >= 0 && !masterAtEnd_) {
    ReadAvailable();
    if (masterAtEnd_) break;
    const int left = RemainingMs(deadline);
    if (left == 0) break;  // something else holds the terminal open
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, left);
  }
}

bool PtySession::Pump(int timeoutMs) {
  if (pid_ <= 0) return false;
  pollfd fds[2];
  nfds_t count = 0;
  int masterIndex = -1, pidIndex = -1;
  if (master_ >= 0 && !masterAtEnd_) {
    masterIndex = static_cast<int>(count);
    fds[count++] = {master_, POLLIN, 0};
  }
  if (!reaped_ && pidfd_ >= 0) {
    pidIndex = static_cast<int>(count);
    fds[count++] = {pidfd_, POLLIN, 0};
  }
  if (count == 0) return false;
  // Without a process descriptor the end is checked between short polls.
  const int wait = pidfd_ < 0 && !reaped_ && (timeoutMs < 0 || timeoutMs > 20) ? 20 : timeoutMs;
  int ready;
  do {
    ready = poll(fds, count, wait);
  } while (ready < 0 && errno == EINTR);
  bool happened = false;
  if (masterIndex >= 0 && fds[masterIndex].revents != 0) happened = ReadAvailable() || happened;
  if (!reaped_ && (pidIndex < 0 || fds[pidIndex].revents != 0)) {
    int ws = 0;
    if (waitpid(pid_, &ws, WNOHANG) == pid_) {
      Reap(ws);
      Finish();
      happened = true;
    }
  }
  return happened;
}

bool PtySession::WaitFor(const std::function<bool(const PtySession&)>& condition,
                         int timeoutMs) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  while (true) {
    ReadAvailable();
    if (condition(*this)) return true;
    const bool canChange = master_ >= 0 && !masterAtEnd_ && (Running() || slave_ >= 0);
    const int left = RemainingMs(deadline);
    if (!canChange || left == 0) return false;
    Pump(left);
  }
}

bool PtySession::WaitForText(int row, std::string_view text, int timeoutMs) {
  return WaitFor(
      [row, text](const PtySession& s) { return s.ScreenText(row).find(text) != std::string::npos; },
      timeoutMs);
}

bool PtySession::Send(std::string_view bytes) {
  const std::int64_t deadline = NowMs() + kDefaultTimeoutMs;
  while (!bytes.empty()) {
    if (master_ < 0) return false;
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    if (RemainingMs(deadline) == 0) return false;
    // The program is not reading: keep taking its output so that neither side blocks.
    pollfd p{master_, POLLOUT | POLLIN, 0};
    poll(&p, 1, RemainingMs(deadline));
    if (p.revents & POLLIN) ReadAvailable();
  }
  return true;
}

ExitStatus PtySession::WaitExit(int timeoutMs) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  while (Running()) {
    const int left = RemainingMs(deadline);
    if (left == 0) {
      kill(pid_, SIGKILL);
      int ws = 0;
      waitpid(pid_, &ws, 0);
      Reap(ws);
      status_.timedOut = true;
      Finish();
      break;
    }
    Pump(left);
  }
  return status_;
}

bool PtySession::Resize(int columns, int rows) {
  if (master_ < 0) return false;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (ioctl(master_, TIOCSWINSZ, &size) < 0) return false;
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows, columns);
  return true;
}

bool PtySession::Signal(int sig) { return Running() && kill(pid_, sig) == 0; }

void PtySession::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  // The parent's slave side would keep the terminal from hanging up.
  if (slave_ >= 0) {
    termios after{};
    if (tcgetattr(slave_, &after) == 0) termiosAfter_ = after;
    close(slave_);
    slave_ = -1;
  }
}

std::string PtySession::ScreenText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    if (cell.chars[0] == static_cast<std::uint32_t>(-1)) continue;  // right half of a wide one
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(text, cell.chars[i]);
    }
  }
  return text;
}

std::string PtySession::TextAt(int column, int row, int length) const {
  std::string text;
  for (int c = column; c < column + length; ++c) text += CellAt(c, row).ch;
  return text;
}

ScreenCell PtySession::CellAt(int column, int row) const {
  ScreenCell out;
  VTermScreenCell cell{};
  if (column < 1 || column > columns_ || row < 1 || row > rows_ ||
      vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell) == 0) {
    return out;
  }
  if (cell.chars[0] == 0 || cell.chars[0] == static_cast<std::uint32_t>(-1)) {
    out.ch = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(out.ch, cell.chars[i]);
    }
  }
  out.fg = ColourIndex(cell.fg, true);
  out.bg = ColourIndex(cell.bg, false);
  out.blink = cell.attrs.blink != 0;
  out.bold = cell.attrs.bold != 0;
  out.reverse = cell.attrs.reverse != 0;
  return out;
}

std::optional<bool> PtySession::PrivateMode(int mode) const {
  std::optional<bool> state;
  const std::string& r = raw_;
  for (std::size_t i = 0; i + 2 < r.size(); ++i) {
    if (r[i] != '\x1b' || r[i + 1] != '[' || r[i + 2] != '?') continue;
    std::size_t j = i + 3;
    std::vector<int> modes;
    int value = 0;
    bool digits = false;
    for (; j < r.size(); ++j) {
      const char c = r[j];
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        digits = true;
      } else if (c == ';') {
        modes.push_back(digits ? value : 0);
        value = 0;
        digits = false;
      } else {
        break;
      }
    }
    if (j >= r.size()) break;
    if (digits) modes.push_back(value);
    if (r[j] == 'h' || r[j] == 'l') {
      for (int m : modes) {
        if (m == mode) state = r[j] == 'h';
      }
    }
    i = j;
  }
  return state;
}

int PtySession::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int PtySession::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

std::string PtySession::Dump(bool withColours) const {
  auto hex = [](int index) -> char {
    if (index < 0) return '.';
    return index < 16 ? "0123456789abcdef"[index] : '+';
  };
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line,
                "screen %dx%d, cursor (%d,%d) %s, alternate screen %s, mouse mode %d, %zu bytes "
                "read; %s\n",
                columns_, rows_, CursorColumn(), CursorRow(), cursorVisible_ ? "shown" : "hidden",
                altScreen_ ? "on" : "off", mouseMode_, raw_.size(), status_.Describe().c_str());
  out += line;
  for (int row = 1; row <= rows_; ++row) {
    std::snprintf(line, sizeof line, "%2d|", row);
    out += line;
    out += ScreenText(row);
    out += "|\n";
    if (withColours) {
      std::string fg = "  f", bg = "  b";
      for (int column = 1; column <= columns_; ++column) {
        const ScreenCell cell = CellAt(column, row);
        fg += hex(cell.fg);
        bg += hex(cell.bg);
      }
      out += fg + "\n" + bg + "\n";
    }
  }
  return out;
}

void PtySession::RecordMode(ModeChange::Mode mode, int value) {
  modeChanges_.push_back({mode, value, raw_.size()});
}

int PtySession::OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtySession*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursorVisible_ = value->boolean != 0;
      self->RecordMode(ModeChange::Mode::CursorVisible, self->cursorVisible_);
      break;
    case VTERM_PROP_ALTSCREEN:
      self->altScreen_ = value->boolean != 0;
      self->RecordMode(ModeChange::Mode::AltScreen, self->altScreen_);
      break;
    case VTERM_PROP_MOUSE:
      self->mouseMode_ = value->number;
      self->RecordMode(ModeChange::Mode::Mouse, self->mouseMode_);
      break;
    default:
      break;
  }
  return 1;
}

// What the emulated terminal answers (for instance to a status query) goes back to the
// program, as a real terminal's answer would.
void PtySession::OnOutput(const char* bytes, std::size_t length, void* user) {
  auto* self = static_cast<PtySession*>(user);
  if (self->master_ < 0) return;
  while (length > 0) {
    const ssize_t n = write(self->master_, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

}  // namespace qelm::e2e
