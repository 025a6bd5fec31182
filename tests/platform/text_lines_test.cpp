#include "platform/text_lines.h"

#include <gtest/gtest.h>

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
  for (const Case& c : cases) EXPECT_EQ(Describe(c.text), c.lines) << c.text;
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

}  // namespace
}  // namespace qelm::text
