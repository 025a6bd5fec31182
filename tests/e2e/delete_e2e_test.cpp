// A question deleted through the menu, down to the bytes of the topic and scratch files.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_fixture.h"
#include "platform/cp866.h"

namespace qelm::e2e {
namespace {

class DeleteQuestionE2E : public EditorTest {};

// A question record, its texts given in UTF-8 and stored in code page 866.
std::string Record(std::string_view question, std::string_view answers) {
  return cp866::FromUtf8("@New Vopros@\r\n" + std::string(question) + "\r\n" +
                         std::string(answers) + "\r\n");
}

TEST_F(DeleteQuestionE2E, TheQuestionOnThePageLeavesTheTopic) {
  const std::string header = "Name tem: " + cp866::FromUtf8("Механика") + "\r\n";
  const std::string first = Record("Что такое сила?", "Векторная величина;вектор");
  const std::string second = Record("Единица силы?", "Ньютон;Н");
  const std::string third = Record("Второй закон?", "F=ma;");
  WriteFile("tems/457.tem", header + first + second + third);

  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(12, "Удалить вопрос"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kDown) + std::string(kDown) +
                     std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));
  EXPECT_EQ(s.TextAt(3, 3, 11), "1) Механика");
  ASSERT_TRUE(s.Send("1\r"));

  // Page 1, then "Удалить этот вопрос" on it; page 2 shows the former second question.
  ASSERT_TRUE(s.WaitForText(4, "Вопрос 1:"));
  EXPECT_EQ(s.TextAt(2, 2, 26), "Вопросы из темы:  Механика");
  EXPECT_EQ(s.TextAt(2, 5, 15), "Что такое сила?");
  ASSERT_TRUE(s.WaitForText(15, "Удалить этот вопрос"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(4, "Вопрос 2:"));
  EXPECT_EQ(s.TextAt(2, 5, 13), "Единица силы?");
  EXPECT_EQ(ReadFile("tems/457.tem"), header + second + third);
  EXPECT_EQ(ReadFile("Mirzot"), header + first + second + third);

  // Esc leaves the pages; the menu's last item ends the program.
  ASSERT_TRUE(s.Send(kEsc));
  ASSERT_TRUE(s.WaitForText(13, "Выход"));
  ASSERT_TRUE(s.Send(std::string(kUp) + std::string(kEnter)));
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(ReadFile("tems/457.tem"), header + second + third);
}

// Deleting on the one empty page of a topic without questions removes no line: the copy that
// the real deletion before it left in Mirzot stays, and the empty topic keeps its bytes.
TEST_F(DeleteQuestionE2E, ADeletionThatRemovesNothingKeepsTheLastCopy) {
  const std::string header = "Name tem: " + cp866::FromUtf8("Механика") + "\r\n";
  const std::string first = Record("Что такое сила?", "Векторная величина;вектор");
  const std::string second = Record("Единица силы?", "Ньютон;Н");
  const std::string empty = "Name tem: " + cp866::FromUtf8("Пустая") + "\r";  // a lone CR
  WriteFile("tems/457.tem", header + first + second);
  WriteFile("tems/458.tem", empty);

  StartEditor();
  PtySession& s = session_;
  const std::string toDelete = std::string(kDown) + std::string(kDown) + std::string(kDown) +
                               std::string(kDown) + std::string(kEnter);
  ASSERT_TRUE(s.WaitForText(12, "Удалить вопрос"));
  ASSERT_TRUE(s.Send(toDelete));
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));
  ASSERT_TRUE(s.Send("1\r"));
  ASSERT_TRUE(s.WaitForText(15, "Удалить этот вопрос"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(4, "Вопрос 2:"));
  ASSERT_EQ(ReadFile("Mirzot"), header + first + second);
  ASSERT_TRUE(s.Send(kEsc));
  ASSERT_TRUE(s.WaitFor(MainMenuDrawn));

  // Topic 2 has no question: its page is empty, and the deletion on it ends the screen.
  ASSERT_TRUE(s.Send(toDelete));
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));
  EXPECT_EQ(s.TextAt(3, 4, 9), "2) Пустая");
  ASSERT_TRUE(s.Send("2\r"));
  ASSERT_TRUE(s.WaitForText(4, "Вопрос 1:"));
  ASSERT_TRUE(s.WaitForText(15, "Удалить этот вопрос"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitFor(MainMenuDrawn));
  EXPECT_EQ(ReadFile("Mirzot"), header + first + second);
  EXPECT_EQ(ReadFile("tems/458.tem"), empty);
  EXPECT_EQ(ReadFile("tems/457.tem"), header + second);

  ASSERT_TRUE(s.Send(std::string(kUp) + std::string(kEnter)));
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 0);
}

}  // namespace
}  // namespace qelm::e2e
