// Ending the program from deep inside a screen. A stop unwinds to the program's entry, which
// gives the terminal back first and then prints the message and exits with the status.
#pragma once

#include <source_location>
#include <string>

namespace qelm::console {

struct ProgramStop {
  int status = 0;
  std::string message;  // printed to standard output once the terminal is restored
};

[[noreturn]] void StopProgram(int status, std::string message = {});

// "Runtime error 002 at 1A2B:00C8!" and CR LF, exit status = code. The place is the call site:
// a number for the source file and the line, the same from build to build.
[[noreturn]] void RuntimeErrorStop(int code, std::source_location site);
std::string RuntimeErrorMessage(int code, std::source_location site);

}  // namespace qelm::console
