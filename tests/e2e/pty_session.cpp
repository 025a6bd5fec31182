#include "e2e/pty_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp866.h"
#include "support/exec_vectors.h"

namespace qelm::e2e {

namespace {

// The monotonic clock keeps deadlines right when the system's time is set. 12 s and 345678901 ns
// give 12345.
std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Stops at 0 for a deadline that has passed: poll takes a negative timeout as "wait for ever".
int RemainingMs(std::int64_t deadline) {
  const std::int64_t left = deadline - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Gives -1 for the default colour, the palette index, or -2. The default is asked about first,
// because libvterm marks it with a flag on top of an indexed or RGB colour.
int ColourIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // a direct RGB colour
}

// Packs a direct colour as 0xRRGGBB: red 255, green 128, blue 0 give 0xFF8000. Default and palette
// colours give -1.
int Rgb(const VTermColor& c) {
  if (!VTERM_COLOR_IS_RGB(&c) || VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    return -1;
  }
  return (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

// What the shell reports of its job: its process id first, then every change of its state.
struct ShellReport {
  enum Kind : int { kStarted, kWaitStatus } kind;
  int value;  // the job's process id, or a wait status
};

// The numbers RunChild hands to its fail() are indexes into this table, so the two must change
// together. Entry 0 stands for a number out of range.
constexpr int kStartSteps = 7;
const char* const kStepNames[kStartSteps] = {"",      "setsid", "TIOCSCTTY", "dup2",
                                             "chdir", "exec",   "fork"};

// Only calls that are safe between fork and exec. With shellReports >= 0 the child is the shell:
// it leads the session and runs the program as its foreground job, reporting through the pipe.
[[noreturn]] void RunChild(int slave, const char* dir, char* const* argv, char* const* envp,
                           int errorPipe, int shellReports) {
  // The step and errno travel to Start, which turns them into startError_. _exit leaves out the
  // exit handlers and the stdio buffers that the fork copied from the test.
  auto fail = [errorPipe](int step) {
    const int report[2] = {step, errno};
    [[maybe_unused]] ssize_t n = write(errorPipe, report, sizeof report);
    _exit(127);
  };
  // An ignored signal stays ignored across exec, so without this the program would inherit
  // whatever the test process ignores.
  auto setAll = [](void (*handler)(int)) {
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGCHLD, SIGWINCH, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN,
                    SIGTTOU, SIGCONT}) {
      struct sigaction act {};
      act.sa_handler = handler;
      sigaction(sig, &act, nullptr);
    }
  };
  // The signal mask survives fork and exec too; a signal blocked in the test would stay blocked in
  // the program.
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  setAll(SIG_DFL);
  // This comes before TIOCSCTTY, since only a session leader without a controlling terminal can
  // take one. It also makes the child's process id the session id that SessionProcesses looks for.
  if (setsid() < 0) fail(1);
  if (ioctl(slave, TIOCSCTTY, 0) < 0) fail(2);
  // The copies made by dup2 do not carry the close-on-exec flag of the slave descriptor, so they
  // stay open in the program.
  for (int fd = 0; fd < 3; ++fd) {
    if (dup2(slave, fd) < 0) fail(3);
  }
  if (dir != nullptr && chdir(dir) < 0) fail(4);
  // Everything else of the test stays out of the program; the error pipe closes on exec.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != errorPipe && fd != shellReports) close(fd);
  }
  // A program that dies from a signal leaves no core file behind; the limit is inherited through
  // exec.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // Without a shell this very process becomes the program, so pid_ is the program's own id. execve
  // does not search PATH, and a relative argv[0] is resolved after the chdir above. It returns
  // only when it fails.
  if (shellReports < 0) {
    execve(argv[0], argv, envp);
    fail(5);
  }

  // The shell ignores what an interactive shell ignores; its job gets the defaults back.
  for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) {
    // SIGTTOU matters for the code below as well: a process outside the foreground group that
    // calls tcsetpgrp would be stopped by it.
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigaction(sig, &ign, nullptr);
  }
  const pid_t job = fork();
  if (job < 0) fail(6);
  if (job == 0) {
    // The job's own process group, in the foreground of the terminal before the program runs.
    setpgid(0, 0);
    // Done while SIGTTOU is still ignored, as inherited from the shell. With the defaults restored
    // first, the job could stop itself here, being in a background group until the call succeeds.
    tcsetpgrp(0, getpid());
    setAll(SIG_DFL);
    close(shellReports);
    execve(argv[0], argv, envp);
    fail(5);
  }
  // The shell never execs, so close-on-exec does not help it. If it kept this end open, Start
  // would wait for the end of the pipe as long as the shell lives.
  close(errorPipe);
  setpgid(job, job);  // either of the two may come first
  tcsetpgrp(0, job);
  auto report = [shellReports](ShellReport::Kind kind, int value) {
    const ShellReport r{kind, value};
    [[maybe_unused]] ssize_t n = write(shellReports, &r, sizeof r);
  };
  // Sent before the first waitpid, because Start takes the first report to be the process id.
  report(ShellReport::kStarted, job);
  for (;;) {
    int ws = 0;
    // Stops and continuations are reported as well as the end, which is how the test learns that
    // the job was suspended.
    const pid_t r = waitpid(job, &ws, WUNTRACED | WCONTINUED);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) _exit(126);
    report(ShellReport::kWaitStatus, ws);
    // The shell's own status is 0 however the program ended; Reap takes the real one from the
    // report just written.
    if (WIFEXITED(ws) || WIFSIGNALED(ws)) _exit(0);
  }
}

// The fields of /proc/<pid>/stat behind the command name: state, parent, group, session.
bool ReadSessionOf(pid_t pid, pid_t& session) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  char text[1024];
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // The last parenthesis is the one to look for, since a command name may hold spaces and
  // parentheses itself. "42 (a) b) S 1 42 42" is read as state S, parent 1, group 42, session 42.
  const char* close = std::strrchr(text, ')');
  if (close == nullptr) return false;
  char state = 0;
  int parent = 0, group = 0, sid = 0;
  if (std::sscanf(close + 1, " %c %d %d %d", &state, &parent, &group, &sid) != 4) return false;
  session = sid;
  return true;
}

}  // namespace

// The timeout is asked about first: WaitExit kills the program in that case, so a signal is
// normally recorded too.
std::string ExitStatus::Describe() const {
  if (timedOut) return "did not end in time (killed)";
  if (exited) return "exit status " + std::to_string(code);
  if (signal != 0) return std::string("killed by signal ") + strsignal(signal);
  return "still running";
}

// Compared member by member, since a memcmp of the whole structure would also take in padding and
// members that are not settings of interest here.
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

// A program still running is killed and waited for, so that neither it nor a zombie outlives the
// session.
PtySession::~PtySession() {
  if (Running()) {
    KillProgram();
    int ws = 0;
    waitpid(pid_, &ws, 0);
  }
  if (shellReports_ >= 0) close(shellReports_);
  if (pidfd_ >= 0) close(pidfd_);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

// Returns true only once exec has succeeded; otherwise startError_ tells why. A session serves one
// program: pid_ stays set after the fork, even when the program has ended, and a second call is
// refused.
bool PtySession::Start(const std::vector<std::string>& argv, const std::string& workingDir,
                       const std::vector<std::string>& env, int columns, int rows, Job job) {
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
  // Static because libvterm keeps the pointer and does not copy the table.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &PtySession::OnSetTermProp;
    c.bell = &PtySession::OnBell;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
  modeChanges_.clear();  // the reset's own settings are the terminal's starting state

  // The size is set when the terminal is opened, so the program finds it right at its first query.
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) < 0) {
    startError_ = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so that ReadAvailable can read until nothing is left and Send can notice a full
  // queue instead of hanging.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Taken before the fork, while the program cannot have changed anything yet.
  tcgetattr(slave_, &termiosBefore_);

  // Everything the child needs is made before the fork.
  testing::ExecVector envp(testing::EnvironmentWith(env));
  testing::ExecVector args(argv);

  int errorPipe[2];
  // Close-on-exec makes this pipe the signal of success: a working exec closes the last write end
  // and the read below gets 0 bytes, while a failing step sends its report.
  if (pipe2(errorPipe, O_CLOEXEC) < 0) {
    startError_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  int reports[2] = {-1, -1};
  shell_ = job == Job::kUnderShell;
  if (shell_ && pipe2(reports, O_CLOEXEC) < 0) {
    startError_ = std::string("pipe: ") + std::strerror(errno);
    close(errorPipe[0]);
    close(errorPipe[1]);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    startError_ = std::string("fork: ") + std::strerror(errno);
    close(errorPipe[0]);
    close(errorPipe[1]);
    if (shell_) {
      close(reports[0]);
      close(reports[1]);
    }
    return false;
  }
  if (pid == 0) {
    RunChild(slave_, workingDir.empty() ? nullptr : workingDir.c_str(), args.data(), envp.data(),
             errorPipe[1], reports[1]);
  }
  pid_ = pid;
  // With the parent's own write end open, the read below would never see the end of the pipe.
  close(errorPipe[1]);
  if (shell_) {
    close(reports[1]);
    shellReports_ = reports[0];
  }
  int report[2] = {0, 0};
  ssize_t n;
  do {
    n = read(errorPipe[0], report, sizeof report);
  } while (n < 0 && errno == EINTR);
  close(errorPipe[0]);
  if (n > 0) {
    // For a program that does not exist the report is {5, ENOENT}, which gives "exec", the path
    // and "No such file or directory".
    startError_ =
        std::string(kStepNames[report[0] >= 1 && report[0] < kStartSteps ? report[0] : 0]) + " " +
        argv[0] + ": " + std::strerror(report[1]);
    // The child is on its way out after a failed step. Waiting for it leaves no zombie, and Reap
    // keeps its status.
    int ws = 0;
    waitpid(pid_, &ws, 0);
    Reap(ws);
    return false;
  }
  if (shell_) {
    // The shell reports the job's process id before anything else.
    ShellReport first{};
    ssize_t got;
    do {
      got = read(shellReports_, &first, sizeof first);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof first) || first.kind != ShellReport::kStarted) {
      startError_ = "the shell did not start the program";
      kill(pid_, SIGKILL);
      int ws = 0;
      waitpid(pid_, &ws, 0);
      Reap(ws);
      return false;
    }
    programPid_ = first.value;
    // Only now, since the read of the first report had to block; from here on ReadShellReports
    // must return when the pipe is empty.
    fcntl(shellReports_, F_SETFL, fcntl(shellReports_, F_GETFL) | O_NONBLOCK);
  }
  // Becomes readable when the child ends, so Pump can wait for that and for output in one poll.
  // Where the call fails the value is -1 and Pump checks at short intervals.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  return true;
}

void PtySession::Feed(const char* bytes, std::size_t length) {
  // One byte at a time, so that a mode change is known to the byte.
  constexpr std::string_view kLeavingAltScreen = "\x1b[?1049";
  for (std::size_t i = 0; i < length; ++i) {
    // The picture is taken before the final byte of ESC[?1049l reaches the emulator, which would
    // then switch away from the alternate screen. It counts as plain when each cell has default
    // colours.
    if (bytes[i] == 'l' && altScreen_ && raw_.ends_with(kLeavingAltScreen)) {
      altScreenAtLeave_.clear();
      altScreenPlainAtLeave_ = true;
      for (int row = 1; row <= rows_; ++row) {
        altScreenAtLeave_.push_back(ScreenText(row));
        for (int column = 1; column <= columns_; ++column) {
          const ScreenCell cell = CellAt(column, row);
          if (cell.fg != -1 || cell.bg != -1) altScreenPlainAtLeave_ = false;
        }
      }
    }
    // Added before the emulator sees the byte, so that RecordMode, called from inside
    // vterm_input_write, notes a position just behind the byte that made the change.
    raw_ += bytes[i];
    vterm_input_write(vt_, bytes + i, 1);
  }
}

// Reads until the terminal has nothing more for now and tells whether anything came. The end
// cannot show while this process holds slave_ open, so it is seen only after Finish or CloseMaster
// has closed it.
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

// Takes in all waiting reports in order, so stopped_ ends up as the latest state: a stop followed
// by a continuation leaves it false.
void PtySession::ReadShellReports() {
  while (shellReports_ >= 0) {
    ShellReport r{};
    const ssize_t n = read(shellReports_, &r, sizeof r);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof r)) return;  // nothing more now (reports are atomic)
    if (r.kind == ShellReport::kStarted) {
      programPid_ = r.value;
    } else if (WIFSTOPPED(r.value)) {
      stopped_ = true;
    } else if (WIFCONTINUED(r.value)) {
      stopped_ = false;
    } else {
      stopped_ = false;
      programWaitStatus_ = r.value;
    }
  }
}

void PtySession::KillProgram() {
  // Under a shell the job first, its whole process group; the shell reaps it and ends, and is
  // killed itself only when it does not.
  if (shell_ && programPid_ > 0 && !programWaitStatus_ && kill(-programPid_, SIGKILL) == 0 &&
      pidfd_ >= 0) {
    // The descriptor turns readable when the shell has ended, which it does after reporting the
    // job's end. The wait is bounded by the default timeout.
    pollfd p{pidfd_, POLLIN, 0};
    while (poll(&p, 1, kDefaultTimeoutMs) < 0 && errno == EINTR) {
    }
  }
  // Needs a child not yet waited for: its process id cannot be reused until then, so the call does
  // no harm if the shell has already ended.
  kill(pid_, SIGKILL);
}

// Under a shell, waitStatus is the shell's, and the program's own is taken from its reports.
void PtySession::Reap(int waitStatus) {
  reaped_ = true;
  if (shell_) {
    // The last reports may still lie in the pipe. For a program that ended with status 2 the
    // shell's status is 0, and the 2 is found only here.
    ReadShellReports();
    if (programWaitStatus_) waitStatus = *programWaitStatus_;
  }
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
  // A background process that still has the terminal open would keep the end from ever coming,
  // hence the deadline.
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

// Waits for one round of events and handles them: output, shell reports, then the child's end.
// Returns whether something happened; false need not mean that timeoutMs has passed, so callers
// keep their own deadline.
bool PtySession::Pump(int timeoutMs) {
  if (pid_ <= 0) return false;
  pollfd fds[3];
  nfds_t count = 0;
  int masterIndex = -1, pidIndex = -1;
  // A terminal at its end is left out, since poll would report its hangup at once every time and
  // the callers would spin.
  if (master_ >= 0 && !masterAtEnd_) {
    masterIndex = static_cast<int>(count);
    fds[count++] = {master_, POLLIN, 0};
  }
  if (!reaped_ && pidfd_ >= 0) {
    pidIndex = static_cast<int>(count);
    fds[count++] = {pidfd_, POLLIN, 0};
  }
  int reportIndex = -1;
  if (!reaped_ && shellReports_ >= 0) {
    reportIndex = static_cast<int>(count);
    fds[count++] = {shellReports_, POLLIN, 0};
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
  if (reportIndex >= 0 && fds[reportIndex].revents != 0) {
    const bool wasStopped = stopped_;
    ReadShellReports();
    happened = happened || wasStopped != stopped_ || programWaitStatus_.has_value();
  }
  // Handled last, and Finish then collects output written between the read above and the end.
  // WNOHANG matters without a descriptor, when this runs on every call.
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

// The condition is tried before the deadline is looked at, so it is tried at least once even with
// a timeout of 0, and once more after the last wait.
bool PtySession::WaitFor(const std::function<bool(const PtySession&)>& condition, int timeoutMs) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  while (true) {
    ReadAvailable();
    if (condition(*this)) return true;
    // With the terminal closed or read to its end nothing new can appear, so the wait is given up
    // early.
    const bool canChange = master_ >= 0 && !masterAtEnd_ && (Running() || slave_ >= 0);
    const int left = RemainingMs(deadline);
    if (!canChange || left == 0) return false;
    Pump(left);
  }
}

bool PtySession::WaitForText(int row, std::string_view text, int timeoutMs) {
  return WaitFor(
      [row, text](const PtySession& s) {
        return s.ScreenText(row).find(text) != std::string::npos;
      },
      timeoutMs);
}

// One deadline covers the whole text, however many partial writes it takes. On false a first part
// may already have been sent.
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

// A program that overruns the deadline is killed, and its output is still collected. timedOut is
// set beside the signal Reap records. For a program that has already ended the stored status comes
// back at once.
ExitStatus PtySession::WaitExit(int timeoutMs) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  while (Running()) {
    const int left = RemainingMs(deadline);
    if (left == 0) {
      KillProgram();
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

// Setting the size on the master makes the kernel send SIGWINCH to the foreground process group.
// The emulator and the bounds that ScreenText and CellAt use change only when that worked.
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

// Under a shell the program may have been reaped while the shell still runs; its process id could
// then belong to another process, so nothing is sent.
bool PtySession::Signal(int sig) {
  if (!Running() || programWaitStatus_) return false;
  return kill(ProgramPid(), sig) == 0;
}

// Asked on the slave side, where it counts typed bytes the program has not read; in canonical mode
// only complete lines count. 0 once the slave side is closed.
int PtySession::InputPending() const {
  int n = 0;
  if (slave_ < 0 || ioctl(slave_, FIONREAD, &n) != 0) return 0;
  return n;
}

std::optional<termios> PtySession::TermiosNow() const {
  termios now{};
  if (slave_ < 0 || tcgetattr(slave_, &now) != 0) return std::nullopt;
  return now;
}

std::vector<pid_t> PtySession::SessionProcesses() const {
  std::vector<pid_t> members;
  if (pid_ <= 0) return members;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return members;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Skips entries that are not wholly a number, such as "self".
    if (end == entry->d_name || *end != '\0') continue;
    pid_t session = 0;
    // The child called setsid: the session's id is its process id.
    if (ReadSessionOf(static_cast<pid_t>(pid), session) && session == pid_) {
      members.push_back(static_cast<pid_t>(pid));
    }
  }
  closedir(proc);
  return members;
}

// Looks at the attributes the next character would get, not at the cells on the screen, and so
// shows whether the program left a colour or style switched on.
bool PtySession::PenPlain() const {
  if (vt_ == nullptr) return true;
  const VTermState* state = vterm_obtain_state(vt_);
  VTermValue v{};
  for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_UNDERLINE, VTERM_ATTR_ITALIC, VTERM_ATTR_BLINK,
                         VTERM_ATTR_REVERSE, VTERM_ATTR_STRIKE, VTERM_ATTR_FONT}) {
    if (vterm_state_get_penattr(state, attr, &v) && v.number != 0) return false;
  }
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color)) return false;
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  return VTERM_COLOR_IS_DEFAULT_BG(&v.color);
}

// With master_ at -1, later calls of Send and Resize fail, and WaitFor tries its condition once
// and gives up.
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

// Rows count from 1, and a row outside the screen gives an empty text. Empty cells become spaces,
// trailing ones included. A position in the string is not a column: characters may take several
// bytes, and a wide one fills two columns but appears once. TextAt goes by columns.
std::string PtySession::ScreenText(int row) const {
  std::string text;
  if (screen_ == nullptr || row < 1 || row > rows_) return text;
  for (int column = 1; column <= columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    if (cell.chars[0] == static_cast<std::uint32_t>(-1)) continue;  // right half of a wide one
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      cp866::AppendUtf8(text, cell.chars[i]);
    }
  }
  return text;
}

// Goes cell by cell, so the right half of a wide character adds a space here, which ScreenText
// leaves out.
std::string PtySession::TextAt(int column, int row, int length) const {
  std::string text;
  for (int c = column; c < column + length; ++c) text += CellAt(c, row).ch;
  return text;
}

ScreenCell PtySession::CellAt(int column, int row) const {
  ScreenCell out;
  VTermScreenCell cell{};
  if (screen_ == nullptr || column < 1 || column > columns_ || row < 1 || row > rows_ ||
      vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell) == 0) {
    return out;
  }
  if (cell.chars[0] == 0 || cell.chars[0] == static_cast<std::uint32_t>(-1)) {
    out.ch = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      cp866::AppendUtf8(out.ch, cell.chars[i]);
    }
  }
  out.fg = ColourIndex(cell.fg, true);
  out.bg = ColourIndex(cell.bg, false);
  out.fgRgb = Rgb(cell.fg);
  out.bgRgb = Rgb(cell.bg);
  out.blink = cell.attrs.blink != 0;
  out.bold = cell.attrs.bold != 0;
  out.reverse = cell.attrs.reverse != 0;
  return out;
}

// Searches all output so far for the last setting or resetting of the mode; no value means there
// was none. In ESC[?25;1000l the semicolon stores 25 and the end of the digits 1000, so asking for
// either gives false.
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
    // A sequence cut off at the end of the output has no final byte yet and decides nothing.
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

// libvterm counts from 0 and this class from 1, so 0 is free to mean that there is no emulator
// yet.
int PtySession::CursorColumn() const {
  if (vt_ == nullptr) return 0;
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int PtySession::CursorRow() const {
  if (vt_ == nullptr) return 0;
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

std::string PtySession::Dump(bool withColours) const {
  // One character for each cell: palette index 11 is 'b', 200 is '+', the default colour is '.'.
  auto hex = [](int index) -> char {
    if (index < 0) return index == -2 ? '*' : '.';  // '*': a direct colour
    return index < 16 ? "0123456789abcdef"[index] : '+';
  };
  if (vt_ == nullptr) return "no program was started; " + startError_ + "\n";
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
      // Three characters wide, like the row number and bar above, so that each colour stands under
      // its cell.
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

// libvterm calls this while it takes in bytes from Feed, and during the reset in Start. Only the
// cursor, the alternate screen and the mouse go into modeChanges_; the others keep just their
// latest value.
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
    case VTERM_PROP_REVERSE:
      self->screenReversed_ = value->boolean != 0;
      break;
    case VTERM_PROP_TITLE:
      self->title_ = value->string != nullptr ? value->string : "";
      break;
    case VTERM_PROP_ICONNAME:
      self->iconName_ = value->string != nullptr ? value->string : "";
      break;
    default:
      break;
  }
  return 1;
}

int PtySession::OnBell(void* user) {
  ++static_cast<PtySession*>(user)->bells_;
  return 1;
}

// What the emulated terminal answers (for instance to a status query) goes back to the
// program, as a real terminal's answer would.
void PtySession::OnOutput(const char* bytes, std::size_t length, void* user) {
  auto* self = static_cast<PtySession*>(user);
  if (self->master_ < 0) return;
  // Runs inside Feed and does not wait: when the terminal's input queue is full the write fails
  // and the rest of the answer is dropped.
  while (length > 0) {
    const ssize_t n = write(self->master_, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

}  // namespace qelm::e2e
