/*
 * Runs the backdrop and the main menu against a scripted terminal and checks the resulting 80 by
 * 25 screen cell by cell. Keys are queued on term first, then RunScript runs the menu: true means
 * it returned, false that it was still waiting for a key when the script ran out. The screen stays
 * readable afterwards, so the checks follow the run.
 */
#include "app/menu.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "support/screen_test.h"

namespace qelm::app {
namespace {

using testing::AttrAt;
using testing::RowAttr;
using testing::RowText;
using testing::ScreenTest;

class Menu : public ScreenTest {};

TEST_F(Menu, TheBackdropWritesTheOuterRingOnly) {
  console::SetTextBackground(4);  // red: every cell the backdrop writes changes
  console::ClearWindow();
  console::SetWindow(10, 10, 20, 12);
  console::MoveCursor(12, 11);
  console::SetTextColor(14);
  const console::ScreenBuffer before = console::Screen();
  PaintBackdrop();
  int changed = 0;
  for (std::size_t k = 0; k < before.size(); ++k) changed += console::Screen()[k] != before[k];
  // The ring of an 80 by 25 screen: two rows of 80 plus two columns of 23 make 206.
  EXPECT_EQ(changed, 206);
  EXPECT_EQ(console::CellAt(1, 1), (console::Cell{0xC9, 0x1F}));
  EXPECT_EQ(console::CellAt(15, 1), (console::Cell{' ', 0x1A}));
  EXPECT_EQ(console::CellAt(11, 25), (console::Cell{0xB5, 0x1F}));
  EXPECT_EQ(console::CellAt(69, 25), (console::Cell{0xC6, 0x1F}));
  EXPECT_EQ(console::CellAt(80, 25), (console::Cell{0xBC, 0x1F}));
  EXPECT_EQ(RowAttr(25, 12, 68), 0x17);
  EXPECT_EQ(RowText(1, 15, 64), " Программа для создания вопросов к программе QELM ");
  // The caller's window, cursor and colours must survive the call; 0x4E is background 4 with
  // colour 14.
  EXPECT_EQ(console::CurrentWindow(), (console::Window{10, 10, 20, 12}));
  EXPECT_EQ(console::CursorColumn(), 12);
  EXPECT_EQ(console::CursorRow(), 11);
  EXPECT_EQ(console::TextAttribute(), 0x4E);
}

TEST_F(Menu, TheFirstScreen) {
  EXPECT_FALSE(testing::RunScript(MainMenu));
  EXPECT_EQ(RowText(1),
            "╔═════════════ Программа для создания вопросов к программе QELM ═══════════════╗");
  EXPECT_EQ(RowAttr(1, 15, 64), 26);
  EXPECT_EQ(RowText(2, 2, 79), std::string(78, ' '));
  EXPECT_EQ(RowAttr(2, 2, 79), 0x17);  // cleared in blue
  EXPECT_EQ(RowAttr(8, 28, 50), 78);
  for (int row = 9; row <= 13; ++row) EXPECT_EQ(RowAttr(row, 28, 50), 31) << row;
  EXPECT_EQ(RowText(12, 28, 50), " Удалить вопрос        ");
}

TEST_F(Menu, EscAndExitBothEnd) {
  term.Esc();
  EXPECT_TRUE(testing::RunScript(MainMenu));
  // Up from the first item wraps round to the last one, which ends the menu.
  term.Up().Enter();
  EXPECT_TRUE(testing::RunScript(MainMenu));
}

TEST_F(Menu, AfterAScreenTheMenuComesBackOnTheFirstItem) {
  // Without topics on disk, browsing returns at once.
  term.Down().Enter();
  EXPECT_FALSE(testing::RunScript(MainMenu));
  // Down had moved the bar to row 9, so a highlighted row 8 shows the selection was reset.
  EXPECT_EQ(RowAttr(8, 28, 50), 78);
  EXPECT_EQ(RowAttr(9, 28, 50), 31);
}

}  // namespace
}  // namespace qelm::app
