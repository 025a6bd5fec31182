// A shell command run from a test, as users run the program beside other programs: its exit
// status and everything it wrote to standard output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace qelm::testing {

struct ShellOutcome {
  int status = -1;  // -1 when it could not run or did not exit
  std::string out;
};

inline ShellOutcome RunShell(const std::string& script) {
  ShellOutcome r;
  FILE* pipe = popen(script.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    r.out.append(buffer, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace qelm::testing
