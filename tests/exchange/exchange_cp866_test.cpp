// The writers' code page path against their UTF-8 path: for every question, the same bytes
// appended, or the same reason and nothing appended.
#include "exchange/exchange_cp866.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/gift.h"
#include "exchange/hostile_questions.h"
#include "exchange/moodle_xml.h"
#include "platform/cp866.h"

namespace qelm::exchange {
namespace {

// A question as a topic holds it: its texts in code page 866.
struct Cp866Question {
  std::string title;
  std::string text;
  std::vector<std::string> answers;
};

using Writer = std::optional<std::string> (*)(std::string&, std::string_view, std::string_view,
                                              std::span<const std::string_view>);

// Writes the question both ways after what out already holds, and compares.
void ExpectTheSame(const Cp866Question& q, Writer utf8Writer, Writer cp866Writer) {
  std::vector<std::string> utf8Answers;
  std::vector<std::string_view> utf8Views, cp866Views;
  for (const std::string& a : q.answers) {
    std::string buffer;
    utf8Answers.emplace_back(ExchangeTextIn(buffer, a));
    cp866Views.push_back(a);
  }
  for (const std::string& a : utf8Answers) utf8Views.push_back(a);
  std::string buffer;
  const std::string utf8Text(ExchangeTextIn(buffer, q.text));
  const std::string utf8Title(ExchangeTextIn(buffer, q.title));

  std::string expected = "before\n", got = "before\n";
  const std::optional<std::string> expectedReason =
      utf8Writer(expected, utf8Title, utf8Text, utf8Views);
  const std::optional<std::string> gotReason = cp866Writer(got, q.title, q.text, cp866Views);
  EXPECT_EQ(gotReason, expectedReason) << utf8Text;
  EXPECT_EQ(got, expected) << utf8Text;
}

void ExpectTheSameInBothFormats(const Cp866Question& q) {
  ExpectTheSame(q, AppendGiftQuestion, AppendGiftQuestionCp866);
  ExpectTheSame(q, AppendMoodleXmlQuestion, AppendMoodleXmlQuestionCp866);
}

TEST(ExchangeCp866Test, HostileQuestionsAreWrittenAsTheirUtf8Is) {
  for (const testing::HostileQuestion& h : testing::HostileQuestions()) {
    Cp866Question q{cp866::FromUtf8(h.title), cp866::FromUtf8(h.text), {}};
    for (const std::string& a : h.answers) q.answers.push_back(cp866::FromUtf8(a));
    ExpectTheSameInBothFormats(q);
  }
  // What either format refuses, or treats apart, at the start, in the middle and at the end.
  std::vector<std::string> texts = {
      "",          " \t\v\f", "\r",           "\n",        "a\r\nb",      "\x01",
      "\x1F",      "\x7F",    "\t",           "\x0B",      "[plain] tag", "  [x",
      "//comment", " //",     "\xEF\xBB\xBF", "\xEF\xBB",  "a->b",        "->",
      "-",         ">",       "&<>\"'",       "\\~=#{}:*", "\xFF",        "\xFF\xFF",
  };
  // What code page 866 gives as the byte-order mark's bytes, and a question of its own.
  constexpr std::string_view kLikeAMark = "я╗┐"_cp, kQuestion = "Вопрос: {1}?"_cp;
  texts.emplace_back(kLikeAMark);
  texts.emplace_back(kQuestion);
  constexpr std::string_view kTopic = "Тема 1"_cp;
  for (const std::string& t : texts) {
    const std::string titles[] = {"", std::string(kTopic), "\r", "a{" + t};
    for (const std::string& title : titles) {
      ExpectTheSameInBothFormats({title, t, {"a"}});
      ExpectTheSameInBothFormats({title, "Q" + t + "Q", {"a", t}});
      ExpectTheSameInBothFormats({title, t + "Q", {t + "a", "b" + t}});
    }
  }
  ExpectTheSameInBothFormats({"t", "Q", {}});
}

TEST(ExchangeCp866Test, RandomQuestionsAreWrittenAsTheirUtf8Is) {
  std::mt19937 random(866);
  // Bytes of every kind, the ones either format treats apart more often than the rest.
  constexpr std::string_view kSpecial =
      "\r\n\t\x01\x0B\x0C\x1F\x7F \\~=#{}:*&<>\"'[/->\xEF\xBB\xBF\xFF";
  const std::string special(kSpecial);
  const std::string_view plain = "Вопрос ab"_cp;
  const auto randomText = [&](std::size_t most) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, most)(random), ' ');
    for (char& c : s) {
      const unsigned pick = random() % 4;
      c = pick == 0   ? special[random() % special.size()]
          : pick == 1 ? static_cast<char>(random() % 256)
                      : plain[random() % plain.size()];
    }
    return s;
  };
  for (int k = 0; k < 20000; ++k) {
    Cp866Question q;
    if (random() % 4 != 0) q.title = randomText(8) + std::to_string(k);
    q.text = randomText(k % 3 == 0 ? 4 : 60);
    for (std::size_t a = random() % 4; a > 0; --a) q.answers.push_back(randomText(6));
    ExpectTheSameInBothFormats(q);
  }
}

}  // namespace
}  // namespace qelm::exchange
