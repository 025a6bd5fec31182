// Works out the bytes that bring a terminal from the picture it shows to a new frame: cursor
// moves, SGR attributes and UTF-8 text, only for the cells that changed.
//
// Colours go out in one of two ways. By default as the terminal's 16 colours (SGR 30-37, 90-97
// and 40-47), which the user's theme decides; on a terminal with true colour as the text
// console's own 16 colours in 24-bit SGR (38;2;r;g;b and 48;2;r;g;b), the same on every theme.
// Blink is SGR 5 either way.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal.h"

namespace qelm::platform {

enum class ColourMode : std::uint8_t { Sixteen, TrueColour };

struct Palette;

class Renderer {
 public:
  Renderer();
  // How colours are sent; a change draws everything again at the next Render.
  void SetColourMode(ColourMode mode);
  ColourMode colourMode() const { return colourMode_; }
  // The terminal's size; smaller than 80 x 25 shows a one-line notice instead of the screen.
  void SetTerminalSize(int columns, int rows);
  bool TooSmall() const { return columns_ < kScreenColumns || rows_ < kScreenRows; }
  // Forget what the terminal shows: the next Render draws everything.
  void Invalidate();
  // The bytes that show frame, given what was rendered before: of its cells only the rows it
  // names as changed are compared (every row after Invalidate). They stay valid until the next
  // Render.
  const std::string& Render(const Frame& frame);

 private:
  using RowFlags = std::array<bool, kScreenColumns + 2>;  // indexed by column, 1 to 80

  void DrawRow(const Frame& frame, int row, const RowFlags& dirty, std::string& out);
  // Brings the cursor to (column, row), where a cell of attribute attr is to be written, the
  // cheapest way: a cursor move, or rewriting the unchanged cells in between.
  void MoveTo(const Frame& frame, int column, int row, std::string& out);
  // What MoveTo would cost from (from, row) with the terminal drawing in attribute sgr,
  // including the SGR that the cell at column then needs.
  int MoveCost(const Frame& frame, int from, int column, int row, int sgr) const;
  // Clears a run of blank cells from the cursor with ECH when that is cheaper than writing
  // them; the cursor stays. Returns whether it did.
  bool TryErase(const Frame& frame, int row, RowFlags& dirty, std::string& out);
  void WriteCell(Cell cell, std::string& out);
  const Palette& Colours() const;

  CellGrid shown_{};
  bool valid_ = false;
  int columns_ = 80, rows_ = 25;
  int cursorColumn_ = 0, cursorRow_ = 0;  // where the terminal's cursor stands; 0 = unknown
  int sgrAttr_ = -1;  // the attribute the terminal draws with; -1 = unknown, -2 = SGR 0 defaults
  int cursorVisible_ = -1;  // -1 = unknown
  bool noticeShown_ = false;
  ColourMode colourMode_ = ColourMode::Sixteen;
  const Palette* palette_;  // colourMode_'s
  std::string out_;         // what Render gives back
};

}  // namespace qelm::platform
