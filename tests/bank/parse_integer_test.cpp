/*
 * Runs ParseInteger over a table of texts and checks for each row both whether it is accepted and
 * what value comes back. The rows fix the grammar: optional spaces, one optional sign, then
 * decimal digits, or hexadecimal ones after a dollar sign, and nothing behind them. Decimal must
 * fit the signed range, while hexadecimal is a 32-bit pattern, so $FFFFFFFF gives -1 and
 * -$FFFFFFFF gives 1.
 */
#include "bank/parse_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qelm::bank {
namespace {

struct Case {
  // Not a C string, so that a row can hold a zero byte: "4\0" with length 2 keeps both bytes and
  // must be refused.
  std::string text;
  bool ok;
  // Compared for refused texts too, so their rows hold 0.
  std::int32_t value;
};

TEST(ParseIntegerTest, Table) {
  const Case cases[] = {
      // Decimal, with blanks in front and a sign.
      {"3", true, 3},
      {"0", true, 0},
      {" 4", true, 4},
      {"   17", true, 17},
      {"+2", true, 2},
      {"-1", true, -1},
      {"-5", true, -5},
      {" -5", true, -5},
      {"0012", true, 12},
      {"001", true, 1},
      {"256", true, 256},
      {"-0", true, 0},
      // The signed 32-bit range.
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483648", true, INT32_MIN},
      {"-2147483649", false, 0},
      {"4294967296", false, 0},
      {"99999999999999999999", false, 0},
      {"00000000002147483647", true, 2147483647},
      // Hexadecimal.
      {"$A", true, 10},
      {"$c", true, 12},
      {"$10", true, 16},
      {" $fF", true, 255},
      {"+$A", true, 10},
      {"-$A", true, -10},
      {"$7FFFFFFF", true, 2147483647},
      {"$80000000", true, INT32_MIN},
      {"$FFFFFFFF", true, -1},
      {"-$FFFFFFFF", true, 1},
      {"-$80000000", true, INT32_MIN},
      {"$000000001", true, 1},
      {"$100000000", false, 0},
      {"$G", false, 0},
      {"$", false, 0},
      {"-$", false, 0},
      {"$ 1", false, 0},
      {"0x10", false, 0},
      // Nothing may stand behind the digits, and something must stand there at all.
      {"", false, 0},
      {" ", false, 0},
      {"   ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {" +", false, 0},
      {"4 ", false, 0},
      {"+ 2", false, 0},
      {"--2", false, 0},
      {"+-2", false, 0},
      {"1.5", false, 0},
      {"1,5", false, 0},
      {"abc", false, 0},
      {"1a", false, 0},
      {"A", false, 0},
      {"\t4", false, 0},
      {std::string("4\0", 2), false, 0},
      {"\x82", false, 0},  // a code page 866 letter
  };
  for (const Case& c : cases) {
    const ParsedInteger r = ParseInteger(c.text);
    // A failed expectation does not end the loop; the quotes in the message make blanks around the
    // text visible.
    EXPECT_EQ(r.ok, c.ok) << '"' << c.text << '"';
    EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace qelm::bank
