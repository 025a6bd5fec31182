// ParseInteger on arbitrary text, against a reference that follows its rules another way: the
// digits are compared as strings with the limits of the range, and only a number known to fit
// is converted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bank/parse_integer.h"
#include "fuzz_support.h"

namespace {

using qelm::bank::ParsedInteger;

bool AllOf(std::string_view digits, bool hex) {
  for (const char c : digits) {
    const bool ok =
        (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!ok) return false;
  }
  return !digits.empty();
}

// Without leading zeros; "0" for zero.
std::string_view Significant(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

// Whether the digits stand for at most the limit, both without leading zeros and in the same
// letter case.
bool AtMost(std::string_view digits, std::string_view limit) {
  if (digits.size() != limit.size()) return digits.size() < limit.size();
  return digits <= limit;
}

ParsedInteger Reference(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return {};
  text.remove_prefix(i);
  const bool negative = text.front() == '-';
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  const bool hex = !text.empty() && text.front() == '$';
  if (hex) text.remove_prefix(1);
  if (!AllOf(text, hex)) return {};

  std::string digits(Significant(text));
  std::uint64_t magnitude = 0;
  if (hex) {
    for (char& c : digits) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    if (!AtMost(digits, "FFFFFFFF")) return {};
    magnitude = std::stoull(digits, nullptr, 16);
  } else {
    if (!AtMost(digits, negative ? "2147483648" : "2147483647")) return {};
    magnitude = std::stoull(digits, nullptr, 10);
  }
  // Two's complement in 32 bits: a hexadecimal number's top bit is its sign.
  std::int64_t value = static_cast<std::int64_t>(magnitude);
  if (negative) value = -value;
  if (value > INT32_MAX) value -= std::int64_t{1} << 32;
  if (value < INT32_MIN) value += std::int64_t{1} << 32;
  return {true, static_cast<std::int32_t>(value)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedInteger got = qelm::bank::ParseInteger(text);
  const ParsedInteger want = Reference(text);
  qelm::fuzz::Check(got.ok == want.ok, "accepted or refused");
  qelm::fuzz::Check(got.value == want.value, "the value");
  return 0;
}
