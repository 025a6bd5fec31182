// The commands that take back a deletion and mend a topic in the user's editor, run on a real
// terminal: restore after deletions made through the screen, and edit asking on the terminal
// whether to edit a broken text again.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_fixture.h"
#include "platform/cp866.h"

namespace qelm::e2e {
namespace {

class EditRestoreE2E : public EditorTest {};

std::string Record(std::string_view question, std::string_view answers) {
  return cp866::FromUtf8("@New Vopros@\r\n" + std::string(question) + "\r\n" +
                         std::string(answers) + "\r\n");
}

const std::string kHeader = "Name tem: " + cp866::FromUtf8("Механика") + "\r\n";
const std::string kFirst = Record("Что такое сила?", "Векторная величина;вектор");
const std::string kSecond = Record("Единица силы?", "Ньютон;Н");
const std::string kThird = Record("Второй закон?", "F=ma;");

// Whether the screen shows the text, within a row or running on from one row to the next as a
// long line wraps.
bool Shows(const PtySession& s, std::string_view text) {
  std::string screen;
  for (int row = 1; row <= s.Rows(); ++row) screen += s.ScreenText(row);
  return screen.find(text) != std::string::npos;
}

TEST_F(EditRestoreE2E, RestoreTakesBackTheLastDeletionAndASecondOneTakesItBack) {
  WriteFile("tems/457.tem", kHeader + kFirst + kSecond + kThird);

  // Two deletions through the screen: question 1, then the question that followed it.
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(12, "Удалить вопрос"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kDown) + std::string(kDown) +
                     std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));
  ASSERT_TRUE(s.Send("1\r"));
  ASSERT_TRUE(s.WaitForText(15, "Удалить этот вопрос"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(4, "Вопрос 2:"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(4, "Вопрос 3:"));
  ASSERT_TRUE(s.Send(kEsc));
  ASSERT_TRUE(s.WaitFor(MainMenuDrawn));
  ASSERT_TRUE(s.Send(std::string(kUp) + std::string(kEnter)));
  ASSERT_EQ(s.WaitExit().code, 0);
  ASSERT_EQ(ReadFile("tems/457.tem"), kHeader + kThird);
  ASSERT_EQ(ReadFile("Mirzot"), kHeader + kSecond + kThird);

  // restore shows what it would do and asks on the terminal.
  PtySession restore;
  StartCommand(restore, {"restore"});
  ASSERT_TRUE(restore.WaitFor([](const PtySession& p) {
    return Shows(p, "Restore tems/457.tem from Mirzot? [y/N]");
  })) << restore.Dump();
  EXPECT_TRUE(Shows(restore, "qelm-edit: tems/457.tem: \"Механика\", 1 question now"));
  EXPECT_TRUE(Shows(restore, "qelm-edit: Mirzot: \"Механика\", 2 questions, written on "));
  ASSERT_TRUE(restore.Send("y\r"));
  ExitStatus status = restore.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe() << restore.Dump();
  EXPECT_EQ(ReadFile("tems/457.tem"), kHeader + kSecond + kThird);
  EXPECT_EQ(ReadFile("Mirzot"), kHeader + kThird);

  // Answered no: nothing changes.
  PtySession no;
  StartCommand(no, {"restore"});
  ASSERT_TRUE(no.WaitFor([](const PtySession& p) { return Shows(p, "from Mirzot? [y/N]"); }));
  ASSERT_TRUE(no.Send("n\r"));
  status = no.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 1) << status.Describe();
  EXPECT_EQ(ReadFile("tems/457.tem"), kHeader + kSecond + kThird);

  // A second restore takes the first back, here without the question.
  PtySession yes;
  StartCommand(yes, {"restore", "--yes"});
  status = yes.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe() << yes.Dump();
  EXPECT_FALSE(Shows(yes, "[y/N]"));
  EXPECT_EQ(ReadFile("tems/457.tem"), kHeader + kThird);
  EXPECT_EQ(ReadFile("Mirzot"), kHeader + kSecond + kThird);
}

TEST_F(EditRestoreE2E, EditAsksOnTheTerminalWhetherToEditABrokenTextAgain) {
  WriteFile("tems/457.tem", kHeader + kFirst + kSecond);
  // The first run breaks the format (a question without its marker line) and notes whether it
  // had the terminal; the second run, after the yes, mends the format and a word.
  WriteFile("editor.sh",
            "if [ -t 0 ] && [ -t 1 ]; then echo terminal > ran.txt; fi\n"
            "if [ -e once ]; then\n"
            "  sed -i '/^Лишняя строка$/d; s/Ньютон/Ньютон (Н)/' \"$1\"\n"
            "else\n"
            "  touch once\n"
            "  echo 'Лишняя строка' >> \"$1\"\n"
            "fi\n");
  PtySession& s = session_;
  StartCommand(s, {"edit", "1"}, {"VISUAL=sh " + WorkDir() + "/editor.sh", "TMPDIR=" + WorkDir()});
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return Shows(p, "Edit the text again? [y/N]"); }))
      << s.Dump();
  EXPECT_TRUE(Shows(s, "/457.tem.txt:8: error: \"@New Vopros@\" expected"));
  ASSERT_TRUE(s.Send("y\r"));
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe() << s.Dump();
  EXPECT_TRUE(Shows(s, "qelm-edit: tems/457.tem: saved, 2 questions"));
  EXPECT_EQ(ReadFile("ran.txt"), "terminal\n");
  EXPECT_EQ(ReadFile("tems/457.tem"), kHeader + kFirst + Record("Единица силы?", "Ньютон (Н);Н"));
  EXPECT_EQ(ReadFile("Mirzot"), kHeader + kFirst + kSecond);

  // restore takes the edit back.
  PtySession restore;
  StartCommand(restore, {"restore", "--yes"});
  EXPECT_EQ(restore.WaitExit().code, 0) << restore.Dump();
  EXPECT_EQ(ReadFile("tems/457.tem"), kHeader + kFirst + kSecond);
}

}  // namespace
}  // namespace qelm::e2e
