// results and summary on a real terminal: a table that fits the terminal's width, and bars, on
// the sample bank, without the screens.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_fixture.h"

namespace qelm::e2e {
namespace {

class ResultsCommandsE2e : public EditorTest {
 protected:
  // Runs the command on a terminal of the given width and waits for its end.
  void RunCommand(const std::vector<std::string>& args, int columns) {
    std::vector<std::string> argv = {QELM_EDIT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(session_.Start(argv, WorkDir(), {"TERM=xterm-256color"}, columns, 25))
        << session_.StartError();
    const ExitStatus status = session_.WaitExit();
    EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
    EXPECT_FALSE(session_.AltScreen());
  }
};

TEST_F(ResultsCommandsE2e, ATableFitsTheTerminalsWidth) {
  CopySampleBank();
  // The date whole, the one journal's file left out, the start time the first to go.
  RunCommand({"results", "25.06"}, 77);
  EXPECT_EQ(session_.ScreenText(1),
            "date        #  topic           person        total  right  wrong  share  mark")
      << session_.Dump();
  for (int row = 2; row <= 4; ++row) {
    EXPECT_EQ(session_.ScreenText(row).rfind("25.06.2004  " + std::to_string(row - 1) + "  ", 0),
              0u)
        << session_.Dump();
  }
  EXPECT_NE(session_.ScreenText(2).find("100%  5"), std::string::npos) << session_.Dump();
  EXPECT_EQ(session_.ScreenText(5).find_first_not_of(' '), std::string::npos) << session_.Dump();
}

TEST_F(ResultsCommandsE2e, TheSummaryDrawsBarsOnATerminal) {
  CopySampleBank();
  RunCommand({"summary", "--by", "day"}, 40);
  EXPECT_EQ(session_.ScreenText(1).rfind("25.06 (25.06.2004): 3 quizzes, mean 72.…", 0), 0u)
      << session_.Dump();
  // Each mark once: every bar as wide as the room left, 40 less 2 + 1 + 2 + 1 + 2; nobody got
  // a 2, which is shown without a bar.
  std::string bar;
  for (int k = 0; k < 32; ++k) bar += "█";
  for (int row = 2; row <= 4; ++row) {
    EXPECT_EQ(session_.TextAt(9, row, 32), bar) << session_.Dump();
  }
  EXPECT_EQ(session_.ScreenText(2).substr(0, 8), "  5  1  ") << session_.Dump();
  EXPECT_EQ(session_.ScreenText(5).substr(0, 8), "  2  0  ") << session_.Dump();
  EXPECT_EQ(session_.TextAt(9, 5, 32), std::string(32, ' ')) << session_.Dump();
}

}  // namespace
}  // namespace qelm::e2e
