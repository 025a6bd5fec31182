// The one conversion of typed or stored text to a number.
#pragma once

#include <cstdint>
#include <string_view>

namespace qelm::bank {

struct ParsedInteger {
  bool ok = false;
  std::int32_t value = 0;  // 0 whenever ok is false
};

// Blanks at the start are skipped; then an optional "+" or "-"; then either "$" and one or more
// hexadecimal digits (either letter case) or one or more decimal digits, and nothing behind
// them, not even a blank.
// A decimal number must lie in the signed 32-bit range (so "-2147483648" is taken, and
// "2147483648" is not). A hexadecimal number may use all 32 bits, the top bit making it negative
// ("$FFFFFFFF" is -1); a "-" before it negates those 32 bits ("-$FFFFFFFF" is 1).
ParsedInteger ParseInteger(std::string_view text);

}  // namespace qelm::bank
