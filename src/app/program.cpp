#include "app/program.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/menu.h"
#include "cli/cli.h"
#include "console/console.h"
#include "console/random.h"
#include "console/stop.h"
#include "platform/real_terminal.h"

namespace qelm::app {

namespace {

void WriteAllTo(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

int RunScreens(int inFd, int outFd) {
  // A hang-up before the terminal is taken, while it is given back or after: 129 all the same.
  platform::EndOnEndingSignalsWithTheirStatus();
  std::string error;
  auto terminal = platform::RealTerminal::Open(inFd, outFd, error);
  if (!terminal) {
    std::fprintf(stderr, "qelm-edit: %s\n", error.c_str());
    return 1;
  }
  console::StartConsole(*terminal);
  console::SeedRandomFromTimeOfDay();
  int status = 0;
  std::string message;
  console::ErrorLine errorLine;
  try {
    MainMenu();
  } catch (const console::ProgramStop& stop) {
    status = stop.status;
    message = stop.message;
    errorLine = stop.errorLine;
  }
  console::StopConsole();
  terminal->Restore();
  terminal.reset();
  WriteAllTo(outFd, message);
  if (errorLine.given) {
    // Only now, with the screens done, the command line's words: the reason in the user's
    // language.
    cli::StartMessages();
    WriteAllTo(STDERR_FILENO, errorLine.Text());
  }
  return status;
}

}  // namespace

int RunProgram(int argc, char** argv, int inFd, int outFd) {
  // Without arguments straight to the screens: the command line's code is not even touched, so
  // that its pages are never mapped in a session of the screens.
  if (argc <= 1) return RunScreens(inFd, outFd);
  cli::Start start;
  {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    cli::Output out(outFd);
    cli::Output err(STDERR_FILENO, true);
    start = cli::RunCommandLine(args, out, err);
  }
  if (!start.screens) return start.status;
  return RunScreens(inFd, outFd);
}

}  // namespace qelm::app
