#include "platform/cp866.h"

#include <gtest/gtest.h>

#include <string>

namespace qelm::cp866 {
namespace {

TEST(Cp866Test, EveryByteGoesToUtf8AsItsGlyph) {
  std::string all;
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    std::string one;
    AppendUtf8(one, kGlyphs[static_cast<std::size_t>(b)]);
    const Utf8Glyph& g = kUtf8Glyphs[static_cast<std::size_t>(b)];
    EXPECT_EQ(std::string(g.bytes, g.size), one) << b;
    all += static_cast<char>(b);
    expected += one;
  }
  // Long enough to cross the pieces the conversion goes in, appended behind what was there.
  std::string text, want = "head";
  for (int k = 0; k < 40; ++k) {
    text += all;
    want += expected;
  }
  std::string out = "head";
  AppendUtf8Text(out, text);
  EXPECT_EQ(out, want);
  EXPECT_EQ(ToUtf8(text), want.substr(4));
  EXPECT_EQ(ToUtf8("Физика"_cp), "Физика");
}

TEST(Cp866Test, TextBytesComeBackFromTheirUtf8) {
  // Every byte but the control bytes, whose glyphs do not map back, and byte 0, shown blank.
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(FromUtf8(ToUtf8(one)), one) << b;
  }
}

}  // namespace
}  // namespace qelm::cp866
