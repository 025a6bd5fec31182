// Code page 866 text as UTF-8 for the commands' output: every byte as its screen glyph, as
// cp866::ToUtf8 gives it, through the code page's one loop to UTF-8 (platform/cp866.h), for
// output of many fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cp866.h"

namespace qelm::toolkit {

// Appends cp866Text as UTF-8 to out.
inline void AppendAsUtf8(std::string& out, std::string_view cp866Text) {
  cp866::AppendUtf8Text(out, cp866Text);
}

// At most this many bytes of UTF-8 for each byte of code page text.
inline constexpr std::size_t kMostUtf8Bytes = cp866::kMostGlyphBytes<cp866::Utf8Glyph>;

// Writes cp866Text as UTF-8 at `to`, and returns the end of what it wrote. It may write one
// byte past that end: there must be room for cp866::GlyphRoom<cp866::Utf8Glyph>(size) bytes,
// kMostUtf8Bytes * size + 1.
inline char* WriteAsUtf8(char* to, std::string_view cp866Text) {
  return cp866::WriteGlyphs(to, cp866Text, cp866::kUtf8Glyphs).end;
}

// The same for data that other programs read (CSV, JSON): a TAB, which a pupil may type in a
// name, is the character itself rather than its glyph.
inline constexpr cp866::GlyphTable<cp866::Utf8Glyph> kDataGlyphs = [] {
  cp866::GlyphTable<cp866::Utf8Glyph> table = cp866::kUtf8Glyphs;
  table['\t'] = {{'\t', 0, 0}, 1};
  return table;
}();
inline char* WriteDataAsUtf8(char* to, std::string_view cp866Text) {
  return cp866::WriteGlyphs(to, cp866Text, kDataGlyphs).end;
}
inline void AppendDataAsUtf8(std::string& out, std::string_view cp866Text) {
  cp866::AppendGlyphs(out, cp866Text, kDataGlyphs);
}

}  // namespace qelm::toolkit
