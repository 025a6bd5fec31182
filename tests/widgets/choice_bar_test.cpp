#include "widgets/choice_bar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "platform/cp866.h"
#include "support/screen_test.h"

namespace qelm::widgets {
namespace {

using testing::ConsoleTest;
using testing::FakeTerminal;
using testing::RowAttr;
using testing::RowText;

constexpr std::string_view kMenu =
    " Записать новый вопрос; Просмотреть вопросы; Выбрать активную тему ; Просмотр тестов;"
    " Удалить вопрос; Выход"_cp;

class ChoiceBarTest : public ConsoleTest {
 protected:
  // Runs the main menu's bar over a blue screen and returns its result.
  int RunMenu() {
    console::SetTextBackground(1);
    console::ClearWindow();
    return ChoiceBar(kVertical, 28, 8, kMenu);
  }
};

TEST_F(ChoiceBarTest, TheMainMenuLayout) {
  term.Enter();
  EXPECT_EQ(RunMenu(), 1);
  EXPECT_EQ(console::CurrentWindow(), (console::Window{28, 8, 51, 14}));
  EXPECT_EQ(RowText(8, 28, 50), " Записать новый вопрос ");
  EXPECT_EQ(RowText(10, 28, 51), " Выбрать активную тему  ");
  EXPECT_EQ(RowText(13, 28, 34), " Выход ");
  EXPECT_EQ(RowAttr(8, 28, 50), kSelectedAttr);
  for (int row = 9; row <= 13; ++row) EXPECT_EQ(RowAttr(row, 28, 50), kPlainAttr) << row;
  EXPECT_EQ(testing::AttrAt(51, 8), 0x17);  // past the bar's width: the text attribute
  EXPECT_EQ(console::CursorColumn(), 2);    // the cursor is parked below the screen
  EXPECT_EQ(console::CursorRow(), 27);
}

TEST_F(ChoiceBarTest, TheFirstPaintShowsTheFirstItemSelected) {
  EXPECT_FALSE(testing::RunScript([&] { RunMenu(); }));
  EXPECT_EQ(RowAttr(8, 28, 50), kSelectedAttr);
  EXPECT_EQ(RowAttr(9, 28, 50), kPlainAttr);
  EXPECT_EQ(term.shown().cursorRow, 27);
}

TEST_F(ChoiceBarTest, KeysMoveTheHighlightAroundBothWays) {
  struct Case {
    const char* name;
    std::function<void(FakeTerminal&)> keys;
    int want;
  };
  const Case cases[] = {
      {"enter", [](auto& t) { t.Enter(); }, 1},
      {"up from the first", [](auto& t) { t.Up().Enter(); }, 6},
      {"down twice", [](auto& t) { t.Down().Down().Enter(); }, 3},
      {"down from the last", [](auto& t) { t.Up().Down().Enter(); }, 1},
      {"capital P is down", [](auto& t) { t.Key('P').Enter(); }, 2},
      {"capital H is up", [](auto& t) { t.Key('H').Enter(); }, 6},
      {"left and right do nothing", [](auto& t) { t.Right().Left().Key('M').Enter(); }, 1},
      {"esc", [](auto& t) { t.Down().Esc(); }, 0},
  };
  for (const Case& c : cases) {
    c.keys(term);
    EXPECT_EQ(RunMenu(), c.want) << c.name;
  }
}

TEST_F(ChoiceBarTest, EscLeavesNoItemSelected) {
  term.Esc();
  EXPECT_EQ(RunMenu(), 0);
  for (int row = 8; row <= 13; ++row) EXPECT_EQ(RowAttr(row, 28, 50), kPlainAttr) << row;
}

TEST_F(ChoiceBarTest, AClickTakesTheRowOverTheWholeWidth) {
  term.Later().Click(50, 13);  // " Выход" is 6 cells, its row 23
  EXPECT_EQ(RunMenu(), 6);
  EXPECT_EQ(RowAttr(13, 28, 50), kSelectedAttr);
  term.Later().Click(51, 12);  // one column past the bar
  term.Enter();
  EXPECT_EQ(RunMenu(), 1);
}

// The mouse before the bar: reports that came while the program waited for a key elsewhere.
TEST_F(ChoiceBarTest, SeesThePointerAsItIsWhenItStarts) {
  struct Case {
    const char* name;
    std::function<void(FakeTerminal&)> before, during;
    int want;
  };
  const Case cases[] = {
      {"a click made before is gone", [](auto& t) { t.Click(50, 13); }, [](auto& t) { t.Enter(); },
       1},
      {"a press and release made before are gone",
       [](auto& t) { t.Press(50, 13).Wait(50).Release(50, 13); }, [](auto& t) { t.Enter(); }, 1},
      {"a press still held is released on the item", [](auto& t) { t.Press(50, 13); },
       [](auto& t) { t.Wait(50).Release(50, 13); }, 6},
      {"a press still held is dragged onto the item", [](auto& t) { t.Press(60, 20); },
       [](auto& t) { t.Wait(50).MoveTo(30, 12).Wait(50).Release(30, 12); }, 5},
      {"a press still held is let go off the bar", [](auto& t) { t.Press(50, 13); },
       [](auto& t) { t.Later().Release(70, 13).Enter(); }, 1},
  };
  for (const Case& c : cases) {
    console::StartConsole(term);
    c.before(term);
    term.Key('x');
    EXPECT_EQ(console::ReadKey(), 'x') << c.name;
    c.during(term);
    EXPECT_EQ(RunMenu(), c.want) << c.name;
    EXPECT_TRUE(term.ScriptDone()) << c.name;
  }
}

// Between two events the bar waits once: its probes of the pointer and its paints ask the
// terminal nothing. Each key and each mouse report is one step of the script, given by one look.
TEST_F(ChoiceBarTest, LooksAtTheTerminalOncePerEvent) {
  term.Later().Down().Down().MoveTo(30, 12).Up().MoveTo(40, 9).Enter();
  const int before = term.polls();
  const int presentsBefore = term.presents();
  EXPECT_EQ(RunMenu(), 2);
  // The look at the pointer as the bar starts, the step that waits for the first key, then one
  // look for each of the six steps.
  EXPECT_EQ(term.polls() - before, 8);
  EXPECT_EQ(term.presents() - presentsBefore, 4);  // the bar, and each move of its highlight
}

TEST_F(ChoiceBarTest, APressReleasedOutsideTheItemTakesNothing) {
  term.Press(30, 9).Wait(50).Release(30, 20).Enter();
  EXPECT_EQ(RunMenu(), 1);
}

TEST_F(ChoiceBarTest, TheRightButtonNeverClicks) {
  term.RightPress(30, 9).Enter();
  EXPECT_EQ(RunMenu(), 1);
}

TEST_F(ChoiceBarTest, HorizontalItemsAndEmptyOnes) {
  // " a ", an empty item, then "bb": the empty item has no cells.
  console::SetTextBackground(1);
  term.Right().Enter();
  EXPECT_EQ(ChoiceBar(kHorizontal, 10, 5, " a ;;bb"), 2);
  EXPECT_EQ(console::CurrentWindow(), (console::Window{10, 5, 16, 6}));
  EXPECT_EQ(RowText(5, 10, 14), " a bb");
  EXPECT_EQ(RowAttr(5, 10, 14), kPlainAttr);  // the empty item is never shown selected
  term.Right().Right().Enter();
  EXPECT_EQ(ChoiceBar(kHorizontal, 10, 5, " a ;;bb"), 3);
  EXPECT_EQ(RowAttr(5, 13, 14), kSelectedAttr);
  term.Key('M').Key('K').Key('K').Enter();  // capital M is right, K is left
  EXPECT_EQ(ChoiceBar(kHorizontal, 10, 5, " a ;;bb"), 3);
  term.Later().Click(14, 5);
  EXPECT_EQ(ChoiceBar(kHorizontal, 10, 5, " a ;;bb"), 3);
  term.Down().Up().Enter();  // up and down do nothing in a row
  EXPECT_EQ(ChoiceBar(kHorizontal, 10, 5, " a ;;bb"), 1);
}

TEST_F(ChoiceBarTest, OneItemBar) {
  const std::string_view ok = "  OK. ";
  term.Left().Right().Enter();
  EXPECT_EQ(ChoiceBar(kHorizontal, 36, 12, ok), 1);
  EXPECT_EQ(RowAttr(12, 36, 41), kSelectedAttr);
  term.Esc();
  EXPECT_EQ(ChoiceBar(kHorizontal, 36, 12, ok), 0);
  term.Later().Click(41, 12);
  EXPECT_EQ(ChoiceBar(kHorizontal, 36, 12, ok), 1);
}

TEST_F(ChoiceBarTest, AtMost25Items) {
  std::string items;
  for (int k = 0; k < 26; ++k)
    items += (k > 0 ? ";" : "") + std::string(1, static_cast<char>('A' + k));
  term.Left().Enter();
  EXPECT_EQ(ChoiceBar(kHorizontal, 1, 1, items), 25);
  EXPECT_EQ(RowText(1, 1, 26), "ABCDEFGHIJKLMNOPQRSTUVWXY ");
  EXPECT_EQ(testing::AttrAt(25, 1), kSelectedAttr);
}

TEST_F(ChoiceBarTest, AskYesNoIgnoresEsc) {
  term.Right().Esc().Enter();  // Esc: the bar again, with "  Да  " selected
  EXPECT_TRUE(AskYesNo(32, 18));
  EXPECT_EQ(RowText(18, 32, 43), "  Да    Нет ");
  term.Right().Enter();
  EXPECT_FALSE(AskYesNo(32, 18));
  term.Later().Click(43, 18);
  EXPECT_FALSE(AskYesNo(32, 18));
}

TEST_F(ChoiceBarTest, HighlightCellsChangesOnlyAttributes) {
  console::SetWindow(1, 1, 80, 25);
  console::WriteText("abc");
  HighlightCells(1, 1, 2, 1, 78);
  EXPECT_EQ(console::CellAt(1, 1), (console::Cell{'a', 78}));
  EXPECT_EQ(console::CellAt(2, 1), (console::Cell{'b', 78}));
  EXPECT_EQ(console::CellAt(3, 1), (console::Cell{'c', 7}));
  const console::ScreenBuffer before = console::Screen();
  HighlightCells(5, 3, 4, 3, 78);
  HighlightCells(5, 4, 5, 3, 78);
  EXPECT_EQ(console::Screen(), before);
}

}  // namespace
}  // namespace qelm::widgets
