/*
 * Reads text in one pass from left to right, gathering the magnitude as unsigned bits and refusing
 * it before a digit could overflow them; the sign comes last.
 */
#include "bank/parse_integer.h"

namespace qelm::bank {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

ParsedInteger ParseInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  // The magnitude, with the sign applied at the end in 32-bit two's complement.
  std::uint32_t bits = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return {};
    for (; i < text.size(); ++i) {
      const int d = HexDigit(text[i]);
      // A set bit among the top four would be lost by the shift; leading zeros do no harm, however
      // many.
      if (d < 0 || bits > 0x0FFFFFFFu) return {};
      bits = (bits << 4) | static_cast<std::uint32_t>(d);
    }
  } else {
    if (i == text.size()) return {};
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return {};
      const auto d = static_cast<std::uint32_t>(c - '0');
      // Tests before multiplying: after 214748364 a digit 8 fails without a minus, as (2147483647
      // - 8) / 10 is 214748363, but passes with one.
      if (bits > (limit - d) / 10) return {};
      bits = bits * 10 + d;
    }
  }

  if (negative) bits = 0u - bits;
  return {true, static_cast<std::int32_t>(bits)};
}

}  // namespace qelm::bank
