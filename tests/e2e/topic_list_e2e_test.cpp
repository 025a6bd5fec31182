// The topic list panel over the sample bank, as the user's terminal shows it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_fixture.h"

namespace qelm::e2e {
namespace {

class TopicListE2E : public EditorTest {};

TEST_F(TopicListE2E, ThePanelAndTheNumberField) {
  CopySampleBank();
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(10, "Выбрать активную тему"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));

  EXPECT_EQ(s.TextAt(2, 2, 1), "┌");
  EXPECT_EQ(s.TextAt(79, 20, 1), "┘");
  EXPECT_EQ(s.TextAt(30, 2, 20), " Существующие темы: ");
  EXPECT_TRUE(RowInColours(s, 2, 30, 49, 11, 1));
  EXPECT_TRUE(RowInColours(s, 2, 2, 29, 10, 1));  // the frame, light green on blue
  // Four topics, numbered in the listing's order.
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(s.TextAt(3, 2 + k, 3), std::to_string(k) + ") ") << k;
  }
  EXPECT_EQ(s.TextAt(3, 7, 3), "   ");
  EXPECT_EQ(s.TextAt(2, 22, 21), " Введите номер темы: ");
  EXPECT_TRUE(RowInColours(s, 22, 23, 25, 10, 7));  // the grey number field
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.CursorColumn(), 23);
  EXPECT_EQ(s.CursorRow(), 22);

  ASSERT_TRUE(s.Send("1\r"));
  ASSERT_TRUE(s.WaitForText(10, "Активная тема выбрана!"));
  ASSERT_TRUE(s.Send(kEnter));
  ASSERT_TRUE(s.WaitForText(13, "Выход"));
  ASSERT_TRUE(s.Send(kEsc));
  const ExitStatus status = s.WaitExit();
  EXPECT_EQ(status.code, 0) << status.Describe();
  const std::string active = ReadFile("activtem");
  ASSERT_GE(active.size(), 6u);
  EXPECT_EQ(active.substr(active.size() - 6), ".tem\r\n");
}

}  // namespace
}  // namespace qelm::e2e
