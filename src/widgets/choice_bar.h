// The one selection widget: a row or a column of items, one highlighted, moved with the arrow
// keys, taken with Enter or a click, refused with Esc.
#pragma once

#include <cstdint>
#include <string_view>

namespace qelm::widgets {

inline constexpr bool kHorizontal = true;
inline constexpr bool kVertical = false;

inline constexpr std::uint8_t kPlainAttr = 31;     // white on blue
inline constexpr std::uint8_t kSelectedAttr = 78;  // yellow on red
inline constexpr int kMaxItems = 25;

// items: texts separated by ";" (nothing trimmed; at most 25 items). The bar is written at
// (x, y) in the current text attribute. Returns the number of the item taken, from 1, or 0
// for Esc.
std::uint8_t ChoiceBar(bool horizontal, int x, int y, std::string_view items);
// "  Да  " or "  Нет ": insists on one of them (Esc draws the bar again).
bool AskYesNo(int x, int y);
// Sets the attribute of the cells x1..x2, y1..y2 and leaves their characters.
void HighlightCells(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                    std::uint8_t attr);
// Parks the text cursor below the visible rows.
void HideCursor();

}  // namespace qelm::widgets
