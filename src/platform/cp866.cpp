#include "platform/cp866.h"

#include <cstring>

namespace qelm::cp866 {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendGlyphUtf8(std::string& out, std::uint8_t byte) {
  AppendUtf8(out, kGlyphs[byte]);
}

std::string ToUtf8(std::string_view cp866Text) {
  std::string out;
  AppendUtf8Text(out, cp866Text);
  return out;
}

void AppendUtf8Text(std::string& out, std::string_view cp866Text) {
  // Converted a piece at a time through a buffer on the stack: each glyph is stored whole (its
  // bytes and its size behind them) and the end moved on by its size.
  constexpr std::size_t kPiece = 4096;
  char buffer[kPiece * 3 + 1];
  out.reserve(out.size() + cp866Text.size());
  for (std::size_t from = 0; from < cp866Text.size(); from += kPiece) {
    const std::string_view piece = cp866Text.substr(from, kPiece);
    char* end = buffer;
    for (const char ch : piece) {
      const Utf8Glyph& g = kUtf8Glyphs[static_cast<std::uint8_t>(ch)];
      std::memcpy(end, &g, sizeof g);
      end += g.size;
    }
    out.append(buffer, static_cast<std::size_t>(end - buffer));
  }
}

std::string FromUtf8(std::string_view utf8Text) {
  std::string out;
  for (std::size_t i = 0; i < utf8Text.size();) {
    char32_t c = 0;
    const std::size_t len = DecodeUtf8(utf8Text, i, c);
    if (len == 0) {
      ++i;
      continue;
    }
    const int b = FromUnicode(c);
    if (b >= 0) out += static_cast<char>(b);
    i += len;
  }
  return out;
}

}  // namespace qelm::cp866
