#include "platform/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qelm::text {
namespace {

std::string Describe(std::string_view readable) {
  std::string out;
  LineReader reader(readable);
  Line line;
  while (reader.Next(line)) {
    out += "[" + std::string(line.text) + "]";
    out += line.ending == LineEnding::CrLf ? "crlf" : line.ending == LineEnding::Cr ? "cr" : "end";
    out += "@" + std::to_string(line.offset) + "#" + std::to_string(line.number) + " ";
  }
  return out;
}

TEST(TextLinesTest, LinesEndBeforeTheirCrWhichTakesOneLfBehindIt) {
  struct Case {
    std::string text, lines;
  };
  const Case cases[] = {
      {"", ""},
      {"a", "[a]end@0#1 "},
      {"a\r\nb\r\n", "[a]crlf@0#1 [b]crlf@3#2 "},
      {"a\r\nb", "[a]crlf@0#1 [b]end@3#2 "},
      {"a\rb", "[a]cr@0#1 [b]end@2#2 "},
      {"a\r\n\nb", "[a]crlf@0#1 [\nb]end@3#2 "},  // a second LF belongs to the next line
      {"a\nb\r\n", "[a\nb]crlf@0#1 "},            // an LF alone is an ordinary character
      {"\r\n\r\n", "[]crlf@0#1 []crlf@2#2 "},
      {"\r\r\n", "[]cr@0#1 []crlf@1#2 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(c.text), c.lines) << c.text;
    const std::string& lines = c.lines;
    EXPECT_EQ(CountLines(c.text),
              static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '#')))
        << c.text;
  }
}

TEST(TextLinesTest, AByte26EndsTheText) {
  EXPECT_EQ(ReadableText(std::string("ab\x1a"
                                     "cd\x1a",
                                     6)),
            "ab");
  EXPECT_EQ(ReadableText(std::string("\x1a", 1)), "");
  EXPECT_EQ(ReadableText("abc"), "abc");
  EXPECT_EQ(LineTextEnd("ab\rc", 0), 2u);
  EXPECT_EQ(LineTextEnd("ab\rc", 3), 4u);
  EXPECT_EQ(LineTextEnd("ab", 5), 2u);
  EXPECT_EQ(KeptText(std::string(300, 'x')).size(), kMaxLineText);
}

TEST(TextLinesTest, FindsEveryControlByteWhereverItStands) {
  // Each of the 256 byte values at each place of texts longer than the sixteen and eight bytes
  // taken at once, against a byte-by-byte search.
  for (int b = 0; b < 256; ++b) {
    const bool control = b < 32 || b == 127;
    for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 33u, 40u}) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string t(length, 'a');
        t[at] = static_cast<char>(b);
        for (std::size_t from = 0; from <= length; from += 3) {
          const std::size_t expected = control && at >= from ? at : length;
          ASSERT_EQ(FindControlByte(t, from), expected) << b << " " << length << " " << at;
        }
      }
    }
  }
  // High bytes (Cyrillic in code page 866) are none.
  EXPECT_EQ(FindControlByte(std::string(40, '\xA0') + "\r", 0), 40u);
  EXPECT_EQ(FindControlByte(std::string(40, '\x80') + "\x7f", 3), 40u);
}

TEST(TextLinesTest, CountsEveryCrAndLfOfLongTexts) {
  // Texts past the 255 rounds of sixteen bytes that the byte lanes count before they are summed,
  // made of CRs, LFs and the bytes next to them, against a byte-by-byte count.
  std::uint32_t seed = 7;
  const char bytes[] = {'\r', '\n', '\x0C', '\x0E', 'a', '\x8D', '\x8A', '\xFF'};
  for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 255u * 16u, 255u * 16u + 1u, 20000u}) {
    for (int ends = 0; ends < 3; ++ends) {
      std::string t(length, '\r');  // a text of line ends alone too, to fill every lane
      if (ends > 0) {
        for (char& c : t) {
          seed = seed * 1103515245u + 12345u;
          c = bytes[(seed >> 16) % (ends == 1 ? 2 : sizeof bytes)];
        }
      }
      const LineEndCounts counts = CountLineEnds(t);
      EXPECT_EQ(counts.crs, static_cast<std::uint64_t>(std::count(t.begin(), t.end(), '\r')));
      EXPECT_EQ(counts.lfs, static_cast<std::uint64_t>(std::count(t.begin(), t.end(), '\n')));
    }
  }
}

}  // namespace
}  // namespace qelm::text
