// The program's arguments: the folder to work in (-C DIR), help and version, and the commands
// that work on the bank without the screens.
#pragma once

#include <string>
#include <vector>

#include "toolkit/i18n.h"
#include "toolkit/output.h"

namespace qelm::cli {

using namespace qelm::toolkit;

struct Start {
  bool screens = false;  // no command: the screens are to start (in the folder -C chose)
  int status = 0;        // otherwise the exit status
};

// Handles args (without the program's name): every -C DIR changes to DIR in turn, as if the
// program had been started there; -h/--help and --version answer on out; a command runs. An
// argument that is not understood is named on err, with the usage, and gives status 2.
Start RunCommandLine(const std::vector<std::string>& args, Output& out, Output& err);

// StartMessages (toolkit/i18n.h): RunCommandLine binds the catalogue first thing; the screens
// bind it only for the line a stop writes on standard error.
using toolkit::StartMessages;

}  // namespace qelm::cli
