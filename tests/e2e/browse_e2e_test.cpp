// A topic read page by page through the menu, as the user's terminal shows it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_fixture.h"
#include "platform/cp866.h"

namespace qelm::e2e {
namespace {

class BrowseE2E : public EditorTest {};

TEST_F(BrowseE2E, TwoPagesThenEsc) {
  const std::string topic = cp866::FromUtf8(
      "Name tem: Химия\r\n"
      "@New Vopros@\r\nФормула воды?\r\nH2O;h2o;аш два о\r\n"
      "@New Vopros@\r\nСимвол золота?\r\nAu;\r\n"
      "@New Vopros@\r\nТретий вопрос\r\nx;y\r\n");
  WriteFile("tems/300.tem", topic);

  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(9, "Просмотреть вопросы"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));
  ASSERT_TRUE(s.Send("1\r"));

  ASSERT_TRUE(s.WaitForText(4, "Вопрос - 1: Формула воды?"));
  EXPECT_EQ(s.TextAt(2, 2, 21), " Просмотр темы: Химия");
  EXPECT_TRUE(RowInColours(s, 2, 2, 17, 0, 7));    // the label: black on light grey
  EXPECT_TRUE(RowInColours(s, 2, 18, 22, 11, 1));  // the value: light cyan on blue
  EXPECT_EQ(s.TextAt(2, 6, 36), " Дополнительные ответы: h2o;аш два о");
  EXPECT_TRUE(RowInColours(s, 24, 2, 79, 11, 5));  // the status row on magenta

  ASSERT_TRUE(s.Send(kEnter));
  ASSERT_TRUE(s.WaitForText(8, "Вопрос - 2: Символ золота?"));
  EXPECT_EQ(s.TextAt(2, 9, 21), " Правильный ответ: Au");
  EXPECT_EQ(s.TextAt(2, 10, 35), " Дополнительные ответы: не записан!");

  ASSERT_TRUE(s.Send(kEsc));
  ASSERT_TRUE(s.WaitForText(8, "Записать новый вопрос"));
  EXPECT_TRUE(RowInColours(s, 8, 28, 50, 14, 4));  // the menu again, on its first item
  ASSERT_TRUE(s.Send(kEsc));
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(ReadFile("tems/300.tem"), topic);
}

}  // namespace
}  // namespace qelm::e2e
