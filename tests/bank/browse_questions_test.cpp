#include "bank/browse_questions.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/screen_test.h"

namespace qelm::bank {
namespace {

using testing::AttrAt;
using testing::Cp866;
using testing::ReadFileBytes;
using testing::RowAttr;
using testing::RowText;
using testing::WriteFileBytes;

constexpr std::uint8_t kLabel = 0x70;  // black on light grey
constexpr std::uint8_t kValue = 0x1B;  // light cyan on blue

// A topic file from UTF-8 lines, each ended by CR LF.
std::string Topic(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& l : lines) bytes += Cp866(l) + "\r\n";
  return bytes;
}

// Row `row` of the page area, without the blanks at its end.
std::string PageRow(int row) {
  std::string text = RowText(row, 2, 79);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class Browse : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    testing::MakeDir("tems");
  }
  // Writes the file and shows it until the script runs out; true when the screen returned.
  bool Show(const std::string& bytes) {
    WriteFileBytes("tems/101.tem", bytes);
    const bool returned = testing::RunScript([] { ShowTopicQuestions("101.tem"); });
    EXPECT_EQ(ReadFileBytes("tems/101.tem"), bytes) << "the file was changed";
    return returned;
  }
};

const std::string kThree = Topic({"Name tem: Физика", "@New Vopros@", "Что такое сила?",
                                  "Векторная величина;Мера взаимодействия;Причина ускорения",
                                  "@New Vopros@", "", ";", "@New Vopros@", "Третий", "a;b"});

TEST_F(Browse, TheFirstPage) {
  EXPECT_FALSE(Show(kThree));
  EXPECT_EQ(PageRow(2), " Просмотр темы: Физика");
  EXPECT_EQ(RowAttr(2, 2, 17), kLabel);
  EXPECT_EQ(RowAttr(2, 18, 23), kValue);
  EXPECT_EQ(PageRow(4), " Вопрос - 1: Что такое сила?");
  EXPECT_EQ(RowAttr(4, 2, 13), kLabel);
  EXPECT_EQ(AttrAt(15, 4), kValue);
  EXPECT_EQ(PageRow(5), " Правильный ответ: Векторная величина");
  EXPECT_EQ(PageRow(6), " Дополнительные ответы: Мера взаимодействия;Причина ускорения");
  EXPECT_EQ(RowAttr(6, 2, 24), kLabel);
  EXPECT_EQ(PageRow(24), " Для просмотра следующего вопроса нажмите Enter, для выхода - ESC.");
  EXPECT_EQ(RowAttr(24, 2, 79), 0x5B);  // light cyan on magenta, over the whole row
}

TEST_F(Browse, EveryKeyButEscShowsTheNextPageBelowAnEmptyRow) {
  term.Key(' ').Key('x');
  EXPECT_FALSE(Show(kThree));
  EXPECT_EQ(PageRow(7), "");
  EXPECT_EQ(PageRow(8), " Вопрос - 2: не записан!");  // an empty question
  EXPECT_EQ(PageRow(9), " Правильный ответ:");        // an answers line starting with ";"
  EXPECT_EQ(PageRow(10), " Дополнительные ответы: не записан!");
  EXPECT_EQ(PageRow(12), " Вопрос - 3: Третий");
  EXPECT_EQ(PageRow(13), " Правильный ответ: a");
  EXPECT_EQ(PageRow(14), " Дополнительные ответы: b");
}

TEST_F(Browse, TheKeyAfterTheLastPageAndEscEndTheScreen) {
  term.Enter().Enter().Enter();
  EXPECT_TRUE(Show(kThree));
  EXPECT_TRUE(term.ScriptDone());
  term.Esc();
  EXPECT_TRUE(Show(kThree));
  EXPECT_EQ(PageRow(8), "");  // nothing after the first page
}

TEST_F(Browse, AnExtendedKeyMovesOnByTwoPages) {
  term.Down();
  EXPECT_FALSE(Show(kThree));
  EXPECT_EQ(PageRow(12), " Вопрос - 3: Третий");
}

TEST_F(Browse, TheTitleAndStatusRowStayWhileThePagesScroll) {
  std::initializer_list<std::string> header = {"Name tem: Много"};
  std::string bytes = Topic(header);
  for (int k = 1; k <= 8; ++k) bytes += Topic({"@New Vopros@", "Q" + std::to_string(k), "A;B"});
  for (int k = 1; k < 8; ++k) term.Enter();
  EXPECT_FALSE(Show(bytes));
  EXPECT_EQ(PageRow(2), " Просмотр темы: Много");
  EXPECT_EQ(RowText(24, 2, 4), " Дл");
  EXPECT_EQ(PageRow(20), " Вопрос - 8: Q8");  // the last page ends on row 22
  EXPECT_EQ(PageRow(22), " Дополнительные ответы: B");
  EXPECT_EQ(PageRow(23), "");
  EXPECT_EQ(PageRow(4), " Вопрос - 4: Q4");  // earlier pages left at the top
}

TEST_F(Browse, HandEditedFilesEndWithoutHanging) {
  // An answers line without ";": the whole line is the correct answer.
  term.Enter();
  EXPECT_TRUE(Show(Topic({"Name tem: T", "@New Vopros@", "Q", "only answer"})));
  EXPECT_EQ(PageRow(5), " Правильный ответ: only answer");
  EXPECT_EQ(PageRow(6), " Дополнительные ответы: не записан!");
  // The file ends inside a record, without a line end.
  term.Enter();
  EXPECT_TRUE(Show(Cp866("Name tem: T\r\n@New Vopros@\r\nQ\r\nabc")));
  EXPECT_EQ(PageRow(5), " Правильный ответ: abc");
  // Only the header: one page with empty texts, then back after the key.
  term.Key('x');
  EXPECT_TRUE(Show(Topic({"Name tem: Пусто"})));
  EXPECT_EQ(PageRow(4), " Вопрос - 1: не записан!");
  EXPECT_EQ(PageRow(5), " Правильный ответ:");
  EXPECT_TRUE(term.ScriptDone());
}

TEST_F(Browse, FromTheMenuItemWithoutTopicsReturnsAtOnce) {
  EXPECT_TRUE(testing::RunScript(BrowseQuestions));
  WriteFileBytes("tems/5.tem", kThree);
  term.Line("1").Esc();
  EXPECT_TRUE(testing::RunScript(BrowseQuestions));
  EXPECT_EQ(PageRow(4), " Вопрос - 1: Что такое сила?");
}

}  // namespace
}  // namespace qelm::bank
