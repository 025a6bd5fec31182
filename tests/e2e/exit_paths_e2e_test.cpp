// Every way out of the program, taken in a pseudo-terminal: the exit status, and the terminal as
// the user had it (settings, modes, cursor, colours, main screen), with nothing left running.
// A stop and a continue are a way out and back in: the program gives the terminal back while
// it is stopped and draws its whole screen again when it goes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace qelm::e2e {
namespace {

// Generous: the machine may be busy with other builds.
constexpr int kPatientMs = 20000;

// Where the program waits when the way out is taken.
enum class Place {
  kMenu,
  kBrowseNumberPrompt,       // a line being typed
  kBrowsePage,               // a wait for one key
  kActiveTopicNumberPrompt,  // the prompt of the screen that writes activtem
};

enum class Action {
  kKeys,              // typing keys
  kSignal,            // a signal sent to the program from outside
  kCloseTerminal,     // the terminal's side of the pseudo-terminal closed
  kStopThenContinue,  // SIGTSTP, then SIGCONT, then Esc in the menu
};

struct WayOut {
  const char* name;
  Place place;
  Action action;
  std::string keys;  // kKeys
  int signal = 0;    // kSignal
  // The end: an exit status, or the signal that killed the program.
  int exitCode = -1;
  int killedBy = 0;
  std::string message;  // the start of what the program prints once the terminal is back
  Job job = Job::kUnderShell;
  std::vector<std::string> directories = {};  // made in the working directory before the start
  std::string errorLine = {};         // the line on standard error behind the message, if any
  std::vector<std::string> env = {};  // entries of the program's environment
  friend void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }
};

WayOut Keys(const char* name, Place place, std::string keys, int code, std::string message = {}) {
  return {name, place, Action::kKeys, std::move(keys), 0, code, 0, std::move(message)};
}

WayOut Sent(const char* name, Place place, int sig, int code, std::string message = {}) {
  return {name, place, Action::kSignal, {}, sig, code, 0, std::move(message)};
}

WayOut Crash(const char* name, int sig) {
  return {name, Place::kMenu, Action::kSignal, {}, sig, -1, sig, {}};
}

bool ModesGivenBack(const PtySession& s) {
  return !s.AltScreen() && s.MouseMode() == 0 && s.CursorVisible();
}

class ExitPathTest : public EditorTest, public ::testing::WithParamInterface<WayOut> {
 protected:
  void GoTo(Place place) {
    ASSERT_TRUE(session_.WaitFor(MainMenuDrawn, kPatientMs)) << "no menu";
    switch (place) {
      case Place::kMenu:
        return;
      case Place::kBrowseNumberPrompt:
      case Place::kBrowsePage:
        ASSERT_TRUE(session_.Send(std::string(kDown) + std::string(kEnter)));
        break;
      case Place::kActiveTopicNumberPrompt:
        ASSERT_TRUE(session_.Send(std::string(kDown) + std::string(kDown) + std::string(kEnter)));
        break;
    }
    ASSERT_TRUE(session_.WaitForText(22, "Введите номер темы:", kPatientMs)) << "no prompt";
    if (place != Place::kBrowsePage) return;
    ASSERT_TRUE(session_.Send("1\r"));
    ASSERT_TRUE(session_.WaitForText(4, "Вопрос - 1:", kPatientMs)) << "no page";
  }

  // The modes, the cursor, the pen and the settings as they were before the start; and what
  // came after the main screen was back: exactly the message, and the error line behind it.
  void ExpectTerminalGivenBack(const termios& now, const std::string& message,
                               const std::string& errorLine = {}) {
    const PtySession& s = session_;
    EXPECT_TRUE(SameTermios(s.TermiosBefore(), now))
        << "before: " << DescribeTermios(s.TermiosBefore()) << "\nnow:    " << DescribeTermios(now);
    EXPECT_FALSE(s.AltScreen());
    EXPECT_EQ(s.MouseMode(), 0);
    EXPECT_NE(s.PrivateMode(1006), true) << "SGR mouse reports left on";
    EXPECT_TRUE(s.CursorVisible());
    // The emulator shows the cursor again with the main screen; the program must ask for it.
    EXPECT_EQ(s.PrivateMode(25), true) << "the cursor was not shown again";
    EXPECT_EQ(s.PrivateMode(7), true) << "autowrap was not turned on again";
    EXPECT_TRUE(s.PenPlain()) << "colours or attributes left set";
    EXPECT_FALSE(s.ScreenReversed());
    EXPECT_FALSE(s.Title().has_value());

    std::size_t mainScreenBack = 0;
    for (const ModeChange& change : s.ModeChanges()) {
      if (change.mode == ModeChange::Mode::AltScreen && change.value == 0) {
        mainScreenBack = change.offset;
      }
    }
    ASSERT_GT(mainScreenBack, 0u) << "the main screen never came back";
    const std::string after = s.RawOutput().substr(mainScreenBack);
    if (message.empty()) {
      EXPECT_EQ(after, "") << "written once the terminal was given back: " << Printable(after);
    } else {
      // The message on a line of its own, its LF turned into CR LF by the restored settings;
      // then the error line, its LF turned into CR LF.
      EXPECT_EQ(after.rfind(message, 0), 0u) << Printable(after);
      const std::size_t end = after.find("\r\r\n");
      ASSERT_NE(end, std::string::npos) << Printable(after);
      EXPECT_EQ(after.substr(end + 3), errorLine.empty() ? "" : errorLine + "\r\n")
          << Printable(after);
      const int lines = errorLine.empty() ? 1 : 2;
      ASSERT_GT(s.CursorRow(), lines);
      EXPECT_EQ(s.CursorColumn(), 1);
      EXPECT_EQ(s.ScreenText(s.CursorRow() - lines).rfind(message, 0), 0u)
          << s.ScreenText(s.CursorRow() - lines);
    }
  }

  void StopAndContinue(Job job) {
    PtySession& s = session_;
    const std::size_t before = s.RawOutput().size();
    ASSERT_TRUE(s.Signal(SIGTSTP));
    if (job == Job::kUnderShell) {
      // Stopped, with the terminal given back while the shell has it.
      ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return p.Stopped() && ModesGivenBack(p); },
                            kPatientMs))
          << "not stopped with the terminal given back";
      const std::optional<termios> stopped = s.TermiosNow();
      ASSERT_TRUE(stopped.has_value());
      ASSERT_NO_FATAL_FAILURE(ExpectTerminalGivenBack(*stopped, {}));
      ASSERT_TRUE(s.Signal(SIGCONT));
    } else {
      // In an orphaned process group the kernel discards the stop: the program gives the
      // terminal back and takes it again at once.
      ASSERT_TRUE(s.WaitFor(
          [before](const PtySession& p) {
            bool left = false, back = false;
            for (const ModeChange& c : p.ModeChanges()) {
              if (c.offset <= before || c.mode != ModeChange::Mode::AltScreen) continue;
              left = left || c.value == 0;
              back = left && c.value == 1;
            }
            return back;
          },
          kPatientMs))
          << "the terminal was not given back and taken again";
    }
    // Going on: the whole screen again, in the program's modes and settings.
    ASSERT_TRUE(s.WaitFor(
        [](const PtySession& p) {
          return !p.Stopped() && p.AltScreen() && p.MouseMode() != 0 && !p.CursorVisible() &&
                 MainMenuDrawn(p);
        },
        kPatientMs))
        << "the screen was not drawn again";
    const std::optional<termios> raw = s.TermiosNow();
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->c_lflag & (ICANON | ECHO | ISIG), 0u) << DescribeTermios(*raw);
    EXPECT_TRUE(s.Running());
    // And the menu still answers.
    ASSERT_TRUE(s.Send(kDown));
    ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return RowInColours(p, 9, 28, 50, 14, 4); },
                          kPatientMs));
    ASSERT_TRUE(s.Send(kEsc));
  }
};

TEST_P(ExitPathTest, EndsWithItsStatusAndLeavesTheTerminalAsItWas) {
  const WayOut& way = GetParam();
  ASSERT_NO_FATAL_FAILURE(CopySampleBank());
  for (const std::string& dir : way.directories) {
    std::filesystem::create_directories(std::filesystem::path(WorkDir()) / dir);
  }
  ASSERT_NO_FATAL_FAILURE(StartEditor(80, 25, way.job, way.env));
  ASSERT_NO_FATAL_FAILURE(GoTo(way.place));

  switch (way.action) {
    case Action::kKeys:
      ASSERT_TRUE(session_.Send(way.keys));
      break;
    case Action::kSignal:
      ASSERT_TRUE(session_.Signal(way.signal));
      break;
    case Action::kCloseTerminal:
      session_.CloseMaster();
      break;
    case Action::kStopThenContinue:
      ASSERT_NO_FATAL_FAILURE(StopAndContinue(way.job));
      break;
  }
  const ExitStatus status = session_.WaitExit(kPatientMs);
  if (way.killedBy != 0) {
    EXPECT_TRUE(!status.exited && status.signal == way.killedBy) << status.Describe();
  } else {
    EXPECT_TRUE(status.exited && status.code == way.exitCode) << status.Describe();
  }
  EXPECT_FALSE(session_.Running());
  EXPECT_TRUE(session_.SessionProcesses().empty()) << "processes left in the terminal's session";

  if (way.action == Action::kCloseTerminal) return;  // no terminal is left to look at
  ASSERT_TRUE(session_.TermiosAfter().has_value());
  ExpectTerminalGivenBack(*session_.TermiosAfter(), way.message, way.errorLine);
}

WayOut Closed(const char* name, Job job) {
  WayOut w{name, Place::kMenu, Action::kCloseTerminal, {}, 0, 129, 0, {}};
  w.job = job;
  return w;
}

WayOut Stop(const char* name, Job job) {
  WayOut w{name, Place::kMenu, Action::kStopThenContinue, {}, 0, 0, 0, {}};
  w.job = job;
  return w;
}

WayOut WithDirectory(WayOut w, std::string dir) {
  w.errorLine = "qelm-edit: " + dir + ": Is a directory";
  w.directories.push_back(std::move(dir));
  return w;
}

// In a Russian locale the line on standard error gives the reason in Russian; the screens and the
// message on standard output stay as they are.
WayOut InRussian(WayOut w, std::string errorLine) {
  w.env = {"LANGUAGE=ru", "LC_ALL=C.UTF-8"};
  w.errorLine = std::move(errorLine);
  return w;
}

const std::string kBreakMessage = "^C";
const std::string kAccessDeniedStop = "Runtime error 005 at ";

INSTANTIATE_TEST_SUITE_P(
    Program, ExitPathTest,
    ::testing::Values(
        Keys("EscInTheMenu", Place::kMenu, std::string(kEsc), 0),
        Keys("ExitItem", Place::kMenu, std::string(kUp) + std::string(kEnter), 0),
        // A matching directory among the topic files cannot be read: the catalogue stops, and
        // standard error names the file and the reason.
        WithDirectory(Keys("TopicFileIsADirectory", Place::kMenu,
                           std::string(kDown) + std::string(kEnter), 5, kAccessDeniedStop),
                      "tems/x.tem"),
        InRussian(WithDirectory(Keys("TopicFileIsADirectoryInRussian", Place::kMenu,
                                     std::string(kDown) + std::string(kEnter), 5,
                                     kAccessDeniedStop),
                                "tems/x.tem"),
                  "qelm-edit: tems/x.tem: Это каталог"),
        WithDirectory(Keys("ActiveTopicFileIsADirectory", Place::kActiveTopicNumberPrompt, "1\r", 5,
                           kAccessDeniedStop),
                      "activtem"),
        Keys("CtrlCInTheMenu", Place::kMenu, std::string(kCtrlC), 255, kBreakMessage),
        Keys("CtrlCInAKeyWait", Place::kBrowsePage, std::string(kCtrlC), 255, kBreakMessage),
        Keys("CtrlCInALineBeingTyped", Place::kBrowseNumberPrompt, "1" + std::string(kCtrlC), 255,
             kBreakMessage),
        Sent("Sigint", Place::kMenu, SIGINT, 255, kBreakMessage),
        Sent("SigintInAKeyWait", Place::kBrowsePage, SIGINT, 255, kBreakMessage),
        Sent("Sigterm", Place::kMenu, SIGTERM, 143),
        Sent("SigtermInALineBeingTyped", Place::kBrowseNumberPrompt, SIGTERM, 143),
        Sent("Sighup", Place::kMenu, SIGHUP, 129), Sent("Sigquit", Place::kMenu, SIGQUIT, 131),
        Closed("TerminalClosed", Job::kUnderShell),
        Closed("TerminalClosedUnderTheProgramLeadingItsSession", Job::kProgramLeads),
        Stop("StopThenContinue", Job::kUnderShell),
        Stop("StopInAnOrphanedProcessGroup", Job::kProgramLeads), Crash("Sigsegv", SIGSEGV),
        Crash("Sigbus", SIGBUS), Crash("Sigfpe", SIGFPE), Crash("Sigill", SIGILL),
        Crash("Sigabrt", SIGABRT)),
    [](const ::testing::TestParamInfo<WayOut>& info) { return info.param.name; });

}  // namespace
}  // namespace qelm::e2e
