/*
 * Ends the program by throwing a ProgramStop with the exit status, the message and an optional
 * error line. RuntimeErrorStop builds its message and goes through StopProgram; FileErrorLine only
 * stores the path and the reason, which Text joins later.
 */
#include "console/stop.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/fsys.h"

namespace qelm::console {
namespace {

// A number for a source file: the FNV-1a hash of its name without the directories, folded to
// 16 bits, so that it does not change with the place of the build tree.
unsigned SourceFileNumber(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (const char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  // Folding keeps both halves in play: 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C.
  return static_cast<unsigned>((hash >> 16) ^ (hash & 0xFFFFu));
}

}  // namespace

void StopProgram(int status, std::string message, ErrorLine errorLine) {
  throw ProgramStop{status, std::move(message), std::move(errorLine)};
}

std::string RuntimeErrorMessage(int code, Site site) {
  char text[64];
  // With both place numbers cut to 16 bits, the text fits the 64 bytes for any int code, so length
  // is what was written.
  const int length = std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X!\r\n", code,
                                   SourceFileNumber(site.file_name()),
                                   static_cast<unsigned>(site.line() & 0xFFFFu));
  return std::string(text, static_cast<std::size_t>(length));
}

void RuntimeErrorStop(int code, Site site, ErrorLine errorLine) {
  StopProgram(code, RuntimeErrorMessage(code, site), std::move(errorLine));
}

ErrorLine FileErrorLine(std::string_view path, std::string_view reason) {
  return ErrorLine{.path = std::string(path),
                   .err = 0,
                   .words = nullptr,
                   .reason = std::string(reason),
                   .given = true};
}

ErrorLine FileErrorLine(std::string_view path, int err, std::string (*words)(int)) {
  // words is never null after this, which makes Text use err; the overload above leaves it null,
  // so Text uses reason.
  return ErrorLine{.path = std::string(path),
                   .err = err,
                   .words = words != nullptr ? words : &platform::fsys::ErrorText,
                   .reason = {},
                   .given = true};
}

std::string ErrorLine::Text() const {
  if (!given) return {};
  std::string line = "qelm-edit: ";
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable; the cast keeps them from
    // comparing as negative.
    line += b < 0x20 || b == 0x7F ? '?' : c;
  }
  if (!path.empty()) line += ": ";
  line += words != nullptr ? words(err) : reason;
  line += '\n';
  return line;
}

}  // namespace qelm::console
