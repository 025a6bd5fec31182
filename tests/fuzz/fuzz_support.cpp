/*
 * Gives fuzz targets a directory to work in, file access that aborts on failure, and helpers that
 * shape their input. The first InScratchDir makes one directory for the whole process; later ones
 * enter the same directory, and each destructor returns to where its object came from. Relative
 * paths given to the file functions therefore land in it while such an object lives.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qelm::fuzz {

namespace {

// Must first be called before atexit registers the removal, as the constructor does: the string is
// then destroyed after the handler that reads it.
std::string& ScratchPath() {
  static std::string path;
  return path;
}

// Takes an error code so that nothing is thrown during exit. After a failed Check it does not run,
// as std::abort skips exit handlers, and the directory stays.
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
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards.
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

void WriteFileBytes(const char* path, std::string_view bytes) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Check(fd >= 0, "creating an input file");
  while (!bytes.empty()) {
    // One write may take fewer bytes than asked, so the loop goes on with the rest.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    Check(n > 0, "writing an input file");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

// Only a failed open gives nullopt; an empty file gives an empty string.
std::optional<std::string> ReadFileBytes(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    Check(n >= 0, "reading a file");
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::string_view ReadableText(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\x1a'));
}

// A CR, with or without an LF after it, ends a line; an LF alone stays in it. 'a\r\nb\r' gives 'a'
// and 'b', and empty text gives one empty line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t cr = text.find('\r', from);
    if (cr == std::string_view::npos) break;
    lines.emplace_back(text.substr(from, cr - from));
    from = cr + 1;
    if (from < text.size() && text[from] == '\n') ++from;
  }
  if (from < text.size() || lines.empty()) lines.emplace_back(text.substr(from));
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

namespace {

// Fillers of long lines: a file of 64 KiB then has some hundreds of lines, not tens of thousands,
// and a run over it costs little more than one over a short file.
std::string FillerPattern(unsigned kind) {
  const std::string text(120, 'x');
  switch (kind) {
    case 0:  // one line over the whole filler
      return "x";
    case 1:  // topic records
      return "@New Vopros@\r\n" + text + "?\r\n" + text + ";" + text + "\r\n";
    case 2:  // lines ended by a lone CR
      return text + "\r";
    default:  // lines ended by CR LF, every other one empty
      return text + "\r\n\r\n";
  }
}

}  // namespace

// Pads when the top two bits of control are set. Control 0xD3 picks pattern 1 and moves
// content[at] to 65536 - 8 + 3 = 65531, five bytes before the boundary.
std::string PadToBufferBoundary(std::string content, std::size_t at, std::uint8_t control) {
  if ((control & 0xC0) != 0xC0) return content;
  constexpr std::size_t kBoundary = 64 * 1024;
  at = std::min(at, content.size());
  const std::size_t target = kBoundary - 8 + (control & 15u);  // where content[at] goes
  if (target <= at) return content;
  static const std::string kPatterns[] = {FillerPattern(0), FillerPattern(1), FillerPattern(2),
                                          FillerPattern(3)};
  const std::string& pattern = kPatterns[(control >> 4) & 3];
  std::string filler;
  filler.reserve(target - at + pattern.size());
  while (filler.size() < target - at) filler += pattern;
  // Cuts the last pattern to length, possibly between a CR and its LF.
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
  // Goes by the size of part, not n, which may exceed what is left.
  rest.remove_prefix(part.size());
  return part;
}

}  // namespace qelm::fuzz
