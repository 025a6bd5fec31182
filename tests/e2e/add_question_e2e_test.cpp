// A question typed in Russian through the menu into a new topic, down to the bytes on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "platform/cp866.h"

namespace qelm::e2e {
namespace {

class AddQuestionE2E : public EditorTest {};

TEST_F(AddQuestionE2E, ARussianQuestionIntoANewTopic) {
  std::filesystem::create_directory(WorkDir() + "/tems");
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(8, "Записать новый вопрос"));
  ASSERT_TRUE(s.Send(kEnter));

  // No topic yet: the new topic's name at once.
  ASSERT_TRUE(s.WaitForText(8, "Введите название новой темы:"));
  ASSERT_TRUE(s.Send("Механика, 9 класс"));
  ASSERT_TRUE(s.WaitForText(9, "Механика, 9 класс"));
  ASSERT_TRUE(s.Send(kEnter));
  ASSERT_TRUE(s.WaitForText(11, "Создать"));
  ASSERT_TRUE(s.Send(kEnter));

  ASSERT_TRUE(s.WaitForText(5, "Введите вопрос:"));
  ASSERT_TRUE(s.Send("В чём измеряют силу?\r"));
  ASSERT_TRUE(s.Send("В ньютонах\r"));
  ASSERT_TRUE(s.Send("Н;ньютон\r"));
  ASSERT_TRUE(s.WaitForText(17, "Сохранить этот вопрос:"));
  EXPECT_EQ(s.TextAt(3, 6, 20), "В чём измеряют силу?");
  EXPECT_EQ(s.TextAt(3, 13, 8), "Н;ньютон");
  EXPECT_TRUE(RowInColours(s, 6, 3, 78, 15, 7));
  ASSERT_TRUE(s.Send(kEnter));  // "Да"

  ASSERT_TRUE(s.WaitForText(10, "Предыдущий вопрос был записан!"));
  ASSERT_TRUE(s.Send(std::string(kRight) + std::string(kEnter)));  // "Нет"
  ASSERT_TRUE(s.WaitForText(13, "Выход"));
  ASSERT_TRUE(s.Send(std::string(kUp) + std::string(kEnter)));  // the last item
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 0);

  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(WorkDir() + "/tems")) {
    files.push_back(e.path().filename().string());
  }
  ASSERT_EQ(files.size(), 1u);
  const int number = std::stoi(files[0]);
  EXPECT_EQ(files[0], std::to_string(number) + ".tem");
  EXPECT_GE(number, 100);
  EXPECT_LE(number, 998);
  std::string want = "Name tem: ";
  want += "Механика, 9 класс"_cp;
  want += "\r\n@New Vopros@\r\n";
  want += "В чём измеряют силу?"_cp;
  want += "\r\n";
  want += "В ньютонах;Н;ньютон"_cp;
  want += "\r\n";
  EXPECT_EQ(ReadFile("tems/" + files[0]), want);
}

}  // namespace
}  // namespace qelm::e2e
