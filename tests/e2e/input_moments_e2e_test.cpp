// Input at odd moments, as a user's terminal sends it: clicks made while no menu waits, keys
// that arrive in a backlog, an Esc after fast mouse movement, keys and clicks while the window
// is too small, and the window's size changed before the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "e2e/e2e_fixture.h"
#include "platform/cp866.h"

namespace qelm::e2e {
namespace {

class InputMomentsE2E : public EditorTest {};

std::string Repeat(std::string_view bytes, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += bytes;
  return out;
}

// A question record, its texts given in UTF-8 and stored in code page 866.
std::string Record(std::string_view question, std::string_view answers) {
  return cp866::FromUtf8("@New Vopros@\r\n" + std::string(question) + "\r\n" +
                         std::string(answers) + "\r\n");
}

bool MenuHighlightOn(const PtySession& s, int row) {
  for (int r = 8; r <= 13; ++r) {
    const bool ok =
        r == row ? RowInColours(s, r, 28, 50, 14, 4) : RowInColours(s, r, 28, 50, 15, 1);
    if (!ok) return false;
  }
  return true;
}

bool NoticeShows(const PtySession& s, std::string_view size) {
  const std::string notice =
      "Окно терминала должно быть не меньше 80×25 (сейчас " + std::string(size) + ")";
  for (int row = 1; row <= s.Rows(); ++row) {
    if (s.ScreenText(row).find(notice) != std::string::npos) return true;
  }
  return false;
}

// Lets the time go by, reading what the program writes meanwhile.
void Pause(PtySession& s, int ms) {
  s.WaitFor([](const PtySession&) { return false; }, ms);
}

// Bytes as a slow link delivers a backlog: what the terminal's input buffer takes at once,
// then a pause of a few tens of milliseconds, and so on. The pieces end wherever the buffer
// does, in the middle of an escape sequence too: 4096 bytes of Down keys end right behind an
// ESC.
void SendAsSlowLink(PtySession& s, std::string_view bytes) {
  constexpr std::size_t kBuffer = 4096;
  constexpr int kPauseMs = 40;
  for (std::size_t at = 0; at < bytes.size(); at += kBuffer) {
    ASSERT_TRUE(s.Send(bytes.substr(at, kBuffer)));
    Pause(s, kPauseMs);
  }
}

// A click made while the topic number prompt waits lands where the delete page's " Удалить
// этот вопрос" stands once the page opens: it must not be taken for a click on that item.
TEST_F(InputMomentsE2E, AClickWhileTheNumberPromptWaitsDeletesNothing) {
  const std::string topic = "Name tem: " + cp866::FromUtf8("Механика") + "\r\n" +
                            Record("Что такое сила?", "Векторная величина;вектор") +
                            Record("Единица силы?", "Ньютон;Н");
  WriteFile("tems/457.tem", topic);
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(12, "Удалить вопрос"));
  ASSERT_TRUE(s.Send(Repeat(kDown, 4) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));
  ASSERT_TRUE(s.Send(MouseClick(10, 15)));
  ASSERT_TRUE(s.Send("1\r"));

  ASSERT_TRUE(s.WaitForText(15, "Удалить этот вопрос"));
  EXPECT_TRUE(s.WaitForText(4, "Вопрос 1:"));
  // The page waits for its own answer: Down moves its highlight to the second item.
  ASSERT_TRUE(s.Send(kDown));
  EXPECT_TRUE(s.WaitFor([](const PtySession& p) { return RowInColours(p, 15, 5, 34, 14, 4); }));
  EXPECT_EQ(s.TextAt(2, 5, 15), "Что такое сила?");
  EXPECT_EQ(ReadFile("tems/457.tem"), topic);

  ASSERT_TRUE(s.Send(kEsc));
  ASSERT_TRUE(s.WaitFor(MainMenuDrawn));
  ASSERT_TRUE(s.Send(kEsc));
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  EXPECT_EQ(ReadFile("tems/457.tem"), topic);
  EXPECT_FALSE(std::filesystem::exists(WorkDir() + "/Mirzot"));
}

// The mouse moved fast over the screen (a report every 2 ms), then Esc and, 75 ms later, `j`:
// the Esc is the key that ends the program, not the start of an Alt combination with the `j`.
TEST_F(InputMomentsE2E, AnEscAfterFastMouseMovementIsAnEsc) {
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitFor(MainMenuDrawn));
  for (int k = 0; k < 60; ++k) {
    ASSERT_TRUE(s.Send("\x1b[<35;" + std::to_string(10 + k) + ";20M"));
    Pause(s, 2);
  }
  ASSERT_TRUE(s.Send(kEsc));
  Pause(s, 75);
  s.Send("j");  // the program may have ended already
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

// A click on a browse page lands where the menu's " Выход" stands once the page is left: it
// must not end the program when Esc brings the menu back.
TEST_F(InputMomentsE2E, AClickOnABrowsePageRunsNoMenuItem) {
  WriteFile("tems/300.tem", "Name tem: " + cp866::FromUtf8("Химия") + "\r\n" +
                                Record("Формула воды?", "H2O;h2o") +
                                Record("Символ золота?", "Au;"));
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(9, "Просмотреть вопросы"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));
  ASSERT_TRUE(s.Send("1\r"));
  ASSERT_TRUE(s.WaitForText(4, "Вопрос - 1: Формула воды?"));
  ASSERT_TRUE(s.Send(MouseClick(30, 13)));
  ASSERT_TRUE(s.Send(kEsc));

  // The menu waits for its own answer: Down moves the highlight to the second item.
  ASSERT_TRUE(s.WaitForText(8, "Записать новый вопрос"));
  ASSERT_TRUE(s.Send(kDown));
  EXPECT_TRUE(s.WaitFor([](const PtySession& p) { return MenuHighlightOn(p, 9); }));
  EXPECT_TRUE(s.Running());
  ASSERT_TRUE(s.Send(kEsc));
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

// Holding Down over a slow link: 5,000 Down keys are 5,000 moves of the highlight, none of
// them an Esc that ends the program.
TEST_F(InputMomentsE2E, ABacklogOfDownKeysMovesTheMenuHighlightOnly) {
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitFor(MainMenuDrawn));
  ASSERT_NO_FATAL_FAILURE(SendAsSlowLink(s, Repeat(kDown, 5000)));
  // 5,000 = 6 x 833 + 2: the third item.
  EXPECT_TRUE(s.WaitFor([](const PtySession& p) { return MenuHighlightOn(p, 10); }));
  EXPECT_TRUE(s.Running());
  ASSERT_TRUE(s.Send(kEsc));
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

// The same backlog in a question field: the arrows do nothing there, and no part of them
// turns into typed text or an Esc that clears the field.
TEST_F(InputMomentsE2E, ABacklogOfDownKeysLeavesATextFieldAlone) {
  std::filesystem::create_directory(WorkDir() + "/tems");
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(8, "Записать новый вопрос"));
  ASSERT_TRUE(s.Send(kEnter));
  ASSERT_TRUE(s.WaitForText(8, "Введите название новой темы:"));
  ASSERT_TRUE(s.Send("Тема\r"));
  ASSERT_TRUE(s.WaitForText(11, "Создать"));
  ASSERT_TRUE(s.Send(kEnter));
  ASSERT_TRUE(s.WaitForText(5, "Введите вопрос:"));
  ASSERT_TRUE(s.Send("abc"));
  ASSERT_TRUE(s.WaitForText(6, "abc"));

  ASSERT_NO_FATAL_FAILURE(SendAsSlowLink(s, Repeat(kDown, 5000)));
  ASSERT_TRUE(s.Send("d"));
  EXPECT_TRUE(s.WaitForText(6, "abcd"));
  EXPECT_EQ(s.ScreenText(6).find("[B"), std::string::npos) << s.ScreenText(6);
  EXPECT_TRUE(s.Running());
}

// While only the notice shows, what was typed and clicked acts on nothing: not the keys that
// would choose the first topic as the active one and leave the program, nor a click on
// " Выход". The screen comes back as it was; Ctrl-C still ends the program.
TEST_F(InputMomentsE2E, KeysAndClicksWhileTheWindowIsTooSmallDoNothing) {
  CopySampleBank();
  StartEditor();
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitFor(MainMenuDrawn));
  ASSERT_TRUE(s.Send(kDown));
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return MenuHighlightOn(p, 9); }));

  ASSERT_TRUE(s.Resize(60, 20));
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return NoticeShows(p, "60×20"); }));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.Send("1\r"));
  ASSERT_TRUE(s.Send(kEnter));
  ASSERT_TRUE(s.Send(MouseClick(30, 13)));
  ASSERT_TRUE(s.Send(kEsc));
  // Still the notice, for another size; everything sent has been read.
  ASSERT_TRUE(s.Resize(61, 20));
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return NoticeShows(p, "61×20"); }));
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return p.InputPending() == 0; }));
  EXPECT_TRUE(s.Running());

  ASSERT_TRUE(s.Resize(80, 25));
  EXPECT_TRUE(s.WaitFor([](const PtySession& p) {
    return p.ScreenText(1).find("Программа для создания вопросов") != std::string::npos &&
           MenuHighlightOn(p, 9);
  }));
  EXPECT_FALSE(std::filesystem::exists(WorkDir() + "/activtem"));
  // The menu answers again.
  ASSERT_TRUE(s.Send(kUp));
  EXPECT_TRUE(s.WaitFor([](const PtySession& p) { return MenuHighlightOn(p, 8); }));

  ASSERT_TRUE(s.Resize(60, 20));
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return NoticeShows(p, "60×20"); }));
  ASSERT_TRUE(s.Send(kCtrlC));
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 255) << status.Describe();
  EXPECT_FALSE(std::filesystem::exists(WorkDir() + "/activtem"));
}

// Started in a window narrower and lower than the screen, enlarged, then ended: the alternate
// screen is blank in the terminal's own colours when the program leaves it. A terminal that
// carries the alternate screen's lines over to the shell's screen after a change of width (as
// tmux does, into the scrollback too) then has nothing to carry.
TEST_F(InputMomentsE2E, TheAlternateScreenIsLeftBlankWhateverTheWindowDid) {
  StartEditor(70, 20);
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitFor([](const PtySession& p) { return NoticeShows(p, "70×20"); }));
  ASSERT_TRUE(s.Resize(80, 25));
  ASSERT_TRUE(s.WaitFor(MainMenuDrawn));
  ASSERT_TRUE(s.Send(kEsc));
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  ASSERT_EQ(s.AltScreenAtLeave().size(), 25u);
  std::string written;  // the rows that still hold text
  for (const std::string& row : s.AltScreenAtLeave()) {
    if (row != std::string(80, ' ')) written += row + "\n";
  }
  EXPECT_EQ(written, "");
  EXPECT_TRUE(s.AltScreenPlainAtLeave());
}

}  // namespace
}  // namespace qelm::e2e
