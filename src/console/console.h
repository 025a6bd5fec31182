// The 80 x 25 colour text console that every screen draws on: the cells, the output window,
// the cursor, the text attribute, line and key input, and the break key.
//
// Coordinates are screen columns 1 to 80 and rows 1 to 25, absolute and inclusive. What is
// stored in the cells shows at once: the console hands its frame to the terminal before every
// look for input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace qelm::console {

using platform::Cell;
using ScreenBuffer = platform::CellGrid;

struct Window {
  int x1 = 1, y1 = 1, x2 = platform::kScreenColumns, y2 = platform::kScreenRows;
  friend bool operator==(Window, Window) = default;
};

// Starts the console on a terminal: cells blank in light grey on black (7), the whole screen as
// the window, the cursor at (1, 1), and TextAttribute that of the cell under the cursor with
// blink cleared. Nothing is drawn yet.
void StartConsole(platform::Terminal& terminal);
// Detaches the console from its terminal (after a stop, or at the end of a test).
void StopConsole();

// --- Output ---
void SetWindow(int x1, int y1, int x2,
               int y2);  // refused unless 1 <= x1 <= x2 <= 80, 1 <= y1 <= y2 <= 25
void ClearWindow();
void SetTextColor(int colour);
void SetTextBackground(int colour);
void WriteText(std::string_view text);
void WriteLine(std::string_view text = {});
void WriteNumber(long value);  // decimal, no leading blanks or zeros
void PutCell(int column, int row, std::uint8_t ch, std::uint8_t attr);
// Moves the hardware cursor, also below the visible rows (where it is not shown); output
// written while the cursor is off the window is dropped until SetWindow or ClearWindow.
void MoveCursor(int column, int row);

// --- Input ---
// A typed or pasted character that gives no key (one that code page 866 lacks and that has no
// plain form, the glyph of a control byte) is answered with a beep when it arrives, and adds
// nothing.
std::string ReadLine(int max);
bool KeyPressed();
std::uint8_t ReadKey();
// Shows the frame and takes in the input that arrives within at most ms milliseconds, for a
// screen that waits for something other than the user: keys typed meanwhile are dropped (those
// queued before stay), Ctrl-Break and a terminating signal end the program as ever.
void WaitWithoutInput(int ms);

// --- The state, for the painters and the tests ---
const ScreenBuffer& Screen();
Cell CellAt(int column, int row);
std::uint8_t TextAttribute();
Window CurrentWindow();
int CursorColumn();
int CursorRow();

// --- The pointer, for the mouse module ---
struct PointerState {
  std::uint16_t column = 1;  // the cell under the pointer, 1-based
  std::uint16_t row = 1;
  bool leftDown = false;
};
// The pointer's state, with the mouse reports that the last look for input took in applied
// (a release held back until its press has been seen long enough is applied once it is due).
// Without mayWait the terminal is not asked: what arrived since comes with the next look that
// waits, which ends at once when input is there. With mayWait, waits for input first as
// KeyPressed does (used while a button is held), so that a query loop does not burn the
// processor.
PointerState QueryPointer(bool mayWait = false);
// Lets go of the pointer's past, for a choice bar that starts to wait: takes in the input that
// is there and applies every mouse report at once, so that a click made before (while no bar
// waited) is gone and a button still held is seen held. Keys stay queued.
void CatchUpPointer();

inline constexpr int kMaxLineInput = 126;
// The longest that one look for a key (KeyPressed, or QueryPointer with mayWait) waits when
// none is there, in milliseconds. Input, a signal or a held-back mouse report coming due ends
// the wait at once, so this only sets how often a waiting bar wakes up with nothing to do.
inline constexpr int kIdleWaitMs = 1000;

}  // namespace qelm::console
