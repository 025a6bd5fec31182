// A program in a pseudo-terminal, driven the way a user's terminal drives it, with the time of
// every byte that comes back: what the measurements of the terminal side need. The program's
// output also goes through a terminal emulator (libvterm), so that the driver can tell which
// screen is shown before it measures.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::bench {

using Clock = std::chrono::steady_clock;

double MicrosBetween(Clock::time_point from, Clock::time_point to);

// What the kernel says a process has used so far.
struct ProcessUsage {
  std::uint64_t cpuNs = 0;       // on a processor, from /proc/<pid>/schedstat
  std::uint64_t cpuTicks = 0;    // utime + stime from /proc/<pid>/stat, in clock ticks
  std::uint64_t wakeups = 0;     // voluntary context switches
  std::uint64_t peakRssKib = 0;  // VmHWM
  bool ok = false;
};
ProcessUsage ReadUsage(pid_t pid);

// Counts the system calls that a running process makes from Start to Stop. A tracer process of
// its own does the counting (ptrace), so the driver's own waiting for the process is left as it
// is; tracing slows the process down, so nothing is timed while it counts.
class SyscallCounter {
 public:
  SyscallCounter() = default;
  ~SyscallCounter();  // ends the tracer if it still runs
  SyscallCounter(const SyscallCounter&) = delete;
  SyscallCounter& operator=(const SyscallCounter&) = delete;

  // Returns once the counting has begun; false when the process cannot be traced.
  bool Start(pid_t pid);
  // The system calls made since Start; -1 when they could not be counted.
  long long Stop();
  const std::string& Error() const { return error_; }

 private:
  pid_t tracer_ = -1;
  int fromTracer_ = -1;
  std::string error_;
};

class Pty {
 public:
  Pty() = default;
  ~Pty();  // kills the program if it still runs
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Starts argv[0] with the pseudo-terminal as its controlling terminal, in dir, with env
  // entries added to the driver's environment. Returns once the program has been exec'd.
  bool Start(const std::vector<std::string>& argv, const std::string& dir,
             const std::vector<std::string>& env, int columns = 80, int rows = 25);
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }
  Clock::time_point StartTime() const { return started_; }

  // Writes bytes as typed.
  bool Send(std::string_view bytes);
  // Waits at most timeoutMs for output and takes what is there; returns the bytes taken.
  std::size_t Read(int timeoutMs);
  // Takes output until none has come for quietMs, or maxMs have passed; returns the bytes.
  std::size_t Settle(int quietMs, int maxMs = 2000);
  // Reads until the condition holds on the screen; false when it did not in time.
  bool WaitFor(const std::function<bool(const Pty&)>& condition, int timeoutMs = 5000);
  bool WaitForText(int row, std::string_view utf8, int timeoutMs = 5000);

  // Sends bytes and waits for the first output after them: the microseconds from the write to
  // the moment output could be read, or a negative number when none came in timeoutMs.
  double SendAndTimeFirstOutput(std::string_view bytes, int timeoutMs = 2000);

  // Everything the program wrote, and when the last piece of it came.
  const std::string& Output() const { return output_; }
  Clock::time_point LastOutputTime() const { return lastOutput_; }

  // The emulated screen, 1-based.
  std::string RowText(int row) const;
  int Background(int column, int row) const;     // palette index, -1 for the default, -2 direct
  int BackgroundRgb(int column, int row) const;  // 0xRRGGBB of a direct colour, else -1

  // Waits for the program to end (killing it after timeoutMs); the exit status, or -1.
  int WaitExit(int timeoutMs = 5000);
  Clock::time_point ExitTime() const { return exited_; }
  bool Running() const { return pid_ > 0 && !reaped_; }

 private:
  void Feed(const char* bytes, std::size_t n);
  bool Reap(bool block);

  int master_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  Clock::time_point started_{}, lastOutput_{}, exited_{};
  std::string output_;
  std::string error_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace qelm::bench
