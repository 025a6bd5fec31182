// The bound on what an imported file may hold in one run: no text that the bank can hold is
// longer than 255 characters, so a file that holds a far longer one gives no question from it,
// and is refused as soon as the run passes the bound, while it is read, before more of it is
// kept:
//   - GIFT: a line of more than kLongestGiftLine bytes (a question, its answers and their markup
//     stand on lines of their own, of a few hundred bytes); and, as the import reads it in
//     pieces cut where a blank line ends, more than kLongestGiftQuestion bytes without a blank
//     line (one question with its comments);
//   - Moodle XML: more than kLongestXmlRun bytes without a "<" (a text between two tags; an
//     embedded file, which the import passes over, may be far longer than any text).
// Pure: the file's pieces in, in order; nothing here reads a file.
#pragma once

#include <cstddef>
#include <string_view>

namespace qelm::exchange {

inline constexpr std::size_t kLongestGiftLine = 64 * 1024;
inline constexpr std::size_t kLongestXmlRun = 16 * 1024 * 1024;
inline constexpr std::size_t kLongestGiftQuestion = 16 * 1024 * 1024;
// The pieces of at most this many bytes that the runs are looked for in.
inline constexpr std::size_t kBoundPiece = 64 * 1024;

// A file looked at piece by piece, in pieces of any size.
struct RunBound {
  bool xml = false;      // runs end at "<" (Moodle XML); else at each CR and LF (GIFT)
  std::size_t open = 0;  // the bytes of the run under way
};

// Looks at the next piece of the file: true when the run under way passes the bound in it.
bool PassesBound(RunBound& bound, std::string_view piece);

}  // namespace qelm::exchange
