// Code page 866 text as UTF-8 for the commands' output: every byte as its screen glyph, as
// cp866::ToUtf8 gives it, appended through a table of the glyphs' UTF-8 bytes made once while
// compiling, for output of many fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qelm::toolkit {

// Appends cp866Text as UTF-8 to out.
void AppendAsUtf8(std::string& out, std::string_view cp866Text);

// At most this many bytes of UTF-8 for each byte of code page text.
inline constexpr std::size_t kMostUtf8Bytes = 3;

// Writes cp866Text as UTF-8 at `to`, and returns the end of what it wrote. It may write one
// byte past that end: there must be room for kMostUtf8Bytes * size + 1 bytes.
char* WriteAsUtf8(char* to, std::string_view cp866Text);

// The same for data that other programs read (CSV, JSON): a TAB, which a pupil may type in a
// name, is the character itself rather than its glyph.
char* WriteDataAsUtf8(char* to, std::string_view cp866Text);
void AppendDataAsUtf8(std::string& out, std::string_view cp866Text);

}  // namespace qelm::toolkit
