// Files of the bank that are no regular files, FIFOs above all: nothing may hang the program.
// Each is refused at once as access denied, through the file-error stop with its line on
// standard error (or, for a results journal, with the notice that no quiz was held that day),
// and the terminal is given back as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_fixture.h"
#include "platform/cp866.h"

namespace qelm::e2e {
namespace {

constexpr int kPatientMs = 20000;

const std::string kTopic = "Name tem: " + cp866::FromUtf8("Оптика") +
                           "\r\n@New Vopros@\r\nQ?\r\nA;B\r\n@New Vopros@\r\nR?\r\nC;D\r\n";

class HostileFilesE2E : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    WriteFile("tems/x.tem", kTopic);
    std::filesystem::create_directories(Path("user"));
  }

  std::string Path(const std::string& relative) const { return WorkDir() + "/" + relative; }

  void MakeFifo(const std::string& relative) {
    std::filesystem::remove(Path(relative));
    ASSERT_EQ(mkfifo(Path(relative).c_str(), 0644), 0) << relative;
  }

  void Menu(int item) {
    PtySession& s = session_;
    ASSERT_TRUE(s.WaitFor(MainMenuDrawn, kPatientMs)) << "no menu";
    std::string keys;
    for (int k = 1; k < item; ++k) keys += kDown;
    keys += kEnter;
    ASSERT_TRUE(s.Send(keys));
  }

  void PickTopic() {
    ASSERT_TRUE(session_.WaitForText(22, "Введите номер темы:", kPatientMs)) << "no prompt";
    EXPECT_EQ(session_.TextAt(3, 3, 9), "1) Оптика");
    EXPECT_EQ(session_.TextAt(3, 4, 2), "  ") << "only the one topic is listed";
    ASSERT_TRUE(session_.Send("1\r"));
  }

  // The end through the file-error stop with access denied: after the main screen is back,
  // the runtime error line and the line that names the file and the reason.
  void ExpectRefused(const std::string& path) {
    const ExitStatus status = session_.WaitExit(kPatientMs);
    ASSERT_TRUE(status.exited && status.code == 5) << status.Describe();
    EXPECT_FALSE(session_.AltScreen());
    EXPECT_EQ(session_.MouseMode(), 0);
    EXPECT_TRUE(SameTermios(session_.TermiosBefore(), *session_.TermiosAfter()));
    const std::string& raw = session_.RawOutput();
    const std::size_t message = raw.rfind("Runtime error 005 at ");
    ASSERT_NE(message, std::string::npos) << Printable(raw);
    const std::size_t end = raw.find("!\r\r\n", message);
    ASSERT_NE(end, std::string::npos) << Printable(raw.substr(message));
    EXPECT_EQ(raw.substr(end + 4), "qelm-edit: " + path + ": Not a regular file\r\n");
  }
};

TEST_F(HostileFilesE2E, AFifoAtTheActiveTopicFile) {
  MakeFifo("activtem");
  StartEditor();
  Menu(3);
  PickTopic();
  ExpectRefused("activtem");
  EXPECT_FALSE(session_.ScreenText(10).find("Активная тема выбрана!") != std::string::npos);
}

// The deletion is refused before the topic is touched.
TEST_F(HostileFilesE2E, AFifoAtTheScratchCopy) {
  MakeFifo("Mirzot");
  StartEditor();
  Menu(5);
  PickTopic();
  ASSERT_TRUE(session_.WaitForText(15, "Удалить этот вопрос", kPatientMs));
  ASSERT_TRUE(session_.Send(std::string(kDown) + std::string(kEnter)));
  ExpectRefused("Mirzot");
  EXPECT_EQ(ReadFile("tems/x.tem"), kTopic);
  struct stat st {};
  ASSERT_EQ(lstat(Path("Mirzot").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The journal's open looks at its failure itself: the notice, and the menu again.
TEST_F(HostileFilesE2E, AFifoAtAResultsJournal) {
  MakeFifo("user/2506.txt");
  StartEditor();
  Menu(4);
  ASSERT_TRUE(session_.WaitForText(3, "введите дату", kPatientMs));
  ASSERT_TRUE(session_.Send("25.06\r"));
  ASSERT_TRUE(session_.WaitForText(5, "Тест в этот день не проводился. OK!", kPatientMs));
  ASSERT_TRUE(session_.Send(kEnter));
  ASSERT_TRUE(session_.WaitFor(MainMenuDrawn, kPatientMs));
  ASSERT_TRUE(session_.Send(kEsc));
  const ExitStatus status = session_.WaitExit(kPatientMs);
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

// A FIFO among the topic files is no topic and is never opened; one that takes a listed topic's
// place before the topic is opened is refused.
TEST_F(HostileFilesE2E, AFifoAmongTheTopicFiles) {
  MakeFifo("tems/y.tem");
  ASSERT_EQ(symlink("y.tem", Path("tems/z.tem").c_str()), 0);
  StartEditor();
  Menu(2);
  PickTopic();
  ASSERT_TRUE(session_.WaitForText(4, "Вопрос - 1:", kPatientMs));
  ASSERT_TRUE(session_.Send(std::string(kEsc)));

  Menu(2);
  ASSERT_TRUE(session_.WaitForText(22, "Введите номер темы:", kPatientMs));
  MakeFifo("tems/x.tem");
  ASSERT_TRUE(session_.Send("1\r"));
  ExpectRefused("tems/x.tem");
}

}  // namespace
}  // namespace qelm::e2e
