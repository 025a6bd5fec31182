// The reading rules of the bank's text files, topic files and results journals alike, over bytes
// in memory. The console's text files (which the screens read piece by piece) and the tools that
// take a whole file apart at once both follow them through this one place:
//   - a byte 26 (Ctrl-Z) ends the text: nothing behind it is read;
//   - a line's text ends before its CR; moving on to the next line skips that CR and one LF
//     directly behind it; an LF with no CR before it is an ordinary character of the line;
//   - a line read into a string keeps at most kMaxLineText characters; the rest of the line is
//     skipped when the reader moves on.
// Every line the program writes ends with CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qelm::text {

inline constexpr char kEndOfText = 26;
inline constexpr std::size_t kMaxLineText = 255;
inline constexpr std::string_view kLineEnd = "\r\n";
// Text added at the end of a file goes where a byte 26 stands within the file's last kAppendTail
// bytes (an end mark, as the editors of old wrote one), cutting the file there, so that it follows
// the readable text.
inline constexpr std::size_t kAppendTail = 128;

// The readable part of bytes: everything before the first byte 26.
std::string_view ReadableText(std::string_view bytes);

// Where the text of the line that starts at `from` ends: the index of the first CR at or after
// from, or text.size() when there is none.
std::size_t LineTextEnd(std::string_view text, std::size_t from);

// How many lines a readable text holds, as a LineReader gives them: every CR ends a line, and so
// does the end of a text that does not end with a line end.
std::size_t CountLines(std::string_view readable);

// The first byte at or after `from` that is a control byte, below 32 or 127 (a CR, an LF and a
// byte 26 among them), or text.size() when there is none. Much faster than a byte-by-byte loop,
// for the tools that look at every byte of large files.
std::size_t FindControlByte(std::string_view text, std::size_t from);

// How many CRs and how many LFs a text holds, counted many bytes at a time.
struct LineEndCounts {
  std::uint64_t crs = 0;
  std::uint64_t lfs = 0;
};
LineEndCounts CountLineEnds(std::string_view text);

// Whether the byte behind a line's CR is part of that line's end.
constexpr bool EndsAfterCr(char next) {
  return next == '\n';
}

// The first `max` characters of a line's text: what a reader keeps of it.
constexpr std::string_view KeptText(std::string_view line, std::size_t max = kMaxLineText) {
  return line.substr(0, max);
}

enum class LineEnding : std::uint8_t {
  CrLf,  // CR and the LF behind it
  Cr,    // a CR with no LF behind it
  None,  // the readable text ends inside the line
};

struct Line {
  std::string_view text;   // the whole text, not cut to kMaxLineText
  std::size_t offset = 0;  // of its first byte in the readable text
  std::size_t number = 0;  // counted from 1
  LineEnding ending = LineEnding::None;
};

// The lines of a readable text, one after the other. A text that ends with a line end has no
// empty line behind it, and an empty text has no line: "a\r\nb\r\n" is two lines, "a\r\nb" too.
class LineReader {
 public:
  explicit LineReader(std::string_view readable) : text_(readable) {}
  // The next line; false when the text is used up.
  bool Next(Line& line);
  // Where the next line starts.
  std::size_t Offset() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
};

}  // namespace qelm::text
