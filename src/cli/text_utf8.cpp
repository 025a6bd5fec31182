#include "cli/text_utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/cp866.h"

namespace qelm::cli {

namespace {

// Each byte's glyph as its UTF-8 bytes, padded to four, and how many there are: the glyphs lie
// in the Basic Multilingual Plane, three bytes at most.
struct Encoded {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
};

constexpr std::array<Encoded, 256> MakeTable() {
  std::array<Encoded, 256> table{};
  for (std::size_t b = 0; b < 256; ++b) {
    const char32_t c = cp866::kGlyphs[b];
    Encoded& e = table[b];
    if (c < 0x80) {
      e.bytes[0] = static_cast<char>(c);
      e.size = 1;
    } else if (c < 0x800) {
      e.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
      e.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
      e.size = 2;
    } else {
      e.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
      e.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      e.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
      e.size = 3;
    }
  }
  return table;
}

constexpr std::array<Encoded, 256> kTable = MakeTable();

}  // namespace

char* WriteAsUtf8(char* to, std::string_view cp866Text) {
  // Every character is written as four bytes, of which its size is kept.
  for (const char ch : cp866Text) {
    const Encoded& e = kTable[static_cast<std::uint8_t>(ch)];
    std::memcpy(to, e.bytes.data(), e.bytes.size());
    to += e.size;
  }
  return to;
}

void AppendAsUtf8(std::string& out, std::string_view cp866Text) {
  const std::size_t at = out.size();
  out.resize(at + kMostUtf8Bytes * cp866Text.size() + 1);
  out.resize(static_cast<std::size_t>(WriteAsUtf8(out.data() + at, cp866Text) - out.data()));
}

}  // namespace qelm::cli
