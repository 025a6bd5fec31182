// The one small interface between the console and a terminal: a real one (raw mode, escape
// sequences) or the scripted fake that the tests drive.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qelm::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// One cell of the text screen: a code page 866 character and its colour attribute
// (foreground in bits 0-3, background in bits 4-6, blink in bit 7).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  friend bool operator==(Cell, Cell) = default;
};

// Cell (c, r), both counted from 1, is number (r - 1) * 80 + (c - 1).
using CellGrid = std::array<Cell, kScreenColumns * kScreenRows>;

// Row r is bit r - 1 of a set of rows.
inline constexpr std::uint32_t kEveryRow = (std::uint32_t{1} << kScreenRows) - 1;

// What the terminal is to show: the cells, and the text cursor, which is hidden when it lies
// outside the 80 x 25 cells. changedRows names the rows whose cells may differ from the frame
// given to the terminal before: the terminal compares only those. A frame made anew names every
// row; the console, which sees every cell it sets, names only the rows it wrote to.
struct Frame {
  CellGrid cells{};
  int cursorColumn = 1;
  int cursorRow = 1;
  std::uint32_t changedRows = kEveryRow;
};

enum class LeftButton : std::uint8_t { Unchanged, Pressed, Released };

// One mouse report: the pointer stands on this cell (1-based), and what the left button did.
// Other buttons and the wheel leave the left button Unchanged.
struct MouseReport {
  std::uint16_t column = 1;
  std::uint16_t row = 1;
  LeftButton left = LeftButton::Unchanged;
  friend bool operator==(MouseReport, MouseReport) = default;
};

struct InputEvent {
  enum class Kind : std::uint8_t {
    Key,    // code, extended: an extended key reaches the program as 0 and then code
    Mouse,  // mouse
    Break,  // Ctrl-C or SIGINT
    Quit,   // the terminal is gone or the program was told to end: status is the exit status
    // A typed character that gives no key: one the code page lacks, the glyph of a control
    // byte, bytes that are no UTF-8. The console answers it with a beep.
    Unmapped,
  };
  Kind kind = Kind::Key;
  std::uint8_t code = 0;
  bool extended = false;
  MouseReport mouse{};
  int status = 0;

  static InputEvent KeyCode(std::uint8_t c) { return {Kind::Key, c, false, {}, 0}; }
  static InputEvent ExtendedKey(std::uint8_t c) { return {Kind::Key, c, true, {}, 0}; }
  static InputEvent MouseMoved(MouseReport m) { return {Kind::Mouse, 0, false, m, 0}; }
  static InputEvent BreakKey() { return {Kind::Break, 0, false, {}, 0}; }
  static InputEvent QuitWith(int s) { return {Kind::Quit, 0, false, {}, s}; }
  static InputEvent UnmappedCharacter() { return {Kind::Unmapped, 0, false, {}, 0}; }
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Makes the terminal show the frame; a real terminal sends only what changed.
  virtual void Present(const Frame& frame) = 0;
  // Waits at most timeoutMs (-1: without limit, 0: not at all) for input and appends what
  // arrived. May return early with nothing, for instance after a resize or a signal.
  virtual void Poll(int timeoutMs, std::vector<InputEvent>& out) = 0;
  virtual void Beep() = 0;
  // A monotonic clock in milliseconds.
  virtual std::int64_t NowMs() = 0;
};

}  // namespace qelm::platform
