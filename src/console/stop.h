// Ending the program from deep inside a screen. A stop unwinds to the program's entry, which
// gives the terminal back first and then prints the message and exits with the status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qelm::console {

// A place in the program: the file and line of a call. As a default argument,
// `Site site = Site::current()` takes the place of the caller. Built on compiler builtins:
// std::source_location is missing from some of the compilers the program is built with.
class Site {
 public:
  constexpr Site() = default;
  static constexpr Site current(const char* file = __builtin_FILE(),
                                std::uint_least32_t line = __builtin_LINE()) noexcept {
    Site site;
    site.file_ = file;
    site.line_ = line;
    return site;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
};

// A stop's line on standard error, which names the file of a failure and the reason, as
// "qelm-edit: tems/777.tem: Is a directory" and LF. It is put into words only when it is written
// (Text), so that the reason of an errno can be given in the user's language once the catalogue
// of the command line's words is bound, after the screens are done.
struct ErrorLine {
  std::string path;
  int err = 0;                          // the reason: an errno, or one of the program's own
  std::string (*words)(int) = nullptr;  // its words (none: no reason of that kind)
  std::string reason;                   // else the reason's words as they stand
  bool given = false;                   // whether there is a line at all
  // The line; control bytes of the path show as "?", so that a file's name cannot play with
  // the terminal. Empty for no line.
  std::string Text() const;
};

struct ProgramStop {
  int status = 0;
  std::string message;  // printed to standard output once the terminal is restored
  ErrorLine errorLine;  // then printed to standard error, when there is one
};

[[noreturn]] void StopProgram(int status, std::string message = {}, ErrorLine errorLine = {});

// "Runtime error 002 at 1A2B:00C8!" and CR LF, exit status = code. The place is the call site:
// a number for the source file and the line, the same from build to build. errorLine, when
// given, goes to standard error behind it (see FileErrorLine).
[[noreturn]] void RuntimeErrorStop(int code, Site site, ErrorLine errorLine = {});
std::string RuntimeErrorMessage(int code, Site site);

// The line on standard error for a failure on path: the reason's words as given, or an errno
// (or one of the program's own reasons) that words (platform/fsys.h ErrorText by default) puts
// into words when the line is written.
ErrorLine FileErrorLine(std::string_view path, std::string_view reason);
ErrorLine FileErrorLine(std::string_view path, int err, std::string (*words)(int) = nullptr);

}  // namespace qelm::console
