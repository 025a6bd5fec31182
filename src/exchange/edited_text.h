// A topic's text form (cli/text_form.h) as the user's editor gives it back, taken in again: the
// checks that a text must pass to become a topic file, and the topic file it then gives. A pure
// function over bytes; nothing here touches a file.
//
// The text is UTF-8 in lines ended by LF (a CR directly before an LF is taken as part of the
// line end, for editors that write CR LF; a last line without its LF counts too):
//   - the first line is the header line: "Name tem: " and the topic name;
//   - then the questions, three lines each: "@New Vopros@", the question, the answers line. An
//     empty line where an "@New Vopros@" line is due is dropped; an empty question or answers
//     line inside a question stays what it is;
//   - every character must have a code page 866 byte: its own, or the plain form of a typographic
//     character that the code page lacks ("«" gives '"'), and the glyphs of the control bytes
//     give those bytes back ("☺" gives byte 1); a character that would give a byte that breaks
//     the file's lines or ends it, byte 10 ("◙"), 13 ("♪") or 26 ("→"), glyph or control
//     character alike, is refused;
//   - no line may be longer than 255 characters in code page 866 (readers would cut it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::exchange {

struct TextError {
  std::size_t line = 0;    // from 1, counted by LF
  std::size_t column = 0;  // in characters from 1; 0 when the whole line is meant
  std::string message;     // UTF-8
};

struct EditedTopic {
  std::vector<TextError> errors;  // in the order of their lines and columns
  // Without errors: the topic file, code page 866 with every line ended by CR LF.
  std::string bytes;
  std::size_t questions = 0;
};

EditedTopic ReadEditedText(std::string_view utf8);

}  // namespace qelm::exchange
