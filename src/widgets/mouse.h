// The mouse in text-screen terms: the cell under the pointer, the left button, and whether a
// left click (press and release) happened inside a rectangle of cells.
#pragma once

#include <cstdint>

namespace qelm::widgets {

// The pointer service's answer: button bits (bit 0 = left) and the position in pixels on a
// virtual screen where every cell is 8 by 8 pixels.
struct PointerAnswer {
  std::uint16_t buttons = 0;
  std::uint16_t pixelX = 0;
  std::uint16_t pixelY = 0;
};
PointerAnswer QueryPointerService();

// The cell of a pixel position: p / 8 rounded half up, plus 1 (not clamped to the screen).
constexpr std::uint16_t PixelToCell(std::uint16_t p) {
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(p) + 4) / 8 + 1);
}

bool MouseLeftDown();
std::uint16_t MousePixelX();
std::uint16_t MousePixelY();
std::uint16_t MouseColumn();
std::uint16_t MouseRow();
// True when the left button is seen held with the pointer inside the cells x1..x2, y1..y2
// (bounds included) and let go there; does not return before the button is released.
bool MouseClickedIn(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2);

}  // namespace qelm::widgets
