/*
 * Checks the functions that take the text of a topic file apart and put it together: the header
 * line, the answers line and the records of three lines. They work on text in memory, so no test
 * here needs a folder or a fault. Where there are two ways to the same result, one is checked
 * against the other: the word-wise search against a plain find, and the count of records against
 * the records themselves.
 */
#include "bank/topic_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_test.h"

namespace qelm::bank {
namespace {

TEST(TopicFormatTest, HeaderLines) {
  EXPECT_EQ(TopicNameOf("Name tem: Физика"_cp), std::optional<std::string_view>("Физика"_cp));
  // An empty name is a name, so the result is an empty text and not nullopt, which means that the
  // line is no header at all.
  EXPECT_EQ(TopicNameOf("Name tem: "), std::optional<std::string_view>(""));
  EXPECT_EQ(TopicNameOf("name tem: x"), std::nullopt);
  EXPECT_EQ(TopicNameOf("Name tem:x"), std::nullopt);
  EXPECT_EQ(TopicNameOf("Name tem:"), std::nullopt);
  EXPECT_EQ(HeaderLine("x"), "Name tem: x");
}

TEST(TopicFormatTest, AnswersLinesSplitAtTheFirstSeparator) {
  struct Case {
    std::string line, correct, further;
    bool separated;
  };
  // Only the first ';' splits, so "a;b;c" leaves "b;c" in one piece. "a;" and "abc" both have no
  // further answers; only the separated flag tells them apart.
  const Case cases[] = {
      {"a;b;c", "a", "b;c", true}, {";b", "", "b", true}, {"a;", "a", "", true},
      {"abc", "abc", "", false},   {"", "", "", false},
  };
  for (const Case& c : cases) {
    const AnswerParts p = SplitAnswers(c.line);
    EXPECT_EQ(p.correct, c.correct);
    EXPECT_EQ(p.further, c.further);
    EXPECT_EQ(p.separated, c.separated);
  }
  EXPECT_EQ(AnswersLine("a", "b;c"), "a;b;c");
  EXPECT_EQ(RecordLines("q", "a;b"), "@New Vopros@\r\nq\r\na;b\r\n");
}

// The search goes eight bytes at a time: a separator at every place of a word and of the bytes
// behind the last whole word, from every start, against the plain search; bytes that differ
// from ';' by one bit or have its low seven bits stand around it.
TEST(TopicFormatTest, FindSeparatorFindsTheNextSeparatorAnywhere) {
  // Up to 20 bytes cover two whole words of eight and as many as four bytes behind them.
  for (std::size_t size = 0; size <= 20; ++size) {
    // When at equals size the line has no separator, and the search must return the line's length.
    for (std::size_t at = 0; at <= size; ++at) {
      std::string line(size, '\xBB');  // ';' with the top bit
      for (std::size_t k = 0; k < size; k += 2) line[k] = ':';
      if (at < size) line[at] = ';';
      for (std::size_t from = 0; from <= size; ++from) {
        // min turns the npos of an unsuccessful find into the length, which is what FindSeparator
        // returns.
        const std::size_t plain = std::min(line.find(';', from), line.size());
        EXPECT_EQ(FindSeparator(line, from), plain) << size << " " << at << " " << from;
      }
    }
  }
  EXPECT_EQ(FindSeparator("a;b;c;", 0), 1u);
  // The start lies behind the ';' at 9, so that one must be passed over and the one at 10 found.
  EXPECT_EQ(FindSeparator("aaaaaaaaa;;", 10), 10u);
}
TEST(TopicFormatTest, TheAcceptedAnswersAreThePiecesOfTheAnswersLine) {
  struct Case {
    std::string line;
    std::vector<std::string> answers;
  };
  // Empty pieces and the default text for no further answers are dropped wherever they stand:
  // ";a;;b;" falls into "", "a", "", "b" and "", of which "a" and "b" remain.
  const Case cases[] = {
      {"a;b;c", {"a", "b", "c"}},
      {"a", {"a"}},
      {"", {}},
      {";;", {}},
      {";a;;b;", {"a", "b"}},
      {qelm::testing::Cp866("Москва;Доп. ответы не записаны!"), {qelm::testing::Cp866("Москва")}},
      {qelm::testing::Cp866("Доп. ответы не записаны!;x"), {"x"}},
      {"a b; c", {"a b", " c"}},  // blanks are the answer's own
  };
  for (const Case& c : cases) {
    const std::vector<std::string_view> got = AcceptedAnswers(c.line);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.answers) << c.line;
  }
}

TEST(TopicFormatTest, RecordsAreFoundByPositionAlone) {
  const std::string text =
      "Name tem: T\r\n@New Vopros@\r\nq1\r\na1;x\r\nnot a marker\r\nq2\r\na2;y\r\n@New "
      "Vopros@\r\nq3";
  const TopicText t = ReadTopicText(text);
  EXPECT_TRUE(t.hasHeaderLine);
  EXPECT_EQ(t.header, "Name tem: T");
  ASSERT_EQ(t.records.size(), 3u);
  EXPECT_EQ(t.records[0].line, 2u);
  EXPECT_EQ(t.records[0].question, "q1");
  EXPECT_EQ(t.records[1].marker, "not a marker");
  EXPECT_EQ(t.records[1].answers, "a2;y");
  EXPECT_EQ(t.records[2].line, 8u);
  EXPECT_EQ(t.records[2].lines, 2u);  // cut short: no answers line
  EXPECT_EQ(t.records[2].question, "q3");

  EXPECT_FALSE(ReadTopicText("").hasHeaderLine);
  EXPECT_TRUE(ReadTopicText("Name tem: x\r\n").records.empty());
}

TEST(TopicFormatTest, RecordsAreCountedAsTheyAreTakenApart) {
  for (const std::string text :
       {"", "Name tem: x", "Name tem: x\r\n", "Name tem: x\r\n@", "Name tem: x\r\na\r\nb\r\nc\r\n",
        "Name tem: x\r\na\r\nb\r\nc\r\nd", "H\ra\rb\rc\rd\re\r", "H\r\n\r\n\r\n\r\n\r\n",
        "H\na\nb\nc\n", "H\r\r\n\n\r"}) {
    // The expected count comes from ReadTopicText itself, so the two must agree on mixed line ends
    // and on records cut short.
    EXPECT_EQ(CountRecords(text), ReadTopicText(text).records.size()) << text;
  }
}

TEST(TopicFormatTest, TheCatalogueTakesTheNameFromTheStartOfAFile) {
  struct Case {
    std::string start;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"Name tem: x\r\nrest", "x"},
      {"Name tem: ", ""},
      {"Name tem: a\nb\rc", "a\nb"},
      {std::string("Name tem: a\x1a b"), "a"},
      {std::string("Name\x1a tem: a"), std::nullopt},
      {"Name tem: " + std::string(300, 'n'), std::string(255, 'n')},
      {"Name tem:x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> name = CatalogueTopicName(c.start);
    EXPECT_EQ(name.has_value(), c.name.has_value()) << c.start;
    // A difference in has_value is already reported above; an empty optional must not be
    // dereferenced.
    if (name && c.name) {
      EXPECT_EQ(*name, *c.name);
    }
  }
}

}  // namespace
}  // namespace qelm::bank
