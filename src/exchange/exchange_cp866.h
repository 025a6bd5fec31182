// A topic's texts, in code page 866, as the interchange formats take them: every byte as the
// code page gives it in UTF-8, and a control byte as the control character itself, so that a
// format that cannot carry it refuses it (XML has none but the tab; a byte 10 would be a line
// break).
//
// The writers take such texts in two ways: converted to UTF-8 first (ExchangeTextIn), or written
// straight from the code page through a table that holds, for each byte, what the writer's own
// rule for one character gives its character (MakeWrittenGlyphs).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp866.h"

namespace qelm::exchange {

constexpr std::array<cp866::Utf8Glyph, 256> MakeExchangeGlyphs() {
  std::array<cp866::Utf8Glyph, 256> table = cp866::kUtf8Glyphs;
  for (std::size_t b = 0; b < 256; ++b) {
    if (b < 0x20 || b == 0x7F) table[b] = {{static_cast<char>(b), 0, 0}, 1};
  }
  return table;
}
inline constexpr std::array<cp866::Utf8Glyph, 256> kExchangeGlyphs = MakeExchangeGlyphs();

// The character of a byte, in UTF-8.
constexpr std::string_view ExchangeGlyph(char byte) {
  const cp866::Utf8Glyph& g = kExchangeGlyphs[static_cast<unsigned char>(byte)];
  return {g.bytes, g.size};
}

// Each ASCII byte stands for itself and no other byte gives an ASCII byte, so that whatever looks
// for ASCII characters alone (blanks, "->", "[") finds the same in the code page's bytes as in
// their UTF-8.
constexpr bool AsciiStandsForItself() {
  for (std::size_t b = 0; b < 256; ++b) {
    const std::string_view g = ExchangeGlyph(static_cast<char>(b));
    if (b < 0x80 && (g.size() != 1 || static_cast<unsigned char>(g[0]) != b)) return false;
    if (b >= 0x80) {
      for (const char c : g)
        if (static_cast<unsigned char>(c) < 0x80) return false;
    }
  }
  return true;
}
static_assert(AsciiStandsForItself());

// Converts the text into a buffer kept from text to text, which only grows: the text is the view
// returned, valid until the buffer's next use.
inline std::string_view ExchangeTextIn(std::string& buffer, std::string_view cp866Text) {
  const std::size_t room = cp866::GlyphRoom<cp866::Utf8Glyph>(cp866Text.size());
  if (buffer.size() < room) buffer.resize(room);
  char* const start = buffer.data();
  return {start, static_cast<std::size_t>(
                     cp866::WriteGlyphs(start, cp866Text, kExchangeGlyphs).end - start)};
}

// What a writer writes for one character: up to 7 bytes, and how many; none when it cannot write
// it at all.
struct WrittenGlyph {
  char bytes[7] = {};
  std::uint8_t size = 0;
  static constexpr bool kMayRefuse = true;  // size 0
};
static_assert(sizeof(WrittenGlyph) == 8);
using WrittenGlyphs = std::array<WrittenGlyph, 256>;

// The table of what a writer writes for each byte's character, from its rule for one character:
// rule(std::string_view utf8Character) -> WrittenGlyph.
template <class Rule>
constexpr WrittenGlyphs MakeWrittenGlyphs(Rule rule) {
  WrittenGlyphs table{};
  for (std::size_t b = 0; b < 256; ++b) table[b] = rule(ExchangeGlyph(static_cast<char>(b)));
  return table;
}

// Appends the code page text written through the table. The offset of the first byte whose
// character the table refuses, out then holding part of the text; npos when all is written.
inline std::size_t AppendWrittenGlyphs(std::string& out, std::string_view cp866Text,
                                       const WrittenGlyphs& table) {
  return cp866::AppendGlyphs(out, cp866Text, table);
}

// A text for the writers: UTF-8, or code page 866 as a topic holds it. What looks for ASCII
// characters alone reads either as it stands.
struct Utf8Text {
  std::string_view bytes;
};
struct Cp866Text {
  std::string_view bytes;
};

}  // namespace qelm::exchange
