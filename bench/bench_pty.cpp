/*
 * Runs a program on a pseudo-terminal, times its replies and exit, and reads its resource use from
 * /proc. Start forks the program and learns through a close-on-exec pipe whether exec worked. From
 * then on Read is the one place that takes output: it passes the bytes to Feed, which logs them
 * and updates the emulated screen that the waiting and cell methods look at. Read also closes
 * master_ when the program's side is gone, which the waiting loops test for. Reap alone collects
 * the exit status, once. Separately, SyscallCounter forks a tracer process and talks to it by one
 * pipe and SIGUSR1.
 */
#include "bench_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp866.h"
#include "support/exec_vectors.h"

namespace qelm::bench {

namespace {

int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads to the end instead of asking for a size, since files under /proc report a size of 0. A
// file that cannot be opened gives an empty string.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// strtoull skips the blanks after the name and stops at the unit: "VmHWM:   5120 kB" gives 5120. A
// missing name gives 0.
std::uint64_t FieldAfter(const std::string& text, std::string_view name) {
  const std::size_t at = text.find(name);
  if (at == std::string::npos) return 0;
  return std::strtoull(text.c_str() + at + name.size(), nullptr, 10);
}

// Only calls that are safe between fork and exec.
[[noreturn]] void RunChild(int slave, const char* dir, char* const* argv, char* const* envp,
                           int errorPipe) {
  auto fail = [errorPipe]() {
    const int err = errno;
    [[maybe_unused]] ssize_t n = write(errorPipe, &err, sizeof err);
    _exit(127);
  };
  // The signal mask survives exec, so it is cleared here; otherwise the program would start with
  // whatever the driver had blocked.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A terminal can become the controlling one only for a session leader that has none yet, so
  // setsid must come before TIOCSCTTY.
  if (setsid() < 0) fail();
  if (ioctl(slave, TIOCSCTTY, 0) < 0) fail();
  for (int fd = 0; fd < 3; ++fd) {
    if (dup2(slave, fd) < 0) fail();
  }
  if (chdir(dir) < 0) fail();
  for (int fd = 3; fd < 1024; ++fd) {
    // The error pipe stays open to carry an exec failure; being close-on-exec, it vanishes when
    // exec succeeds.
    if (fd != errorPipe) close(fd);
  }
  execve(argv[0], argv, envp);
  fail();
  _exit(127);
}

// The tracer of a SyscallCounter, in a process of its own: seizes pid, reports 0 on `report`
// once it counts (or the errno of a refusal, negated), counts the entries into system calls
// until SIGUSR1 comes, then lets the process go and reports the count.
[[noreturn]] void CountSyscalls(pid_t pid, int report) {
  const auto send = [report](long long value) {
    [[maybe_unused]] ssize_t n = write(report, &value, sizeof value);
  };
  // Both signals are blocked so that they stay pending until sigwaitinfo takes them; one that
  // arrives between two waits is not lost.
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, SIGUSR1);
  sigaddset(&wake, SIGCHLD);  // a stop of the traced process
  sigprocmask(SIG_BLOCK, &wake, nullptr);
  int ws = 0;
  // Seizing does not stop the process, and PTRACE_SYSCALL needs it stopped, hence the interrupt
  // and the wait for that stop first.
  if (ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0 ||
      ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0 || waitpid(pid, &ws, __WALL) != pid ||
      ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr) != 0) {
    send(-errno);
    _exit(1);
  }
  send(0);
  long long calls = 0;
  bool ending = false;
  for (;;) {
    siginfo_t info{};
    if (sigwaitinfo(&wake, &info) == SIGUSR1 && !ending) {
      ending = true;
      ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr);
    }
    // Pending signals of one kind merge, so a single SIGCHLD may stand for several stops: take
    // them until none is left.
    while (waitpid(pid, &ws, __WALL | WNOHANG) == pid) {
      if (!WIFSTOPPED(ws)) {  // the process ended
        send(calls);
        _exit(0);
      }
      int signal = 0;  // a signal for the process, passed on
      if (WSTOPSIG(ws) == (SIGTRAP | 0x80)) {
        // A system call stops the process on entry and again on exit. Counting entries alone makes
        // one read() add 1, not 2.
        __ptrace_syscall_info call{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) > 0 &&
            call.op == PTRACE_SYSCALL_INFO_ENTRY) {
          ++calls;
        }
      } else if ((ws >> 16) != PTRACE_EVENT_STOP) {
        signal = WSTOPSIG(ws);
      }
      // Detaching needs a stopped process, so the first stop after SIGUSR1 is used, whatever its
      // kind. It has been counted above if it was an entry.
      if (ending) {
        ptrace(PTRACE_DETACH, pid, nullptr, signal);
        send(calls);
        _exit(0);
      }
      ptrace(PTRACE_SYSCALL, pid, nullptr, signal);
    }
  }
}

}  // namespace

SyscallCounter::~SyscallCounter() {
  if (tracer_ > 0) Stop();
}

bool SyscallCounter::Start(pid_t pid) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) < 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  tracer_ = fork();
  if (tracer_ == 0) {
    close(fds[0]);
    CountSyscalls(pid, fds[1]);
  }
  // With the driver's write end closed, a tracer that dies gives end of file in the reads below
  // instead of blocking them for good.
  close(fds[1]);
  fromTracer_ = fds[0];
  long long started = -1;
  if (tracer_ < 0 || read(fromTracer_, &started, sizeof started) != sizeof started ||
      started != 0) {
    error_ = std::string("cannot trace the program: ") +
             (started < 0 ? std::strerror(static_cast<int>(-started)) : "no tracer");
    Stop();
    return false;
  }
  return true;
}

// If the traced process ended earlier, its count already waits in the pipe, and the signal to the
// unreaped tracer does no harm. A second call finds no tracer and returns -1.
long long SyscallCounter::Stop() {
  long long calls = -1;
  if (tracer_ > 0) {
    kill(tracer_, SIGUSR1);
    if (read(fromTracer_, &calls, sizeof calls) != sizeof calls) calls = -1;
    waitpid(tracer_, nullptr, 0);
    tracer_ = -1;
  }
  if (fromTracer_ >= 0) close(fromTracer_);
  fromTracer_ = -1;
  return calls;
}

double MicrosBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

ProcessUsage ReadUsage(pid_t pid) {
  ProcessUsage u;
  const std::string base = "/proc/" + std::to_string(pid);
  const std::string sched = ReadSmallFile(base + "/schedstat");
  const std::string stat = ReadSmallFile(base + "/stat");
  const std::string status = ReadSmallFile(base + "/status");
  if (sched.empty() || stat.empty() || status.empty()) return u;
  u.cpuNs = std::strtoull(sched.c_str(), nullptr, 10);
  // The fields after the command name, which is in parentheses and may hold blanks: utime and
  // stime are fields 14 and 15 of the line, the 12th and 13th after the ") ".
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return u;
  const char* p = stat.c_str() + close + 2;
  // Indexed by the field numbers of the stat line, so the loop starts at 3 and the entries below 3
  // stay unused.
  std::uint64_t field[16] = {};
  for (int k = 3; k <= 15 && *p != '\0'; ++k) {
    char* end = nullptr;
    field[k] = std::strtoull(p, &end, 10);
    // strtoull would not move past a letter, and each later field would be read one place off.
    if (k == 3) {  // the state, a letter
      while (*p != ' ' && *p != '\0') ++p;
    } else {
      p = end;
    }
    while (*p == ' ') ++p;
  }
  u.cpuTicks = field[14] + field[15];
  u.wakeups = FieldAfter(status, "voluntary_ctxt_switches:");
  u.peakRssKib = FieldAfter(status, "VmHWM:");
  u.ok = true;
  return u;
}

// Waiting after the kill leaves no zombie. Freeing vt_ frees screen_ with it.
Pty::~Pty() {
  if (Running()) {
    kill(pid_, SIGKILL);
    int ws = 0;
    waitpid(pid_, &ws, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

bool Pty::Start(const std::vector<std::string>& argv, const std::string& dir,
                const std::vector<std::string>& env, int columns, int rows) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // The size is set as the terminal is made, so the program finds it right at its first query and
  // it matches the emulator's.
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) < 0) {
    error_ = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so that Read can drain until EAGAIN and Send cannot hang on a program that does
  // not read.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  // Both vectors are built before the fork, because allocating memory is not safe in the child.
  testing::ExecVector envp(testing::EnvironmentWith(env));
  testing::ExecVector args(argv);

  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) < 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    close(slave);
    return false;
  }
  // Taken before the fork, so times measured from it include the fork and the exec.
  started_ = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) RunChild(slave, dir.c_str(), args.data(), envp.data(), errorPipe[1]);
  // While the driver held this end open, the master would never report that the program's side had
  // closed.
  close(slave);
  close(errorPipe[1]);
  if (pid < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    close(errorPipe[0]);
    return false;
  }
  pid_ = pid;
  int err = 0;
  ssize_t n;
  do {
    // Blocks until the child execs or fails: 0 bytes mean that exec closed the pipe, otherwise the
    // child's errno arrives.
    n = read(errorPipe[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(errorPipe[0]);
  if (n > 0) {
    error_ = "cannot start " + argv[0] + ": " + std::strerror(err);
    Reap(true);
    return false;
  }
  // Stays -1 where the kernel has no such call; WaitExit then polls by the millisecond.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  return true;
}

void Pty::Feed(const char* bytes, std::size_t n) {
  output_.append(bytes, n);
  vterm_input_write(vt_, bytes, n);
}

// A write may take part of the bytes, so the rest is tried again. False once Read has closed the
// master.
bool Pty::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      Read(10);  // the program is not reading: take its output so that neither side blocks
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

// A return of 0 can mean silence or a closed terminal; callers tell them apart by master_.
std::size_t Pty::Read(int timeoutMs) {
  if (master_ < 0) return 0;
  pollfd p{master_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return 0;
  // Taken before the draining, so the emulator's work is not in it. All bytes of one call share
  // this time.
  const Clock::time_point when = Clock::now();
  std::size_t got = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      Feed(buffer, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    close(master_);  // EIO: the program's side is closed
    master_ = -1;
    break;
  }
  if (got > 0) lastOutput_ = when;
  return got;
}

// With quietMs 50 and 30 ms left, the last read waits 30, so maxMs bounds the waiting.
std::size_t Pty::Settle(int quietMs, int maxMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(maxMs);
  std::size_t got = 0;
  for (;;) {
    const int left = MsLeft(deadline);
    if (left == 0 || master_ < 0) return got;
    const std::size_t n = Read(std::min(quietMs, left));
    if (n == 0) return got;
    got += n;
  }
}

// The condition is tested before the first read and after each one, so a screen that already fits
// returns at once and output at the last moment still counts.
bool Pty::WaitFor(const std::function<bool(const Pty&)>& condition, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition(*this)) {
    const int left = MsLeft(deadline);
    if (left == 0 || master_ < 0) return false;
    Read(left);
  }
  return true;
}

bool Pty::WaitForText(int row, std::string_view utf8, int timeoutMs) {
  return WaitFor([&](const Pty& p) { return p.RowText(row).find(utf8) != std::string::npos; },
                 timeoutMs);
}

// Output still unread from before would be taken for the answer, so settle the terminal first. The
// screen is updated after the clock is read.
double Pty::SendAndTimeFirstOutput(std::string_view bytes, int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  const Clock::time_point sent = Clock::now();
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
  int ready;
  do {
    ready = poll(&p, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  const Clock::time_point seen = Clock::now();
  if (ready <= 0) return -1;
  Read(0);
  return MicrosBetween(sent, seen);
}

std::string Pty::RowText(int row) const {
  std::string text;
  int columns = 0, rows = 0;
  vterm_get_size(vt_, &rows, &columns);
  for (int column = 0; column < columns; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
    // 0 is an empty cell and -1 the second half of a wide character; both become a blank. Byte
    // offsets in the result are not columns, as a Cyrillic letter takes two bytes.
    if (cell.chars[0] == 0 || cell.chars[0] == static_cast<std::uint32_t>(-1)) {
      text += ' ';
    } else {
      cp866::AppendUtf8(text, cell.chars[0]);
    }
  }
  return text;
}

int Pty::Background(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return -1;
  return VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -2;
}

int Pty::BackgroundRgb(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // The default flag is tested first, since a default background may carry an RGB value as well.
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || !VTERM_COLOR_IS_RGB(&cell.bg)) return -1;
  return (cell.bg.rgb.red << 16) | (cell.bg.rgb.green << 8) | cell.bg.rgb.blue;
}

// After a successful wait the kernel may reuse the pid, so reaped_ keeps it from being waited for
// or killed again. Death by a signal gives status -1.
bool Pty::Reap(bool block) {
  if (reaped_) return true;
  int ws = 0;
  if (waitpid(pid_, &ws, block ? 0 : WNOHANG) != pid_) return false;
  reaped_ = true;
  status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return true;
}

int Pty::WaitExit(int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!reaped_) {
    const int left = MsLeft(deadline);
    if (left == 0) {
      kill(pid_, SIGKILL);
      Reap(true);
      exited_ = Clock::now();
      return -1;
    }
    // Without a process descriptor the end is looked for every millisecond.
    pollfd fds[2] = {{pidfd_, POLLIN, 0}, {master_, POLLIN, 0}};
    const nfds_t count = master_ >= 0 ? 2 : 1;
    const int ready = poll(fds, count, pidfd_ >= 0 ? left : 1);
    // Taken as soon as poll returns, so neither the reaping nor the reading adds to the exit time.
    const Clock::time_point when = Clock::now();
    if ((pidfd_ < 0 || (ready > 0 && (fds[0].revents & POLLIN) != 0)) && Reap(false)) {
      exited_ = when;
    }
    if (ready > 0 && count == 2 && fds[1].revents != 0) Read(0);
  }
  // Output written just before the exit may still be in the terminal; take it until 50 ms bring
  // nothing.
  while (master_ >= 0 && Read(50) > 0) {
  }
  return status_;
}

}  // namespace qelm::bench
