#include "widgets/choice_bar.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/console.h"
#include "platform/cp866.h"
#include "widgets/mouse.h"

namespace qelm::widgets {

namespace {

constexpr std::size_t kMaxItemString = 255;

struct ItemTable {
  std::array<std::string, kMaxItems> text;
  int count = 1;
};

ItemTable ParseItems(std::string_view items) {
  ItemTable t;
  for (const char ch : items.substr(0, kMaxItemString)) {
    if (ch == ';') {
      if (t.count == kMaxItems) break;
      ++t.count;
    } else {
      t.text[static_cast<std::size_t>(t.count - 1)] += ch;
    }
  }
  return t;
}

// The cells of item k (0-based): row, first and last column. An empty range (last < first)
// gives the item no area.
struct Area {
  int row, first, last;
};

}  // namespace

void HighlightCells(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                    std::uint8_t attr) {
  for (int c = x1; c <= x2; ++c) {
    for (int r = y1; r <= y2; ++r) {
      if (c < 1 || c > platform::kScreenColumns || r < 1 || r > platform::kScreenRows) continue;
      console::PutCell(c, r, console::CellAt(c, r).ch, attr);
    }
  }
}

void HideCursor() {
  console::MoveCursor(2, 27);
}

std::uint8_t ChoiceBar(bool horizontal, int x, int y, std::string_view items) {
  const ItemTable t = ParseItems(items);
  const int n = t.count;
  auto len = [&](int k) { return static_cast<int>(t.text[static_cast<std::size_t>(k)].size()); };

  std::array<Area, kMaxItems> areas{};
  if (horizontal) {
    int total = 0;
    for (int k = 0; k < n; ++k) total += len(k);
    console::SetWindow(x, y, x + total + 1, y + 1);
    int offset = 0;
    for (int k = 0; k < n; ++k) {
      console::WriteText(t.text[static_cast<std::size_t>(k)]);
      areas[static_cast<std::size_t>(k)] = Area{y, x + offset, x + offset + len(k) - 1};
      offset += len(k);
    }
  } else {
    int widest = 0;
    for (int k = 0; k < n; ++k) widest = std::max(widest, len(k));
    console::SetWindow(x, y, x + widest, y + n);
    for (int k = 0; k < n; ++k) {
      if (k + 1 < n) {
        console::WriteLine(t.text[static_cast<std::size_t>(k)]);
      } else {
        console::WriteText(t.text[static_cast<std::size_t>(k)]);
      }
      // A row is highlighted, and takes clicks, over the whole width of the bar.
      areas[static_cast<std::size_t>(k)] = Area{y + k, x, x + widest - 1};
    }
  }
  HideCursor();

  const std::uint8_t back = horizontal ? 75 : 72;     // Left, Up
  const std::uint8_t forward = horizontal ? 77 : 80;  // Right, Down
  int sel = 0;
  bool done = false;
  // The items are shown with their highlight from the first frame on, not only after the
  // first look at the keyboard. Nothing else writes to the screen while the bar waits, so only
  // the items whose highlight changed since the last paint need their cells set again: the one
  // that was selected and the one that is.
  auto highlight = [&](int k) {
    const Area& a = areas[static_cast<std::size_t>(k)];
    if (a.last < a.first) return;
    HighlightCells(static_cast<std::uint16_t>(a.first), static_cast<std::uint16_t>(a.row),
                   static_cast<std::uint16_t>(a.last), static_cast<std::uint16_t>(a.row),
                   k == sel ? kSelectedAttr : kPlainAttr);
  };
  int painted = -2;  // the selection the cells show; -2 before the first paint
  auto paint = [&] {
    if (painted == -2) {
      for (int k = 0; k < n; ++k) highlight(k);
    } else if (sel != painted) {
      if (painted >= 0) highlight(painted);
      if (sel >= 0) highlight(sel);
    }
    painted = sel;
  };
  paint();
  // The pointer as it is now: a click made before the bar was there does not choose an item.
  console::CatchUpPointer();
  while (!done) {
    if (console::KeyPressed()) {
      const std::uint8_t key = console::ReadKey();
      if (key == 27) {
        done = true;
        sel = -1;
      } else if (key == back) {
        sel = sel == 0 ? n - 1 : sel - 1;
      } else if (key == forward) {
        sel = sel == n - 1 ? 0 : sel + 1;
      } else if (key == 13) {
        done = true;
      }
    }
    // A highlight moved by a key goes out with the first look at the pointer below.
    paint();
    for (int k = 0; k < n; ++k) {
      const Area& a = areas[static_cast<std::size_t>(k)];
      if (a.last < a.first) continue;
      if (MouseClickedIn(static_cast<std::uint16_t>(a.first), static_cast<std::uint16_t>(a.row),
                         static_cast<std::uint16_t>(a.last), static_cast<std::uint16_t>(a.row))) {
        sel = k;
        done = true;
      }
    }
  }
  paint();  // the item a click chose
  return static_cast<std::uint8_t>(sel + 1);
}

bool AskYesNo(int x, int y) {
  for (;;) {
    const std::uint8_t r = ChoiceBar(kHorizontal, x, y, "  Да  ;  Нет "_cp);
    if (r == 1 || r == 2) return r == 1;
  }
}

}  // namespace qelm::widgets
