/*
 * Runs the frame painters on a fresh screen and counts the cells that differ from a copy taken
 * before, which shows that a painter touches its border and nothing else. Corner cells pin down
 * place, character and colour. A second test paints around a window in use and then writes on in
 * it.
 */
#include "console/frames.h"

#include <gtest/gtest.h>

#include <functional>

#include "console/console.h"
#include "support/screen_test.h"

namespace qelm::console {
namespace {

using testing::ConsoleTest;

class Frames : public ConsoleTest {};

TEST_F(Frames, CornersAndCellCounts) {
  struct Case {
    const char* name;
    std::function<void()> paint;
    int cells;
    Cell topLeft, bottomRight;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {"topic list", PaintTopicListFrame, 190 + 74, {0xDA, 0x1A}, {0xD9, 0x1F}, 2, 2, 59, 24},
      {"new topic", PaintNewTopicFrame, 160, {0xDA, 0x1F}, {0xD9, 0x1F}, 3, 7, 78, 12},
      {"save prompt", PaintSavePromptFrame, 56, {0xDA, 0x1F}, {0xD9, 0x1F}, 26, 16, 51, 19},
      {"notice", PaintNoticeFrame, 84, {0xDA, 0x1A}, {0xD9, 0x1A}, 22, 9, 58, 15},
  };
  for (const Case& c : cases) {
    StartConsole(term);
    const ScreenBuffer before = Screen();
    c.paint();
    // A border of w by h cells has 2w + 2(h - 2) of them: the notice spans 37 columns and 7 rows,
    // 74 + 10 = 84. The topic list is two boxes, 190 and 74.
    int changed = 0;
    for (std::size_t k = 0; k < before.size(); ++k) changed += Screen()[k] != before[k];
    EXPECT_EQ(changed, c.cells) << c.name;
    EXPECT_EQ(CellAt(c.left, c.top), c.topLeft) << c.name;
    EXPECT_EQ(CellAt(c.right, c.bottom), c.bottomRight) << c.name;
  }
  // The two boxes of the topic list, the prompt box directly under the list box.
  PaintTopicListFrame();
  EXPECT_EQ(CellAt(79, 20), (Cell{0xD9, 0x1A}));
  EXPECT_EQ(CellAt(25, 21), (Cell{0xDA, 0x1F}));
  EXPECT_EQ(CellAt(2, 10), (Cell{0xB3, 0x1A}));
  EXPECT_EQ(CellAt(40, 2), (Cell{0xC4, 0x1A}));
}

TEST_F(Frames, APainterKeepsTheInsideWindowCursorAndColours) {
  SetWindow(30, 12, 50, 13);
  SetTextColor(14);
  WriteText("inside");
  PaintNoticeFrame();
  // The ! must follow at column 36 in 0x0E, though the painter used other colours and positions in
  // between.
  WriteText("!");
  EXPECT_EQ(testing::RowText(12, 30, 36), "inside!");
  EXPECT_EQ(testing::AttrAt(36, 12), 0x0E);
  EXPECT_EQ(CurrentWindow(), (Window{30, 12, 50, 13}));
}

}  // namespace
}  // namespace qelm::console
