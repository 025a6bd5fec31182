#include "platform/render.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp866.h"

namespace qelm::platform {
namespace {

using namespace std::string_view_literals;

// A terminal in memory: the renderer's bytes go in, the cells and the cursor come out.
class Screen {
 public:
  explicit Screen(int columns = 80, int rows = 25, bool autowrapOff = true)
      : vt_(vterm_new(rows, columns)), columns_(columns), rows_(rows) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<Screen*>(user)->cursorVisible_ = value->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    if (autowrapOff) Feed("\x1b[?7l");  // as the real terminal starts
  }
  ~Screen() { vterm_free(vt_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell At(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  char32_t CharAt(int column, int row) const {
    const char32_t c = At(column, row).chars[0];
    return c == 0 ? U' ' : c;
  }
  bool DefaultBackground(int column, int row) const {
    const VTermScreenCell cell = At(column, row);
    return VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
  }
  int CursorColumn() const { return Cursor().col + 1; }
  int CursorRow() const { return Cursor().row + 1; }
  bool CursorVisible() const { return cursorVisible_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // The text of a row, as UTF-8, blanks at the end cut off.
  std::string RowText(int row) const {
    std::u32string text;
    for (int c = 1; c <= columns_; ++c) text += CharAt(c, row);
    while (!text.empty() && text.back() == U' ') text.pop_back();
    std::string utf8;
    for (const char32_t c : text) cp866::AppendUtf8(utf8, c);
    return utf8;
  }

 private:
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int columns_, rows_;
  bool cursorVisible_ = true;
};

// The ANSI palette index that a DOS colour number is drawn in.
constexpr int kAnsiOfDos[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The text console's own colours, as 0xRRGGBB.
constexpr std::uint32_t kConsoleRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A cell's colour as the renderer means it: an ANSI palette index in 16 colours, the RGB value
// with a bit above it in true colour; -1 for anything else.
int Colour(const VTermColor& c) {
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}
int Want(int dosColour, ColourMode mode) {
  if (mode == ColourMode::TrueColour) return 0x1000000 | static_cast<int>(kConsoleRgb[dosColour]);
  return kAnsiOfDos[dosColour];
}

// Every cell of the frame against the screen; the first few differences as the failure text.
::testing::AssertionResult Shows(const Screen& screen, const Frame& frame,
                                 ColourMode mode = ColourMode::Sixteen) {
  std::string problems;
  int count = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell want = frame.cells[static_cast<std::size_t>((r - 1) * 80 + (c - 1))];
      const VTermScreenCell got = screen.At(c, r);
      const char32_t ch = screen.CharAt(c, r);
      const int fg = Colour(got.fg), bg = Colour(got.bg);
      const bool blink = got.attrs.blink != 0;
      if (ch != cp866::kGlyphs[want.ch] || fg != Want(want.attr & 15, mode) ||
          bg != Want((want.attr >> 4) & 7, mode) || blink != ((want.attr & 0x80) != 0) ||
          got.width != 1) {
        if (++count <= 5) {
          problems += "(" + std::to_string(c) + "," + std::to_string(r) + "): want U+" +
                      std::to_string(cp866::kGlyphs[want.ch]) + " attr " +
                      std::to_string(want.attr) + ", got U+" + std::to_string(ch) + " fg " +
                      std::to_string(fg) + " bg " + std::to_string(bg) + " blink " +
                      std::to_string(blink) + " width " + std::to_string(got.width) + "\n";
        }
      }
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " cells differ\n" << problems;
}

Cell& At(Frame& frame, int column, int row) {
  return frame.cells[static_cast<std::size_t>((row - 1) * 80 + (column - 1))];
}

void Fill(Frame& frame, int x1, int y1, int x2, int y2, std::uint8_t ch, std::uint8_t attr) {
  for (int r = y1; r <= y2; ++r) {
    for (int c = x1; c <= x2; ++c) At(frame, c, r) = Cell{ch, attr};
  }
}

void Put(Frame& frame, int column, int row, std::string_view text, std::uint8_t attr) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    At(frame, column + static_cast<int>(k), row) = Cell{static_cast<std::uint8_t>(text[k]), attr};
  }
}

void Highlight(Frame& frame, int x1, int x2, int row, std::uint8_t attr) {
  for (int c = x1; c <= x2; ++c) At(frame, c, row).attr = attr;
}

// Bytes that would act on the terminal by themselves: any C0 control but the ESC that starts
// one of the renderer's own CSI sequences, and DEL.
bool HasRawControl(std::string_view bytes) {
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const auto b = static_cast<unsigned char>(bytes[k]);
    if (b == 0x1B && k + 1 < bytes.size() && bytes[k + 1] == '[') continue;
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

constexpr std::uint8_t kFrameAttr = 0x1F, kTitleAttr = 0x1A, kAreaAttr = 0x17;
constexpr std::uint8_t kPlain = 31, kSelected = 78;
constexpr int kMenuColumn = 28, kMenuRow = 8, kMenuWidth = 23;
constexpr std::string_view kMenu[] = {" Записать новый вопрос"_cp,  " Просмотреть вопросы"_cp,
                                      " Выбрать активную тему "_cp, " Просмотр тестов"_cp,
                                      " Удалить вопрос"_cp,         " Выход"_cp};

// The main menu as the program paints it: a blue work area in a double frame, the title in the
// top row, a credit line in the bottom row, and a bar of six items, one highlighted.
Frame MenuScreen(int selected) {
  Frame f;
  Fill(f, 2, 2, 79, 24, ' ', kAreaAttr);
  Fill(f, 2, 1, 79, 1, 0xCD, kFrameAttr);
  Fill(f, 2, 25, 79, 25, 0xCD, kFrameAttr);
  Fill(f, 1, 2, 1, 24, 0xBA, kFrameAttr);
  Fill(f, 80, 2, 80, 24, 0xBA, kFrameAttr);
  At(f, 1, 1) = {0xC9, kFrameAttr};
  At(f, 80, 1) = {0xBB, kFrameAttr};
  At(f, 1, 25) = {0xC8, kFrameAttr};
  At(f, 80, 25) = {0xBC, kFrameAttr};
  Put(f, 15, 1, " Программа для создания вопросов к программе QELM "_cp, kTitleAttr);
  Put(f, 12, 25, "  qelm-edit: редактор вопросов и тем для программы QELM  "_cp, 0x17);
  for (int k = 0; k < 6; ++k) {
    Fill(f, kMenuColumn, kMenuRow + k, kMenuColumn + kMenuWidth - 1, kMenuRow + k, ' ', kPlain);
    Put(f, kMenuColumn, kMenuRow + k, kMenu[k], kPlain);
    Highlight(f, kMenuColumn, kMenuColumn + kMenuWidth - 1, kMenuRow + k,
              k == selected ? kSelected : kPlain);
  }
  f.cursorColumn = 2;  // parked below the screen: hidden
  f.cursorRow = 27;
  return f;
}

TEST(Renderer, FirstFrameOfTheMenuIsSmallAndRight) {
  Renderer renderer;
  Screen screen;
  const Frame f = MenuScreen(0);
  const std::string bytes = renderer.Render(f);
  screen.Feed(bytes);
  EXPECT_TRUE(Shows(screen, f));
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_LT(bytes.size(), 3072u);
  EXPECT_FALSE(screen.CursorVisible());
  EXPECT_FALSE(HasRawControl(bytes));
  ::testing::Test::RecordProperty("first_frame_bytes", static_cast<int>(bytes.size()));
  std::printf("first menu frame: %zu bytes\n", bytes.size());
  // Nothing changed, nothing sent.
  EXPECT_EQ(renderer.Render(f), "");
}

TEST(Renderer, MovingTheHighlightSendsTheTwoRowsOnly) {
  Renderer renderer;
  Screen screen;
  screen.Feed(renderer.Render(MenuScreen(0)));
  std::vector<std::size_t> sizes;
  // Down through all items and back up to the first.
  const int order[] = {1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 5, 0};
  for (const int sel : order) {
    const Frame f = MenuScreen(sel);
    const std::string bytes = renderer.Render(f);
    screen.Feed(bytes);
    EXPECT_TRUE(Shows(screen, f)) << "selected " << sel;
    EXPECT_LE(bytes.size(), 120u) << "selected " << sel;
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    sizes.push_back(bytes.size());
  }
  std::sort(sizes.begin(), sizes.end());
  std::printf("highlight moves: %zu to %zu bytes, median %zu\n", sizes.front(), sizes.back(),
              sizes[sizes.size() / 2]);
  ::testing::Test::RecordProperty("highlight_move_median_bytes",
                                  static_cast<int>(sizes[sizes.size() / 2]));
}

TEST(Renderer, ComparesOnlyTheRowsAFrameNamesUntilItIsToldToForget) {
  Renderer renderer;
  Frame f;
  f.cursorColumn = 0;
  renderer.Render(f);
  f.cells[2 * 80] = Cell{'A', 0x1F};  // row 3
  f.cells[4 * 80] = Cell{'B', 0x1F};  // row 5
  f.changedRows = 1u << 2;
  EXPECT_EQ(renderer.Render(f), "\x1b[3H\x1b[97;44mA");
  f.changedRows = 0;
  EXPECT_EQ(renderer.Render(f), "");
  renderer.Invalidate();
  const std::string all = renderer.Render(f);
  EXPECT_NE(all.find('A'), std::string::npos) << all;
  EXPECT_NE(all.find('B'), std::string::npos) << all;
}

TEST(Renderer, SendsTheShortestMovesAndAttributes) {
  Renderer renderer;
  Frame f;
  Fill(f, 1, 1, 80, 25, ' ', 0x1F);
  f.cursorColumn = 1;
  f.cursorRow = 26;
  const std::string first = renderer.Render(f);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[97;44m", 0), 0u) << first;

  struct Step {
    int column, row;
    Cell cell;
    std::string_view bytes;
  };
  const Step steps[] = {
      {1, 1, {'X', 0x1F}, "\x1b[HX"sv},
      {1, 7, {'X', 0x1F}, "\x1b[7HX"sv},
      {41, 12, {'X', 0x4E}, "\x1b[12;41H\x1b[93;41mX"sv},
      {42, 12, {'Y', 0x4E}, "Y"sv},  // the cursor stands there already
      {43, 12, {'Z', 0xCE}, "\x1b[5mZ"sv},
      {44, 12, {'W', 0x4E}, "\x1b[25mW"sv},
      {45, 12, {'V', 0x1F}, "\x1b[97;44mV"sv},
      {46, 12, {'U', 0x9E}, "\x1b[93;5mU"sv},
      {47, 12, {'T', 0x07}, "\x1b[0;37;40mT"sv},  // colours both change and blink goes off
      {80, 25, {0xDB, 0x07}, "\x1b[25;80H\xe2\x96\x88"sv},
  };
  for (const Step& s : steps) {
    At(f, s.column, s.row) = s.cell;
    EXPECT_EQ(renderer.Render(f), s.bytes) << s.column << "," << s.row;
  }

  // Two changed cells with one unchanged between: writing it again is cheaper than a move.
  At(f, 10, 5) = {'a', 0x1F};
  At(f, 12, 5) = {'c', 0x1F};
  EXPECT_EQ(renderer.Render(f), "\x1b[5;10H\x1b[97;44ma c");
  // A longer gap is crossed with a move forward.
  At(f, 10, 6) = {'a', 0x1F};
  At(f, 30, 6) = {'c', 0x1F};
  EXPECT_EQ(renderer.Render(f), "\x1b[6;10Ha\x1b[19Cc");
}

TEST(Renderer, ControlBytesShowAsGlyphsAndNeverReachTheTerminal) {
  Renderer renderer;
  Screen screen;
  Frame f;
  // All 256 bytes, in all 256 attributes, spread over the screen.
  for (int k = 0; k < 80 * 25; ++k) {
    f.cells[static_cast<std::size_t>(k)] =
        Cell{static_cast<std::uint8_t>(k % 256), static_cast<std::uint8_t>((k / 7) % 256)};
  }
  std::string bytes = renderer.Render(f);
  screen.Feed(bytes);
  EXPECT_TRUE(Shows(screen, f));
  EXPECT_FALSE(HasRawControl(bytes));

  // A cell holding ESC and the bytes of a sequence shows them, and nothing else moves.
  Put(f, 10, 10, "\x1b[2J\x1b[H\x07\x08\r\n\x7f"sv, 0x1E);
  bytes = renderer.Render(f);
  screen.Feed(bytes);
  EXPECT_TRUE(Shows(screen, f));
  EXPECT_FALSE(HasRawControl(bytes));
  EXPECT_EQ(screen.CharAt(10, 10), U'←');
  EXPECT_EQ(screen.CharAt(21, 10), U'⌂');
}

TEST(Renderer, TheLastCellDoesNotScroll) {
  // Also on a terminal that was left with autowrap on.
  for (const bool autowrapOff : {true, false}) {
    Renderer renderer;
    Screen screen(80, 25, autowrapOff);
    Frame f;
    for (int r = 1; r <= 25; ++r) Fill(f, 1, r, 80, r, static_cast<std::uint8_t>('A' + r), 0x07);
    f.cursorColumn = 0;
    screen.Feed(renderer.Render(f));
    EXPECT_TRUE(Shows(screen, f)) << autowrapOff;
    // Then the bottom-right cell alone, and a cell after it.
    At(f, 80, 25) = {'#', 0x4F};
    At(f, 1, 1) = {'@', 0x4F};
    screen.Feed(renderer.Render(f));
    EXPECT_TRUE(Shows(screen, f)) << autowrapOff;
  }
}

TEST(Renderer, ShowsTheCursorWhereTheFrameHasIt) {
  Renderer renderer;
  Screen screen;
  Frame f = MenuScreen(0);
  f.cursorColumn = 10;
  f.cursorRow = 5;
  screen.Feed(renderer.Render(f));
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.CursorColumn(), 10);
  EXPECT_EQ(screen.CursorRow(), 5);

  f.cursorColumn = 13;  // a short way along the row
  std::string bytes = renderer.Render(f);
  EXPECT_EQ(bytes, "\x1b[3C");
  screen.Feed(bytes);
  EXPECT_EQ(screen.CursorColumn(), 13);

  At(f, 20, 20) = {'x', 0x1E};  // a cell drawn elsewhere: the cursor comes back
  screen.Feed(renderer.Render(f));
  EXPECT_TRUE(Shows(screen, f));
  EXPECT_EQ(screen.CursorColumn(), 13);
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_TRUE(screen.CursorVisible());

  f.cursorRow = 26;  // below the screen: hidden
  bytes = renderer.Render(f);
  EXPECT_EQ(bytes, "\x1b[?25l");
  screen.Feed(bytes);
  EXPECT_FALSE(screen.CursorVisible());
  f.cursorColumn = 81;
  f.cursorRow = 1;
  EXPECT_EQ(renderer.Render(f), "");  // hidden already
}

TEST(Renderer, SmallTerminalGetsANoticeAndALargeOneEverythingAgain) {
  Renderer renderer;
  Screen screen;
  Frame f = MenuScreen(2);
  screen.Feed(renderer.Render(f));

  renderer.SetTerminalSize(79, 30);
  std::string bytes = renderer.Render(f);
  screen.Feed(bytes);
  EXPECT_EQ(screen.RowText(1), "Окно терминала должно быть не меньше 80×25 (сейчас 79×30)");
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(screen.RowText(r), "") << r;
  EXPECT_TRUE(screen.DefaultBackground(40, 12));
  EXPECT_FALSE(screen.CursorVisible());
  // Frames while it stays small send nothing; a new small size a new notice.
  f = MenuScreen(3);
  EXPECT_EQ(renderer.Render(f), "");
  renderer.SetTerminalSize(100, 20);
  screen.Feed(renderer.Render(f));
  EXPECT_EQ(screen.RowText(1), "Окно терминала должно быть не меньше 80×25 (сейчас 100×20)");

  renderer.SetTerminalSize(80, 25);
  bytes = renderer.Render(f);
  screen.Feed(bytes);
  EXPECT_TRUE(Shows(screen, f));
}

TEST(Renderer, LargerTerminalShowsTheScreenTopLeftInPlainSurroundings) {
  Renderer renderer;
  Screen screen(100, 30);
  renderer.SetTerminalSize(100, 30);
  Frame f = MenuScreen(0);
  // Stale colours from an earlier program must not leak into the outside area.
  screen.Feed("\x1b[45m");
  screen.Feed(renderer.Render(f));
  EXPECT_TRUE(Shows(screen, f));
  for (int r = 1; r <= 30; ++r) {
    for (int c = r <= 25 ? 81 : 1; c <= 100; ++c) {
      ASSERT_EQ(screen.CharAt(c, r), U' ') << c << "," << r;
      ASSERT_TRUE(screen.DefaultBackground(c, r)) << c << "," << r;
    }
  }
  // Writing the last column leaves the cursor in the outside area: the cursor needs a move.
  At(f, 80, 3) = {'x', 0x4F};
  f.cursorColumn = 80;
  f.cursorRow = 3;
  screen.Feed(renderer.Render(f));
  EXPECT_TRUE(Shows(screen, f));
  EXPECT_EQ(screen.CharAt(81, 3), U' ');
  EXPECT_EQ(screen.CursorColumn(), 80);
  EXPECT_EQ(screen.CursorRow(), 3);

  renderer.Invalidate();
  std::string bytes = renderer.Render(f);
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  screen.Feed(bytes);
  EXPECT_TRUE(Shows(screen, f));
}

// Many random changes, each rendered and checked against the frame: runs of blanks, gaps,
// attributes and blink in every mix.
TEST(Renderer, RandomChangesAlwaysGiveTheFrame) {
  std::mt19937 random(20240611);
  auto pick = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  Renderer renderer;
  Screen screen;
  Frame f = MenuScreen(0);
  screen.Feed(renderer.Render(f));
  const std::uint8_t attrs[] = {0x17, 0x1F, 0x4E, 0x9F, 0x07, 0xF0, 0x1A, 0x8C};
  for (int step = 0; step < 400; ++step) {
    const int changes = pick(1, 6);
    for (int k = 0; k < changes; ++k) {
      const int row = pick(1, 25), x1 = pick(1, 80), x2 = std::min(80, x1 + pick(0, 30));
      const std::uint8_t attr = attrs[pick(0, 7)];
      switch (pick(0, 3)) {
        case 0:
          Fill(f, x1, row, x2, row, static_cast<std::uint8_t>(pick(0, 1) * 32), attr);
          break;
        case 1:
          for (int c = x1; c <= x2; ++c)
            At(f, c, row) = {static_cast<std::uint8_t>(pick(0, 255)), attr};
          break;
        case 2:
          Highlight(f, x1, x2, row, attr);
          break;
        default:
          for (int c = x1; c <= x2; c += pick(1, 4))
            At(f, c, row).ch = static_cast<std::uint8_t>(pick(0, 255));
          break;
      }
    }
    f.cursorColumn = pick(0, 81);
    f.cursorRow = pick(1, 26);
    if (step % 97 == 0) renderer.Invalidate();
    const std::string bytes = renderer.Render(f);
    screen.Feed(bytes);
    ASSERT_TRUE(Shows(screen, f)) << "step " << step;
    ASSERT_FALSE(HasRawControl(bytes));
    const bool visible = f.cursorColumn >= 1 && f.cursorColumn <= 80 && f.cursorRow <= 25;
    ASSERT_EQ(screen.CursorVisible(), visible) << "step " << step;
    if (visible) {
      ASSERT_EQ(screen.CursorColumn(), f.cursorColumn) << "step " << step;
      ASSERT_EQ(screen.CursorRow(), f.cursorRow) << "step " << step;
    }
  }
}

// --- True colour ---

// The bytes with every 24-bit colour of an SGR written as the 16-colour code of the same text
// console colour; a colour that is none of the console's gives kNoConsoleColour, a control byte
// that the renderer never sends. Every other byte stays.
constexpr char kNoConsoleColour = '\x01';

std::string SixteenColourForm(std::string_view bytes) {
  auto console = [](int r, int g, int b) {
    for (int d = 0; d < 16; ++d) {
      if (kConsoleRgb[d] == static_cast<std::uint32_t>((r << 16) | (g << 8) | b)) return d;
    }
    return -1;
  };
  std::string out;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const std::size_t end = bytes.find_first_not_of("0123456789;", k + 2);
    if (bytes.substr(k, 2) != "\x1b[" || end == std::string_view::npos || bytes[end] != 'm') {
      out += bytes[k];
      continue;
    }
    std::vector<int> n;
    for (std::size_t p = k + 2; p <= end; ++p) {
      if (p == k + 2 || bytes[p - 1] == ';') n.push_back(0);
      if (bytes[p] >= '0' && bytes[p] <= '9') n.back() = n.back() * 10 + (bytes[p] - '0');
    }
    std::string params;
    for (std::size_t i = 0; i < n.size(); ++i) {
      if (!params.empty()) params += ';';
      if ((n[i] == 38 || n[i] == 48) && i + 4 < n.size() && n[i + 1] == 2) {
        const int d = console(n[i + 2], n[i + 3], n[i + 4]);
        const bool fg = n[i] == 38;
        if (d < 0 || (!fg && d > 7)) {
          params += kNoConsoleColour;
        } else {
          const int ansi = kAnsiOfDos[d];
          params += std::to_string(fg ? (ansi < 8 ? 30 + ansi : 90 + ansi - 8) : 40 + ansi);
        }
        i += 4;
      } else if (n[i] == 0 || n[i] == 5 || n[i] == 25) {
        params += std::to_string(n[i]);
      } else {
        params += kNoConsoleColour;  // a colour of the terminal's own, or anything else
      }
    }
    out += "\x1b[" + params + 'm';
    k = end;
  }
  return out;
}

TEST(Renderer, TrueColourSendsTheConsolesOwnColours) {
  Renderer renderer;
  renderer.SetColourMode(ColourMode::TrueColour);
  Frame f;
  Fill(f, 1, 1, 80, 25, ' ', 0x1F);
  f.cursorColumn = 1;
  f.cursorRow = 26;
  const std::string first = renderer.Render(f);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[38;2;255;255;255;48;2;0;0;170m", 0), 0u) << first;

  struct Step {
    int column;
    Cell cell;
    std::string_view bytes;
  };
  const Step steps[] = {
      {41, {'X', 0x4E}, "\x1b[12;41H\x1b[38;2;255;255;85;48;2;170;0;0mX"sv},
      {42, {'Y', 0x4A}, "\x1b[38;2;85;255;85mY"sv},  // the foreground alone
      {43, {'Z', 0x6A}, "\x1b[48;2;170;85;0mZ"sv},   // the background alone
      {44, {'W', 0xEA}, "\x1b[5mW"sv},               // blink stays SGR 5
      {45, {'V', 0x6A}, "\x1b[25mV"sv},
      {46, {'U', 0xF8}, "\x1b[38;2;85;85;85;48;2;170;170;170;5mU"sv},
      {47, {'T', 0x07}, "\x1b[0;38;2;170;170;170;48;2;0;0;0mT"sv},  // a reset is shorter
      {48, {'S', 0x70}, "\x1b[38;2;0;0;0;48;2;170;170;170mS"sv},
  };
  for (const Step& s : steps) {
    At(f, s.column, 12) = s.cell;
    EXPECT_EQ(renderer.Render(f), s.bytes) << s.column;
  }

  // Every byte in every attribute, and the changes of a long run, show in exactly those colours.
  Screen screen;
  for (int k = 0; k < 80 * 25; ++k) {
    f.cells[static_cast<std::size_t>(k)] =
        Cell{static_cast<std::uint8_t>(k % 256), static_cast<std::uint8_t>((k / 7) % 256)};
  }
  renderer.Invalidate();
  const std::string bytes = renderer.Render(f);
  screen.Feed(bytes);
  EXPECT_TRUE(Shows(screen, f, ColourMode::TrueColour));
  EXPECT_FALSE(HasRawControl(bytes));
  // No colour of the terminal's own, nor any other SGR.
  EXPECT_EQ(SixteenColourForm(bytes).find(kNoConsoleColour), std::string::npos);
}

TEST(Renderer, ChangingTheColourModeDrawsEverythingAgain) {
  Renderer renderer;
  Screen screen;
  const Frame f = MenuScreen(1);
  screen.Feed(renderer.Render(f));
  renderer.SetColourMode(ColourMode::TrueColour);
  std::string bytes = renderer.Render(f);
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  screen.Feed(bytes);
  EXPECT_TRUE(Shows(screen, f, ColourMode::TrueColour));
  renderer.SetColourMode(ColourMode::TrueColour);  // no change: nothing to send
  EXPECT_EQ(renderer.Render(f), "");
  renderer.SetColourMode(ColourMode::Sixteen);
  screen.Feed(renderer.Render(f));
  EXPECT_TRUE(Shows(screen, f));
}

// A highlight move on the menu needs, for each of its two rows, a cursor move, one SGR and the
// row's glyphs. In true colour only the colours are longer: the renderer sends the same moves,
// attributes and cells as in 16 colours.
TEST(Renderer, TrueColourHighlightMovesDifferOnlyInTheColours) {
  Renderer sixteen, truecolour;
  truecolour.SetColourMode(ColourMode::TrueColour);
  Screen screen;
  const std::string first = truecolour.Render(MenuScreen(0));
  screen.Feed(first);
  EXPECT_EQ(SixteenColourForm(first), sixteen.Render(MenuScreen(0)));
  for (const int sel : {1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 5, 0}) {
    const Frame f = MenuScreen(sel);
    const std::string a = sixteen.Render(f), b = truecolour.Render(f);
    screen.Feed(b);
    EXPECT_TRUE(Shows(screen, f, ColourMode::TrueColour)) << "selected " << sel;
    EXPECT_EQ(SixteenColourForm(b), a) << "selected " << sel;
  }
}

TEST(Renderer, TrueColourRandomChangesAlwaysGiveTheFrame) {
  Renderer renderer;
  renderer.SetColourMode(ColourMode::TrueColour);
  Screen screen;
  std::uint32_t state = 777;
  auto pick = [&state](int lo, int hi) {
    state = state * 1664525u + 1013904223u;
    return lo + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
  };
  Frame f = MenuScreen(0);
  screen.Feed(renderer.Render(f));
  for (int step = 0; step < 300; ++step) {
    for (int k = pick(1, 6); k > 0; --k) {
      const int row = pick(1, 25), x1 = pick(1, 80), x2 = std::min(80, x1 + pick(0, 30));
      const auto attr = static_cast<std::uint8_t>(pick(0, 255));
      if (pick(0, 1) == 0) {
        Fill(f, x1, row, x2, row, static_cast<std::uint8_t>(pick(0, 1) * 32), attr);
      } else {
        Highlight(f, x1, x2, row, attr);
      }
    }
    f.cursorColumn = pick(0, 81);
    f.cursorRow = pick(1, 26);
    const std::string bytes = renderer.Render(f);
    screen.Feed(bytes);
    ASSERT_TRUE(Shows(screen, f, ColourMode::TrueColour)) << "step " << step;
    ASSERT_FALSE(HasRawControl(bytes));
  }
}

// A fixed run of frames: the menu, its highlight going round, then changes of every kind drawn
// from a generator of our own (the same numbers with every standard library).
std::string FixedRunBytes(Renderer& renderer) {
  std::uint32_t state = 12345;
  auto pick = [&state](int lo, int hi) {
    state = state * 1664525u + 1013904223u;
    return lo + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
  };
  std::string all;
  Frame f = MenuScreen(0);
  all += renderer.Render(f);
  for (const int sel : {1, 2, 3, 4, 5, 0, 5, 4, 3, 2, 1, 0})
    all += renderer.Render(MenuScreen(sel));
  const std::uint8_t attrs[] = {0x17, 0x1F, 0x4E, 0x9F, 0x07, 0xF0, 0x1A, 0x8C, 0x70, 0x7F};
  for (int step = 0; step < 300; ++step) {
    for (int k = pick(1, 6); k > 0; --k) {
      const int row = pick(1, 25), x1 = pick(1, 80), x2 = std::min(80, x1 + pick(0, 30));
      const std::uint8_t attr = attrs[pick(0, 9)];
      switch (pick(0, 3)) {
        case 0:
          Fill(f, x1, row, x2, row, static_cast<std::uint8_t>(pick(0, 1) * 32), attr);
          break;
        case 1:
          for (int c = x1; c <= x2; ++c)
            At(f, c, row) = {static_cast<std::uint8_t>(pick(0, 255)), attr};
          break;
        case 2:
          Highlight(f, x1, x2, row, attr);
          break;
        default:
          for (int c = x1; c <= x2; c += pick(1, 4))
            At(f, c, row).ch = static_cast<std::uint8_t>(pick(0, 255));
          break;
      }
    }
    f.cursorColumn = pick(0, 81);
    f.cursorRow = pick(1, 26);
    if (step % 97 == 0) renderer.Invalidate();
    all += renderer.Render(f);
  }
  return all;
}

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211u;
  }
  return hash;
}

// The 16-colour drawing is what terminals without true colour have always been sent: the bytes
// of a fixed run of frames are pinned by their length and digest.
TEST(Renderer, SixteenColourBytesStayAsTheyWere) {
  Renderer renderer;
  const std::string bytes = FixedRunBytes(renderer);
  EXPECT_EQ(bytes.size(), 55820u);
  EXPECT_EQ(Fnv1a(bytes), 658698819608718314u);
}

}  // namespace
}  // namespace qelm::platform
