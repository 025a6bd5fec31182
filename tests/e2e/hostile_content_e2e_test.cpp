// Texts from files that hold terminal control sequences, control bytes and every kind of high
// byte: each screen shows them as the glyphs of their code page 866 bytes, and nothing of them
// reaches the terminal as a control: its title, modes, colours and screen stay the program's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "platform/cp866.h"

namespace qelm::e2e {
namespace {

constexpr int kPatientMs = 20000;

using namespace std::string_literals;

// Erase the screen, leave the alternate screen, set the title (OSC ended by BEL), reset the
// terminal, show the cursor, ask for the cursor position, set red reverse colours, 8-bit CSI and
// OSC introducers with an 8-bit string end, NUL, shift out and in, DEL, and high bytes; sixty
// cells on the screen, the BEL taking none. Its ';' would split an answers line.
const std::string kHostile =
    "<\x1b[2J\x1b[?1049l\x1b]0;pwned\a\x1b"
    "c\x1b[?25h\x1b[6n\x1b[31;7m"
    "\x9b?1000l\x9d"
    "2;x\x9c\0\x0e\x0f\x7f\x80\xff>"s;
// For the correct answer, which ends at the first ';'.
const std::string kHostileNoSemicolon =
    "{\x1b[?1000l\x1b[?1003l\x1b"
    "c\a\x1b[5n\x1b]2\x1b\\"
    "\x9b"
    "2J\0\x1b[?1049l\x90q\x9c\xf0\xfe}"s;

// The glyphs, one per cell, that a text shows as: the BEL only beeps.
std::vector<std::string> Glyphs(std::string_view cp866Text) {
  std::vector<std::string> cells;
  for (const char c : cp866Text) {
    if (c != '\a') cells.push_back(cp866::ToUtf8(std::string_view(&c, 1)));
  }
  return cells;
}

// The first thing in the program's output that is not in its own vocabulary: text as UTF-8 of
// printable characters, BEL (a beep), the cursor moves, erasing and colour sequences the
// renderer sends, and the modes it sets and resets. Empty when there is none.
std::string ForeignOutput(std::string_view raw) {
  static const std::vector<std::string_view> kModes = {"1049", "7",    "1000", "1002",
                                                       "1003", "1006", "25"};
  auto at = [&raw](std::size_t i, const char* what) {
    char where[48];
    std::snprintf(where, sizeof where, " at byte %zu: ", i);
    const std::size_t from = i >= 16 ? i - 16 : 0;
    return std::string(what) + where + Printable(raw.substr(from, 40));
  };
  for (std::size_t i = 0; i < raw.size();) {
    const auto b = static_cast<unsigned char>(raw[i]);
    if (b == 0x1b) {
      if (i + 1 >= raw.size() || raw[i + 1] != '[') return at(i, "an escape that is no CSI");
      std::size_t j = i + 2;
      const bool priv = j < raw.size() && raw[j] == '?';
      if (priv) ++j;
      const std::size_t params = j;
      while (j < raw.size() && ((raw[j] >= '0' && raw[j] <= '9') || raw[j] == ';')) ++j;
      if (j >= raw.size()) return at(i, "a cut off CSI");
      const std::string_view p = raw.substr(params, j - params);
      const char final = raw[j];
      bool known;
      if (priv) {
        known = (final == 'h' || final == 'l') &&
                std::find(kModes.begin(), kModes.end(), p) != kModes.end();
      } else {
        known = final == 'm' || final == 'H' || final == 'C' || final == 'X' ||
                (final == 'J' && p == "2");
      }
      if (!known) return at(i, "a foreign CSI");
      i = j + 1;
      continue;
    }
    if (b == '\a' || (b >= 0x20 && b < 0x7f)) {
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t length = b >= 0x80 ? cp866::DecodeUtf8(raw, i, c) : 0;
    if (length == 0) return at(i, b >= 0x80 ? "bytes that are no UTF-8" : "a control byte");
    if (c < 0xA0) return at(i, "a C1 control as UTF-8");
    i += length;
  }
  return {};
}

// Where a text is expected: its first cell, the columns its window wraps between, and its
// colours (text-screen colours).
struct Shown {
  const char* what;
  int column, row;
  std::string cp866Text;
  int fg, bg;
  int left = 2, right = 79;
};

struct Step {
  std::string keys;
  int row;                    // then wait until this row holds
  std::string_view waitText;  // this text
};

struct HostileScreen {
  const char* name;
  std::vector<Step> steps;  // from the menu to the screen
  std::vector<Shown> shown;
  std::string leave;  // keys from the screen back to the menu
  friend void PrintTo(const HostileScreen& h, std::ostream* os) { *os << h.name; }
};

class HostileContentTest : public EditorTest, public ::testing::WithParamInterface<HostileScreen> {
 protected:
  void WriteBank() {
    WriteFile("tems/666.tem", "Name tem: " + kHostile + "\r\n@New Vopros@\r\n" + kHostile + "\r\n" +
                                  kHostileNoSemicolon + ";" + kHostile + "\r\n");
    WriteFile("user/2506.txt", kHostile + "\r\nName tem: " + kHostile + "\r\n" +
                                   kHostileNoSemicolon + "\r\n10:00\r\n2\r\n1\r\n1\r\n" + kHostile +
                                   "\r\n");
  }

  // The terminal in the state the program put it in, untouched by the texts it showed.
  void ExpectTerminalUntouched() {
    const PtySession& s = session_;
    EXPECT_FALSE(s.Title().has_value()) << "title set to " << Printable(*s.Title());
    EXPECT_FALSE(s.IconName().has_value()) << "icon name set to " << Printable(*s.IconName());
    EXPECT_FALSE(s.ScreenReversed());
    EXPECT_EQ(ForeignOutput(s.RawOutput()), "");
  }

  void ExpectShown(const Shown& where) {
    const std::vector<std::string> glyphs = Glyphs(where.cp866Text);
    int column = where.column, row = where.row;
    std::string expected, got;
    bool coloured = true;
    for (const std::string& glyph : glyphs) {
      expected += glyph;
      const ScreenCell cell = session_.CellAt(column, row);
      got += cell.ch;
      coloured = coloured && cell.fg == AnsiColour(where.fg) && cell.bg == AnsiColour(where.bg) &&
                 !cell.reverse;
      if (++column > where.right) {
        column = where.left;
        ++row;
      }
    }
    EXPECT_EQ(got, expected) << where.what;
    EXPECT_TRUE(coloured) << where.what << " not in its colours";
  }
};

TEST_P(HostileContentTest, ShowsControlBytesAsGlyphsAndLeavesTheTerminalAlone) {
  const HostileScreen& screen = GetParam();
  ASSERT_NO_FATAL_FAILURE(WriteBank());
  ASSERT_NO_FATAL_FAILURE(StartEditor());
  PtySession& s = session_;
  ASSERT_TRUE(s.WaitFor(MainMenuDrawn, kPatientMs));
  for (const Step& step : screen.steps) {
    ASSERT_TRUE(s.Send(step.keys));
    if (!s.WaitForText(step.row, step.waitText, kPatientMs)) {
      ExpectTerminalUntouched();  // the likeliest reason
      FAIL() << "no \"" << step.waitText << "\" on row " << step.row;
    }
  }
  // The screen is drawn in one piece before the program waits: the last text is there.
  ASSERT_TRUE(s.WaitFor(
      [&screen](const PtySession& p) {
        const Shown& last = screen.shown.back();
        return p.CellAt(last.column, last.row).ch == Glyphs(last.cp866Text).front();
      },
      kPatientMs));
  for (const Shown& where : screen.shown) ExpectShown(where);
  EXPECT_TRUE(s.AltScreen());
  EXPECT_EQ(s.MouseMode(), 3);
  ExpectTerminalUntouched();

  ASSERT_TRUE(s.Send(screen.leave));
  ASSERT_TRUE(s.WaitFor(MainMenuDrawn, kPatientMs));
  ASSERT_TRUE(s.Send(kEsc));
  const ExitStatus status = s.WaitExit(kPatientMs);
  EXPECT_TRUE(status.exited && status.code == 0) << status.Describe();
  ExpectTerminalUntouched();
  EXPECT_FALSE(s.AltScreen());
}

const Step kToBrowse{std::string(kDown) + std::string(kEnter), 22, "Введите номер темы:"};
const Step kToDelete{std::string(kDown) + std::string(kDown) + std::string(kDown) +
                         std::string(kDown) + std::string(kEnter),
                     22, "Введите номер темы:"};
const Step kToResults{
    std::string(kDown) + std::string(kDown) + std::string(kDown) + std::string(kEnter), 2,
    "Для просмотра результата"};

INSTANTIATE_TEST_SUITE_P(
    Screens, HostileContentTest,
    ::testing::Values(HostileScreen{"TopicList",
                                    {kToBrowse},
                                    {{"the topic name", 6, 3, kHostile, 11, 1, 3, 78}},
                                    "1\r" + std::string(kEsc)},
                      HostileScreen{"BrowsePage",
                                    {kToBrowse, {"1\r", 4, "Вопрос - 1:"}},
                                    {{"the topic name", 18, 2, kHostile, 11, 1},
                                     {"the question", 15, 4, kHostile, 11, 1},
                                     {"the correct answer", 21, 5, kHostileNoSemicolon, 11, 1},
                                     {"the further answers", 26, 6, kHostile, 11, 1}},
                                    std::string(kEsc)},
                      HostileScreen{
                          "DeletePage",
                          {kToDelete, {"1\r", 4, "Вопрос 1:"}},
                          {{"the topic name", 20, 2, kHostile, 13, 1},
                           {"the question", 2, 5, kHostile, 10, 1},
                           {"the correct answer", 2, 8, kHostileNoSemicolon, 10, 1},
                           {"the further answers", 2, 11, kHostile, 10, 1},
                           {"the bar's last item", 5, 16, std::string(" Выйти"_cp), 15, 1}},
                          std::string(kEsc)},
                      HostileScreen{"ResultsViewer",
                                    {kToResults, {"25.06\r", 23, "Для продолжения"}},
                                    {{"the date line", 25, 2, kHostile, 13, 1},
                                     {"the topic name", 8, 6, kHostile, 10, 1},
                                     {"the person's name", 16, 7, kHostileNoSemicolon, 10, 1},
                                     {"the mark", 18, 12, kHostile, 10, 1}},
                                    std::string(kEsc)}),
    [](const ::testing::TestParamInfo<HostileScreen>& info) { return info.param.name; });

}  // namespace
}  // namespace qelm::e2e
