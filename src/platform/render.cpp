#include "platform/render.h"

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "platform/cp866.h"

namespace qelm::platform {

// The SGR parameters of each text-screen colour: foregrounds 0 to 15, backgrounds 0 to 7.
struct Palette {
  std::array<std::string, 16> foreground;
  std::array<std::string, 8> background;
};

namespace {

constexpr int kSgrUnknown = -1;
constexpr int kSgrDefault = -2;  // after SGR 0: the terminal's own colours, no blink

// Gaps of unchanged cells longer than this are never worth rewriting: a cursor move costs at
// most a few bytes more than the gap.
constexpr int kMaxRewriteGap = 6;
// Blank runs shorter than this are never worth an ECH.
constexpr int kMinEraseRun = 4;

bool Blinks(int attr) {
  return (attr & 0x80) != 0;
}

// The terminal's own 16 colours, in ANSI order (red first) where the text screen counts blue
// first; bright foregrounds are 90 to 97.
Palette MakeSixteenColours() {
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  Palette p;
  for (int c = 0; c < 16; ++c) {
    p.foreground[static_cast<std::size_t>(c)] =
        std::to_string(((c & 8) != 0 ? 90 : 30) + kAnsi[c & 7]);
  }
  for (int c = 0; c < 8; ++c)
    p.background[static_cast<std::size_t>(c)] = std::to_string(40 + kAnsi[c]);
  return p;
}

// The text console's own colours, whatever the terminal's theme, as 24-bit colours.
Palette MakeTrueColours() {
  static constexpr std::uint32_t kRgb[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  auto rgb = [](int c) {
    const std::uint32_t v = kRgb[c];
    return ";2;" + std::to_string(v >> 16) + ';' + std::to_string((v >> 8) & 0xFF) + ';' +
           std::to_string(v & 0xFF);
  };
  Palette p;
  for (int c = 0; c < 16; ++c) p.foreground[static_cast<std::size_t>(c)] = "38" + rgb(c);
  for (int c = 0; c < 8; ++c) p.background[static_cast<std::size_t>(c)] = "48" + rgb(c);
  return p;
}

const Palette& PaletteOf(ColourMode mode) {
  static const Palette sixteen = MakeSixteenColours();
  static const Palette trueColours = MakeTrueColours();
  return mode == ColourMode::TrueColour ? trueColours : sixteen;
}

const std::string& Foreground(const Palette& p, int attr) {
  return p.foreground[static_cast<std::size_t>(attr & 0x0F)];
}
const std::string& Background(const Palette& p, int attr) {
  return p.background[static_cast<std::size_t>((attr >> 4) & 7)];
}

constexpr std::array<int, 256> MakeGlyphLengths() {
  std::array<int, 256> lengths{};
  for (std::size_t b = 0; b < 256; ++b) {
    const char32_t c = cp866::kGlyphs[b];
    lengths[b] = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
  }
  return lengths;
}
constexpr std::array<int, 256> kGlyphLength = MakeGlyphLengths();

bool IsBlank(Cell cell) {
  return cp866::kGlyphs[cell.ch] == U' ';
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, r.ptr);
}

int Digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// The SGR that turns attribute from into to: the changed parts alone, or everything after a
// reset (no reset after SGR 0), whichever is shorter; everything when from is not known.
struct SgrPlan {
  bool full = true;
  bool foreground = true, background = true, blink = true;  // the parts a delta sends
  std::size_t length = 0;  // of the parameters, without the ESC [ and the final m
};

SgrPlan PlanSgr(const Palette& p, int from, int to) {
  const std::size_t foreground = Foreground(p, to).size(), background = Background(p, to).size();
  SgrPlan full;
  full.length = (from != kSgrDefault ? 2 : 0) + foreground + 1 + background + (Blinks(to) ? 2 : 0);
  if (from < 0) return full;
  SgrPlan delta;
  delta.full = false;
  delta.foreground = (from & 0x0F) != (to & 0x0F);
  delta.background = (from & 0x70) != (to & 0x70);
  delta.blink = Blinks(from) != Blinks(to);
  const std::size_t parts = delta.foreground + delta.background + delta.blink;
  delta.length = (delta.foreground ? foreground : 0) + (delta.background ? background : 0) +
                 (delta.blink ? (Blinks(to) ? 1 : 2) : 0) + (parts > 0 ? parts - 1 : 0);
  return delta.length < full.length ? delta : full;
}

void AppendSgr(const Palette& p, std::string& out, int from, int to) {
  if (from == to) return;
  const SgrPlan plan = PlanSgr(p, from, to);
  out += "\x1b[";
  if (plan.full) {
    if (from != kSgrDefault) out += "0;";
    out += Foreground(p, to);
    out += ';';
    out += Background(p, to);
    if (Blinks(to)) out += ";5";
  } else {
    const char* separator = "";
    auto add = [&](std::string_view parameter) {
      out += separator;
      out += parameter;
      separator = ";";
    };
    if (plan.foreground) add(Foreground(p, to));
    if (plan.background) add(Background(p, to));
    if (plan.blink) add(Blinks(to) ? "5" : "25");
  }
  out += 'm';
}

int SgrCost(const Palette& p, int from, int to) {
  return from == to ? 0 : static_cast<int>(PlanSgr(p, from, to).length) + 3;
}

void AppendCup(std::string& out, int column, int row) {
  out += "\x1b[";
  if (row != 1 || column != 1) AppendNumber(out, row);
  if (column != 1) {
    out += ';';
    AppendNumber(out, column);
  }
  out += 'H';
}

int CupCost(int column, int row) {
  if (row == 1 && column == 1) return 3;
  return 3 + Digits(row) + (column != 1 ? 1 + Digits(column) : 0);
}

void AppendCuf(std::string& out, int n) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += 'C';
}

int CufCost(int n) {
  return 3 + (n != 1 ? Digits(n) : 0);
}

Cell At(const CellGrid& grid, int column, int row) {
  return grid[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}

bool OnScreen(int column, int row) {
  return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
}

}  // namespace

void Renderer::SetTerminalSize(int columns, int rows) {
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  noticeShown_ = false;
  valid_ = false;
}

Renderer::Renderer() : palette_(&PaletteOf(colourMode_)) {}

void Renderer::SetColourMode(ColourMode mode) {
  if (mode == colourMode_) return;
  colourMode_ = mode;
  palette_ = &PaletteOf(mode);
  Invalidate();
}

void Renderer::Invalidate() {
  valid_ = false;
  noticeShown_ = false;
  cursorColumn_ = cursorRow_ = 0;
  sgrAttr_ = kSgrUnknown;
  cursorVisible_ = -1;
}

const std::string& Renderer::Render(const Frame& frame) {
  // One buffer for every render, so that a key's few changed rows cost no allocation.
  std::string& out = out_;
  out.clear();
  if (columns_ < kScreenColumns || rows_ < kScreenRows) {
    if (noticeShown_) return out;
    out = "\x1b[0m\x1b[H\x1b[2J";
    out += "Окно терминала должно быть не меньше 80×25 (сейчас ";
    AppendNumber(out, columns_);
    out += "×";
    AppendNumber(out, rows_);
    out += ")";
    if (cursorVisible_ != 0) out += "\x1b[?25l";
    cursorVisible_ = 0;
    noticeShown_ = true;
    valid_ = false;
    sgrAttr_ = kSgrDefault;
    cursorColumn_ = cursorRow_ = 0;
    return out;
  }

  const bool all = !valid_;
  if (all) {
    // The whole terminal in its own colours first, so that the area past the 80 x 25 cells of a
    // larger terminal stays plain.
    out = "\x1b[0m\x1b[H\x1b[2J";
    sgrAttr_ = kSgrDefault;
    cursorColumn_ = cursorRow_ = 1;
  }
  // A full draw writes every row; otherwise only the rows the frame names can differ from what
  // the terminal shows.
  for (std::uint32_t rows = all ? kEveryRow : frame.changedRows & kEveryRow; rows != 0;
       rows &= rows - 1) {
    const int row = std::countr_zero(rows) + 1;
    // A row named may still be as shown: one comparison of the whole row's bytes tells so.
    static_assert(sizeof(Cell) == 2, "a cell is its two bytes");
    const auto first = static_cast<std::size_t>((row - 1) * kScreenColumns);
    if (!all &&
        std::memcmp(&shown_[first], &frame.cells[first], kScreenColumns * sizeof(Cell)) == 0) {
      continue;
    }
    // The memcmp above found a difference, so a row that is not drawn whole has a dirty cell.
    RowFlags dirty{};
    const Cell* was = &shown_[first];
    const Cell* now = &frame.cells[first];
    for (std::size_t k = 0; k < kScreenColumns; ++k) {
      dirty[k + 1] =
          all || std::bit_cast<std::uint16_t>(was[k]) != std::bit_cast<std::uint16_t>(now[k]);
    }
    DrawRow(frame, row, dirty, out);
  }
  valid_ = true;

  const int column = frame.cursorColumn, row = frame.cursorRow;
  if (OnScreen(column, row)) {
    if (cursorColumn_ != column || cursorRow_ != row) {
      if (cursorRow_ == row && cursorColumn_ != 0 && cursorColumn_ < column &&
          CufCost(column - cursorColumn_) < CupCost(column, row)) {
        AppendCuf(out, column - cursorColumn_);
      } else {
        AppendCup(out, column, row);
      }
      cursorColumn_ = column;
      cursorRow_ = row;
    }
    if (cursorVisible_ != 1) out += "\x1b[?25h";
    cursorVisible_ = 1;
  } else {
    if (cursorVisible_ != 0) out += "\x1b[?25l";
    cursorVisible_ = 0;
  }
  return out;
}

const Palette& Renderer::Colours() const {
  return *palette_;
}

void Renderer::DrawRow(const Frame& frame, int row, const RowFlags& changed, std::string& out) {
  RowFlags dirty = changed;
  auto nextDirty = [&dirty](int from) {
    while (from <= kScreenColumns && !dirty[static_cast<std::size_t>(from)]) ++from;
    return from;
  };
  for (int column = nextDirty(1); column <= kScreenColumns; column = nextDirty(column + 1)) {
    if (cursorColumn_ != column || cursorRow_ != row) MoveTo(frame, column, row, out);
    if (IsBlank(At(frame.cells, column, row)) && TryErase(frame, row, dirty, out)) continue;
    WriteCell(At(frame.cells, column, row), out);
    dirty[static_cast<std::size_t>(column)] = false;
  }
}

void Renderer::WriteCell(Cell cell, std::string& out) {
  if (sgrAttr_ != cell.attr) {
    AppendSgr(Colours(), out, sgrAttr_, cell.attr);
    sgrAttr_ = cell.attr;
  }
  cp866::AppendGlyphUtf8(out, cell.ch);
  shown_[static_cast<std::size_t>((cursorRow_ - 1) * kScreenColumns + (cursorColumn_ - 1))] = cell;
  // Autowrap is off: after the last column the cursor stays there on an 80-column terminal
  // and moves on past it on a wider one. Either way the next cell needs a move.
  if (cursorColumn_ == kScreenColumns) {
    cursorColumn_ = cursorRow_ = 0;
  } else {
    ++cursorColumn_;
  }
}

int Renderer::MoveCost(const Frame& frame, int from, int column, int row, int sgr) const {
  const int attr = At(frame.cells, column, row).attr;
  int best = std::min(CupCost(column, row), CufCost(column - from)) + SgrCost(Colours(), sgr, attr);
  if (column - from <= kMaxRewriteGap) {
    int rewrite = 0;
    for (int c = from; c < column; ++c) {
      const Cell cell = At(frame.cells, c, row);
      rewrite += SgrCost(Colours(), sgr, cell.attr) + kGlyphLength[cell.ch];
      sgr = cell.attr;
    }
    best = std::min(best, rewrite + SgrCost(Colours(), sgr, attr));
  }
  return best;
}

void Renderer::MoveTo(const Frame& frame, int column, int row, std::string& out) {
  if (cursorColumn_ == column && cursorRow_ == row) return;
  if (cursorRow_ != row || cursorColumn_ == 0 || cursorColumn_ > column) {
    AppendCup(out, column, row);
    cursorColumn_ = column;
    cursorRow_ = row;
    return;
  }
  const int attr = At(frame.cells, column, row).attr;
  const int gap = column - cursorColumn_;
  const int jump =
      std::min(CupCost(column, row), CufCost(gap)) + SgrCost(Colours(), sgrAttr_, attr);
  if (gap <= kMaxRewriteGap && MoveCost(frame, cursorColumn_, column, row, sgrAttr_) < jump) {
    // The cells in between show what the frame holds already: writing them again is cheaper.
    while (cursorColumn_ < column) WriteCell(At(frame.cells, cursorColumn_, row), out);
    return;
  }
  if (CufCost(gap) < CupCost(column, row)) {
    AppendCuf(out, gap);
  } else {
    AppendCup(out, column, row);
  }
  cursorColumn_ = column;
}

bool Renderer::TryErase(const Frame& frame, int row, RowFlags& dirty, std::string& out) {
  const int start = cursorColumn_;
  const Cell first = At(frame.cells, start, row);
  // ECH clears with the current colours but without blink, so blinking blanks are written.
  if (!IsBlank(first) || Blinks(first.attr)) return false;
  int end = start;  // one past the run of blanks alike
  int lastDirty = start;
  while (end <= kScreenColumns && IsBlank(At(frame.cells, end, row)) &&
         At(frame.cells, end, row).attr == first.attr) {
    if (dirty[static_cast<std::size_t>(end)]) lastDirty = end;
    ++end;
  }
  const int n = lastDirty - start + 1;
  if (n < kMinEraseRun) return false;
  int next = lastDirty + 1;
  while (next <= kScreenColumns && !dirty[static_cast<std::size_t>(next)]) ++next;

  int erase = 3 + Digits(n);
  int write = n;
  if (next <= kScreenColumns) {
    erase += MoveCost(frame, start, next, row, first.attr);
    write += MoveCost(frame, lastDirty + 1, next, row, first.attr);
  }
  if (erase >= write) return false;

  AppendSgr(Colours(), out, sgrAttr_, first.attr);
  sgrAttr_ = first.attr;
  out += "\x1b[";
  AppendNumber(out, n);
  out += 'X';
  for (int c = start; c <= lastDirty; ++c) {
    shown_[static_cast<std::size_t>((row - 1) * kScreenColumns + (c - 1))] =
        At(frame.cells, c, row);
    dirty[static_cast<std::size_t>(c)] = false;
  }
  return true;
}

}  // namespace qelm::platform
