#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qelm::fuzz {

namespace {

std::string& ScratchPath() {
  static std::string path;
  return path;
}

void RemoveScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(ScratchPath(), ec);
}

}  // namespace

InScratchDir::InScratchDir() {
  if (ScratchPath().empty()) {
    struct stat st {};
    const bool shm =
        ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0;
    std::string pattern =
        (shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
        "qelm-fuzz-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr, "making the scratch directory");
    ScratchPath() = pattern;
    std::atexit(RemoveScratchDir);
    fresh_ = true;
  }
  previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Check(previous_ >= 0 && ::chdir(ScratchPath().c_str()) == 0, "entering the scratch directory");
}

InScratchDir::~InScratchDir() {
  Check(::fchdir(previous_) == 0, "leaving the scratch directory");
  ::close(previous_);
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

std::string_view ReadableText(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\x1a'));
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // bytes of a line that has no line end yet
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
      open = true;
    }
  }
  if (open || lines.empty()) lines.push_back(line);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

std::string PadToBufferBoundary(std::string content, std::size_t at, std::uint8_t control) {
  if ((control & 0xC0) != 0xC0) return content;
  constexpr std::size_t kBoundary = 64 * 1024;
  at = std::min(at, content.size());
  const std::size_t target = kBoundary - 8 + (control & 15u);  // where content[at] goes
  if (target <= at) return content;
  static constexpr std::string_view kPatterns[] = {"x", "@New Vopros@\r\nq\r\na;b\r\n", "line\r",
                                                   "\r\n"};
  const std::string_view pattern = kPatterns[(control >> 4) & 3];
  std::string filler;
  filler.reserve(target - at);
  while (filler.size() < target - at) filler += pattern;
  filler.resize(target - at);
  content.insert(at, filler);
  return content;
}

std::uint8_t InputReader::Byte() {
  if (rest.empty()) return 0;
  const auto b = static_cast<std::uint8_t>(rest.front());
  rest.remove_prefix(1);
  return b;
}

std::string_view InputReader::Take(std::size_t n) {
  const std::string_view part = rest.substr(0, n);
  rest.remove_prefix(part.size());
  return part;
}

}  // namespace qelm::fuzz
