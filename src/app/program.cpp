#include "app/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/menu.h"
#include "console/console.h"
#include "console/random.h"
#include "console/stop.h"
#include "platform/real_terminal.h"

namespace qelm::app {

namespace {

constexpr const char* kUsage = "usage: qelm-edit [--help | --version]\n";

void WriteAllTo(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int RunProgram(int argc, char** argv, int inFd, int outFd) {
  if (argc > 1) {
    const std::string_view arg = argv[1];
    if (argc == 2 && arg == "--version") {
      std::printf("qelm-edit %s\n", QELM_VERSION);
      return 0;
    }
    if (argc == 2 && arg == "--help") {
      std::printf(
          "%s\nA full-screen editor of the question bank of the quiz program QELM.\n"
          "It works on the files below the current directory: tems/*.tem, activtem,\n"
          "user/DDMM.txt and Mirzot. It needs a UTF-8 terminal of at least 80x25.\n"
          "See the manual page: man qelm-edit\n",
          kUsage);
      return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::string error;
  auto terminal = platform::RealTerminal::Open(inFd, outFd, error);
  if (!terminal) {
    std::fprintf(stderr, "qelm-edit: %s\n", error.c_str());
    return 1;
  }
  console::StartConsole(*terminal);
  console::SeedRandomFromTimeOfDay();
  int status = 0;
  std::string message, errorLine;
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
  WriteAllTo(STDERR_FILENO, errorLine);
  return status;
}

}  // namespace qelm::app
