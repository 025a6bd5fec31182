#include "console/console.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "console/stop.h"
#include "platform/pointer.h"

namespace qelm::console {

namespace {

using platform::InputEvent;
using platform::kScreenColumns;
using platform::kScreenRows;

struct ConsoleState {
  platform::Terminal* terminal = nullptr;
  platform::Frame frame;  // the cells and the hardware cursor
  std::uint8_t attr = 7;
  Window window;
  bool dirty = true;  // the frame changed since the terminal was last given it
  std::deque<std::uint8_t> keys;
  platform::PointerTracker pointer;
  bool breakPending = false;
  std::vector<InputEvent> events;  // scratch for one poll
};

ConsoleState g;

Cell& CellRef(int column, int row) {
  return g.frame.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}

void SetCell(int column, int row, Cell cell) {
  Cell& c = CellRef(column, row);
  if (c != cell) {
    c = cell;
    g.frame.changedRows |= std::uint32_t{1} << (row - 1);
    g.dirty = true;
  }
}

void SetCursor(int column, int row) {
  if (g.frame.cursorColumn != column || g.frame.cursorRow != row) {
    g.frame.cursorColumn = column;
    g.frame.cursorRow = row;
    g.dirty = true;
  }
}

bool CursorInWindow() {
  const int c = g.frame.cursorColumn, r = g.frame.cursorRow;
  return c >= g.window.x1 && c <= g.window.x2 && r >= g.window.y1 && r <= g.window.y2;
}

void ScrollWindowUp() {
  const Window& w = g.window;
  for (int r = w.y1; r < w.y2; ++r) {
    for (int c = w.x1; c <= w.x2; ++c) SetCell(c, r, CellRef(c, r + 1));
  }
  for (int c = w.x1; c <= w.x2; ++c) SetCell(c, w.y2, Cell{' ', g.attr});
}

void LineFeed() {
  if (g.frame.cursorRow < g.window.y2) {
    SetCursor(g.frame.cursorColumn, g.frame.cursorRow + 1);
  } else {
    ScrollWindowUp();
  }
}

void Present() {
  if (g.dirty && g.terminal != nullptr) {
    g.terminal->Present(g.frame);
    g.frame.changedRows = 0;
    g.dirty = false;
  }
}

void WriteRaw(std::string_view text);

// Ctrl-Break: the console writes "^C" and a line end and the program ends with status 255.
[[noreturn]] void BreakStop() {
  g.breakPending = false;
  WriteRaw("^C\r\n");
  Present();
  StopProgram(255, "^C\r\n");
}

void CheckBreak() {
  if (g.breakPending) BreakStop();
}

// Shows the frame, then waits at most timeoutMs for input and sorts what came.
void PumpInput(int timeoutMs) {
  Present();
  if (g.terminal == nullptr) return;
  g.events.clear();
  g.terminal->Poll(timeoutMs, g.events);
  int quitStatus = -1;
  for (const InputEvent& e : g.events) {
    switch (e.kind) {
      case InputEvent::Kind::Key:
        if (e.extended) g.keys.push_back(0);
        g.keys.push_back(e.code);
        break;
      case InputEvent::Kind::Mouse:
        g.pointer.Add(e.mouse);
        break;
      case InputEvent::Kind::Break:
        g.breakPending = true;
        break;
      case InputEvent::Kind::Quit:
        quitStatus = e.status;
        break;
      case InputEvent::Kind::Unmapped:
        // A character that cannot be typed: nothing is added, the user hears why.
        g.terminal->Beep();
        break;
    }
  }
  if (quitStatus >= 0) StopProgram(quitStatus);
  CheckBreak();
}

void WriteRaw(std::string_view text) {
  for (const char ch : text) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b == 7) {
      if (g.terminal != nullptr) g.terminal->Beep();
      continue;
    }
    if (!CursorInWindow()) continue;  // the cursor is parked off the window
    switch (b) {
      case 13:
        SetCursor(g.window.x1, g.frame.cursorRow);
        break;
      case 10:
        LineFeed();
        break;
      case 8:
        if (g.frame.cursorColumn > g.window.x1) {
          SetCursor(g.frame.cursorColumn - 1, g.frame.cursorRow);
        }
        break;
      default:
        SetCell(g.frame.cursorColumn, g.frame.cursorRow, Cell{b, g.attr});
        if (g.frame.cursorColumn < g.window.x2) {
          SetCursor(g.frame.cursorColumn + 1, g.frame.cursorRow);
        } else {
          SetCursor(g.window.x1, g.frame.cursorRow);
          LineFeed();
        }
        break;
    }
  }
}

// How long a look for input may wait when nothing is there: until a mouse report that is held
// back becomes due, and at most kIdleWaitMs. Everything else that can happen is input, a signal
// or a deadline of the key decoder, and ends the terminal's wait by itself.
int IdleWaitMs() {
  if (g.terminal == nullptr) return 0;
  if (!g.pointer.HasQueued()) return kIdleWaitMs;
  const int ready = g.pointer.MsUntilReady(g.terminal->NowMs());
  return ready < 0 ? kIdleWaitMs : std::min(ready, kIdleWaitMs);
}

}  // namespace

void StartConsole(platform::Terminal& terminal) {
  g = ConsoleState();
  g.terminal = &terminal;
  g.frame.cells.fill(Cell{' ', 7});
  g.frame.cursorColumn = 1;
  g.frame.cursorRow = 1;
  g.attr = CellRef(1, 1).attr & 0x7F;
  g.dirty = true;
}

void StopConsole() {
  g.terminal = nullptr;
}

void SetWindow(int x1, int y1, int x2, int y2) {
  CheckBreak();
  if (x1 < 1 || x1 > x2 || x2 > kScreenColumns || y1 < 1 || y1 > y2 || y2 > kScreenRows) return;
  g.window = Window{x1, y1, x2, y2};
  SetCursor(x1, y1);
}

void ClearWindow() {
  CheckBreak();
  for (int r = g.window.y1; r <= g.window.y2; ++r) {
    for (int c = g.window.x1; c <= g.window.x2; ++c) SetCell(c, r, Cell{' ', g.attr});
  }
  SetCursor(g.window.x1, g.window.y1);
}

void SetTextColor(int colour) {
  CheckBreak();
  g.attr = static_cast<std::uint8_t>((g.attr & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0));
}

void SetTextBackground(int colour) {
  CheckBreak();
  g.attr = static_cast<std::uint8_t>((g.attr & 0x8F) | ((colour & 7) << 4));
}

void WriteText(std::string_view text) {
  CheckBreak();
  WriteRaw(text);
}

void WriteLine(std::string_view text) {
  CheckBreak();
  WriteRaw(text);
  WriteRaw("\r\n");
}

void WriteNumber(long value) {
  WriteText(std::to_string(value));
}

void PutCell(int column, int row, std::uint8_t ch, std::uint8_t attr) {
  CheckBreak();
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  SetCell(column, row, Cell{ch, attr});
}

void MoveCursor(int column, int row) {
  CheckBreak();
  SetCursor(column, row);
}

bool KeyPressed() {
  CheckBreak();
  if (g.keys.empty()) PumpInput(IdleWaitMs());
  return !g.keys.empty();
}

void WaitWithoutInput(int ms) {
  CheckBreak();
  const std::size_t queued = g.keys.size();
  PumpInput(ms);
  g.keys.resize(queued);
}

std::uint8_t ReadKey() {
  CheckBreak();
  while (g.keys.empty()) PumpInput(-1);
  const std::uint8_t code = g.keys.front();
  g.keys.pop_front();
  return code;
}

std::string ReadLine(int max) {
  CheckBreak();
  std::string line;
  for (;;) {
    const std::uint8_t key = ReadKey();
    if (key == 0) {
      ReadKey();  // the scan code of an extended key
    } else if (key == 13) {
      WriteRaw("\r\n");
      break;
    } else if (key == 8) {
      if (!line.empty()) {
        line.pop_back();
        WriteRaw("\b \b");
      }
    } else if (key == 27) {
      while (!line.empty()) {
        line.pop_back();
        WriteRaw("\b \b");
      }
    } else if (key >= 32 && line.size() < static_cast<std::size_t>(kMaxLineInput)) {
      line += static_cast<char>(key);
      WriteRaw(std::string_view(line).substr(line.size() - 1));
    }
  }
  if (max < 0) max = 0;
  if (line.size() > static_cast<std::size_t>(max)) line.resize(static_cast<std::size_t>(max));
  return line;
}

const ScreenBuffer& Screen() {
  return g.frame.cells;
}
Cell CellAt(int column, int row) {
  return CellRef(column, row);
}
std::uint8_t TextAttribute() {
  return g.attr;
}
Window CurrentWindow() {
  return g.window;
}
int CursorColumn() {
  return g.frame.cursorColumn;
}
int CursorRow() {
  return g.frame.cursorRow;
}

PointerState QueryPointer(bool mayWait) {
  CheckBreak();
  // A look that does not wait reads nothing new: what came meanwhile is taken in by the next
  // wait, which returns at once when input is there. So a bar's probes between two waits cost
  // no call to the system; the frame still goes out, as before every look.
  if (mayWait) {
    PumpInput(IdleWaitMs());
  } else {
    Present();
  }
  if (g.terminal != nullptr && g.pointer.HasQueued()) g.pointer.Update(g.terminal->NowMs());
  return PointerState{g.pointer.column(), g.pointer.row(), g.pointer.leftDown()};
}

void CatchUpPointer() {
  CheckBreak();
  PumpInput(0);
  g.pointer.CatchUp();
}

}  // namespace qelm::console
