/*
 * Checks how text is fitted to a width, alone and in table columns, how CSV fields are quoted and
 * how CP866 bytes become UTF-8. FitColumns works out the column widths from headings and cells,
 * and WriteTable lays the rows out within the same limit, where 0 means no limit. Each Output
 * lives in a block that ends before its text is compared, so the checks don't depend on when it
 * passes its bytes on.
 */
#include "toolkit/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp866.h"
#include "toolkit/csv.h"
#include "toolkit/text_utf8.h"

namespace qelm::toolkit {
namespace {

TEST(TableTest, TextsAreMeasuredAndCutByCharacters) {
  EXPECT_EQ(TextWidth("abc"), 3u);
  EXPECT_EQ(TextWidth("Физика"), 6u);
  EXPECT_EQ(TextWidth("█▏…"), 3u);
  EXPECT_EQ(FitText("Физика", 6), "Физика");
  EXPECT_EQ(FitText("Физика", 5), "Физи…");
  EXPECT_EQ(FitText("Физика", 1), "…");
  EXPECT_EQ(FitText("Физика", 0), "");
  EXPECT_EQ(FitText("", 0), "");
  // The ellipsis takes one of the four places, and the blank before it stays; in a table cell such
  // a blank is dropped.
  EXPECT_EQ(FitText("ab  cd", 4), "ab …");
}

// The last number of a column is its turn to shrink: 1 gives first, then 2, while 0 keeps its full
// width. Columns with the same number share the loss, the widest giving first.
TEST(TableTest, ColumnsGiveInTheirOrderTheWidestFirstAndNumbersNever) {
  const std::vector<TableColumn> columns = {
      {"n", Align::Right, 0}, {"a", Align::Left, 2}, {"b", Align::Left, 2}, {"c", Align::Left, 1}};
  const std::vector<TableRow> rows = {{"12345", "aaaaaaaaaa", "bbbbbb", "cccccccc"}};
  // 5 + 10 + 6 + 8 and three gaps of 2: 35.
  EXPECT_EQ(FitColumns(columns, rows, 0), (std::vector<std::size_t>{5, 10, 6, 8}));
  EXPECT_EQ(FitColumns(columns, rows, 35), (std::vector<std::size_t>{5, 10, 6, 8}));
  EXPECT_EQ(FitColumns(columns, rows, 31), (std::vector<std::size_t>{5, 10, 6, 4}));
  // The gaps leave 21 cells. Column c is down to 4, so a and b share 12, and a alone shrinks from
  // 10 to 6.
  EXPECT_EQ(FitColumns(columns, rows, 27), (std::vector<std::size_t>{5, 6, 6, 4}));
  EXPECT_EQ(FitColumns(columns, rows, 24),
            (std::vector<std::size_t>{5, 4, 5, 4}));  // a tie: the first
  // No cut column goes below 4, so the widths and gaps still add up to 23, far over the 5 asked
  // for.
  EXPECT_EQ(FitColumns(columns, rows, 5), (std::vector<std::size_t>{5, 4, 4, 4}));
}

// A column given whole is left out when its order comes, the last of its order first; what it
// frees goes back to the columns cut before it.
TEST(TableTest, ColumnsGivenWholeAreLeftOutAndTheirRoomGoesBack) {
  const std::vector<TableColumn> columns = {{"n", Align::Right, 0},
                                            {"a", Align::Left, 3},
                                            {"t", Align::Right, 2, true},
                                            {"u", Align::Right, 2, true},
                                            {"c", Align::Left, 1}};
  const std::vector<TableRow> rows = {{"12345", "aaaaaaaaaa", "123", "45", "cccccc"}};
  // 5 + 10 + 3 + 2 + 6 and four gaps of 2: 34.
  constexpr std::size_t kOut = kLeftOut;
  EXPECT_EQ(FitColumns(columns, rows, 34), (std::vector<std::size_t>{5, 10, 3, 2, 6}));
  EXPECT_EQ(FitColumns(columns, rows, 32), (std::vector<std::size_t>{5, 10, 3, 2, 4}));
  // c is cut to 4, then u goes and c takes its room back.
  EXPECT_EQ(FitColumns(columns, rows, 30), (std::vector<std::size_t>{5, 10, 3, kOut, 6}));
  // With c at 4, dropping u and then t, each with its gap, gives 5 + 10 + 4 and two gaps: exactly
  // 23, so c gets nothing back.
  EXPECT_EQ(FitColumns(columns, rows, 23), (std::vector<std::size_t>{5, 10, kOut, kOut, 4}));
  EXPECT_EQ(FitColumns(columns, rows, 20), (std::vector<std::size_t>{5, 7, kOut, kOut, 4}));
  std::string text;
  {
    Output out(text);
    WriteTable(out, columns, rows, 30);
  }
  EXPECT_EQ(text,
            "    n  a             t  c\n"
            "12345  aaaaaaaaaa  123  cccccc\n");
}

TEST(TableTest, RowsAreAlignedAndFittedWithoutBlanksAtTheirEnds) {
  const std::vector<TableColumn> columns = {
      {"name", Align::Left, 1}, {"n", Align::Right, 0}, {"mark", Align::Left, 1}};
  const std::vector<TableRow> rows = {
      {"Иванов Иван", "7", "5"}, {"Ян", "12", ""}, {"Яна Ли", "1", ""}};
  std::string text;
  {
    Output out(text);
    WriteTable(out, columns, rows, 0);
  }
  EXPECT_EQ(text,
            "name          n  mark\n"
            "Иванов Иван   7  5\n"
            "Ян           12\n"
            "Яна Ли        1\n");
  text.clear();
  {
    Output out(text);
    WriteTable(out, columns, rows, 15);
  }
  EXPECT_EQ(text,
            "name    n  mark\n"
            "Иван…   7  5\n"
            "Ян     12\n"
            "Яна…    1\n");  // no blank before the ellipsis
  text.clear();
  {
    Output out(text);
    // The columns still need 4 + 2 + 4 and two gaps, 14 cells, so each longer line is itself cut
    // to 8. The row with 12 has an empty last cell and fits without an ellipsis.
    WriteTable(out, columns, rows, 8);  // too narrow even for the columns cut as far as they go
  }
  EXPECT_EQ(text,
            "name   …\n"
            "Ива…   …\n"
            "Ян    12\n"
            "Яна…   1\n");
}

// A comma, a quote, a line feed or a carriage return forces quotes, and inner quotes are doubled.
// Outer blanks and an empty field do not.
TEST(CsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},   {"", ""},
      {"a,b", "\"a,b\""},   {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\nb", "\"a\nb\""}, {"a\rb", "\"a\rb\""},
      {" x ", " x "},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendCsvField(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(TextUtf8Test, EveryByteGivesItsGlyphAsTheCodePageConversionDoes) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The leading x shows that the text is appended to what is there, not put in its place.
  std::string out = "x";
  AppendAsUtf8(out, all);
  EXPECT_EQ(out, "x" + cp866::ToUtf8(all));
  AppendAsUtf8(out, "");
  EXPECT_EQ(out, "x" + cp866::ToUtf8(all));
}

}  // namespace
}  // namespace qelm::toolkit
