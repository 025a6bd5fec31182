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

// Typographic text pasted into the question form lands in the topic file in its plain form; a
// character that the code page lacks is answered with a beep and leaves nothing behind.
TEST_F(AddQuestionE2E, PastedTypographicTextIsSavedInItsPlainForm) {
  WriteFile("tems/500.tem", "Name tem: Lit\r\n");
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(8, "Записать новый вопрос"));
  ASSERT_TRUE(s.Send(kEnter));
  ASSERT_TRUE(s.WaitForText(23, "существующую тему"));
  ASSERT_TRUE(s.Send(std::string(kRight) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));
  ASSERT_TRUE(s.Send("1\r"));
  ASSERT_TRUE(s.WaitForText(5, "Введите вопрос:"));

  // Each entry pasted in one piece with its line end, as a terminal sends a paste.
  ASSERT_TRUE(s.Send("«Война и мир» — роман…\r"));
  ASSERT_TRUE(s.Send("Л. Н. Толстой – 1869 ‘€’\r"));
  ASSERT_TRUE(s.Send("„Толстой“;Толстой\r"));
  ASSERT_TRUE(s.WaitForText(17, "Сохранить этот вопрос:"));
  EXPECT_EQ(s.TextAt(3, 6, 24), "\"Война и мир\" - роман...");
  EXPECT_EQ(s.Bells(), 1);      // for the euro sign
  ASSERT_TRUE(s.Send(kEnter));  // "Да"
  ASSERT_TRUE(s.WaitForText(10, "Предыдущий вопрос был записан!"));
  ASSERT_TRUE(s.Send(std::string(kRight) + std::string(kEnter)));  // "Нет"
  ASSERT_TRUE(s.WaitForText(13, "Выход"));
  ASSERT_TRUE(s.Send(kEsc));
  EXPECT_EQ(s.WaitExit().code, 0);

  std::string want = "Name tem: Lit\r\n@New Vopros@\r\n";
  want += "\"Война и мир\" - роман...\r\n"_cp;
  want += "Л. Н. Толстой - 1869 ''"_cp;
  want += ";\"Толстой\";Толстой\r\n"_cp;
  EXPECT_EQ(ReadFile("tems/500.tem"), want);
}

// With sixteen topics the new-topic item tells at once that no topic can be made, and makes none.
TEST_F(AddQuestionE2E, NoSeventeenthTopic) {
  for (int k = 0; k < 16; ++k) {
    WriteFile("tems/" + std::to_string(600 + k) + ".tem",
              "Name tem: topic " + std::to_string(k + 1) + "\r\n");
  }
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(8, "Записать новый вопрос"));
  ASSERT_TRUE(s.Send(kEnter));
  ASSERT_TRUE(s.WaitForText(23, "новую тему"));
  EXPECT_EQ(s.TextAt(3, 18, 12), "16) topic 16");
  ASSERT_TRUE(s.Send(kEnter));  // " новую тему  "
  ASSERT_TRUE(s.WaitForText(11, " Тема не создана: в каталоге tems уже 16 тем. OK! "));
  EXPECT_EQ(s.ScreenText(8).find("Введите название"), std::string::npos);
  EXPECT_TRUE(RowInColours(s, 11, 16, 65, 14, 4));  // the notice's one item, highlighted
  ASSERT_TRUE(s.Send(kEnter));
  ASSERT_TRUE(s.WaitForText(13, "Выход"));
  ASSERT_TRUE(s.Send(kEsc));
  EXPECT_EQ(s.WaitExit().code, 0);
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(WorkDir() + "/tems")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 16u);
}

}  // namespace
}  // namespace qelm::e2e
