// The main menu as a user's terminal shows it: the first screen, moving the highlight, the
// ways out and the terminal they leave behind, the mouse, and a terminal that is too small.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "e2e/e2e_fixture.h"

namespace qelm::e2e {
namespace {

constexpr int kMenuColumn = 28;
constexpr int kMenuLastColumn = 50;  // the widest item has 23 characters
constexpr int kFirstItemRow = 8;
constexpr int kExitRow = 13;
constexpr std::string_view kTitle = " Программа для создания вопросов к программе QELM ";
constexpr std::string_view kItems[] = {" Записать новый вопрос",  " Просмотреть вопросы",
                                       " Выбрать активную тему ", " Просмотр тестов",
                                       " Удалить вопрос",         " Выход"};
// What a terminal of 60 x 20 shows instead of the screen.
constexpr std::string_view kSmallTerminalNotice =
    "Окно терминала должно быть не меньше 80×25 (сейчас 60×20)";

int Utf8Length(std::string_view text) {
  int n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Repeat(std::string_view glyph, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out += glyph;
  return out;
}

// Text-screen attributes: yellow on red for the highlighted item, white on blue for the rest.
bool OnlyItemHighlighted(const PtySession& s, int highlightedRow) {
  for (int row = kFirstItemRow; row <= kExitRow; ++row) {
    const bool ok = row == highlightedRow
                        ? RowInColours(s, row, kMenuColumn, kMenuLastColumn, 14, 4)
                        : RowInColours(s, row, kMenuColumn, kMenuLastColumn, 15, 1);
    if (!ok) return false;
  }
  return true;
}

bool MenuShown(const PtySession& s) {
  return s.TextAt(15, 1, 50) == kTitle &&
         s.TextAt(kMenuColumn, kExitRow, Utf8Length(kItems[5])) == kItems[5] &&
         OnlyItemHighlighted(s, kFirstItemRow);
}

class MenuTest : public EditorTest {
 protected:
  void StartAtMenu() {
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    ASSERT_TRUE(session_.WaitFor(MenuShown)) << "the menu did not appear";
  }

  bool HighlightMovesTo(int row) {
    return session_.WaitFor([row](const PtySession& s) { return OnlyItemHighlighted(s, row); });
  }

  // The program has given the terminal back as it found it.
  void ExpectTerminalRestored() {
    ASSERT_TRUE(session_.TermiosAfter().has_value());
    EXPECT_TRUE(SameTermios(session_.TermiosBefore(), *session_.TermiosAfter()))
        << "before: " << DescribeTermios(session_.TermiosBefore())
        << "\nafter:  " << DescribeTermios(*session_.TermiosAfter());
    EXPECT_FALSE(session_.AltScreen());
    EXPECT_EQ(session_.MouseMode(), 0);
    EXPECT_NE(session_.PrivateMode(1006), true) << "SGR mouse reports left on";
    EXPECT_TRUE(session_.CursorVisible());
    // The emulator shows the cursor again when the main screen comes back; the program must
    // have asked for it itself.
    EXPECT_EQ(session_.PrivateMode(25), true) << "the cursor was not shown again";
  }
};

TEST_F(MenuTest, FirstScreenShowsTheBackdropTitleAndItems) {
  ASSERT_NO_FATAL_FAILURE(StartAtMenu());
  const PtySession& s = session_;
  EXPECT_TRUE(s.AltScreen());
  EXPECT_NE(s.MouseMode(), 0);
  EXPECT_EQ(s.PrivateMode(1006), true) << "no SGR mouse reports";
  EXPECT_FALSE(s.CursorVisible());

  // Row 1: the top edge in white on blue around the title in light green on blue.
  EXPECT_EQ(s.TextAt(1, 1, 14), "╔" + Repeat("═", 13));
  EXPECT_EQ(s.TextAt(65, 1, 16), Repeat("═", 15) + "╗");
  EXPECT_TRUE(RowInColours(s, 1, 1, 14, 15, 1));
  EXPECT_TRUE(RowInColours(s, 1, 15, 64, 10, 1));
  EXPECT_TRUE(RowInColours(s, 1, 65, 80, 15, 1));

  // Row 25: the bottom edge with the joints around the credit text in light grey on blue.
  EXPECT_EQ(s.TextAt(1, 25, 11), "╚" + Repeat("═", 9) + "╡");
  EXPECT_EQ(s.TextAt(69, 25, 12), "╞" + Repeat("═", 10) + "╝");
  EXPECT_TRUE(RowInColours(s, 25, 1, 11, 15, 1));
  EXPECT_TRUE(RowInColours(s, 25, 12, 68, 7, 1));
  EXPECT_TRUE(RowInColours(s, 25, 69, 80, 15, 1));

  // The sides, and the inside blank blue but for the menu.
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(s.CellAt(1, row).ch, "║") << "row " << row;
    EXPECT_EQ(s.CellAt(80, row).ch, "║") << "row " << row;
    EXPECT_TRUE(RowInColours(s, row, 1, 1, 15, 1) && RowInColours(s, row, 80, 80, 15, 1));
    for (int column = 2; column <= 79; ++column) {
      if (row >= kFirstItemRow && row <= kExitRow && column >= kMenuColumn &&
          column <= kMenuLastColumn) {
        continue;
      }
      const ScreenCell cell = s.CellAt(column, row);
      EXPECT_TRUE(cell.ch == " " && cell.bg == AnsiColour(1))
          << "column " << column << ", row " << row << ": '" << cell.ch << "' on " << cell.bg;
    }
  }

  // The items from column 28, the first one highlighted over the full width of the bar.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(s.TextAt(kMenuColumn, kFirstItemRow + k, Utf8Length(kItems[k])), kItems[k]);
  }
  EXPECT_TRUE(RowInColours(s, kFirstItemRow, kMenuColumn, kMenuLastColumn, 14, 4));
  EXPECT_TRUE(RowInColours(s, kFirstItemRow + 1, kMenuColumn, kMenuLastColumn, 15, 1));
  EXPECT_TRUE(RowInColours(s, kExitRow, kMenuColumn, kMenuLastColumn, 15, 1));
}

TEST_F(MenuTest, ArrowsMoveTheHighlight) {
  ASSERT_NO_FATAL_FAILURE(StartAtMenu());
  ASSERT_TRUE(session_.Send(kDown));
  EXPECT_TRUE(HighlightMovesTo(kFirstItemRow + 1));
  ASSERT_TRUE(session_.Send(kUp));
  EXPECT_TRUE(HighlightMovesTo(kFirstItemRow));
  ASSERT_TRUE(session_.Send(kUp));  // from the first item round to the last
  EXPECT_TRUE(HighlightMovesTo(kExitRow));
  ASSERT_TRUE(session_.Send(kDown));
  EXPECT_TRUE(HighlightMovesTo(kFirstItemRow));
  EXPECT_TRUE(session_.Running());
}

struct WayOut {
  const char* name;
  std::string keys;
  friend void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }
};

class MenuWayOutTest : public MenuTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(MenuWayOutTest, EndsWithStatusZeroAndGivesTheTerminalBack) {
  ASSERT_NO_FATAL_FAILURE(StartAtMenu());
  ASSERT_TRUE(session_.Send(GetParam().keys));
  const ExitStatus status = session_.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(
    Menu, MenuWayOutTest,
    ::testing::Values(WayOut{"ExitItemTakenWithEnter", std::string(kUp) + std::string(kEnter)},
                      WayOut{"Esc", std::string(kEsc)},
                      WayOut{"ClickOnTheExitItem", MouseClick(30, kExitRow)}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return info.param.name; });

TEST_F(MenuTest, CtrlCEndsWithStatus255AndPrintsItOnTheMainScreen) {
  ASSERT_NO_FATAL_FAILURE(StartAtMenu());
  ASSERT_TRUE(session_.Send(kCtrlC));
  const ExitStatus status = session_.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 255) << status.Describe();
  ExpectTerminalRestored();

  // "^C" and CR LF, written once the terminal's settings are back: their output processing
  // turns the LF into CR LF.
  const std::string& raw = session_.RawOutput();
  constexpr std::string_view kEnd = "^C\r\r\n";
  ASSERT_GE(raw.size(), kEnd.size());
  EXPECT_EQ(raw.substr(raw.size() - kEnd.size()), kEnd) << Printable(raw.substr(raw.size() - 40));
  std::size_t mainScreenBack = 0;
  for (const ModeChange& change : session_.ModeChanges()) {
    if (change.mode == ModeChange::Mode::AltScreen && change.value == 0) {
      mainScreenBack = change.offset;
    }
  }
  EXPECT_GT(mainScreenBack, 0u);
  EXPECT_LE(mainScreenBack, raw.size() - kEnd.size());
  ASSERT_GT(session_.CursorRow(), 1);
  EXPECT_EQ(session_.TextAt(1, session_.CursorRow() - 1, 2), "^C");
}

struct EndingSignal {
  int signal;
  int status;
  friend void PrintTo(const EndingSignal& e, std::ostream* os) { *os << strsignal(e.signal); }
};

class MenuSignalTest : public MenuTest, public ::testing::WithParamInterface<EndingSignal> {};

TEST_P(MenuSignalTest, EndsTheProgramAndGivesTheTerminalBack) {
  ASSERT_NO_FATAL_FAILURE(StartAtMenu());
  ASSERT_TRUE(session_.Signal(GetParam().signal));
  const ExitStatus status = session_.WaitExit();
  EXPECT_TRUE(status.exited && status.code == GetParam().status) << status.Describe();
  ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Menu, MenuSignalTest,
                         ::testing::Values(EndingSignal{SIGINT, 255}, EndingSignal{SIGTERM, 143},
                                           EndingSignal{SIGHUP, 129}, EndingSignal{SIGQUIT, 131}),
                         [](const ::testing::TestParamInfo<EndingSignal>& info) {
                           return std::string(sigabbrev_np(info.param.signal));
                         });

TEST_F(MenuTest, TerminalHangingUpEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartAtMenu());
  session_.CloseMaster();
  const ExitStatus status = session_.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 129) << status.Describe();
}

TEST_F(MenuTest, PressOnAnItemReleasedOutsideTheBarTakesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartAtMenu());
  ASSERT_TRUE(session_.Send(MousePress(30, kExitRow) + MouseRelease(70, kExitRow)));
  // The menu still answers, with the highlight where it was.
  ASSERT_TRUE(session_.Send(kDown));
  EXPECT_TRUE(HighlightMovesTo(kFirstItemRow + 1));
  EXPECT_TRUE(session_.Running());
  ASSERT_TRUE(session_.Send(kEsc));
  const ExitStatus status = session_.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
}

TEST_F(MenuTest, TooSmallTerminalShowsANoticeUntilItIsBigEnough) {
  ASSERT_NO_FATAL_FAILURE(StartEditor(60, 20));
  ASSERT_TRUE(session_.WaitFor([](const PtySession& s) {
    for (int row = 1; row <= s.Rows(); ++row) {
      if (s.ScreenText(row).find(kSmallTerminalNotice) != std::string::npos) return true;
    }
    return false;
  })) << "no notice";
  for (int row = 1; row <= session_.Rows(); ++row) {
    EXPECT_EQ(session_.ScreenText(row).find("Выход"), std::string::npos) << "row " << row;
  }
  ASSERT_TRUE(session_.Resize(80, 25));
  EXPECT_TRUE(session_.WaitFor(MenuShown));
  for (int row = 1; row <= session_.Rows(); ++row) {
    EXPECT_EQ(session_.ScreenText(row).find("Окно"), std::string::npos) << "row " << row;
  }
  EXPECT_EQ(session_.CellAt(1, 1).ch, "╔");
  EXPECT_EQ(session_.CellAt(80, 25).ch, "╝");
  ASSERT_TRUE(session_.Send(kEsc));
  EXPECT_EQ(session_.WaitExit().code, 0);
}

}  // namespace
}  // namespace qelm::e2e
