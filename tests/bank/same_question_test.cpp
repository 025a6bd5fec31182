#include "bank/same_question.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp866.h"

namespace qelm::bank {
namespace {

// The code page text of a UTF-8 text, typographic characters in their plain forms.
std::string Cp(std::string_view utf8) {
  return cp866::EncodeText(utf8).bytes;
}

TEST(SameQuestionTest, FoldingTakesCaseYoAndBlanksAsOne) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"ФИЗИКА Physics", "физика physics"},
      {"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "абвгдежзийклмнопрстуфхцчшщъыьэюя"},
      {"Ёлка, ёж", "елка, еж"},
      {"ЄЇЎ", "єїў"},
      {"a  \t b\u00A0\u00A0c", "a b c"},
      {"«Война и мир» — роман", "\"война и мир\" - роман"},
      {"  края  ", " края "},
      {"a\r\nB", "a\r\nb"},  // line ends stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FoldText(Cp(c.text)), Cp(c.folded));
  }
}

// The fold goes sixteen or eight bytes at a time where it can: every byte, at every place in a
// piece and in a short last piece, folds as the table says.
TEST(SameQuestionTest, EveryByteFoldsAsTheTableSaysWhereverItStands) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text = "xABCDEFGHIJKLMNOPQRSTUVW";  // Latin capitals around it
      text.resize(20);
      text[at] = c;
      std::string expected;
      for (const char t : text)
        expected += static_cast<char>(kFoldedBytes[static_cast<unsigned char>(t)]);
      EXPECT_EQ(FoldText(text), expected) << b << " at " << at;
    }
    const std::string cyrillic = Cp("Ая") + std::string(1, c) + Cp("Рё");  // a short text
    std::string folded;
    for (const char t : cyrillic) {
      folded += static_cast<char>(kFoldedBytes[static_cast<unsigned char>(t)]);
    }
    EXPECT_EQ(FoldText(cyrillic), folded) << b;
  }
}

// Sixteen bytes at a time, then eight: two blanks of any kind side by side, at every place in
// and across the pieces, are one space, as a byte at a time would make them.
TEST(SameQuestionTest, RunsOfBlanksFoldAsOneWhereverTheyStand) {
  const char blanks[] = {' ', '\t', '\xFF'};
  for (const char b1 : blanks) {
    for (const char b2 : blanks) {
      for (std::size_t at = 0; at + 1 < 40; ++at) {
        std::string text = Cp("Вопрос: СКОЛЬКО БУДЕТ 2 плюс 2, Ёлка? ab");
        text.resize(40, 'Z');
        text[at] = b1;
        text[at + 1] = b2;
        std::string expected;
        for (const char t : text) {
          const char f = static_cast<char>(kFoldedBytes[static_cast<unsigned char>(t)]);
          if (f != ' ' || expected.empty() || expected.back() != ' ') expected += f;
        }
        EXPECT_EQ(FoldText(text), expected) << at;
      }
    }
  }
}

TEST(SameQuestionTest, TheMapLeadsFoldedBytesBackToTheText) {
  const std::string text = Cp("Ab   Cd");
  std::vector<std::size_t> starts, ends;
  EXPECT_EQ(FoldTextMapped(text, starts, ends), "ab cd");
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 1, 2, 5, 6}));
  EXPECT_EQ(ends, (std::vector<std::size_t>{1, 2, 5, 6, 7}));
}

TEST(SameQuestionTest, TheSameQuestionTextAndTheSameSetOfAnswers) {
  struct Case {
    const char* q1;
    const char* a1;
    const char* q2;
    const char* a2;
    bool same;
  };
  const Case cases[] = {
      {"Столица России?", "Москва;Доп. ответы не записаны!", "столица  россии?", "МОСКВА;", true},
      {"Ёж?", "да;угу", "Еж?", "угу;да;да", true},    // a set: any order, each once
      {" Вопрос ", " a ; b", "Вопрос", "a;b", true},  // blanks at the ends
      {"«Вопрос» — да", "a;", "\"вопрос\" - да", "a;", true},
      {"Вопрос", "a;b", "Вопрос", "a;c", false},
      {"Вопрос", "a;b", "Вопрос", "a;", false},
      {"Вопрос 1", "a;", "Вопрос 2", "a;", false},
      {"ab", "c;", "a", "bc;", false},  // the parts stay apart
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.q1) + " / " + c.q2);
    EXPECT_EQ(SameQuestion(Cp(c.q1), Cp(c.a1), Cp(c.q2), Cp(c.a2)), c.same);
  }
}

}  // namespace
}  // namespace qelm::bank
