// The colours a user's terminal shows: the text console's own, exactly, where the terminal says
// it has true colour; the terminal's 16 colours elsewhere.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace qelm::e2e {
namespace {

// One area of a screen and the text-console colours it is drawn in.
struct Area {
  const char* what;
  int row, c1, c2;
  int fg, bg;
};

// The main menu: the backdrop's frame and texts, the highlighted item and another, and the
// blanks of the work area (whose foreground nothing shows; -1: not looked at).
constexpr Area kMenuAreas[] = {
    {"frame", 1, 1, 14, 15, 1},      {"title", 1, 15, 64, 10, 1}, {"credit", 25, 12, 68, 7, 1},
    {"highlight", 8, 28, 50, 14, 4}, {"item", 9, 28, 50, 15, 1},  {"work area", 20, 2, 79, -1, 1},
};
// The question form with three letters typed into the question field: typed cells white on
// light grey, the rest of the field light cyan on light grey until the entry is taken.
constexpr Area kFormAreas[] = {
    {"label", 5, 3, 17, 11, 1},
    {"typed question", 6, 3, 5, 15, 7},
    {"question field", 6, 6, 78, 11, 7},
    {"answer field", 10, 3, 29, 11, 7},
};
// The topic number field, light green on light grey.
constexpr Area kNumberField = {"number field", 22, 23, 25, 10, 7};

// Whether every cell of the area shows its colours: as the console's own 24-bit colours, or as
// the terminal's palette colours.
bool InColours(const PtySession& s, const Area& a, bool trueColour) {
  for (int column = a.c1; column <= a.c2; ++column) {
    const ScreenCell cell = s.CellAt(column, a.row);
    const int fg = trueColour ? cell.fgRgb : cell.fg;
    const int bg = trueColour ? cell.bgRgb : cell.bg;
    auto want = [trueColour](int dos) { return trueColour ? kConsoleRgb[dos] : AnsiColour(dos); };
    if ((a.fg >= 0 && fg != want(a.fg)) || bg != want(a.bg) || cell.reverse) return false;
  }
  return true;
}

// Every cell of the 80 x 25 screen in direct colours, or every one in palette colours.
bool EveryCellDirect(const PtySession& s, bool direct) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ScreenCell c = s.CellAt(column, row);
      const bool isDirect = c.fgRgb >= 0 && c.bgRgb >= 0;
      const bool isIndexed = c.fg >= 0 && c.fg < 16 && c.bg >= 0 && c.bg < 8;
      if (direct ? !isDirect : !isIndexed) return false;
    }
  }
  return true;
}

struct ColourCase {
  const char* name;
  const char* colorterm;     // handed to the program; nullptr: none
  const char* ownColorterm;  // the test process's own, which the program must not see
  bool trueColour;
  friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }
};

const ColourCase kColourCases[] = {
    {"Truecolor", "truecolor", nullptr, true}, {"Bit24", "24bit", nullptr, true},
    {"NotSet", nullptr, nullptr, false},       {"Yes", "yes", nullptr, false},
    {"Colors256", "256color", nullptr, false}, {"OnlyTheTestsOwn", nullptr, "truecolor", false},
};

class ColoursE2E : public EditorTest, public ::testing::WithParamInterface<ColourCase> {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    if (const char* old = getenv("COLORTERM")) saved_ = old;
    if (GetParam().ownColorterm != nullptr) {
      setenv("COLORTERM", GetParam().ownColorterm, 1);
    } else {
      unsetenv("COLORTERM");
    }
  }
  void TearDown() override {
    if (saved_) {
      setenv("COLORTERM", saved_->c_str(), 1);
    } else {
      unsetenv("COLORTERM");
    }
    EditorTest::TearDown();
  }

  std::optional<std::string> saved_;
};

// The menu, the topic number prompt and the question form of the sample bank, each area in
// the text console's own colours as 24-bit colours, or in the terminal's 16.
TEST_P(ColoursE2E, EveryScreenInTheColoursOfItsMode) {
  const ColourCase& c = GetParam();
  CopySampleBank();
  std::vector<std::string> env;
  if (c.colorterm != nullptr) env.push_back(std::string("COLORTERM=") + c.colorterm);
  ASSERT_NO_FATAL_FAILURE(StartEditor(80, 25, Job::kProgramLeads, env));
  const auto inColours = [&c](const PtySession& p, const Area& a) {
    return InColours(p, a, c.trueColour);
  };

  PtySession& s = session_;
  ASSERT_TRUE(s.WaitForText(13, "Выход"));
  // The first frame may arrive in several reads: it is complete once every area shows its
  // colours (the wait ends with the last of them; an area that never does is named below).
  s.WaitFor([&](const PtySession& p) {
    for (const Area& a : kMenuAreas) {
      if (!inColours(p, a)) return false;
    }
    return true;
  });
  for (const Area& a : kMenuAreas) EXPECT_TRUE(inColours(s, a)) << a.what;
  EXPECT_TRUE(EveryCellDirect(s, c.trueColour));

  ASSERT_TRUE(s.Send(kEnter));
  ASSERT_TRUE(s.WaitForText(23, "существующую тему"));
  ASSERT_TRUE(s.Send(std::string(kRight) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));
  EXPECT_TRUE(inColours(s, kNumberField)) << kNumberField.what;
  ASSERT_TRUE(s.Send("1\r"));
  ASSERT_TRUE(s.WaitForText(5, "Введите вопрос:"));
  ASSERT_TRUE(s.Send("abc"));
  ASSERT_TRUE(s.WaitForText(6, "abc"));
  for (const Area& a : kFormAreas) EXPECT_TRUE(inColours(s, a)) << a.what;
  EXPECT_TRUE(EveryCellDirect(s, c.trueColour));

  ASSERT_TRUE(s.Signal(SIGTERM));
  EXPECT_EQ(s.WaitExit().code, 143);
  if (!c.trueColour) {
    EXPECT_EQ(s.RawOutput().find("38;2;"), std::string::npos);
    EXPECT_EQ(s.RawOutput().find("48;2;"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Colorterm, ColoursE2E, ::testing::ValuesIn(kColourCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelm::e2e
