// The text form of a topic file: its lines in UTF-8 with LF ends, a piece at a time or whole.
#include "exchange/text_form.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp866.h"
#include "support/screen_test.h"

namespace qelm::exchange {
namespace {

std::string Whole(std::string_view bytes) {
  std::string out;
  AppendTextForm(out, bytes);
  return out;
}

TEST(TextFormTest, TheFilesOwnLinesWithLfEndsAndGlyphs) {
  struct Case {
    std::string bytes, text;
  };
  const Case cases[] = {
      {"", ""},
      {qelm::testing::Cp866("Name tem: Физика\r\n"), "Name tem: Физика\n"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\r\nb", "a\nb\n"},        // the last line gets its LF too
      {"a\rb\r", "a\nb\n"},        // a CR alone ends a line
      {"a\nb\r\n", "a\u25D9b\n"},  // an LF alone is a character of the line
      {"a\n", "a\u25D9\n"},
      {"\r\n\r\n", "\n\n"},
      {"\r\r\n", "\n\n"},
      {std::string("a\tb\x01\x7f\r\n"), "a\u25CBb\u263A\u2302\n"},
      {std::string("a\r\nb\x1a"
                   "c\r\n",
                   8),
       "a\nb\n"},  // nothing from a byte 26 on
      {std::string("a\r\n\x1a", 4), "a\n"},
      {std::string("\x1a"
                   "a",
                   2),
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Whole(c.bytes), c.text) << c.bytes;
}

TEST(TextFormTest, PiecesCutAnywhereGiveTheWholeFilesTextForm) {
  const std::string bytes =
      qelm::testing::Cp866(
          "Name tem: Тема\r\n@New Vopros@\r\nвопрос\nещё\r\nответ;да\r\r\n\n\r\n\r") +
      "x\r\n";
  const std::string whole = Whole(bytes);
  for (std::size_t cut1 = 0; cut1 <= bytes.size(); ++cut1) {
    for (std::size_t cut2 = cut1; cut2 <= bytes.size(); ++cut2) {
      std::string out;
      TextFormState state;
      AppendTextFormPiece(out, state, std::string_view(bytes).substr(0, cut1));
      AppendTextFormPiece(out, state, std::string_view(bytes).substr(cut1, cut2 - cut1));
      AppendTextFormPiece(out, state, std::string_view(bytes).substr(cut2));
      FinishTextForm(out, state);
      ASSERT_EQ(out, whole) << cut1 << " " << cut2;
    }
  }
}

// Texts far larger than the conversion's buffer: long lines of three-byte glyphs, and line ends
// alone, give the same as the glyphs one byte at a time.
TEST(TextFormTest, LargeTextsOfLongLinesOrOfLineEndsAlone) {
  std::string longLines;
  for (int line = 0; line < 7; ++line) longLines += std::string(10000 + line, '\xB0') + "\r\n";
  const std::string lineEnds(100000, '\r');
  for (const std::string& bytes : {longLines, lineEnds, longLines + lineEnds + longLines}) {
    std::string expected;
    for (const char b : bytes) {
      if (b == '\r') {
        expected += '\n';
      } else if (b != '\n') {
        expected += cp866::ToUtf8(std::string_view(&b, 1));
      }
    }
    EXPECT_EQ(Whole(bytes), expected);
  }
}

}  // namespace
}  // namespace qelm::exchange
