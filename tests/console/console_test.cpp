/*
 * Drives the text-mode console against a fake terminal and checks the 80 by 25 cells, window,
 * cursor and colours that result. Output calls change one shared screen state; keys are scripted
 * on the terminal first and then taken by ReadKey or ReadLine, and looking for input is also what
 * brings the screen to the terminal. The ReadLine tables call StartConsole before a case to begin
 * afresh. Positions count from 1 on the whole screen, and CellAt takes the column first while
 * RowText takes the row first.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <functional>

#include "console/stop.h"
#include "platform/cp866.h"
#include "support/screen_test.h"

namespace qelm::console {
namespace {

using testing::ConsoleTest;
using testing::RowText;

class Console : public ConsoleTest {};

TEST_F(Console, StartsBlankGreyOnBlackWithTheCursorTopLeft) {
  EXPECT_EQ(TextAttribute(), 7);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CurrentWindow(), (Window{1, 1, 80, 25}));
  for (const Cell& c : Screen()) ASSERT_EQ(c, (Cell{' ', 7}));
}

TEST_F(Console, RefusesWindowsOffTheScreenOrInsideOut) {
  SetWindow(10, 5, 20, 6);
  // MoveCursor takes screen coordinates, not window ones: 12, 6 lies inside the window. A cursor
  // away from the corner shows below that a refused window does not send it home.
  MoveCursor(12, 6);
  // In turn: column 0, row 0, column 81, row 26, left edge right of the right edge, top edge below
  // the bottom edge.
  const Window bad[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25},
                        {1, 1, 80, 26}, {5, 1, 4, 1},   {1, 3, 80, 2}};
  for (const Window& w : bad) {
    SetWindow(w.x1, w.y1, w.x2, w.y2);
    EXPECT_EQ(CurrentWindow(), (Window{10, 5, 20, 6}));
    EXPECT_EQ(CursorColumn(), 12);
    EXPECT_EQ(CursorRow(), 6);
  }
  SetWindow(3, 4, 3, 4);  // a single cell is a window
  EXPECT_EQ(CurrentWindow(), (Window{3, 4, 3, 4}));
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 4);
}

TEST_F(Console, WrapsAtTheLastColumnAndScrollsWithABlankRowInTheTextAttribute) {
  // Four columns by two rows. Seven letters fill row 3 and three cells of row 4, which leaves the
  // cursor on the last cell, 8, 4.
  SetWindow(5, 3, 8, 4);
  SetTextBackground(1);
  ClearWindow();
  SetTextColor(14);
  WriteText("abcdefg");
  EXPECT_EQ(RowText(3, 5, 8), "abcd");
  EXPECT_EQ(RowText(4, 5, 8), "efg ");
  EXPECT_EQ(CursorColumn(), 8);
  EXPECT_EQ(CursorRow(), 4);
  // The last cell of the last row: the window scrolls at once, the cursor on the new row.
  WriteText("h");
  EXPECT_EQ(RowText(3, 5, 8), "efgh");
  EXPECT_EQ(RowText(4, 5, 8), "    ");
  // The blank row takes the attribute in force at the scroll, 14 on 1 or 0x1E, not the 0x17 the
  // window was cleared with.
  EXPECT_EQ(CellAt(5, 4).attr, 0x1E);
  EXPECT_EQ(CursorColumn(), 5);
  EXPECT_EQ(CursorRow(), 4);
  // Nothing outside the window moved.
  EXPECT_EQ(CellAt(4, 3), (Cell{' ', 7}));
  EXPECT_EQ(CellAt(9, 4), (Cell{' ', 7}));
}

TEST_F(Console, ControlBytesMoveTheCursorAndOthersAreStored) {
  SetWindow(10, 10, 30, 12);
  WriteText("ab\rX");  // CR: back to the window's left edge
  EXPECT_EQ(RowText(10, 10, 12), "Xb ");
  WriteText("\n");  // LF: one row down, same column
  EXPECT_EQ(CursorColumn(), 11);
  EXPECT_EQ(CursorRow(), 11);
  WriteText("\r\b\b");  // BS stops at the left edge
  EXPECT_EQ(CursorColumn(), 10);
  WriteText("\a");  // BEL beeps and writes nothing
  EXPECT_EQ(term.beeps(), 1);
  EXPECT_EQ(CellAt(10, 11).ch, ' ');
  WriteText("\x1b\x1a");  // any other byte is a character
  EXPECT_EQ(CellAt(10, 11).ch, 27);
  EXPECT_EQ(CellAt(11, 11).ch, 26);
}

TEST_F(Console, ClearWindowFillsOnlyTheWindow) {
  SetTextBackground(4);
  SetWindow(2, 2, 3, 3);
  WriteText("x");
  ClearWindow();
  EXPECT_EQ(CellAt(2, 2), (Cell{' ', 0x47}));
  EXPECT_EQ(CellAt(3, 3), (Cell{' ', 0x47}));
  EXPECT_EQ(CellAt(4, 3), (Cell{' ', 7}));
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 2);
}

// The low four bits hold the colour, the next three the background and the top bit blink, set by a
// colour above 15. For 30 on 1, 30 - 16 is 14, or 0x0E, and adding 0x10 and 0x80 gives 0x9E.
TEST_F(Console, ColoursFollowTheAttributeRules) {
  struct Case {
    int fg, bg;
    std::uint8_t attr;
  };
  const Case cases[] = {
      {11, 1, 0x1B},   // light cyan on blue
      {10, 7, 0x7A},   // light green on light grey
      {0, 8, 0x00},    // background 8 keeps its low bits: black
      {11, 13, 0x5B},  // background 13: magenta
      {30, 1, 0x9E},   // colour above 15: blink
  };
  for (const Case& c : cases) {
    SetTextColor(c.fg);
    SetTextBackground(c.bg);
    EXPECT_EQ(TextAttribute(), c.attr) << c.fg << " on " << c.bg;
  }
  SetTextColor(30);
  SetTextColor(3);  // a colour of 15 or less clears blink
  EXPECT_EQ(TextAttribute() & 0x80, 0);
  SetTextColor(30);
  SetTextBackground(2);  // the background keeps blink
  EXPECT_EQ(TextAttribute(), 0xAE);
}

TEST_F(Console, PutCellLeavesWindowCursorAndAttribute) {
  SetWindow(4, 4, 20, 5);
  SetTextColor(12);
  PutCell(80, 25, 0xC9, 0x1F);
  PutCell(81, 1, 'x', 1);  // off the screen: ignored
  EXPECT_EQ(CellAt(80, 25), (Cell{0xC9, 0x1F}));
  EXPECT_EQ(CurrentWindow(), (Window{4, 4, 20, 5}));
  EXPECT_EQ(CursorColumn(), 4);
  EXPECT_EQ(TextAttribute(), 12);
}

TEST_F(Console, OutputWhileTheCursorIsParkedIsDropped) {
  SetWindow(1, 1, 80, 25);
  // Row 27 lies below the screen; MoveCursor accepts it where SetWindow would refuse. Text written
  // there is dropped, not moved up into row 25, until SetWindow puts the cursor back at the
  // window's corner.
  MoveCursor(2, 27);
  WriteText("lost");
  EXPECT_EQ(RowText(25, 1, 5), "     ");
  SetWindow(1, 1, 80, 25);
  WriteText("ok");
  EXPECT_EQ(RowText(1, 1, 2), "ok");
}

TEST_F(Console, ExtendedKeysReachTheProgramAsZeroAndTheirCode) {
  // A key without a character takes two reads: 0, then its code. KeyPressed stays true between
  // them, or a caller that polls first would miss the second half.
  term.Key('a').Down();
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 80);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Console, TheScreenIsShownBeforeEveryLookForInput) {
  SetWindow(1, 1, 80, 25);
  WriteText("seen");
  // Called for its effect alone: looking for a key hands the screen to the terminal, where shown()
  // finds it.
  KeyPressed();
  EXPECT_EQ(term.shown().cells[0].ch, 's');
  EXPECT_EQ(term.shown().cells[3].ch, 'n');
}

struct LineCase {
  const char* name;
  std::function<void(testing::FakeTerminal&)> keys;
  int max;
  std::string want;
};

TEST_F(Console, ReadLineEditsAndCuts) {
  const LineCase cases[] = {
      {"plain", [](auto& t) { t.Line("abc"); }, 255, "abc"},
      {"backspace", [](auto& t) { t.Type("abc").Key(8).Line("d"); }, 255, "abd"},
      {"backspace on empty", [](auto& t) { t.Key(8).Line("x"); }, 255, "x"},
      {"esc clears", [](auto& t) { t.Type("abc").Esc().Line("z"); }, 255, "z"},
      {"extended ignored", [](auto& t) { t.Type("a").Up().Left().Line("b"); }, 255, "ab"},
      {"control ignored", [](auto& t) { t.Type("a").Key(9).Key(1).Line("b"); }, 255, "ab"},
      {"first max", [](auto& t) { t.Line("12345"); }, 3, "123"},
      {"cyrillic", [](auto& t) { t.Line("Тема"); }, 255, testing::Cp866("Тема")},
      {"at most 126", [](auto& t) { t.Line(std::string(130, 'q')); }, 255, std::string(126, 'q')},
      {"empty", [](auto& t) { t.Enter(); }, 255, ""},
  };
  for (const LineCase& c : cases) {
    StartConsole(term);
    c.keys(term);
    EXPECT_EQ(ReadLine(c.max), c.want) << c.name;
    // Input beyond the limit is still consumed: with a limit of 3, the 4 and 5 of 12345 are
    // dropped, not left for the next read.
    EXPECT_TRUE(term.ScriptDone()) << c.name;
  }
}

// Typed or pasted text, through the terminal's key decoder: what the code page lacks types its
// plain form or nothing, with a beep for each character that types nothing.
TEST_F(Console, ReadLineTakesTypographicTextInItsPlainForm) {
  struct Case {
    const char* name;
    std::vector<std::string> pastes;
    std::string want;  // UTF-8
    int beeps;
  };
  const Case cases[] = {
      {"a title", {"«Война и мир» — роман"}, "\"Война и мир\" - роман", 0},
      {"typed one by one", {"«", "a", "»", "…"}, "\"a\"...", 0},
      {"quotes and dashes", {"„a“ ‘b’ ‚c 1–2 3‒4 5−6"}, "\"a\" 'b' 'c 1-2 3-4 5-6", 0},
      {"lacking", {"a€b\U0001F600c"}, "abc", 2},
      {"glyphs of control bytes", {"x☺◙♪→y"}, "xy", 4},
      {"no UTF-8", {"p\xffq\xc3"}, "pq", 1},
      {"the no-break space and byte 127's glyph", {"1\u00A02⌂"}, "1\u00A02⌂", 0},
      {"an ellipsis at the end of the room",
       {std::string(124, 'w') + "…"},
       std::string(124, 'w') + "..",
       0},
  };
  // The ellipsis types three dots. Behind 124 letters they would make 127 characters, but a line
  // holds 126, so two dots remain.
  for (const Case& c : cases) {
    StartConsole(term);
    // Beeps are counted from here, whatever the earlier cases added to the terminal's count.
    const int beepsBefore = term.beeps();
    for (const std::string& p : c.pastes) term.Paste(p);
    term.Enter();
    const std::string line = ReadLine(255);
    EXPECT_EQ(testing::Utf8(line), c.want) << c.name;
    EXPECT_EQ(term.beeps() - beepsBefore, c.beeps) << c.name;
    for (const char ch : line) EXPECT_GE(static_cast<unsigned char>(ch), 32) << c.name;
  }
}

TEST_F(Console, ACharacterThatGivesNoKeyBeepsAnywhere) {
  // No ReadLine is involved: KeyPressed itself drops the character, reports no key and beeps.
  term.Paste("€");
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(term.beeps(), 1);
}

TEST_F(Console, ReadLineEchoesAndEndsWithALineEnd) {
  SetWindow(5, 5, 40, 6);
  // The backspace takes c off the screen too, so Ж lands in its cell, column 7.
  term.Type("abc").Key(8);
  term.Line("Ж");
  EXPECT_EQ(ReadLine(255), "ab" + testing::Cp866("Ж"));
  EXPECT_EQ(RowText(5, 5, 8), "abЖ ");
  EXPECT_EQ(CursorColumn(), 5);
  EXPECT_EQ(CursorRow(), 6);
  // In a one-row field the line end scrolls the typed text away.
  SetWindow(23, 22, 25, 22);
  term.Line("7");
  EXPECT_EQ(ReadLine(3), "7");
  EXPECT_EQ(RowText(22, 23, 25), "   ");
}

TEST_F(Console, BreakWritesCaretCAndStopsWith255) {
  SetWindow(1, 1, 80, 25);
  term.Break();
  try {
    ReadKey();
    FAIL() << "no stop";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.status, 255);
    EXPECT_EQ(stop.message, "^C\r\n");
  }
  // The ^C goes to the screen as well as into the message of the stop.
  EXPECT_EQ(RowText(1, 1, 2), "^C");
}

TEST_F(Console, AClosedTerminalStopsWithItsStatus) {
  term.Quit(129);
  try {
    KeyPressed();
    FAIL() << "no stop";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.status, 129);
  }
}

}  // namespace
}  // namespace qelm::console
