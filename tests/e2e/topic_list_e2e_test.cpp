// The topic list panel over the sample bank, as the user's terminal shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // Four topics, numbered in the order of their file names.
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

// Files made one after another in a scrambled order are listed in the order of their names'
// bytes, whatever order the file system keeps: capitals before small letters, "10" before "9".
TEST_F(TopicListE2E, TopicsAreListedInTheOrderOfTheirFileNames) {
  const std::vector<std::string> byName = {"10.tem", "457.tem", "9.tem", "B.tem",
                                           "a.tem",  "b.tem",   "z.tem"};
  for (const std::size_t k : {6u, 2u, 4u, 0u, 5u, 3u, 1u}) {
    const std::string& file = byName[k];
    WriteFile("tems/" + file, "Name tem: topic " + file.substr(0, file.size() - 4) + "\r\n");
  }
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(10, "Выбрать активную тему"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));
  for (std::size_t k = 0; k < byName.size(); ++k) {
    const std::string want =
        std::to_string(k + 1) + ") topic " + byName[k].substr(0, byName[k].size() - 4);
    EXPECT_EQ(s.TextAt(3, 3 + static_cast<int>(k), static_cast<int>(want.size())), want) << k;
  }
  // The number names the file of that place in the list.
  ASSERT_TRUE(s.Send("4\r"));
  ASSERT_TRUE(s.WaitForText(10, "Активная тема выбрана!"));
  ASSERT_TRUE(s.Send(kEnter));
  ASSERT_TRUE(s.WaitForText(13, "Выход"));
  ASSERT_TRUE(s.Send(kEsc));
  EXPECT_EQ(s.WaitExit().code, 0);
  EXPECT_EQ(ReadFile("activtem"), "B.tem\r\n");
}

}  // namespace
}  // namespace qelm::e2e
