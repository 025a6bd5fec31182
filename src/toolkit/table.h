// Aligned tables for a terminal: a heading row and rows of cells in columns two blanks apart,
// fitted into the terminal's width by cutting long texts with "…", never wrapped. Texts are UTF-8
// whose every character takes one cell, as the glyphs of the code page do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/output.h"

namespace qelm::toolkit {

// The width of a UTF-8 text on a terminal: one cell for each character.
std::size_t TextWidth(std::string_view utf8);

// The text cut to at most width cells; a text that is cut ends in "…" (in its last cell).
std::string FitText(std::string_view utf8, std::size_t width);

enum class Align : std::uint8_t { Left, Right };

struct TableColumn {
  std::string_view heading;
  Align align = Align::Left;
  // When the table is too wide, the columns of the lowest order give first, the widest of
  // them first, down to a few cells each and never below their heading; then those of the next
  // order. 0: never cut (numbers).
  int cutOrder = 1;
  // Given whole when its order comes: left out of the table rather than cut (a number, a time,
  // whose cut text would say nothing).
  bool dropped = false;
};

using TableRow = std::vector<std::string>;

// The width of a column left out.
inline constexpr std::size_t kLeftOut = static_cast<std::size_t>(-1);

// The widths of the columns: each as wide as its widest cell or heading; when width > 0 and the
// whole is wider, the columns that may give are narrowed, or left out (kLeftOut), in their cut
// order; room that a column left out frees goes back to the columns cut before, those of the
// highest order first.
std::vector<std::size_t> FitColumns(const std::vector<TableColumn>& columns,
                                    const std::vector<TableRow>& rows, std::size_t width);

// Writes the heading and the rows, each line ended by LF; a cut cell has no blanks before its
// "…". When width > 0 the table is fitted
// into it, and a line that is still wider (a terminal too narrow for the columns that are not
// cut) is cut at the width.
void WriteTable(Output& out, const std::vector<TableColumn>& columns,
                const std::vector<TableRow>& rows, std::size_t width);

}  // namespace qelm::toolkit
