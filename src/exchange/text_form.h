// The text form of a topic file: the file's own lines as a reader takes them apart, in UTF-8,
// each ended by LF, every byte shown as its screen glyph (a control byte too, and an LF inside a
// line as "◙"). It is what `export --format text` writes, and the form in which a topic is
// handed to the user's editor. For a topic that check passes without an error and without a
// warning about line ends, line lengths, control bytes or byte 26, turning the text form back
// (each character to its code page 866 byte, each LF to CR LF) gives the file byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace qelm::exchange {

// Appends the text form of a file's bytes: its readable text, before the first byte 26.
void AppendTextForm(std::string& out, std::string_view bytes);

// The same for a text given in pieces, in order.
struct TextFormState {
  bool afterCr = false;   // the last byte was a CR: an LF next belongs to its line end
  bool lineOpen = false;  // a line has begun that no line end has closed yet
};
// Appends the text form of the next piece of readable text (it holds no byte 26).
void AppendTextFormPiece(std::string& out, TextFormState& state, std::string_view readable);
// Ends the text form: a last line without a line end gets its LF too.
void FinishTextForm(std::string& out, const TextFormState& state);

}  // namespace qelm::exchange
