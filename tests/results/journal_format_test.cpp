/*
 * Checks how a results journal is counted, parsed and judged, on texts held in memory. Record
 * lines are counted in three ways that must agree: by a plain loop kept here as the yardstick, by
 * one call over the whole text, and by a counter fed in pieces, which has to carry a half-seen
 * prefix or line end from one piece to the next. The other tests take single lines, shares and
 * paths first, then whole journals, whose records go by position, seven lines each behind a date
 * line.
 */
#include "results/journal_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/cp866.h"

namespace qelm::results {
namespace {

// The count as the heading defines it, line by line, written out here on its own: a line ends
// at a CR, one LF right behind the CR belongs to that line end, and a line counts when its first
// 10 characters are the prefix.
std::uint64_t CountLineByLine(std::string_view text) {
  std::uint64_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r') ++end;
    // substr stops at the end of the line, so a line shorter than 10 bytes compares unequal
    // instead of reading on.
    if (text.substr(start, end - start).substr(0, 10) == "Name tem: ") ++count;
    start = end + 1;
    // For "d\r\n\nName tem: x" the CR is at 1, so start moves to 2 and then over one LF to 3; the
    // next line is "\nName tem: x" and does not count.
    if (start < text.size() && end < text.size() && text[start] == '\n') ++start;
  }
  return count;
}

// The counter fed the text cut at the given places.
std::uint64_t CountInPieces(std::string_view text, const std::vector<std::size_t>& cuts) {
  RecordCounter counter;
  std::size_t from = 0;
  // The cuts must ascend and lie within the text, as cut - from is unsigned. Equal cuts, or a cut
  // at 0, feed an empty piece, which must not change the count.
  for (const std::size_t cut : cuts) {
    counter.Add(text.substr(from, cut - from));
    from = cut;
  }
  counter.Add(text.substr(from));
  return counter.Count();
}

TEST(RecordCountTest, BlocksCountAsTheLinesDoWhereverTheyAreCut) {
  struct Case {
    std::string text;
    std::uint64_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"Name tem: ", 1},                      // a line of exactly the prefix
      {"Name tem:", 0},                       // shorter than 10
      {"Name tem: x\r\nName tem: y\r\n", 2},  // CR LF
      {"Name tem: x\rName tem: y\r", 2},      // CR alone
      {"Name tem: x\nName tem: y\n", 1},      // LF alone: one line
      {"d\r\n\nName tem: x", 0},              // a second LF belongs to the line behind it
      {"d\r\r\nName tem: x", 1},              // an empty line, then CR LF
      {"d\r\n\r\nName tem: x\r\n", 1},
      {"xName tem: \r\nname tem: x\r\n", 0},  // not at a line's start; case counts
      {"Name tem:\r\nName tem: \r\n", 1},
      {"Name tem: Name tem: \rName tem: ", 2},
      {"NNNNName tem: \rNName tem: \r\nName tem: N", 1},
      {"\r\nName tem: \r\n\r\nName tem: ", 2},
      {"\nName tem: ", 0},
      {"\rName tem: ", 1},
      {"Name\r tem: \r\nName tem: x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    // The yardstick itself is first held to the hand-written count, and a mismatch ends the test.
    ASSERT_EQ(CountLineByLine(c.text), c.count);
    EXPECT_EQ(CountRecordLines(c.text), c.count);
    // Every place for one cut, and every pair of places.
    for (std::size_t a = 0; a <= c.text.size(); ++a) {
      EXPECT_EQ(CountInPieces(c.text, {a}), c.count) << "cut at " << a;
      // b starts at a, so an empty piece is also fed in the middle of a prefix or between a CR and
      // its LF.
      for (std::size_t b = a; b <= c.text.size(); ++b) {
        EXPECT_EQ(CountInPieces(c.text, {a, b}), c.count) << "cut at " << a << " and " << b;
      }
    }
    // Byte by byte.
    std::vector<std::size_t> everyByte;
    for (std::size_t k = 1; k < c.text.size(); ++k) everyByte.push_back(k);
    EXPECT_EQ(CountInPieces(c.text, everyByte), c.count);
  }
}

TEST(RecordCountTest, TextsOfLineEndsAndPrefixPiecesAgreeWithTheLines) {
  // Texts drawn from the pieces that matter, cut at random places: the same stream each run.
  const std::string_view pieces[] = {"\r",        "\n",   "\r\n",   "N", "Name tem: ",
                                     "Name tem:", "Name", " tem: ", "x", "Name tem: Физика"_cp};
  // The standard fixes the numbers of this engine. They are reduced with % and not by a
  // distribution, whose results may differ between libraries.
  std::mt19937 random(19);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int parts = static_cast<int>(random() % 64);
    for (int k = 0; k < parts; ++k) text += pieces[random() % std::size(pieces)];
    // Short pieces, and pieces long enough to be looked at many bytes at once.
    const std::size_t longest = round % 2 == 0 ? 12 : 100;
    std::vector<std::size_t> cuts;
    // The first cut is at 0, the later ones 1 to longest bytes apart. Steps of at most 12 often
    // split the ten-byte prefix, while steps of up to 100 leave long stretches whole.
    for (std::size_t at = 0; at < text.size(); at += 1 + random() % longest) cuts.push_back(at);
    const std::uint64_t count = CountLineByLine(text);
    ASSERT_EQ(CountInPieces(text, cuts), count) << testing::PrintToString(text);
    ASSERT_EQ(CountRecordLines(text), count) << testing::PrintToString(text);
  }
}

// A number may have blanks before it but not behind it, a sign, or a $ for hexadecimal. The value
// keeps its low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535, both still numbers.
// 99999999999 does not fit 32 bits and is none. A line that is no number has the value 0, so only
// isNumber tells it from a real 0 or from 65536.
TEST(JournalFormatTest, CountLinesReadAsTheViewerReadsThem) {
  struct Case {
    std::string line;
    std::uint16_t value;
    bool isNumber;
  };
  const Case cases[] = {
      {"12", 12, true},          {" 12", 12, true},  {"12 ", 0, false},     {"", 0, false},
      {"abc", 0, false},         {"1.5", 0, false},  {"$1F", 31, true},     {"+7", 7, true},
      {"-1", 65535, true},       {"65536", 0, true}, {"70000", 4464, true}, {"-", 0, false},
      {"99999999999", 0, false},
  };
  for (const Case& c : cases) {
    const Count n = CountOfLine(c.line);
    EXPECT_EQ(n.value, c.value) << c.line;
    EXPECT_EQ(n.isNumber, c.isNumber) << c.line;
  }
}

TEST(JournalFormatTest, TheTopicIsTheLineBehindItsFirstTenCharacters) {
  EXPECT_EQ(TopicOf("Name tem: Физика"_cp), "Физика"_cp);
  EXPECT_EQ(TopicOf("xxxxxxxxxxTopic"), "Topic");  // dropped unread
  EXPECT_EQ(TopicOf("Name tem: "), "");
  EXPECT_EQ(TopicOf("Name"), "");
  // The ten characters go before the cut to 255: cutting the line of 310 first would leave only
  // 245 of the topic.
  EXPECT_EQ(TopicOf("Name tem: " + std::string(300, 't')), std::string(255, 't'));
}

TEST(JournalFormatTest, SharesAreRoundedHalfUp) {
  EXPECT_EQ(Percentage(1, 8), 13u);  // 12.5 goes up
  EXPECT_EQ(Percentage(7, 8), 88u);
  EXPECT_EQ(Percentage(2, 3), 67u);
  EXPECT_EQ(Percentage(1, 3), 33u);
  EXPECT_EQ(Percentage(0, 5), 0u);
  EXPECT_EQ(Percentage(65535, 1), 6553500u);  // the product does not overflow
  EXPECT_EQ(Percentage(3, 0), std::nullopt);
}

// Day and month come from places 1, 2, 4 and 5, each of which must be a digit. The separator may
// differ, and text behind the fifth place, such as a year, is ignored. "25.6" is too short, and
// "../06" fails at its first two places.
TEST(JournalFormatTest, TheJournalPathOfATypedDate) {
  EXPECT_EQ(JournalPath("25.06"), "user/2506.txt");
  EXPECT_EQ(JournalPath("25-06"), "user/2506.txt");
  EXPECT_EQ(JournalPath("25.06.2004"), "user/2506.txt");
  EXPECT_EQ(JournalPath("25.6"), std::nullopt);
  EXPECT_EQ(JournalPath("../06"), std::nullopt);
  EXPECT_EQ(JournalPath("2a.06"), std::nullopt);
}

// A journal's lines, given in UTF-8, in code page 866 and each followed by CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += cp866::FromUtf8(line) + "\r\n";
  return text;
}

using Kind = JournalProblem::Kind;

TEST(JournalFormatTest, RecordsAreFoundByPositionWithTheirLinesAndNumbers) {
  const std::string text =
      Lines({"25.06.2004", "Name tem: Физика", "Иванов Иван", "09:05", "8", "1", "7", "3",
             "Name tem: Химия", "Петров", "10:00", "0", "0", "0", "2"});
  const JournalText j = ReadJournalText(text);
  EXPECT_EQ(j.date, "25.06.2004");
  ASSERT_EQ(j.records.size(), 2u);
  const ResultRecord& a = j.records[0];
  EXPECT_EQ(a.number, 1u);
  EXPECT_EQ(a.line, 2u);
  EXPECT_EQ(a.lines, 7u);
  EXPECT_TRUE(a.prefixed);
  EXPECT_EQ(a.topic, "Физика"_cp);
  EXPECT_EQ(a.person, "Иванов Иван"_cp);
  EXPECT_EQ(a.start, "09:05");
  EXPECT_EQ(a.total.value, 8);
  EXPECT_EQ(a.correct.value, 1);
  EXPECT_EQ(a.wrong.value, 7);
  EXPECT_EQ(a.mark, "3");
  EXPECT_EQ(RoundedShare(a), 13u);
  EXPECT_DOUBLE_EQ(*Share(a), 12.5);
  const ResultRecord& b = j.records[1];
  EXPECT_EQ(b.number, 2u);
  EXPECT_EQ(b.line, 9u);
  EXPECT_EQ(RoundedShare(b), std::nullopt);  // no questions: no share
  EXPECT_EQ(Share(b), std::nullopt);
  EXPECT_TRUE(j.problems.empty());
}

TEST(JournalFormatTest, TheOdditiesOfAJournalAreNamedWithTheirLines) {
  struct Expected {
    Kind kind;
    std::size_t line, record;
  };
  struct Case {
    std::string name, text;
    std::size_t records;
    std::vector<Expected> problems;
  };
  const std::string one = Lines({"Name tem: T", "P", "10:00", "5", "4", "1", "4"});
  const Case cases[] = {
      {"a date line alone", Lines({"01.01"}), 0, {}},
      {"an empty journal", "", 0, {}},
      {"the last line without its line end", "d\r\n" + one.substr(0, one.size() - 2), 1, {}},
      {"an empty line behind the last record", "d\r\n" + one + "\r\n", 2, {{Kind::CutShort, 9, 2}}},
      {"cut inside a record",
       "d\r\n" + one + Lines({"Name tem: U", "Q", "11:00"}),
       2,
       {{Kind::CutShort, 9, 2}}},
      {"numbers that are no numbers",
       Lines({"d", "Name tem: T", "P", "10:00", "5 ", "", "x", "4"}),
       1,
       {{Kind::NoNumber, 5, 1}, {Kind::NoNumber, 6, 1}, {Kind::NoNumber, 7, 1}}},
      {"a cut record has that problem alone",
       Lines({"d", "Nametem: T", "P", "10:00", "five"}),
       1,
       {{Kind::CutShort, 2, 1}}},
      {"a record out of step",
       Lines({"d", "Nametem: T", "P", "10:00", "5", "4", "1", "4"}),
       1,
       {{Kind::NoPrefix, 2, 1}}},
      {"lines ended by LF alone",
       "d\nName tem: T\nP\n10:00\n5\n4\n1\n4\n",
       0,
       {{Kind::LoneLineFeed, 1, 0}}},
      {"one LF-ended line among CR LF lines",
       Lines({"d", "Name tem: T", "P", "10:00", "5", "4\n1", "4", "5"}),
       1,
       {{Kind::LoneLineFeed, 6, 1}, {Kind::NoNumber, 6, 1}}},
      {"cut off in the middle of a line", "d\r\n" + one.substr(0, 20), 1, {{Kind::CutShort, 2, 1}}},
      {"counts outside 0 to 65535",
       Lines({"d", "Name tem: T", "P", "10:00", "-5", "70000", "$FFFF", "4"}),
       1,
       {{Kind::OutOfRange, 5, 1}, {Kind::OutOfRange, 6, 1}}},
      {"more correct answers than questions",
       Lines({"d", "Name tem: T", "P", "10:00", "3", "9", "0", "4"}),
       1,
       {{Kind::TooMany, 6, 1}}},
      {"more answers together than questions",
       Lines({"d", "Name tem: T", "P", "10:00", "3", "2", "2", "4"}),
       1,
       {{Kind::TooMany, 7, 1}}},
      {"a count that is no number is not compared",
       Lines({"d", "Name tem: T", "P", "10:00", "3", "x", "3", "4"}),
       1,
       {{Kind::NoNumber, 6, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JournalText j = ReadJournalText(c.text);
    EXPECT_EQ(j.records.size(), c.records);
    // The loop below indexes the found problems up to the expected size, so a different size has
    // to end the test.
    ASSERT_EQ(j.problems.size(), c.problems.size());
    for (std::size_t k = 0; k < c.problems.size(); ++k) {
      EXPECT_EQ(j.problems[k].kind, c.problems[k].kind) << k;
      EXPECT_EQ(j.problems[k].line, c.problems[k].line) << k;
      EXPECT_EQ(j.problems[k].record, c.problems[k].record) << k;
    }
  }
}

TEST(JournalFormatTest, ACutRecordKeepsWhatItHasAndAProblemNamesTheLine) {
  // The record has five of its lines, up to the correct answers, so the sixth, Wrong, is the first
  // one missing. The x in the fifth gets no problem of its own beside CutShort.
  const JournalText j = ReadJournalText(Lines({"d", "Name tem: T", "P", "10:00", "12", "x"}));
  ASSERT_EQ(j.records.size(), 1u);
  const ResultRecord& r = j.records[0];
  EXPECT_EQ(r.lines, 5u);
  EXPECT_EQ(r.total.value, 12);
  EXPECT_FALSE(r.correct.isNumber);
  EXPECT_FALSE(r.wrong.isNumber);  // missing lines are empty
  EXPECT_EQ(r.mark, "");
  ASSERT_EQ(j.problems.size(), 1u);
  EXPECT_EQ(j.problems[0].kind, Kind::CutShort);
  EXPECT_EQ(j.problems[0].line, 2u);
  EXPECT_EQ(j.problems[0].field, RecordLine::Wrong);  // the first line it lacks
}

TEST(JournalFormatTest, LongLinesAreCutAsTheReaderCutsThem) {
  const std::string longText(300, 'a');
  const JournalText j = ReadJournalText(
      Lines({longText, "Name tem: " + longText, longText, longText, "1", "1", "0", longText}));
  // The rest of a long line is dropped and not carried over into the next, so the lines behind it
  // keep their places and the text still makes one record.
  ASSERT_EQ(j.records.size(), 1u);
  EXPECT_EQ(j.date.size(), 255u);
  EXPECT_EQ(j.records[0].topic.size(), 255u);
  EXPECT_EQ(j.records[0].person.size(), 255u);
  EXPECT_EQ(j.records[0].mark.size(), 255u);
}

}  // namespace
}  // namespace qelm::results
