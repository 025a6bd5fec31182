#include "widgets/mouse.h"

#include "console/console.h"

namespace qelm::widgets {

namespace {

PointerAnswer Answer(const console::PointerState& s) {
  return PointerAnswer{static_cast<std::uint16_t>(s.leftDown ? 1 : 0),
                       static_cast<std::uint16_t>(8 * (s.column - 1)),
                       static_cast<std::uint16_t>(8 * (s.row - 1))};
}

// While the button is held the release is waited for by blocking on input briefly between
// queries, so that the wait neither burns the processor nor loses keys typed meanwhile.
bool LeftDownWhileWaiting() {
  return (Answer(console::QueryPointer(true)).buttons & 1) != 0;
}

bool Inside(std::uint16_t c, std::uint16_t r, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
            std::uint16_t y2) {
  return c >= x1 && c <= x2 && r >= y1 && r <= y2;
}

}  // namespace

PointerAnswer QueryPointerService() {
  return Answer(console::QueryPointer(false));
}

bool MouseLeftDown() {
  return (QueryPointerService().buttons & 1) != 0;
}
std::uint16_t MousePixelX() {
  return QueryPointerService().pixelX;
}
std::uint16_t MousePixelY() {
  return QueryPointerService().pixelY;
}
std::uint16_t MouseColumn() {
  return PixelToCell(MousePixelX());
}
std::uint16_t MouseRow() {
  return PixelToCell(MousePixelY());
}

bool MouseClickedIn(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
  std::uint16_t c = MouseColumn();
  std::uint16_t r = MouseRow();
  if (!Inside(c, r, x1, y1, x2, y2)) return false;
  if (!MouseLeftDown()) return false;
  while (LeftDownWhileWaiting()) {
  }
  c = MouseColumn();
  r = MouseRow();
  return Inside(c, r, x1, y1, x2, y2);
}

}  // namespace qelm::widgets
