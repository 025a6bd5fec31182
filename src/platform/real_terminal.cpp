#include "platform/real_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/fsys.h"

namespace qelm::platform {

namespace {

// Alternate screen, autowrap off, mouse reports (buttons, drags, all motion, in the SGR form),
// cursor hidden.
constexpr char kEnterSequence[] =
    "\x1b[?1049h\x1b[?7l\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[?25l";
// Everything above undone, in the reverse order. The alternate screen is cleared in the
// terminal's own colours before it is left: after a change of the window's width while it
// showed, tmux carries the alternate screen's lines that hold anything over onto the shell's
// screen and into its scrollback on the way back; a blank one leaves the shell's screen as it was.
constexpr char kLeaveSequence[] =
    "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?7h"
    "\x1b[?1049l";

// Signals that become events or redraws: the handler only tells the self-pipe.
constexpr int kEventSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
// Signals that end the process at once: the handler gives the terminal back first.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

constexpr int kSignalCount = std::size(kEventSignals) + std::size(kCrashSignals) + 1;  // + SIGPIPE

// Input that still arrives after mouse reporting is turned off (reports already on their way)
// is read away until it has been quiet this long, but no longer than kDrainMaxMs in all.
constexpr int kDrainQuietMs = 20;
constexpr int kDrainMaxMs = 150;

constexpr std::size_t kReadChunk = 4096;

// What the signal handlers may touch. There is one RealTerminal at a time.
struct SignalState {
  RealTerminal* active = nullptr;
  int pipeRead = -1;
  int pipeWrite = -1;
  volatile sig_atomic_t crashRestore = 0;  // whether the terminal is to be given back on a crash
  int inFd = -1;
  int outFd = -1;
  termios saved{};
  struct sigaction old[kSignalCount];
  bool installed = false;
};
SignalState g;

// The terminal given back the way a crash gives it back, from a signal handler.
void GiveTerminalBackAtOnce() {
  if (g.crashRestore != 0) {
    g.crashRestore = 0;
    if (write(g.outFd, kLeaveSequence, sizeof kLeaveSequence - 1) < 0) {
      // Nothing more can be done for the terminal.
    }
    tcsetattr(g.inFd, TCSANOW, &g.saved);
  }
}

// The exit status of the program's way out for a signal that ends it; 0 for any other signal.
int EndingStatus(int sig) {
  switch (sig) {
    case SIGINT:
      return 255;
    case SIGTERM:
      return 143;
    case SIGHUP:
      return 129;
    case SIGQUIT:
      return 131;
    default:
      return 0;
  }
}

// A terminating signal while a file call may block for good (a call that never returns would
// never let the program look at the self-pipe): the program ends from the handler, with the
// status and the message that its ordinary way out for the signal has.
void EndInsideBlockingCall(int sig) {
  const int status = EndingStatus(sig);
  if (status == 0) return;
  GiveTerminalBackAtOnce();
  if (sig == SIGINT && write(g.outFd, "^C\r\n", 4) < 0) {
    // The terminal is gone.
  }
  _exit(status);
}

// An ending signal while no terminal is open: nothing to give back, the status at once.
void OnEndingSignalWithoutTerminal(int sig) {
  GiveTerminalBackAtOnce();  // nothing to do outside raw mode, but never leave it behind
  _exit(EndingStatus(sig));
}

void OnEventSignal(int sig) {
  if (fsys::InsideBlockingCall()) EndInsideBlockingCall(sig);
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  if (write(g.pipeWrite, &byte, 1) < 0) {
    // The pipe is full: signals are waiting to be handled already.
  }
  errno = savedErrno;
}

void OnCrashSignal(int sig) {
  GiveTerminalBackAtOnce();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // delivered with the default action once this handler returns
}

void SetHandler(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  sigaction(sig, &act, old);
}

void InstallHandlers() {
  int k = 0;
  for (const int sig : kEventSignals) SetHandler(sig, OnEventSignal, &g.old[k++]);
  for (const int sig : kCrashSignals) SetHandler(sig, OnCrashSignal, &g.old[k++]);
  SetHandler(SIGPIPE, SIG_IGN, &g.old[k++]);
  g.installed = true;
}

// The signals that end the program with a status of their own outside an open terminal.
constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGQUIT};

std::string TakeSignals();

void RestoreHandlers() {
  if (!g.installed) return;
  int k = 0;
  for (const int sig : kEventSignals) sigaction(sig, &g.old[k++], nullptr);
  for (const int sig : kCrashSignals) sigaction(sig, &g.old[k++], nullptr);
  sigaction(SIGPIPE, &g.old[k++], nullptr);
  g.installed = false;
  // An ending signal that came after the last look at the self-pipe (while the terminal was
  // being given back, say) is not lost: it is delivered again, to what was given back.
  for (const char sig : TakeSignals()) {
    if (std::find(std::begin(kEndingSignals), std::end(kEndingSignals),
                  static_cast<unsigned char>(sig)) != std::end(kEndingSignals)) {
      raise(static_cast<unsigned char>(sig));
    }
  }
}

void ClosePipe() {
  if (g.pipeRead >= 0) close(g.pipeRead);
  if (g.pipeWrite >= 0) close(g.pipeWrite);
  g.pipeRead = g.pipeWrite = -1;
}

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The signals that have come in since the last look, in their order.
std::string TakeSignals() {
  std::string signals;
  char buffer[64];
  for (;;) {
    const ssize_t n = read(g.pipeRead, buffer, sizeof buffer);
    if (n > 0) {
      signals.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return signals;
    }
  }
}

}  // namespace

void EndOnEndingSignalsWithTheirStatus() {
  for (const int sig : kEndingSignals) SetHandler(sig, OnEndingSignalWithoutTerminal, nullptr);
}

ColourMode ColourModeFor(const char* colorterm) {
  if (colorterm == nullptr) return ColourMode::Sixteen;
  const std::string_view value = colorterm;
  return value == "truecolor" || value == "24bit" ? ColourMode::TrueColour : ColourMode::Sixteen;
}

RealTerminal::RealTerminal(int inFd, int outFd, const termios& saved)
    : inFd_(inFd), outFd_(outFd), saved_(saved) {}

std::unique_ptr<RealTerminal> RealTerminal::Open(int inFd, int outFd, std::string& error) {
  if (g.active != nullptr) {
    error = "терминал уже занят";
    return nullptr;
  }
  if (isatty(inFd) == 0 || isatty(outFd) == 0) {
    error = "ввод и вывод программы должны быть терминалом";
    return nullptr;
  }
  termios saved{};
  if (tcgetattr(inFd, &saved) != 0) {
    error = std::string("не удалось прочитать режим терминала: ") + std::strerror(errno);
    return nullptr;
  }
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("не удалось создать канал для сигналов: ") + std::strerror(errno);
    return nullptr;
  }
  g.pipeRead = fds[0];
  g.pipeWrite = fds[1];
  g.inFd = inFd;
  g.outFd = outFd;
  g.saved = saved;

  std::unique_ptr<RealTerminal> terminal(new RealTerminal(inFd, outFd, saved));
  terminal->renderer_.SetColourMode(ColourModeFor(std::getenv("COLORTERM")));
  g.active = terminal.get();
  InstallHandlers();
  if (!terminal->EnterRawMode()) {
    error = std::string("не удалось перевести терминал в нужный режим: ") + std::strerror(errno);
    return nullptr;  // the destructor puts the handlers back
  }
  terminal->ReadSize();
  return terminal;
}

RealTerminal::~RealTerminal() {
  Restore();
  RestoreHandlers();
  if (g.active == this) {
    ClosePipe();
    g.active = nullptr;
  }
}

bool RealTerminal::EnterRawMode() {
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(inFd_, TCSANOW, &raw) != 0) return false;
  active_ = true;
  g.crashRestore = 1;
  WriteAll(kEnterSequence);
  renderer_.Invalidate();
  return true;
}

void RealTerminal::LeaveTerminal(bool drainInput) {
  g.crashRestore = 0;
  WriteAll(kLeaveSequence);
  if (drainInput) DrainInput();
  tcsetattr(inFd_, TCSAFLUSH, &saved_);
}

void RealTerminal::DrainInput() {
  if (hungUp_) return;
  const std::int64_t start = NowMs();
  std::int64_t lastInput = start;
  for (;;) {
    const std::int64_t now = NowMs();
    const std::int64_t wait =
        std::min<std::int64_t>(kDrainQuietMs - (now - lastInput), kDrainMaxMs - (now - start));
    if (wait <= 0) return;
    pollfd fd{inFd_, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(wait));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fd.revents & POLLIN) == 0) return;
    char buffer[kReadChunk];
    const ssize_t n = read(inFd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    lastInput = NowMs();
  }
}

void RealTerminal::Restore() {
  if (!active_) return;
  active_ = false;
  LeaveTerminal(true);
  RestoreHandlers();
}

void RealTerminal::ReadSize() {
  winsize ws{};
  if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col != 0 && ws.ws_row != 0) {
    renderer_.SetTerminalSize(ws.ws_col, ws.ws_row);
  } else {
    renderer_.SetTerminalSize(kScreenColumns, kScreenRows);
  }
}

void RealTerminal::Redraw() {
  renderer_.Invalidate();
  if (havePresented_) WriteAll(renderer_.Render(last_));
  last_.changedRows = 0;
}

void RealTerminal::Present(const Frame& frame) {
  // last_ follows the frames row by row; the rows not yet rendered add up while the terminal is
  // not ours, so that the first render after names all of them.
  for (std::uint32_t rows = frame.changedRows; rows != 0; rows &= rows - 1) {
    const auto first = static_cast<std::size_t>(std::countr_zero(rows) * kScreenColumns);
    std::copy_n(&frame.cells[first], kScreenColumns, &last_.cells[first]);
  }
  last_.cursorColumn = frame.cursorColumn;
  last_.cursorRow = frame.cursorRow;
  last_.changedRows |= frame.changedRows;
  havePresented_ = true;
  if (active_) {
    WriteAll(renderer_.Render(last_));
    last_.changedRows = 0;
  }
}

void RealTerminal::Beep() {
  if (active_) WriteAll("\a");
}

std::int64_t RealTerminal::NowMs() {
  return MonotonicMs();
}

void RealTerminal::WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (!hungUp_ && done < bytes.size()) {
    const ssize_t n = write(outFd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fd{outFd_, POLLOUT, 0};
      if (poll(&fd, 1, -1) < 0 && errno != EINTR) hungUp_ = true;
      if ((fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) hungUp_ = true;
    } else {
      hungUp_ = true;  // EIO, EPIPE and the like: the terminal is gone
    }
  }
}

void RealTerminal::Suspend() {
  LeaveTerminal(true);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  raise(SIGTSTP);  // the process stops here until it is continued
  SetHandler(SIGTSTP, OnEventSignal, nullptr);
  Resume();
}

void RealTerminal::Resume() {
  EnterRawMode();
  ReadSize();
  Redraw();
}

void RealTerminal::HandleSignals(std::vector<InputEvent>& out) {
  std::string signals = TakeSignals();
  bool resume = false, resize = false;
  for (std::size_t k = 0; k < signals.size(); ++k) {
    switch (static_cast<unsigned char>(signals[k])) {
      case SIGINT:
        out.push_back(InputEvent::BreakKey());
        break;
      case SIGTERM:
        out.push_back(InputEvent::QuitWith(143));
        break;
      case SIGHUP:
        out.push_back(InputEvent::QuitWith(129));
        break;
      case SIGQUIT:
        out.push_back(InputEvent::QuitWith(131));
        break;
      case SIGWINCH:
        resize = true;
        break;
      case SIGCONT:
        resume = true;
        break;
      case SIGTSTP:
        if (active_) {
          Suspend();
          // The continue that woke the process up is handled already.
          std::string later = TakeSignals();
          later.erase(std::remove(later.begin(), later.end(), static_cast<char>(SIGCONT)),
                      later.end());
          signals += later;
          resume = resize = false;
        }
        break;
      default:
        break;
    }
  }
  if (!active_) return;
  if (resume) {
    Resume();
  } else if (resize) {
    ReadSize();
    Redraw();
  }
}

void RealTerminal::DropUnseenInput(std::vector<InputEvent>& out, std::size_t from) {
  std::size_t kept = from;
  for (std::size_t k = from; k < out.size(); ++k) {
    InputEvent e = out[k];
    if (e.kind == InputEvent::Kind::Key) continue;
    if (e.kind == InputEvent::Kind::Mouse) {
      if (e.mouse.left != LeftButton::Released) continue;
      // A press held when the window shrank is let go off the screen: it chooses nothing.
      e.mouse.column = e.mouse.row = 0;
    }
    out[kept++] = e;
  }
  out.resize(kept);
}

void RealTerminal::Poll(int timeoutMs, std::vector<InputEvent>& out) {
  if (hungUp_) {
    out.push_back(InputEvent::QuitWith(129));
    return;
  }
  // Input that comes while only the size notice shows acts on nothing: it is read and dropped
  // (Ctrl-C and the signals still act). So is input read together with the resize that ends
  // the notice, which was typed before the screen could be seen.
  const std::size_t first = out.size();
  const bool unseen = renderer_.TooSmall();
  int timeout = timeoutMs;
  const int deadline = decoder_.HasPartial() ? decoder_.MsUntilDeadline(NowMs()) : -1;
  if (deadline >= 0 && (timeout < 0 || deadline < timeout)) timeout = deadline;

  pollfd fds[2] = {{inFd_, POLLIN, 0}, {g.pipeRead, POLLIN, 0}};
  const int ready = poll(fds, 2, timeout);
  const std::int64_t now = NowMs();
  if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
    char buffer[kReadChunk];
    const ssize_t n = read(inFd_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.FeedAfterQuiet(std::string_view(buffer, static_cast<std::size_t>(n)), quietAtMs_,
                              now, out);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      hungUp_ = true;  // end of input, EIO after a hang-up
    }
  } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    hungUp_ = true;
  } else if (ready >= 0) {
    quietAtMs_ = now;
  }
  // After EINTR a handler has just run; otherwise the pipe says whether one has.
  if (ready < 0 || (ready > 0 && (fds[1].revents & POLLIN) != 0)) HandleSignals(out);
  // A partial sequence is settled by the time when input was last seen not there: its time runs
  // out only while the terminal is watched.
  decoder_.Tick(quietAtMs_, out);
  if (unseen || renderer_.TooSmall()) DropUnseenInput(out, first);
  if (unseen && !renderer_.TooSmall()) decoder_.DropPartial();  // the rest of it goes too
  if (hungUp_) out.push_back(InputEvent::QuitWith(129));
}

}  // namespace qelm::platform
