// What the fuzz targets that touch files share: a scratch working directory, the reading rules
// of the text files written out independently of the reader, and a check that aborts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::fuzz {

// Makes the scratch directory the current one for the life of the object, so that the fuzzer's
// own relative paths (its corpus and findings) keep their meaning between inputs. The directory
// is made on first use, in /dev/shm when there is one, so that writing and syncing cost little,
// and is removed when the process exits.
class InScratchDir {
 public:
  InScratchDir();
  ~InScratchDir();
  InScratchDir(const InScratchDir&) = delete;
  InScratchDir& operator=(const InScratchDir&) = delete;
  // True for the first object of the process: the directory is new.
  bool fresh() const { return fresh_; }

 private:
  int previous_ = -1;
  bool fresh_ = false;
};

// Aborts with the message when ok is false: the fuzzer reports the input.
void Check(bool ok, const char* what);

// A file's bytes, written whole or read whole (nothing when it cannot be opened).
void WriteFileBytes(const char* path, std::string_view bytes);
std::optional<std::string> ReadFileBytes(const char* path);

// The readable text of a file: everything before its first byte 26.
std::string_view ReadableText(std::string_view bytes);
// The lines of a text: a line ends at a CR, and one LF directly behind the CR belongs to the
// line end; an LF alone is an ordinary character. Text after the last line end is one more
// line; a text without any byte is one empty line.
std::vector<std::string> SplitLines(std::string_view text);
// Every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// Moves the bytes of `content` from `at` on to just around a 64 KiB boundary of the file, the
// size of a text file's buffer, by putting filler in front of them. control: bits 6 and 7 both
// set ask for it (one input in four); bits 4-5 choose the filler (one long line, topic records,
// lines ended by a lone CR, lines ended by CR LF with empty lines between them; all of them
// long lines), bits 0-3 where the boundary falls (8 bytes before `at` to 7 behind it).
std::string PadToBufferBoundary(std::string content, std::size_t at, std::uint8_t control);

// Reads the input from the front: one byte (0 when none is left), or up to n bytes.
struct InputReader {
  std::string_view rest;
  std::uint8_t Byte();
  std::string_view Take(std::size_t n);
};

}  // namespace qelm::fuzz
