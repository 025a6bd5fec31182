#include "platform/real_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/cp866.h"
#include "platform/fsys.h"

namespace qelm::platform {

void PrintTo(const InputEvent& e, std::ostream* os) {
  *os << "{kind " << static_cast<int>(e.kind) << " code " << static_cast<int>(e.code)
      << (e.extended ? " extended" : "") << " mouse " << e.mouse.column << "," << e.mouse.row << ","
      << static_cast<int>(e.mouse.left) << " status " << e.status << "}";
}

namespace {

constexpr std::string_view kEnter =
    "\x1b[?1049h\x1b[?7l\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[?25l";
constexpr std::string_view kLeave =
    "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?7h"
    "\x1b[?1049l";

// Waits as long as this for output or input that a test expects; only ever reached on a fault.
constexpr int kPatienceMs = 5000;

bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A pseudo-terminal: the program's side is the slave, the test plays the user at the master.
class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    // The colours follow COLORTERM: the tests set it themselves, whatever the environment that
    // runs them says.
    if (const char* colorterm = std::getenv("COLORTERM")) savedColorterm_ = colorterm;
    unsetenv("COLORTERM");
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
    SetSize(80, 25);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
    if (savedColorterm_) {
      setenv("COLORTERM", savedColorterm_->c_str(), 1);
    } else {
      unsetenv("COLORTERM");
    }
  }

  void SetSize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  }

  std::unique_ptr<RealTerminal> OpenTerminal() {
    std::string error;
    auto terminal = RealTerminal::Open(slave_, slave_, error);
    EXPECT_NE(terminal, nullptr) << error;
    return terminal;
  }

  // Reads what the program wrote until it holds needle (or nothing comes for a long time).
  std::string ReadUntil(std::string_view needle) {
    std::string got;
    while (got.find(needle) == std::string::npos) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, kPatienceMs) <= 0) break;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Whatever the program has written and not yet been read, without waiting.
  std::string ReadPending() {
    std::string got;
    for (;;) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 0) <= 0) return got;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Polls until at least count events have come (each Poll may return early with nothing).
  static std::vector<InputEvent> PollFor(RealTerminal& terminal, std::size_t count) {
    std::vector<InputEvent> events;
    for (int k = 0; k < 50 && events.size() < count; ++k) terminal.Poll(kPatienceMs, events);
    return events;
  }

  int master_ = -1, slave_ = -1;
  termios before_{};
  std::optional<std::string> savedColorterm_;
};

TEST_F(Pty, OpenTakesRawModeAndRestoreGivesBackExactlyWhatWasThere) {
  struct sigaction intBefore {
  }, pipeBefore{};
  sigaction(SIGINT, nullptr, &intBefore);
  sigaction(SIGPIPE, nullptr, &pipeBefore);

  auto terminal = OpenTerminal();
  ASSERT_NE(terminal, nullptr);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_EQ(ReadUntil(kEnter), kEnter);

  struct sigaction during {};
  sigaction(SIGPIPE, nullptr, &during);
  EXPECT_EQ(during.sa_handler, SIG_IGN);

  terminal->Restore();
  EXPECT_EQ(ReadUntil(kLeave), kLeave);
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_TRUE(SameTermios(after, before_));
  struct sigaction intAfter {
  }, pipeAfter{};
  sigaction(SIGINT, nullptr, &intAfter);
  sigaction(SIGPIPE, nullptr, &pipeAfter);
  EXPECT_EQ(intAfter.sa_handler, intBefore.sa_handler);
  EXPECT_EQ(pipeAfter.sa_handler, pipeBefore.sa_handler);

  // Once is enough: again, and the destructor, send nothing more.
  terminal->Restore();
  terminal.reset();
  EXPECT_EQ(ReadPending(), "");
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_TRUE(SameTermios(after, before_));
}

TEST_F(Pty, DestructorRestoresAndReadsAwayLateInput) {
  auto terminal = OpenTerminal();
  ASSERT_NE(terminal, nullptr);
  ReadUntil(kEnter);
  // Mouse reports still on their way when the program ends must not reach the shell.
  Type("\x1b[<35;10;5M\x1b[<35;11;5M");
  terminal.reset();
  EXPECT_EQ(ReadUntil(kLeave), kLeave);
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_TRUE(SameTermios(after, before_));
  pollfd fd{slave_, POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, 0), 0) << "input left for the shell";

  // A new terminal can be opened once the old one is gone.
  terminal = OpenTerminal();
  EXPECT_NE(terminal, nullptr);
}

TEST_F(Pty, OpenRefusesWhatIsNoTerminalAndASecondTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string error;
  EXPECT_EQ(RealTerminal::Open(fds[0], fds[1], error), nullptr);
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_EQ(RealTerminal::Open(slave_, fds[1], error), nullptr);
  EXPECT_FALSE(error.empty());
  close(fds[0]);
  close(fds[1]);

  auto terminal = OpenTerminal();
  ASSERT_NE(terminal, nullptr);
  error.clear();
  EXPECT_EQ(RealTerminal::Open(slave_, slave_, error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST_F(Pty, PresentSendsTheFrameAndOnlyChangesAfterwards) {
  auto terminal = OpenTerminal();
  ASSERT_NE(terminal, nullptr);
  ReadUntil(kEnter);
  Frame f;
  const std::string_view text = "Выход"_cp;
  for (std::size_t k = 0; k < text.size(); ++k) {
    f.cells[10 + k] = Cell{static_cast<std::uint8_t>(text[k]), 0x4E};
  }
  f.cursorColumn = 0;
  terminal->Present(f);
  std::string got = ReadUntil("Выход");
  EXPECT_EQ(got.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << got;
  EXPECT_NE(got.find("\x1b[93;41mВыход"), std::string::npos) << got;

  f.cells[10].ch = 'X';
  terminal->Present(f);
  EXPECT_EQ(ReadUntil("X"), "\x1b[1;11H\x1b[93;41mX");
  terminal->Present(f);
  terminal->Beep();
  EXPECT_EQ(ReadUntil("\a"), "\a");
}

TEST(ColourMode, TrueColourOnlyWhereColortermSaysSo) {
  EXPECT_EQ(ColourModeFor(nullptr), ColourMode::Sixteen);
  for (const char* value : {"truecolor", "24bit"}) {
    EXPECT_EQ(ColourModeFor(value), ColourMode::TrueColour) << value;
  }
  for (const char* value : {"", "yes", "1", "256color", "rxvt", "TRUECOLOR", "truecolour"}) {
    EXPECT_EQ(ColourModeFor(value), ColourMode::Sixteen) << value;
  }
}

TEST_F(Pty, TrueColourWhereTheEnvironmentSaysSo) {
  Frame f;
  f.cells[10] = Cell{'X', 0x4E};
  f.cursorColumn = 0;
  struct Case {
    const char* colorterm;
    std::string_view colours;
  };
  for (const Case& c :
       {Case{"truecolor", "\x1b[38;2;255;255;85;48;2;170;0;0mX"},
        Case{"24bit", "\x1b[38;2;255;255;85;48;2;170;0;0mX"}, Case{"", "\x1b[93;41mX"}}) {
    setenv("COLORTERM", c.colorterm, 1);
    auto terminal = OpenTerminal();
    ASSERT_NE(terminal, nullptr);
    terminal->Present(f);
    const std::string got = ReadUntil("X");
    EXPECT_NE(got.find(c.colours), std::string::npos) << c.colorterm << ": " << got;
    terminal.reset();
    ReadUntil(kLeave);
  }
}

TEST_F(Pty, BytesTypedComeOutOfPollAsKeys) {
  auto terminal = OpenTerminal();
  ASSERT_NE(terminal, nullptr);
  Type("a\x1b[A\r\x03\x1b[<0;10;5M");
  const std::vector<InputEvent> events = PollFor(*terminal, 5);
  const std::vector<InputEvent> want = {InputEvent::KeyCode('a'), InputEvent::ExtendedKey(72),
                                        InputEvent::KeyCode(13), InputEvent::BreakKey(),
                                        InputEvent::MouseMoved({10, 5, LeftButton::Pressed})};
  EXPECT_EQ(events, want);

  // Nothing waiting: a zero timeout returns at once with nothing.
  std::vector<InputEvent> none;
  terminal->Poll(0, none);
  EXPECT_TRUE(none.empty());

  // A lone Esc is settled by the decoder's deadline even when Poll is asked to wait forever.
  Type("\x1b");
  std::vector<InputEvent> esc;
  for (int k = 0; k < 10 && esc.empty(); ++k) terminal->Poll(-1, esc);
  EXPECT_EQ(esc, std::vector<InputEvent>{InputEvent::KeyCode(27)});
}

// A program busy with what it read (the keys of a backlog) reads the rest of a sequence late:
// bytes found waiting then may well have come in time, and the Esc before them is not alone.
TEST_F(Pty, TheRestOfASequenceReadLateStillBelongsToIt) {
  auto terminal = OpenTerminal();
  ASSERT_NE(terminal, nullptr);
  Type("\x1b");
  std::vector<InputEvent> events;
  terminal->Poll(kPatienceMs, events);  // the Esc, which waits for more
  ASSERT_TRUE(events.empty());
  Type("[B");
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * KeyDecoder::kLoneEscMs));
  events = PollFor(*terminal, 1);
  EXPECT_EQ(events, std::vector<InputEvent>{InputEvent::ExtendedKey(80)});
}

TEST_F(Pty, HangUpEndsWithStatus129AndKeepsSayingSo) {
  auto terminal = OpenTerminal();
  ASSERT_NE(terminal, nullptr);
  ReadUntil(kEnter);
  close(master_);
  master_ = -1;
  std::vector<InputEvent> events = PollFor(*terminal, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], InputEvent::QuitWith(129));
  // Drawing on a terminal that is gone fails quietly, and Poll keeps reporting the end at once.
  Frame f;
  terminal->Present(f);
  events.clear();
  terminal->Poll(-1, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], InputEvent::QuitWith(129));
  terminal.reset();  // gives back what it can without waiting for a reader
}

TEST_F(Pty, SignalsBecomeEvents) {
  struct Case {
    int signal;
    InputEvent event;
  };
  const Case cases[] = {{SIGINT, InputEvent::BreakKey()},
                        {SIGTERM, InputEvent::QuitWith(143)},
                        {SIGHUP, InputEvent::QuitWith(129)},
                        {SIGQUIT, InputEvent::QuitWith(131)}};
  auto terminal = OpenTerminal();
  ASSERT_NE(terminal, nullptr);
  for (const Case& c : cases) {
    raise(c.signal);
    const std::vector<InputEvent> events = PollFor(*terminal, 1);
    ASSERT_EQ(events.size(), 1u) << c.signal;
    EXPECT_EQ(events[0], c.event) << c.signal;
  }
}

TEST_F(Pty, ResizeAndContinueRedrawTheLastFrame) {
  auto terminal = OpenTerminal();
  ASSERT_NE(terminal, nullptr);
  ReadUntil(kEnter);
  Frame f;
  f.cells[0] = Cell{'Q', 0x1F};
  f.cursorColumn = 0;
  terminal->Present(f);
  ReadUntil("Q");

  std::vector<InputEvent> events;
  SetSize(70, 20);
  raise(SIGWINCH);
  terminal->Poll(kPatienceMs, events);
  EXPECT_NE(ReadUntil("70×20)").find("Окно терминала должно быть не меньше 80×25 (сейчас 70×20)"),
            std::string::npos);

  // Frames given while only the notice shows, each naming the one row it changed: every one of
  // them is on the screen when it is seen again.
  f.cells[80] = Cell{'R', 0x1F};
  f.changedRows = 1u << 1;
  terminal->Present(f);
  f.cells[160] = Cell{'S', 0x1F};
  f.changedRows = 1u << 2;
  terminal->Present(f);

  SetSize(100, 30);
  raise(SIGWINCH);
  terminal->Poll(kPatienceMs, events);
  std::string got = ReadUntil("S");
  EXPECT_NE(got.find("\x1b[2J"), std::string::npos);
  for (const char* shown : {"Q", "R", "S"}) EXPECT_NE(got.find(shown), std::string::npos) << got;

  // A continue after a stop from outside: raw mode again, and everything drawn again.
  termios cooked = before_;
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &cooked), 0);
  raise(SIGCONT);
  terminal->Poll(kPatienceMs, events);
  got = ReadUntil("Q");
  EXPECT_EQ(got.rfind(kEnter, 0), 0u);
  EXPECT_NE(got.find("\x1b[2J"), std::string::npos);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_TRUE(events.empty());
}

TEST_F(Pty, InputWhileTheWindowIsTooSmallActsOnNothing) {
  SetSize(60, 20);
  auto terminal = OpenTerminal();
  ASSERT_NE(terminal, nullptr);
  ReadUntil(kEnter);
  // Keys and mouse reports are read and dropped; Ctrl-C still comes. A left press held when the
  // window shrank is let go off the screen, where it chooses nothing.
  Type("a\r\x1b[B\x1b[<0;5;5M\x1b[<35;6;6M\x1b[<0;6;6m\x03");
  std::vector<InputEvent> events = PollFor(*terminal, 2);
  const std::vector<InputEvent> want = {InputEvent::MouseMoved({0, 0, LeftButton::Released}),
                                        InputEvent::BreakKey()};
  EXPECT_EQ(events, want);
  pollfd fd{slave_, POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, 0), 0) << "input left unread";

  // Large enough again: an Esc typed before, still waiting for its time, is gone; keys act.
  Type("\x1b");
  events.clear();
  terminal->Poll(kPatienceMs, events);
  SetSize(80, 25);
  raise(SIGWINCH);
  terminal->Poll(kPatienceMs, events);
  terminal->Poll(2 * KeyDecoder::kLoneEscMs, events);
  EXPECT_TRUE(events.empty());
  Type("b");
  events = PollFor(*terminal, 1);
  EXPECT_EQ(events, std::vector<InputEvent>{InputEvent::KeyCode('b')});
}

// The ways out that stop or end the process, in a child process on the pseudo-terminal: the
// child presents a frame, beeps at every key and polls until it is told to quit; or, given
// something to do after the frame, does that instead. With endingSignals it first makes the
// ending signals end it with their status, as the program does.
class PtyChild : public Pty {
 protected:
  void StartChild(const std::function<void(RealTerminal&)>& instead = nullptr,
                  bool endingSignals = false) {
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      // A group of its own, whose parent (this test) is in the same session but not in the
      // group: such a group is not orphaned, so a stop signal really stops the child, also
      // where the test itself runs in an orphaned group (a detached job, a CI runner).
      setpgid(0, 0);
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      close(master_);
      if (endingSignals) EndOnEndingSignalsWithTheirStatus();
      std::string error;
      auto terminal = RealTerminal::Open(slave_, slave_, error);
      if (terminal == nullptr) _exit(100);
      Frame f;
      f.cells[0] = Cell{'Q', 0x1F};
      f.cursorColumn = 0;
      terminal->Present(f);
      if (instead) {
        instead(*terminal);
        _exit(0);
      }
      for (;;) {
        std::vector<InputEvent> events;
        terminal->Poll(-1, events);
        for (const InputEvent& e : events) {
          if (e.kind == InputEvent::Kind::Key) terminal->Beep();
          if (e.kind == InputEvent::Kind::Quit) {
            terminal.reset();
            _exit(e.status);
          }
        }
      }
    }
    const std::string got = ReadUntil("Q");
    ASSERT_NE(got.find(kEnter), std::string::npos);
  }

  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    Pty::TearDown();
  }

  // The child's end as waitpid reports it.
  int WaitForEnd() {
    int status = 0;
    EXPECT_EQ(waitpid(child_, &status, 0), child_);
    child_ = -1;
    return status;
  }

  bool TermiosAsBefore() {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && SameTermios(now, before_);
  }

  pid_t child_ = -1;
};

TEST_F(PtyChild, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  StartChild();
  kill(child_, SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(child_, &status, WUNTRACED), child_);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_NE(ReadUntil(kLeave).find(kLeave), std::string::npos);
  EXPECT_TRUE(TermiosAsBefore());

  kill(child_, SIGCONT);
  std::string got = ReadUntil("Q");
  // Then a key, so that whatever else the continue brings is read before its beep.
  Type("x");
  got += ReadUntil("\a");
  EXPECT_EQ(got.rfind(kEnter, 0), 0u) << got;
  EXPECT_NE(got.find("\x1b[2J"), std::string::npos);
  // Drawn once, not once for the stop and again for the continue that ended it.
  EXPECT_EQ(got.find("Q"), got.rfind("Q")) << got;
  EXPECT_EQ(got.find(kEnter), got.rfind(kEnter)) << got;
  termios raw{};
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);

  kill(child_, SIGTERM);
  status = WaitForEnd();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_NE(ReadUntil(kLeave).find(kLeave), std::string::npos);
  EXPECT_TRUE(TermiosAsBefore());
}

// A terminating signal while a file call waits for good (here the open of a FIFO that nothing
// will ever write to): the program cannot look at its signals, so the handler itself gives the
// terminal back and ends the process with the status of that signal's way out.
TEST_F(PtyChild, ATerminatingSignalEndsTheProgramInsideABlockingFileCall) {
  std::string folder = (std::filesystem::temp_directory_path() / "qelm-fifo-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    int sig;
    int status;
    std::string after;  // written once the terminal is given back
  } cases[] = {{SIGTERM, 143, ""}, {SIGHUP, 129, ""}, {SIGQUIT, 131, ""}, {SIGINT, 255, "^C"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sig);
    StartChild([&](RealTerminal&) {
      fsys::Open(fifo.c_str(), O_RDONLY);  // no writer: waits for good
      _exit(101);
    });
    // The signal is sent again until the child ends: one that comes before the open begins is
    // only noted for later, as any signal is.
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < kPatienceMs / 10 && ended == 0; ++tries) {
      kill(child_, c.sig);
      pollfd none{-1, 0, 0};
      poll(&none, 1, 10);
      ended = waitpid(child_, &status, WNOHANG);
    }
    ASSERT_EQ(ended, child_) << "the signal did not end the blocked program";
    child_ = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const std::string got = ReadUntil(std::string(kLeave) + c.after);
    const std::size_t leave = got.find(kLeave);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_EQ(got.substr(leave + kLeave.size(), c.after.size()), c.after);
    EXPECT_TRUE(TermiosAsBefore());
  }
  unlink(fifo.c_str());
  rmdir(folder.c_str());
}

// The program's ending signals end it with their status at any moment: one that comes after the
// last poll, while the terminal is given back, and one that comes once it is given back (a
// hang-up is seen on the terminal before its signal comes, and the signal comes after).
TEST_F(PtyChild, AnEndingSignalWhileTheTerminalIsGivenBackOrAfterEndsWithItsStatus) {
  const struct {
    int sig;
    int status;
    bool beforeRestore;
  } cases[] = {
      {SIGHUP, 129, true}, {SIGHUP, 129, false}, {SIGTERM, 143, true}, {SIGQUIT, 131, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sig) + (c.beforeRestore ? " before" : " after"));
    StartChild(
        [&](RealTerminal& terminal) {
          std::vector<InputEvent> key;  // the go: what follows is read apart from the frame
          while (key.empty()) terminal.Poll(-1, key);
          if (c.beforeRestore) raise(c.sig);
          terminal.Restore();
          if (!c.beforeRestore) raise(c.sig);
          _exit(100);
        },
        true);
    Type("x");
    const int status = WaitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_NE(ReadUntil(kLeave).find(kLeave), std::string::npos);
    EXPECT_TRUE(TermiosAsBefore());
  }
}

TEST_F(PtyChild, CrashGivesTheTerminalBackAndStillDiesOfTheSignal) {
  for (const int sig : {SIGSEGV, SIGABRT}) {
    StartChild();
    kill(child_, sig);
    const int status = WaitForEnd();
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(ReadUntil(kLeave).find(kLeave), std::string::npos) << sig;
    EXPECT_TRUE(TermiosAsBefore()) << sig;
  }
}

}  // namespace
}  // namespace qelm::platform
