// Running the command line in a test: what it wrote to standard output and standard error, and
// its status.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"
#include "toolkit/messages.h"

namespace qelm::cli {

struct CliOutcome {
  int status = 0;
  std::string out, err;
};

inline CliOutcome RunCli(const std::vector<std::string>& args) {
  CliOutcome r;
  {
    Output out(r.out);
    Output err(r.err);
    const Start start = RunCommandLine(args, out, err);
    r.status = start.screens ? -1 : start.status;
  }
  return r;
}

}  // namespace qelm::cli
