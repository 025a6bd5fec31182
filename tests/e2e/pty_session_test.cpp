// The harness itself, against small shell programs: what the tests of the editor rely on.
#include "e2e/pty_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/e2e_fixture.h"

namespace qelm::e2e {
namespace {

// Runs short /bin/sh scripts in emulated terminals and checks what the session reports of them:
// cells, modes, terminal settings, size, signals and exit status. A script that must be met at a
// known point prints a word first, and the test waits for that word before it sends keys, a signal
// or a hangup. WaitExit then collects the status and reads the remaining output into the screen,
// so the final screen checks come after it. The last tests do the same through the fixture's
// session_, inside the test's own directory.
bool StartShell(PtySession& s, const std::string& script, int columns = 80, int rows = 25) {
  return s.Start({"/bin/sh", "-c", script}, {}, {"TERM=xterm-256color"}, columns, rows);
}

TEST(PtySession, ShowsTextAndColoursAndReadsOutputWrittenJustBeforeTheEnd) {
  PtySession s;
  // Bright blue on red, then blink yellow (dim) on blue, then a 256-colour index; UTF-8 text.
  ASSERT_TRUE(StartShell(s,
                         "printf '\\033[2;3H\\033[94;41mЖ\\033[0m\\033[5;33;44mb\\033[0m"
                         "\\033[38;5;200mz\\033[0m'; exit 7"));
  // Nothing has been pumped by the test yet, so the text may still be unread when the shell exits;
  // WaitExit has to bring it onto the screen.
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 7);

  // The escape sequence names the row first (2;3H), CellAt the column first. Codes 90-97 are the
  // bright colours 8-15, so 94 gives 94 - 90 + 8 = 12, and background 41 gives 1.
  const ScreenCell zhe = s.CellAt(3, 2);
  EXPECT_EQ(zhe.ch, "Ж");
  EXPECT_EQ(zhe.fg, 12);
  EXPECT_EQ(zhe.bg, 1);
  EXPECT_FALSE(zhe.blink);
  const ScreenCell b = s.CellAt(4, 2);
  EXPECT_EQ(b.ch, "b");
  EXPECT_EQ(b.fg, 3);
  EXPECT_EQ(b.bg, 4);
  EXPECT_TRUE(b.blink);
  EXPECT_EQ(s.CellAt(5, 2).fg, 200);
  EXPECT_EQ(s.CellAt(6, 2).fg, -1);
  EXPECT_EQ(s.CellAt(6, 2).ch, " ");
  // substr counts bytes, not cells: two spaces, two bytes of Ж, b, z and one space make 7.
  EXPECT_EQ(s.ScreenText(2).substr(0, 7), "  Жbz ") << s.Dump();
  EXPECT_EQ(s.TextAt(3, 2, 3), "Жbz");
  EXPECT_EQ(s.ScreenText(2).size(), 80u + 1u);  // one cell holds a two-byte character
}

TEST(PtySession, FollowsTheTerminalModesAndWhereTheyChanged) {
  PtySession s;
  ASSERT_TRUE(
      StartShell(s,
                 "printf '\\033[?1049h\\033[?1002h\\033[?1006h\\033[?25l\\033[5;7Hon';"
                 "read x; printf '\\033[?25h\\033[?1002l\\033[?1006l\\033[?1049lbye\\r\\n'"));
  // The text comes after the mode sequences in the same output, so once it is on the screen the
  // modes before it have been taken in too. The script then blocks in read, which keeps this state
  // still for the checks.
  EXPECT_TRUE(s.WaitForText(5, "on")) << s.Dump();
  EXPECT_TRUE(s.AltScreen());
  EXPECT_EQ(s.MouseMode(), 2);
  EXPECT_FALSE(s.CursorVisible());
  // The text starts at column 7 and is two cells long, which leaves the cursor at 7 + 2 = 9.
  EXPECT_EQ(s.CursorColumn(), 9);
  EXPECT_EQ(s.CursorRow(), 5);
  EXPECT_TRUE(s.Running());

  ASSERT_TRUE(s.Send("\r"));
  EXPECT_EQ(s.WaitExit().code, 0);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_EQ(s.MouseMode(), 0);
  EXPECT_TRUE(s.CursorVisible());
  // Leaving with mode 1049 also restores the cursor saved on entry, at the top left, so the text
  // lands in row 1.
  EXPECT_EQ(s.ScreenText(1).substr(0, 3), "bye") << s.Dump();  // the main screen is back

  // The byte offset of the last change of the alternate screen: "bye" came after it.
  std::size_t altOff = 0;
  // Later matches overwrite earlier ones, so the last departure wins. Its offset counts the bytes
  // up to the end of the escape sequence, and the substring therefore starts with the first byte
  // after it.
  for (const ModeChange& change : s.ModeChanges()) {
    if (change.mode == ModeChange::Mode::AltScreen && change.value == 0) altOff = change.offset;
  }
  EXPECT_EQ(s.RawOutput().substr(altOff), "bye\r\r\n");  // the terminal adds a CR to the LF

  // The modes as the program last set them, read from its output.
  EXPECT_EQ(s.PrivateMode(25), true);
  EXPECT_EQ(s.PrivateMode(1006), false);
  EXPECT_EQ(s.PrivateMode(1000), std::nullopt);
}

TEST(PtySession, ComparesTheTerminalSettingsBeforeAndAfter) {
  PtySession kept;
  ASSERT_TRUE(StartShell(kept, "stty -echo; stty echo"));
  EXPECT_EQ(kept.WaitExit().code, 0);
  ASSERT_TRUE(kept.TermiosAfter().has_value());
  EXPECT_TRUE(SameTermios(kept.TermiosBefore(), *kept.TermiosAfter()))
      << DescribeTermios(kept.TermiosBefore()) << " / " << DescribeTermios(*kept.TermiosAfter());

  // The counterpart: this script ends without putting the settings back, so the comparison must
  // see a difference.
  PtySession left;
  ASSERT_TRUE(StartShell(left, "stty raw -echo"));
  EXPECT_EQ(left.WaitExit().code, 0);
  ASSERT_TRUE(left.TermiosAfter().has_value());
  EXPECT_FALSE(SameTermios(left.TermiosBefore(), *left.TermiosAfter()));
}

TEST(PtySession, ResizeTellsTheProgramItsNewSize) {
  PtySession s;
  // The shell runs a trap only after a foreground command ends, but wait returns at once on a
  // trapped signal; hence the sleep in the background. The trap is set before the first size is
  // printed, so seeing that size means a resize will be caught. stty prints rows before columns:
  // "20 60" for 60 columns by 20 rows.
  ASSERT_TRUE(StartShell(s,
                         "trap 'stty size; kill $! 2>/dev/null; exit 0' WINCH; sleep 20 & "
                         "stty size; wait",
                         60, 20));
  ASSERT_TRUE(s.WaitForText(1, "20 60")) << s.Dump();
  ASSERT_TRUE(s.Resize(100, 30));
  EXPECT_EQ(s.WaitExit().code, 0);
  EXPECT_EQ(s.Columns(), 100);
  EXPECT_EQ(s.Rows(), 30);
  EXPECT_NE(s.ScreenText(2).find("30 100"), std::string::npos) << s.Dump();
}

TEST(PtySession, TypedBytesReachTheProgram) {
  PtySession s;
  // "ready" is printed only after raw mode is on; bytes sent earlier could still be treated as
  // line input, and Ctrl-C as an interrupt. dd reads single bytes, so it gets all three however
  // they arrive.
  ASSERT_TRUE(StartShell(s,
                         "stty raw -echo; printf ready; x=$(dd bs=1 count=3 2>/dev/null); "
                         "stty sane; printf '<%s>' \"$x\""));
  ASSERT_TRUE(s.WaitForText(1, "ready"));
  ASSERT_TRUE(s.Send("a\x03z"));  // in raw mode Ctrl-C is a byte like any other
  EXPECT_EQ(s.WaitExit().code, 0);
  EXPECT_NE(s.RawOutput().find("<a\x03z>"), std::string::npos) << Printable(s.RawOutput());
}

TEST(PtySession, SignalsHangupAndTimeouts) {
  PtySession termed;
  // exec lets sleep take over the shell's process id, so the signal ends the very process whose
  // status is collected.
  ASSERT_TRUE(StartShell(termed, "printf ready; exec sleep 20"));
  ASSERT_TRUE(termed.WaitForText(1, "ready"));
  ASSERT_TRUE(termed.Signal(SIGTERM));
  EXPECT_EQ(termed.WaitExit().signal, SIGTERM);

  PtySession hungUp;
  ASSERT_TRUE(StartShell(hungUp, "printf ready; read x; echo never"));
  ASSERT_TRUE(hungUp.WaitForText(1, "ready"));
  hungUp.CloseMaster();
  const ExitStatus gone = hungUp.WaitExit();
  // The hangup may end the shell by a signal or by a failed read, so only the absence of a timeout
  // is checked.
  EXPECT_FALSE(gone.timedOut) << gone.Describe();

  PtySession stuck;
  ASSERT_TRUE(StartShell(stuck, "exec sleep 20"));
  const ExitStatus killed = stuck.WaitExit(50);
  EXPECT_TRUE(killed.timedOut);
  EXPECT_FALSE(stuck.Running());

  PtySession missing;
  EXPECT_FALSE(missing.Start({"/nonexistent/program"}));
  EXPECT_NE(missing.StartError().find("exec"), std::string::npos) << missing.StartError();
}

// A stop signal stops a program only under a shell; leading its own session, the program is
// in an orphaned process group, where the kernel discards it.
TEST(PtySession, UnderAShellTheProgramCanBeStoppedAndContinued) {
  // $$ is the script's own shell, which stops itself. Under a job-control shell "resumed" waits
  // for SIGCONT; as session leader the script runs straight through to exit 3.
  const std::string script = "printf ready; kill -TSTP $$; printf resumed; exit 3";
  PtySession job;
  ASSERT_TRUE(
      job.Start({"/bin/sh", "-c", script}, {}, {"TERM=xterm-256color"}, 80, 25, Job::kUnderShell))
      << job.StartError();
  EXPECT_GT(job.ProgramPid(), 0);
  ASSERT_TRUE(job.WaitFor([](const PtySession& s) { return s.Stopped(); })) << job.Dump();
  // A stopped program has not ended, so it still counts as running.
  EXPECT_TRUE(job.Running());
  EXPECT_EQ(job.ScreenText(1).find("resumed"), std::string::npos);
  EXPECT_EQ(job.SessionProcesses().size(), 2u);  // the shell and its stopped job
  ASSERT_TRUE(job.Signal(SIGCONT));
  const ExitStatus status = job.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 3) << status.Describe();
  EXPECT_FALSE(job.Stopped());
  EXPECT_NE(job.ScreenText(1).find("readyresumed"), std::string::npos) << job.Dump();
  EXPECT_TRUE(job.SessionProcesses().empty());

  PtySession leader;
  ASSERT_TRUE(leader.Start({"/bin/sh", "-c", script}));
  EXPECT_EQ(leader.WaitExit().code, 3);
  EXPECT_NE(leader.ScreenText(1).find("readyresumed"), std::string::npos) << leader.Dump();
}

TEST(PtySession, UnderAShellTheStatusAndSignalsAreThePrograms) {
  PtySession killed;
  ASSERT_TRUE(killed.Start({"/bin/sh", "-c", "printf ready; exec sleep 20"}, {},
                           {"TERM=xterm-256color"}, 80, 25, Job::kUnderShell));
  ASSERT_TRUE(killed.WaitForText(1, "ready"));
  ASSERT_TRUE(killed.Signal(SIGSEGV));
  const ExitStatus status = killed.WaitExit();
  // The signal itself must come through the shell, not an exit code such as the 128 + 11 = 139
  // that shells give in $?.
  EXPECT_EQ(status.signal, SIGSEGV) << status.Describe();
  EXPECT_TRUE(killed.SessionProcesses().empty());

  PtySession stuck;  // a timeout kills the job, not only the shell
  ASSERT_TRUE(stuck.Start({"/bin/sh", "-c", "exec sleep 20"}, {}, {"TERM=xterm-256color"}, 80, 25,
                          Job::kUnderShell));
  EXPECT_TRUE(stuck.WaitExit(50).timedOut);
  EXPECT_TRUE(stuck.SessionProcesses().empty());

  PtySession missing;
  // Here the exec fails one process further down, below the shell, and must still make Start
  // return false.
  EXPECT_FALSE(missing.Start({"/nonexistent/program"}, {}, {"TERM=xterm-256color"}, 80, 25,
                             Job::kUnderShell));
  EXPECT_NE(missing.StartError().find("exec"), std::string::npos) << missing.StartError();
}

TEST(PtySession, WaitForGivesUpOnceTheProgramHasEnded) {
  PtySession s;
  ASSERT_TRUE(StartShell(s, "printf done"));
  EXPECT_FALSE(s.WaitForText(1, "something else", 60000));  // returns at the end, not in a minute
  EXPECT_FALSE(s.Running());
  // The screen outlives the program: a condition that already holds succeeds even after the end.
  EXPECT_TRUE(s.WaitForText(1, "done"));
}

// The fixture: each test runs in a fresh directory of its own, with the files it wrote.
class FixtureDirTest : public EditorTest {};

TEST_F(FixtureDirTest, TheProgramRunsInTheTestsOwnDirectory) {
  WriteFile("tems/one.tem", "first line\r\n");
  ASSERT_TRUE(
      session_.Start({"/bin/sh", "-c", "pwd; cat tems/one.tem; printf made > out"}, WorkDir()));
  EXPECT_EQ(session_.WaitExit().code, 0);
  // Holds only while the directory's path fits in the 80 columns; a longer one would wrap and also
  // push the file's text off row 2.
  EXPECT_EQ(session_.ScreenText(1).substr(0, WorkDir().size()), WorkDir());
  EXPECT_EQ(session_.ScreenText(2).substr(0, 10), "first line");
  EXPECT_EQ(ReadFile("out"), "made");
}

TEST_F(FixtureDirTest, CopiesTheSampleBank) {
  // A fatal failure inside a helper returns only from the helper; the macro makes it end this test
  // as well.
  ASSERT_NO_FATAL_FAILURE(CopySampleBank());
  // The "sh" after the script becomes $0 and the source directory $1. cmp -s prints nothing, so
  // "same" appears only when the files are equal.
  ASSERT_TRUE(session_.Start(
      {"/bin/sh", "-c", "cmp -s tems/101.tem \"$1\"/examples/tems/101.tem && printf same", "sh",
       QELM_SOURCE_DIR},
      WorkDir()));
  EXPECT_EQ(session_.WaitExit().code, 0);
  EXPECT_EQ(session_.ScreenText(1).substr(0, 4), "same") << session_.Dump();
}

}  // namespace
}  // namespace qelm::e2e
