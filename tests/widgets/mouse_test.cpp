#include "widgets/mouse.h"

#include <gtest/gtest.h>

#include <functional>

#include "console/console.h"
#include "support/screen_test.h"

namespace qelm::widgets {
namespace {

using testing::ConsoleTest;

TEST(PixelToCell, RoundsHalfUpAndAddsOne) {
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {
      {0, 1}, {3, 1}, {4, 2}, {11, 2}, {12, 3}, {192, 25}, {632, 80}, {65535, 8193}};
  for (auto [pixel, cell] : cases) EXPECT_EQ(PixelToCell(pixel), cell) << pixel;
}

// The module answers from what the console's last look for input took in, as the choice bar's
// probes do after its look at the keyboard: each test takes its first step in with a look that
// waits.
class Mouse : public ConsoleTest {
 protected:
  void TakeInput() { console::QueryPointer(true); }
};

TEST_F(Mouse, ThePointerIsReportedInCellsAndPixels) {
  term.MoveTo(80, 25);
  TakeInput();
  EXPECT_EQ(MouseColumn(), 80);
  EXPECT_EQ(MouseRow(), 25);
  EXPECT_EQ(MousePixelX(), 632);
  EXPECT_EQ(MousePixelY(), 192);
  EXPECT_FALSE(MouseLeftDown());
}

TEST_F(Mouse, AClickOnTheBoundsCounts) {
  term.Press(52, 23).Wait(100).Release(52, 23);
  TakeInput();
  EXPECT_TRUE(MouseClickedIn(5, 23, 52, 23));
}

TEST_F(Mouse, AFastClickInOneReadIsSeen) {
  term.Click(5, 23);
  TakeInput();
  EXPECT_TRUE(MouseClickedIn(5, 23, 52, 23));
}

TEST_F(Mouse, AReleaseOutsideIsFalseOnlyAfterTheRelease) {
  term.Press(52, 23).Wait(500).Release(53, 23);
  TakeInput();
  const auto before = term.NowMs();
  EXPECT_FALSE(MouseClickedIn(5, 23, 52, 23));
  EXPECT_GE(term.NowMs() - before, 500);
  EXPECT_TRUE(term.ScriptDone());
}

TEST_F(Mouse, FalseAtOnceWithoutAPressInside) {
  const std::function<void(testing::FakeTerminal&)> cases[] = {
      [](auto& t) { t.Press(60, 23); },       // held outside: no wait for the release
      [](auto& t) { t.MoveTo(10, 23); },      // inside, no button
      [](auto& t) { t.RightPress(10, 23); },  // another button is never the left one
  };
  for (const auto& script : cases) {
    console::StartConsole(term);
    script(term);
    TakeInput();
    EXPECT_FALSE(MouseClickedIn(5, 23, 52, 23));
    EXPECT_TRUE(term.ScriptDone());
  }
}

TEST_F(Mouse, AnInvertedRectangleNeverClicks) {
  term.Click(10, 10);
  TakeInput();
  EXPECT_FALSE(MouseClickedIn(11, 10, 10, 10));
  term.Click(10, 10);
  TakeInput();
  EXPECT_FALSE(MouseClickedIn(10, 11, 10, 10));
}

TEST_F(Mouse, KeysTypedWhileTheButtonIsHeldStayQueued) {
  term.Press(10, 10).Key('x').Wait(40).Release(10, 10);
  TakeInput();
  EXPECT_TRUE(MouseClickedIn(10, 10, 10, 10));
  EXPECT_TRUE(console::KeyPressed());
  EXPECT_EQ(console::ReadKey(), 'x');
}

}  // namespace
}  // namespace qelm::widgets
