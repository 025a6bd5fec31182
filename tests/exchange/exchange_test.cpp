// What the interchange formats share: category paths, a question's HTML as plain text, line
// breaks folded, the wildcard escape of the answers, UTF-8 checks and columns.
#include "exchange/exchange.h"

#include <gtest/gtest.h>

#include <string>

namespace qelm::exchange {
namespace {

// A path is cut at single slashes, while a doubled slash stands for one slash inside a name; the
// last element that is more than blanks gives the name. In "$course$///a////b//" the first slash
// ends the context and the rest holds slashes in pairs alone, so the name is "/a//b/".
TEST(CategoryTest, ThePathNamesItsLastElement) {
  struct Case {
    std::string path, name;
  };
  const Case cases[] = {
      {"$course$/Физика/Механика", "Механика"},
      {"$course$/a//b", "a/b"},
      {"$course$/top/Default for 7B", "Default for 7B"},
      {"  $course$/Алгебра  ", "Алгебра"},
      {"$course$/x/", "x"},  // an empty last element names none
      {"$course$/x/ /", "x"},
      {"$course$", ""},  // the context alone
      {"$course$/", ""},
      {"", ""},
      {"Плоская", "Плоская"},  // no context
      {"$course$/$course$", "$course$"},
      // A name's own slashes, doubled, wherever they stand in it.
      {"$course$///x", "/x"},
      {"$course$/x//", "x/"},
      {"$course$/////", "//"},
      {"$course$///a////b//", "/a//b/"},
      {"$course$/a/ b ", "b"},
      {"$course$/a/b\n  c", "b c"},
  };
  for (const Case& c : cases) EXPECT_EQ(CategoryName(c.path), c.name) << c.path;
}

// Reading must undo writing even for names that look like syntax. The name "$course$" is written
// behind the real context, and since only one context is taken off, the name stays whole.
TEST(CategoryTest, AWrittenPathNamesTheTopicAgain) {
  for (const std::string name :
       {"Физика", "a/b", "/x", "x/", "/", "//", "a//b", "$course$", "$x$", "Тема: 1 {2}"}) {
    std::string path;
    AppendCategoryPath(path, name);
    // A backward search from position 0 can match at the start alone, so this tests for the
    // prefix.
    EXPECT_EQ(path.rfind("$course$/", 0), 0u);
    EXPECT_EQ(CategoryName(path), name) << path;
  }
}

// Block elements and line breaks part words with one blank, inline elements add none, and what is
// no well-formed tag or known entity stays as text. A reference to character 0, to a surrogate or
// past U+10FFFF (1114112 is 0x110000) gives U+FFFD. The result names the first element that shows
// more than text, so a video before an image gives "video".
TEST(HtmlTest, TagsDroppedEntitiesDecodedWhiteSpaceFolded) {
  struct Case {
    std::string html, text, media;
  };
  const Case cases[] = {
      {"<p>Сколько будет 2+2?</p>", "Сколько будет 2+2?", ""},
      {"<p>a</p><p>b</p>", "a b", ""},
      {"a<br>b<br/>c<BR />d", "a b c d", ""},
      {"<b>жир</b>ный", "жирный", ""},  // inline elements join
      {"<ul><li>x</li><li>y</li></ul>", "x y", ""},
      {"<table><tr><td>1</td><td>2</td></tr></table>", "1 2", ""},
      {"  a \n\t b  ", "a b", ""},
      {"a&nbsp;&nbsp;b", "a b", ""},
      {"a\xC2\xA0 b", "a b", ""},
      {"&lt;tag&gt; &amp; &quot;q&quot; &apos;", "<tag> & \"q\" '", ""},
      {"&laquo;Ёлка&raquo; &mdash; &#1025;&#x451; &#128512;", "«Ёлка» — Ёё \xF0\x9F\x98\x80", ""},
      {"&#0; &#xD800; &#1114112;", "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD", ""},
      {"&unknown; & &amp &#x; &#12a;", "&unknown; & &amp &#x; &#12a;", ""},
      {"x < y > z", "x < y > z", ""},
      {"a<!-- hidden <p> -->b", "ab", ""},
      {"a<!-- never closed", "a", ""},
      {"a<script>alert('<p>')</script>b<style>p{}</style>c", "a b c", ""},
      {"<p title=\"a>b\">t</p>", "t", ""},
      {"a <unclosed b", "a <unclosed b", ""},
      {"<p>Смотри: <img src=\"@@PLUGINFILE@@/a.png\"></p>", "Смотри:", "img"},
      {"<video src=x></video><img>", "", "video"},
      {"</img>only a closing tag", "only a closing tag", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Text already in the string must stay, and blanks at the start of the HTML are dropped even
    // behind it: "  a \n\t b  " adds just "a b".
    std::string out = "keep:";
    const std::string_view media = AppendHtmlAsText(out, c.html);
    EXPECT_EQ(out, "keep:" + c.text) << c.html;
    EXPECT_EQ(media, c.media) << c.html;
  }
}

// A run of line breaks with the blanks around it shrinks to one blank, or to nothing at either
// end; blanks inside a line keep their number.
TEST(FoldTest, LineBreaksAndTheirBlanksBecomeOneBlank) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"one line", "one line"},
      {"  trimmed\t ", "trimmed"},
      {"a\nb", "a b"},
      {"a  \r\n   b", "a b"},
      {"a\r\rb\n\nc", "a b c"},
      {"kept  inner  blanks", "kept  inner  blanks"},
      {"\n\n", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendFoldedText(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// In the stored form a\\* the second backslash belongs to the star and the first stands for
// itself, which leaves a\*. A backslash before another character, or at the end, is kept.
TEST(WildcardTest, BackslashStarIsTheCharacterAndStarAloneAWildcard) {
  struct Case {
    std::string stored;
    bool ok;
    std::string answer;
  };
  const Case cases[] = {
      {"plain", true, "plain"}, {"2\\*3", true, "2*3"},   {"a\\b", true, "a\\b"},
      {"a\\\\*", true, "a\\*"}, {"end\\", true, "end\\"}, {"Пуш*", false, ""},
      {"*", false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(DecodeAnswerWildcards(out, c.stored), c.ok) << c.stored;
    if (c.ok) {
      EXPECT_EQ(out, c.answer);
    }
  }
}

// A number less than a millionth away from 100 or from 0 counts as that number; the rest are
// partial, negative ones included. Without its eighth decimal 100.00000099 is 100.0000009, nine
// ten-millionths off, and so full. Leading zeros count towards the permitted length, though they
// don't change the value.
TEST(ShareTest, WeightsAndFractionsInDecimalWithinAMillionth) {
  const struct {
    std::string_view text;
    Share share;
  } cases[] = {
      {"100", Share::Full},
      {"+100", Share::Full},
      {"100.0000000", Share::Full},
      {"0100.", Share::Full},
      {"99.9999995", Share::Full},     // within a millionth, as a platform's rounding leaves it
      {"100.00000099", Share::Full},   // digits past the seventh decimal change nothing
      {"99.999998", Share::Partial},   // two millionths off
      {"100.000002", Share::Partial},  //
      {"-100", Share::Partial},
      {"0", Share::Nothing},
      {"-0", Share::Nothing},
      {".0", Share::Nothing},
      {"0.0000009", Share::Nothing},
      {"0.000002", Share::Partial},
      {"50", Share::Partial},
      {"33.33333", Share::Partial},
      {"-25", Share::Partial},
      {"10000000000000000000100", Share::Partial},  // no overflow into 100
      {"", Share::NotANumber},
      {"-", Share::NotANumber},
      {".", Share::NotANumber},
      {"1.2.3", Share::NotANumber},
      {"1e2", Share::NotANumber},
      {" 100", Share::NotANumber},  // blanks are the caller's to trim
      {"+-1", Share::NotANumber},
      {"100-", Share::NotANumber},
      {std::string_view("000000000000000000000000000000100"), Share::NotANumber},  // too long
  };
  for (const auto& c : cases) EXPECT_EQ(ShareOf(c.text), c.share) << "'" << c.text << "'";
}

// The result is the byte offset where the bad sequence begins, not that of the byte that spoils
// it.
TEST(Utf8Test, TheFirstInvalidByteAndColumnsInCharacters) {
  EXPECT_EQ(FindInvalidUtf8("plain ascii text, long enough for words"), std::string_view::npos);
  EXPECT_EQ(FindInvalidUtf8("Привет, мир \xF0\x9F\x98\x80"), std::string_view::npos);
  EXPECT_EQ(FindInvalidUtf8("abcdefghij\xFFxyz"), 10u);
  EXPECT_EQ(FindInvalidUtf8("Ж\xD0"), 2u);           // cut short
  EXPECT_EQ(FindInvalidUtf8("\xC0\xAF"), 0u);        // overlong
  EXPECT_EQ(FindInvalidUtf8("ab\xED\xA0\x80"), 2u);  // a surrogate
  // The literal is split because "a" would otherwise be read as one more hex digit of \x8F.
  EXPECT_EQ(FindInvalidUtf8("\xEE\x80\x80\x8F"
                            "a"),
            3u);  // a stray continuation byte
  // Within and after runs of Cyrillic, which are checked eight bytes at a time.
  EXPECT_EQ(FindInvalidUtf8("АБВГДЕЁЖЗИЙК"), std::string_view::npos);
  EXPECT_EQ(FindInvalidUtf8("АБВГ\xC1\xBFДЕ"), 8u);
  EXPECT_EQ(FindInvalidUtf8("\xC1\xBF"
                            "АБВ"),
            0u);
  EXPECT_EQ(FindInvalidUtf8("АБ\xC0\x80ВГ"), 4u);
  // Eight letters take 16 bytes, so the lead byte \xD0 stands at 16; it is reported, although only
  // the 'A' after it shows that its second byte is lacking.
  EXPECT_EQ(FindInvalidUtf8("АБВГДЕЁЖ\xD0\x41"), 16u);
  EXPECT_EQ(FindInvalidUtf8("АБВ\xD0"), 6u);
  // The two bytes of a letter, swapped: each value occurs in Cyrillic text, but not in this order.
  EXPECT_EQ(FindInvalidUtf8("АБВГ\x90\xD0ДЕ"), 8u);
  EXPECT_EQ(ColumnOf("abc", 0), 1);
  // Columns count characters from 1: "Жук" is six bytes but three characters, so offset 6 is
  // column 4.
  EXPECT_EQ(ColumnOf("Жук{", 6), 4);
}

}  // namespace
}  // namespace qelm::exchange
