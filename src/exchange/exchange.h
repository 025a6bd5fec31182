// What the interchange formats (GIFT, cli/gift.h; Moodle XML, cli/moodle_xml.h) read and what
// they share: the questions taken from a file, the problems met on the way, the category paths
// of both formats, and the turning of a question's HTML into plain text.
//
// Everything here is UTF-8 and pure: bytes in, values out; no files, no console, no code page
// (platform/cp866.h gives only its test of UTF-8).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp866.h"
#include "platform/i18n.h"

namespace qelm::exchange {

// A short-answer question as read from a file: every text plain, trimmed, without line breaks;
// at least one answer, none of them empty; the wildcard escape of the answers undone ("\*" is
// the character itself).
struct ExchangeQuestion {
  // The category in force where the question stands: the last element of the path of the
  // "$CATEGORY:" line (GIFT) or of the category question (XML) before it, "//" read as "/"
  // ("$course$/Физика/Механика" gives "Механика", "$course$/a//b" gives "a/b"). Empty when no
  // category came before it, or the path names none.
  std::string category;
  std::string title;  // the question's name, as the file gives it; may be empty
  std::string text;
  std::vector<std::string> answers;  // the accepted answers, in the file's order
  long line = 0;                     // the line the question starts on, counted from 1
};

// Something of a file that was not taken, or an error in its syntax.
struct ExchangeProblem {
  long line = 0;    // counted from 1
  long column = 0;  // counted from 1 in characters; 0 where it would not help
  // A sentence for the user, without file or line: "not taken: a multiple-choice question",
  // "'{' without its '}'".
  std::string reason;
  // A syntax error (the file is not what the format allows), as against a question that is
  // well formed but not taken.
  bool error = false;
  // A question that was taken, with something the user should know about what it became.
  bool warning = false;
};

struct ExchangeRead {
  std::vector<ExchangeQuestion> questions;  // in the file's order
  std::vector<ExchangeProblem> problems;    // in the file's order
};

// --- Shared by both formats ---

// The category that a category path names: its last element that is not empty, "//" read as
// "/", trimmed, line breaks folded. A path that holds only its context ("$course$", "$course$/")
// names none: "".
std::string CategoryName(std::string_view path);

// Appends the category path of a topic: "$course$/" and the name with each "/" written "//"; a
// name that begins with "/" gets a blank in front (" //name"), so that the slash after the
// context stays the separator to every reader.
void AppendCategoryPath(std::string& out, std::string_view name);

// The length of the format tag that a GIFT text begins with ("[plain]", "[html]", "[moodle]",
// "[markdown]", in any case), or 0 when it begins with none.
std::size_t FormatTagLength(std::string_view text);

// The control characters that neither format is given: U+0000 to U+001F (the tab and the line
// breaks too) and U+007F, so that no raw control byte leaves the program. The offset of the
// first in text, or npos.
constexpr bool IsControlCharacter(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
}
std::size_t FindControlCharacter(std::string_view text);
// Why a text is not written, in the user's language: form (marked N_, "{0} holds a line break")
// filled with what (marked N_, "the question"). The reasons are built only when a text is refused.
std::string Reason(const char* form, std::string_view what);
// Why a text that holds the control character c is not written: "the question holds the control
// character U+001B, which is not exported"; what is marked N_.
std::string ControlCharacterReason(std::string_view what, char c);

// Appends html as plain text: tags dropped (the block ones, <p>, <br>, <li>, <td>..., read as a
// blank), entities decoded, every run of white space (no-break spaces and vertical tabs
// included) folded into one blank, the ends trimmed; comments, <script> and <style> dropped.
// Returns the name of the first element that shows more than text (an image, a sound, a video,
// an embedded object: "img", "audio"...), or an empty view when there is none.
std::string_view AppendHtmlAsText(std::string& out, std::string_view html);

// Appends text with each line break (CR LF, LF or CR) and the blanks around it folded into one
// blank, and the white space at both ends dropped.
void AppendFoldedText(std::string& out, std::string_view text);

// The answer as typed from its stored form, where "*" is a wildcard and "\*" the character
// itself. False, with out unspecified, when the answer holds a wildcard: the quiz program
// compares answers whole.
bool DecodeAnswerWildcards(std::string& out, std::string_view stored);

// What a GIFT weight or a Moodle XML fraction gives an answer, in per cent ("100", "-50",
// "33.33333", "+100.0000000"; digits with one optional "." and an optional sign, nothing else):
// all the marks, none, or a part of them. Compared within a millionth, as the platforms write
// shares such as 100/3, in decimal: no floating point.
enum class Share : std::uint8_t { Full, Nothing, Partial, NotANumber };
Share ShareOf(std::string_view percent);

// The one test of UTF-8 (platform/cp866.h).
using cp866::Utf8SequenceLength;

// Whether the 8 bytes are four well-formed two-byte UTF-8 characters (Cyrillic words).
inline bool FourTwoByteCharacters(const unsigned char* p) {
  if constexpr (std::endian::native != std::endian::little) return false;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  // Leads 110xxxxx, then continuations 10xxxxxx; no lead C0 or C1 (bits 1 to 4 all clear).
  const std::uint64_t lanes = w & 0x001E001E001E001Eull;
  return (w & 0xC0E0C0E0C0E0C0E0ull) == 0x80C080C080C080C0ull &&
         ((lanes + 0x7FFF7FFF7FFF7FFFull) & 0x8000800080008000ull) == 0x8000800080008000ull;
}

// White space of the interchange texts, for trimming and folding them: the vertical tab and the
// form feed too, so that no text read begins or ends with a control character that another
// reader would trim.
constexpr bool IsExchangeSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// s without the white space at its ends.
constexpr std::string_view TrimExchangeSpace(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsExchangeSpace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsExchangeSpace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// For the writers: the offset of the first byte from i on that needs more than a copy, skipping
// the bytes whose class is 0 (copied as they are) and the well-formed two-byte characters
// (Cyrillic), eight bytes at a time where it can; n when there is none.
inline std::size_t SkipCopiedText(const unsigned char* bytes, std::size_t n, std::size_t i,
                                  const std::array<std::uint8_t, 256>& classes) {
  while (i < n) {
    if (i + 8 <= n && FourTwoByteCharacters(bytes + i)) {
      i += 8;
      continue;
    }
    const unsigned char b = bytes[i];
    if (classes[b] == 0) {
      ++i;
    } else if (static_cast<unsigned char>(b - 0xC2) < 0x1E && i + 1 < n &&
               (bytes[i + 1] & 0xC0) == 0x80) {
      i += 2;
    } else {
      break;
    }
  }
  return i;
}

// The offset of the first byte of text that is not valid UTF-8, or npos when it all is.
std::size_t FindInvalidUtf8(std::string_view text);

// The 1-based column, in characters, of the byte at offset `at` of a line.
long ColumnOf(std::string_view line, std::size_t at);

}  // namespace qelm::exchange
