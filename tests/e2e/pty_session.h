// A program started in a pseudo-terminal, its output fed into a terminal emulator (libvterm)
// so that a test sees the screen the way a user's terminal would show it: characters, colours,
// the cursor, the alternate screen and mouse reporting. Keys and mouse reports are sent as the
// bytes a terminal would send.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::e2e {

// How long a test waits for a screen condition or an exit before it gives up.
inline constexpr int kDefaultTimeoutMs = 5000;

// One cell of the emulated screen. Colours are ANSI palette indexes (0-15, or up to 255 for
// 256-colour codes); -1 is the terminal's default colour, -2 a direct 24-bit colour, whose
// value is then in fgRgb or bgRgb.
struct ScreenCell {
  std::string ch;  // UTF-8; a blank for an empty cell
  int fg = -1;
  int bg = -1;
  int fgRgb = -1;  // 0xRRGGBB of a direct colour, else -1
  int bgRgb = -1;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

struct ExitStatus {
  bool exited = false;  // ended by itself with code
  int code = -1;
  int signal = 0;         // ended by this signal
  bool timedOut = false;  // did not end in time and was killed
  std::string Describe() const;
};

// A change of a terminal mode, and how many output bytes had been read when it happened
// (the mode's escape sequence ends at byte offset - 1).
struct ModeChange {
  enum class Mode { CursorVisible, AltScreen, Mouse };
  Mode mode;
  int value;  // 0/1, or the mouse mode: 0 off, 1 clicks, 2 drags, 3 every move
  std::size_t offset;
};

// Who leads the terminal's session. A job-control stop (SIGTSTP and the like, left to their
// default action) stops a process only when a parent of some member of its process group is in
// the same session but another group, as a shell is; in an orphaned process group, which a
// program that leads its own session is in, the kernel discards it.
enum class Job {
  kProgramLeads,  // the program leads the session, as when a terminal window runs it directly
  kUnderShell,    // a small job-control shell leads it and runs the program as its foreground
                  // job in a process group of its own, as an interactive shell does
};

bool SameTermios(const termios& a, const termios& b);
std::string DescribeTermios(const termios& t);

class PtySession {
 public:
  PtySession();
  ~PtySession();  // kills the program if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts argv[0] (a path) with the pseudo-terminal as its controlling terminal and standard
  // input, output and error. env entries ("NAME=value") are added to, or replace, the test's
  // own environment; COLORTERM the program gets only from env. Returns false, with StartError(),
  // when it cannot be started. Core dumps are turned off for it. Under a shell, the status, the
  // signals and everything below are those of the program, not of the shell.
  bool Start(const std::vector<std::string>& argv, const std::string& workingDir = {},
             const std::vector<std::string>& env = {"TERM=xterm-256color"}, int columns = 80,
             int rows = 25, Job job = Job::kProgramLeads);
  const std::string& StartError() const { return startError_; }

  // Writes bytes as typed at the terminal.
  bool Send(std::string_view bytes);

  // Reads what the program wrote, waiting at most timeoutMs for something to happen. Notices
  // the program's end. Returns whether anything happened.
  bool Pump(int timeoutMs);
  // Pumps until the condition holds; false when it did not hold in time or can no longer
  // change (the program has ended and its output is read).
  bool WaitFor(const std::function<bool(const PtySession&)>& condition,
               int timeoutMs = kDefaultTimeoutMs);
  // Waits until row `row` contains text (UTF-8).
  bool WaitForText(int row, std::string_view text, int timeoutMs = kDefaultTimeoutMs);

  // The screen, 1-based.
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  std::string ScreenText(int row) const;  // the whole row, one character per cell, UTF-8
  std::string TextAt(int column, int row, int length) const;
  ScreenCell CellAt(int column, int row) const;
  // The screen's text with row numbers, the cursor and the modes; withColours adds each row's
  // foreground and background indexes as hexadecimal digits.
  std::string Dump(bool withColours = false) const;

  bool CursorVisible() const { return cursorVisible_; }
  int CursorColumn() const;
  int CursorRow() const;
  bool AltScreen() const { return altScreen_; }
  int MouseMode() const { return mouseMode_; }
  const std::vector<ModeChange>& ModeChanges() const { return modeChanges_; }
  // Whether the pen the terminal draws new text with has its default colours and no
  // attributes (bold, blink, reverse, underline, ...).
  bool PenPlain() const;
  // Reverse video of the whole screen (DECSCNM).
  bool ScreenReversed() const { return screenReversed_; }
  // The window title and icon name the program set, when it set any.
  const std::optional<std::string>& Title() const { return title_; }
  const std::optional<std::string>& IconName() const { return iconName_; }
  int Bells() const { return bells_; }
  // How the program's output last set DEC private mode `mode` (CSI ? mode h / l, also within a
  // list of modes); nullopt when it never did. The emulator's own state can hide what was sent:
  // restoring the main screen, for one, also shows the cursor again.
  std::optional<bool> PrivateMode(int mode) const;

  // Everything the program wrote, byte for byte.
  const std::string& RawOutput() const { return raw_; }
  // The screen as it was just before the program last left the alternate screen (with
  // CSI ? 1049 l): its rows' text, and whether every cell had the terminal's default colours.
  // Empty when it never left it. What a terminal does with the alternate screen on the way
  // out, after a resize, is its own affair; a blank one leaves nothing behind anywhere.
  const std::vector<std::string>& AltScreenAtLeave() const { return altScreenAtLeave_; }
  bool AltScreenPlainAtLeave() const { return altScreenPlainAtLeave_; }

  // Bytes sent to the program that it has not read yet.
  int InputPending() const;

  // Waits for the program to end; kills it when it does not end in time. What it wrote before
  // it ended is read into the screen.
  ExitStatus WaitExit(int timeoutMs = kDefaultTimeoutMs);
  bool Running() const { return pid_ > 0 && !reaped_; }
  const ExitStatus& Status() const { return status_; }
  // The program's process id (under a shell, not the shell's).
  pid_t ProgramPid() const { return shell_ ? programPid_ : pid_; }
  // Under a shell: whether the program is stopped, as the shell last saw it.
  bool Stopped() const { return stopped_; }
  // The processes still in the terminal's session, the shell and zombies included.
  std::vector<pid_t> SessionProcesses() const;

  // The terminal's settings before the program started, and after it ended.
  const termios& TermiosBefore() const { return termiosBefore_; }
  const std::optional<termios>& TermiosAfter() const { return termiosAfter_; }
  // The terminal's settings now, while the program runs or is stopped.
  std::optional<termios> TermiosNow() const;

  // Gives the terminal a new size; the kernel tells the program with SIGWINCH.
  bool Resize(int columns, int rows);
  // Sends sig to the program.
  bool Signal(int sig);
  // Closes the terminal's side of the pseudo-terminal: the program's terminal hangs up.
  void CloseMaster();

 private:
  void Feed(const char* bytes, std::size_t length);
  bool ReadAvailable();
  void Reap(int waitStatus);
  void ReadShellReports();  // what the shell reported of the program
  void KillProgram();
  void Finish();
  void RecordMode(ModeChange::Mode mode, int value);
  static int OnSetTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);
  static void OnOutput(const char* bytes, std::size_t length, void* user);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int columns_ = 80, rows_ = 25;
  int master_ = -1;
  int slave_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;  // the child: the program, or the shell
  bool shell_ = false;
  int shellReports_ = -1;  // read end of the shell's reports
  pid_t programPid_ = -1;
  bool stopped_ = false;
  std::optional<int> programWaitStatus_;
  bool reaped_ = false;
  bool masterAtEnd_ = false;
  ExitStatus status_;
  termios termiosBefore_{};
  std::optional<termios> termiosAfter_;
  std::string startError_;
  std::string raw_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int mouseMode_ = 0;
  bool screenReversed_ = false;
  std::optional<std::string> title_;
  std::optional<std::string> iconName_;
  int bells_ = 0;
  std::vector<ModeChange> modeChanges_;
  std::vector<std::string> altScreenAtLeave_;
  bool altScreenPlainAtLeave_ = false;
};

}  // namespace qelm::e2e
