/*
 * Checks the conversion between code page 866 and UTF-8 in both directions, from single glyph
 * lookups up to whole texts. Expected results are either written out case by case or rebuilt from
 * a simpler function: the encoding of a text from EncodeCharacter, the UTF-8 of a byte from
 * kGlyphs and AppendUtf8. The lower functions therefore carry the tests of the higher ones, and a
 * fault in FromGlyph or DecodeUtf8 can show up in several tests at once. No state is shared
 * between the tests.
 */
#include "platform/cp866.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelm::cp866 {
namespace {

TEST(Cp866, EveryGlyphLeadsBackToItsByte) {
  // Starts at 1 because bytes 0 and 32 share the blank as their glyph, and the lookup can give
  // back only one of them, 32.
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(FromGlyph(kGlyphs[static_cast<std::size_t>(b)]), b) << b;
  }
  EXPECT_EQ(FromGlyph(U' '), 32);  // byte 0 shows as a blank too
  EXPECT_EQ(FromGlyph(U'☺'), 1);
  EXPECT_EQ(FromGlyph(U'◙'), 10);
  EXPECT_EQ(FromGlyph(U'→'), 26);
  EXPECT_EQ(FromGlyph(U'⌂'), 127);
  EXPECT_EQ(FromGlyph(U'\u00A0'), 255);
  // Control characters are no glyph; nor is what the code page lacks.
  for (const char32_t c : {U'\0', U'\n', U'\r', U'\x1A', U'\x1B', U'\x7F', U'€', U'«', U'é',
                           U'\U0001F600', U'\uFFFD'}) {
    // -1 lies outside the byte values 0 to 255, so it cannot be mistaken for a byte.
    EXPECT_EQ(FromGlyph(c), -1) << static_cast<unsigned>(c);
  }
}

TEST(Cp866, TypographicEquivalents) {
  const std::u32string doubleQuotes = U"«»„“”", singleQuotes = U"‘’‚", dashes = U"—–‒−";
  for (const char32_t c : doubleQuotes) EXPECT_EQ(TypographicEquivalent(c), "\"");
  for (const char32_t c : singleQuotes) EXPECT_EQ(TypographicEquivalent(c), "'");
  for (const char32_t c : dashes) EXPECT_EQ(TypographicEquivalent(c), "-");
  EXPECT_EQ(TypographicEquivalent(U'…'), "...");
  // The characters listed above are 5 + 3 + 4 + 1 = 13, so a pair added to the table without being
  // added here fails the test.
  EXPECT_EQ(std::size(kTypographicEquivalents), 13u);
  for (const TypographicPair& pair : kTypographicEquivalents) {
    EXPECT_EQ(FromGlyph(pair.character), -1) << "in the code page already";
  }
  // Characters of the code page, and others that it lacks, have none.
  for (const char32_t c : {U'a', U'"', U'-', U'Ж', U'\u00A0', U'€', U'‹', U'\u2011'}) {
    // An empty text means that there is no equivalent, even for characters that look close to
    // those in the table, such as ‹ or the hyphen U+2011.
    EXPECT_EQ(TypographicEquivalent(c), "") << static_cast<unsigned>(c);
  }
}

// Index counts characters and offset counts UTF-8 bytes, both from 0. In "a€bé" the é is character
// 3 but starts at byte 5, since € takes three bytes. For invalid UTF-8 the character is 0.
struct Problem {
  CharacterKind kind;
  std::size_t index, offset;
  char32_t character;
};

// The refused text is a set of code page bytes that the result may not contain. A character with a
// problem adds nothing to the bytes, and the text after it is still encoded.
struct EncodeCase {
  const char* what;
  std::string utf8;
  std::string refused;
  std::string bytes;  // UTF-8 here, turned into code page 866 for the comparison
  std::vector<Problem> problems;
};

TEST(Cp866, EncodeTextGivesTheBytesAndEachProblemWithItsPlace) {
  using K = CharacterKind;
  // Refusal looks at the encoded byte, not at the character given: ◙ becomes byte 10 and so is
  // refused just as a plain line feed is.
  const std::string nl = "\n\r\x1A";
  // Some literals are split because a hexadecimal escape takes in every hex digit that follows:
  // "\xffb" would be one escape. In the refused plain form, … would become three full stops, so
  // refusing the full stop drops the whole character.
  const EncodeCase cases[] = {
      {"plain", "Физика 9 класс", "", "Физика 9 класс", {}},
      {"typographic", "«Война и мир» — роман", "", "\"Война и мир\" - роман", {}},
      {"all of them", "„a“ ”b” ‘c’ ‚d x–y‒z−1 …", "", "\"a\" \"b\" 'c' 'd x-y-z-1 ...", {}},
      {"lacking",
       "a€bé",
       "",
       "ab",
       {{K::NotInCodePage, 1, 1, U'€'}, {K::NotInCodePage, 3, 5, U'é'}}},
      {"beyond the plane", "ж\U0001F600ж", "", "жж", {{K::NotInCodePage, 1, 2, U'\U0001F600'}}},
      {"stray and invalid bytes",
       "a\xff"
       "b\x96"
       "c",
       "",
       "abc",
       {{K::InvalidUtf8, 1, 1, 0}, {K::InvalidUtf8, 3, 3, 0}}},
      {"an overlong form is one character",
       "a\xc0\xaf"
       "b",
       "",
       "ab",
       {{K::InvalidUtf8, 1, 1, 0}}},
      {"a surrogate is one character", "\xed\xa0\x80ы", "", "ы", {{K::InvalidUtf8, 0, 0, 0}}},
      {"cut off by the next character",
       "\xd0"
       "a\xe2\x80"
       "b",
       "",
       "ab",
       {{K::InvalidUtf8, 0, 0, 0}, {K::InvalidUtf8, 2, 2, 0}}},
      {"cut off at the end", "я\xe2\x80", "", "я", {{K::InvalidUtf8, 1, 2, 0}}},
      {"controls and their glyphs", "\t☺◙♪→⌂\u00A0", "", "\t\x01\x0A\x0D\x1A\x7F\u00A0", {}},
      {"refused line ends",
       "a\nb\r\x1A◙♪→c",
       nl,
       "abc",
       {{K::RefusedByte, 1, 1, U'\n'},
        {K::RefusedByte, 3, 3, U'\r'},
        {K::RefusedByte, 4, 4, U'\x1A'},
        {K::RefusedByte, 5, 5, U'◙'},
        {K::RefusedByte, 6, 8, U'♪'},
        {K::RefusedByte, 7, 11, U'→'}}},
      {"refused plain form", "a…b", ".", "ab", {{K::RefusedByte, 1, 1, U'…'}}},
      {"empty", "", "", "", {}},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const EncodedText got = EncodeText(c.utf8, c.refused);
    // The wanted bytes: the UTF-8 text of the case in the code page, controls as themselves.
    std::string want;
    for (std::size_t i = 0; i < c.bytes.size();) {
      char32_t ch = 0;
      i += DecodeUtf8(c.bytes, i, ch);
      // Values below 0x80 are taken as they are, because FromGlyph answers -1 for control
      // characters; the rest, such as ж or U+00A0, are looked up.
      want += static_cast<char>(ch < 0x80 ? static_cast<int>(ch) : FromGlyph(ch));
    }
    EXPECT_EQ(got.bytes, want);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the length of
    // one.
    ASSERT_EQ(got.problems.size(), c.problems.size());
    for (std::size_t k = 0; k < c.problems.size(); ++k) {
      EXPECT_EQ(got.problems[k].kind, c.problems[k].kind) << k;
      EXPECT_EQ(got.problems[k].index, c.problems[k].index) << k;
      EXPECT_EQ(got.problems[k].offset, c.problems[k].offset) << k;
      EXPECT_EQ(got.problems[k].character, c.problems[k].character) << k;
    }
  }
}

TEST(Cp866, Utf8OfEveryLength) {
  std::string out;
  for (const char32_t c : {U'A', U'\u0416', U'\u2591', U'\U0001F600', U'\U0010FFFF'})
    AppendUtf8(out, c);
  EXPECT_EQ(out, "A\xD0\x96\xE2\x96\x91\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
}

// Text appended for many texts in turn gives, character by character, what EncodeCharacter says
// of each: the letters and the printable ASCII too, which go a shorter way, refused or not.
TEST(Cp866, AppendedTextGivesWhatEachCharacterGives) {
  std::string utf8;
  // Covers ASCII with its controls and the whole Cyrillic block, along with many characters that
  // the code page lacks.
  for (char32_t c = 0; c < 0x500; ++c) AppendUtf8(utf8, c);
  for (const TypographicPair& pair : kTypographicEquivalents) AppendUtf8(utf8, pair.character);
  // The first D0 is cut off by D1, D1 80 is then a complete letter, and the last D0 is cut off by
  // the end of the text.
  utf8 += "\xD0\xD1\x80\xD0";  // cut and stray forms, also where a letter would start
  // The last set mixes an ASCII letter, two bytes above 127 and the double quote, which is also
  // what « and its like turn into.
  for (const std::string_view refused :
       {std::string_view(), std::string_view("\n\r\x1A;"), std::string_view("a\x80\xEF\"")}) {
    std::string got = "kept";
    // The old entry must be gone afterwards: the bytes are appended behind "kept", but the
    // problems are replaced by those of this text, as wantProblems starts empty.
    std::vector<EncodingProblem> problems = {{CharacterKind::NotInCodePage, 9, 9, U'x'}};
    const bool whole = AppendEncodedText(got, problems, utf8, refused);
    std::string want = "kept";
    std::vector<EncodingProblem> wantProblems;
    std::size_t index = 0;
    for (std::size_t offset = 0; offset < utf8.size(); ++index) {
      const EncodedCharacter e = EncodeCharacter(utf8, offset);
      // One refused byte is enough to refuse the whole character. Empty bytes are tested first, so
      // a character that cannot be encoded keeps its own kind.
      if (e.bytes.empty() || e.bytes.find_first_of(refused) != std::string_view::npos) {
        const CharacterKind kind = e.bytes.empty() ? e.kind : CharacterKind::RefusedByte;
        wantProblems.push_back({kind, index, offset, e.character});
      } else {
        want += e.bytes;
      }
      offset += e.length;
    }
    EXPECT_EQ(got, want);
    // The result tells whether this text went in without a problem, whatever the list held before.
    EXPECT_EQ(whole, wantProblems.empty());
    ASSERT_EQ(problems.size(), wantProblems.size());
    for (std::size_t k = 0; k < problems.size(); ++k) {
      EXPECT_EQ(problems[k].kind, wantProblems[k].kind) << k;
      EXPECT_EQ(problems[k].index, wantProblems[k].index) << k;
      EXPECT_EQ(problems[k].offset, wantProblems[k].offset) << k;
      EXPECT_EQ(problems[k].character, wantProblems[k].character) << k;
    }
  }
}

TEST(Cp866, EncodeCharacterTellsWhatEachCharacterIs) {
  struct Case {
    std::string utf8;
    CharacterKind kind;
    std::size_t length;
    std::string bytes;
  };
  // The zero byte is built by length, as a literal would end at it and give an empty text. F8
  // starts no valid sequence, so it is passed over alone, while F4 90 80 80 has the form of a
  // four-byte character and is passed over whole.
  const Case cases[] = {
      {"a", CharacterKind::Own, 1, "a"},
      {"\n", CharacterKind::Own, 1, "\n"},
      {std::string(1, '\0'), CharacterKind::Own, 1, std::string(1, '\0')},
      {"Ё", CharacterKind::Own, 2, "\xF0"},
      {"═", CharacterKind::Own, 3, "\xCD"},
      {"☺", CharacterKind::Own, 3, "\x01"},
      {"»", CharacterKind::Equivalent, 2, "\""},
      {"…", CharacterKind::Equivalent, 3, "..."},
      {"€", CharacterKind::NotInCodePage, 3, ""},
      {"\xf0\x9f\x98\x80", CharacterKind::NotInCodePage, 4, ""},
      {"\xf8\x88\x80\x80\x80", CharacterKind::InvalidUtf8, 1, ""},
      {"\xf4\x90\x80\x80", CharacterKind::InvalidUtf8, 4, ""},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    const EncodedCharacter e = EncodeCharacter(c.utf8, 0);
    EXPECT_EQ(e.kind, c.kind) << c.utf8;
    EXPECT_EQ(e.length, c.length) << c.utf8;
    EXPECT_EQ(e.bytes, c.bytes) << c.utf8;
  }
}

// What the screen shows, as UTF-8, comes back to the same bytes; byte 0 comes back as a blank.
TEST(Cp866, TheScreensGlyphsComeBackToTheirBytes) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const EncodedText back = EncodeText(ToUtf8(all));
  EXPECT_TRUE(back.problems.empty());
  std::string want = all;
  // Byte 0 is shown as a blank, and a blank encodes to 32.
  want[0] = ' ';
  EXPECT_EQ(back.bytes, want);
}

TEST(Cp866, EveryByteGoesToUtf8AsItsGlyph) {
  std::string all;
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    std::string one;
    AppendUtf8(one, kGlyphs[static_cast<std::size_t>(b)]);
    // The table of ready UTF-8 forms must agree with the glyph table, entry by entry.
    const Utf8Glyph& g = kUtf8Glyphs[static_cast<std::size_t>(b)];
    EXPECT_EQ(std::string(g.bytes, g.size), one) << b;
    all += static_cast<char>(b);
    expected += one;
  }
  // Long enough to cross the pieces the conversion goes in, appended behind what was there.
  std::string text, want = "head";
  // 40 rounds of 256 bytes make 10240 bytes of input.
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

// FromUtf8 differs here from EncodeText, which does turn a glyph such as ☺ back into its control
// byte.
TEST(Cp866, TextBytesComeBackFromTheirUtf8) {
  // Every byte but the control bytes, whose glyphs do not map back, and byte 0, shown blank.
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(FromUtf8(ToUtf8(one)), one) << b;
  }
}

}  // namespace
}  // namespace qelm::cp866
