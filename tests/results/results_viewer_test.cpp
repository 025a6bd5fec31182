/*
 * Runs the results viewer from the date prompt to the last page on a scripted terminal and
 * compares the text and colours left on the screen with what the journal should give. A test
 * writes a journal in code page 866 under user/, queues the date and the keys on term, and only
 * then calls RunScript, which runs the screen until it ends or the keys run out. The helpers then
 * read the screen by rows, in columns 2 to 79. Counts of opens and closes show whether the journal
 * was closed again.
 */
#include "results/results_viewer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::results {
namespace {

using platform::fsys::CallCount;
using platform::fsys::Op;
using testing::Cp866;
using testing::RowAttr;
using testing::RowText;
using testing::RunScript;

// The high four bits of an attribute are the background and the low four the text colour, so 0x1B
// is colour 11 on colour 1.
constexpr int kLabelAttr = 0x1B;    // light cyan on blue
constexpr int kValueAttr = 0x1A;    // light green on blue
constexpr int kHeadingAttr = 0x1D;  // light magenta on blue
constexpr int kFieldAttr = 0x0A;    // light green on black
constexpr int kSelectedAttr = 78;

// The blanks at both ends belong to the bar: its 37 characters fill columns 5 to 41 exactly, where
// the tests read it.
constexpr std::string_view kNotice = " Тест в этот день не проводился. OK! ";
constexpr std::string_view kGoOn = " Для продолжения нажмите Enter, для выхода ESC. ";
constexpr std::string_view kRecordHeading = "                             Запись ";

// The seven lines of a record as UTF-8; the first holds the prefix too.
struct Record {
  std::string topicLine = "Name tem: Физика";
  std::string name = "Иванов Иван";
  std::string start = "10:15:32";
  // These defaults give exact shares: 6 of 8 is 75% and 2 of 8 is 25%.
  std::string total = "8";
  std::string correct = "6";
  std::string wrong = "2";
  std::string mark = "4";
};

// A journal as the quiz program writes it: the date line and the records, in code page 866,
// every line ended by CR LF.
std::string Journal(std::string_view date, const std::vector<Record>& records) {
  std::string text = std::string(date) + "\r\n";
  for (const Record& r : records) {
    // The viewer goes by position, so the seven lines must keep this order.
    for (const std::string* line :
         {&r.topicLine, &r.name, &r.start, &r.total, &r.correct, &r.wrong, &r.mark}) {
      text += *line + "\r\n";
    }
  }
  return Cp866(text);
}

std::size_t Width(std::string_view utf8) {
  // Counts columns, not bytes: code page 866 has one byte for a character, so "Тема: " is 6 wide
  // though it takes 10 bytes in UTF-8.
  return Cp866(utf8).size();
}

std::string Blanks(std::size_t n) {
  return std::string(n, ' ');
}

// Checks a page row: the label from column 2 in light cyan, the value behind it in light
// green, blanks to the end of the page area.
void ExpectRow(int row, std::string_view label, std::string_view value) {
  SCOPED_TRACE("row " + std::to_string(row));
  // With "Тема: " and "Физика" the label ends at column 7 and the value at 13, leaving 66 blanks
  // up to 79. Label and value together must fit into 78 columns, or the unsigned number of blanks
  // wraps around.
  const int labelEnd = 1 + static_cast<int>(Width(label));
  const int valueEnd = labelEnd + static_cast<int>(Width(value));
  EXPECT_EQ(RowText(row, 2, 79), std::string(label) + std::string(value) +
                                     Blanks(static_cast<std::size_t>(79 - valueEnd)));
  // An empty label has no cells to compare, and its columns would run backwards, from 2 to 1.
  if (!label.empty()) {
    EXPECT_EQ(RowAttr(row, 2, labelEnd), kLabelAttr);
  }
  if (!value.empty()) {
    EXPECT_EQ(RowAttr(row, labelEnd + 1, valueEnd), kValueAttr);
  }
}

// Checks the nine rows of a record shown from row `top` (its blank row).
void ExpectRecord(int top, int number, const std::vector<std::string>& values) {
  ExpectRow(top, "", "");
  // The number is passed as part of the label because the whole heading is light cyan, its leading
  // blanks included.
  ExpectRow(top + 1, std::string(kRecordHeading) + std::to_string(number), "");
  const char* labels[] = {"Тема: ",           "Фамилия, Имя: ",       "Время начала теста: ",
                          "Всего вопросов: ", "Правильных ответов: ", "Не правильных ответов: ",
                          "Оценка за тест: "};
  // Needs all seven values, in the order of the labels. With nine rows to a record, the two on a
  // page take rows 4 to 12 and 13 to 21.
  for (std::size_t k = 0; k < 7; ++k) {
    ExpectRow(top + 2 + static_cast<int>(k), labels[k], values[k]);
  }
}

void ExpectBlankRows(int first, int last) {
  for (int row = first; row <= last; ++row) EXPECT_EQ(RowText(row, 2, 79), Blanks(78)) << row;
}

// The count is that of the lines with the prefix, which can differ from the number of records
// shown.
std::string Heading(std::string_view date, int count) {
  const std::string text =
      "Дата проведения теста: " + std::string(date) + ". Всего записей: " + std::to_string(count);
  return text + Blanks(78 - Width(text));
}

class Viewer : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    platform::fsys::ClearFaults();
  }
  void TearDown() override {
    platform::fsys::ClearFaults();
    ScreenTest::TearDown();
  }

  // The default path is the one that the date 25.06 leads to. The bytes are written as given, so
  // the caller has to convert them to code page 866 first.
  static void WriteJournal(std::string_view bytes, const std::string& path = "user/2506.txt") {
    testing::MakeDir("user");
    testing::WriteFileBytes(path, bytes);
  }

  // Types the date, then runs the screen: true when it ended by itself, false when it was still
  // waiting for input once the script ran out.
  bool View(std::string_view typed) {
    term.Line(typed);
    return RunScript(ViewQuizResults);
  }

  static void ExpectPrompt() {
    EXPECT_EQ(RowText(2, 2, 79), "Для просмотра результата проведенного теста," + Blanks(34));
    EXPECT_EQ(RowText(3, 2, 59), "введите дату его проведения (в формате \"ДД.ММ\" = \"25.06\"):");
    EXPECT_EQ(RowAttr(2, 2, 45), kLabelAttr);
    EXPECT_EQ(RowAttr(3, 2, 59), kLabelAttr);
    // Only the background bits are compared, so the check holds with or without typed text in the
    // field.
    for (int c = 61; c <= 67; ++c) EXPECT_EQ(testing::AttrAt(c, 3) & 0xF0, 0) << c;  // black
  }

  static void ExpectNotice() {
    EXPECT_EQ(RowText(5, 5, 41), kNotice);
    EXPECT_EQ(RowAttr(5, 5, 41), kSelectedAttr);
  }
};

TEST_F(Viewer, ThePromptAndItsField) {
  // No Enter follows, so the prompt still waits, with the cursor behind the fourth character: 61 +
  // 4 = 65.
  term.Type("25.0");
  EXPECT_FALSE(RunScript(ViewQuizResults));
  ExpectPrompt();
  EXPECT_EQ(RowText(3, 61, 67), "25.0   ");
  EXPECT_EQ(RowAttr(3, 61, 64), kFieldAttr);  // typed in light green
  EXPECT_EQ(console::CursorColumn(), 65);
  EXPECT_EQ(console::CursorRow(), 3);
  EXPECT_EQ(RowAttr(4, 2, 79), 0x17);  // the rest of the work area cleared in blue
}

TEST_F(Viewer, TheTypedDateNamesTheJournal) {
  WriteJournal(Journal("25.06.2004", {Record{}}));
  // Files that a path built from the text unchecked would reach.
  testing::WriteFileBytes("a.txt", Journal("outside", {}));
  // These are the paths that "2a.06", "25.6", "25." and "" would give if places 1, 2, 4 and 5 were
  // taken unchecked. In the same way "..x/a" would give user/../a.txt, which is the file above.
  for (const char* path : {"user/2a06.txt", "user/256.txt", "user/25.txt", "user/.txt"}) {
    testing::WriteFileBytes(path, Journal("wrong day", {}));
  }
  struct Case {
    const char* typed;
    bool opens;
  };
  const Case cases[] = {
      {"25.06", true},  {"25-06", true},  {"25.06.2004", true}, {"25/06", true},
      {"..x/a", false}, {"2a.06", false}, {"25.6", false},      {"25.", false},
      {"", false},      {" 5.06", false}, {"25.0a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case expects exactly two opens or none, so the counts have to start again here.
    platform::fsys::ClearFaults();
    term.Line(c.typed).Esc();
    EXPECT_TRUE(RunScript(ViewQuizResults));
    if (c.opens) {
      // The date in the heading is the journal's first line, so it is the same for each typed
      // form.
      EXPECT_EQ(RowText(2, 2, 79), Heading("25.06.2004", 1));
      EXPECT_EQ(CallCount(Op::Open), 2);  // counting, then showing
      EXPECT_EQ(CallCount(Op::Close), 2);
    } else {
      ExpectPrompt();
      EXPECT_EQ(RowText(5, 5, 41), kNotice);
      // A refused date gets the notice without any file being opened.
      EXPECT_EQ(CallCount(Op::Open), 0);
    }
  }
}

TEST_F(Viewer, NoJournalGivesTheNoticeOverThePrompt) {
  struct Case {
    const char* name;
    void (*prepare)();
  };
  const Case cases[] = {
      {"no user directory", [] {}},
      {"no journal for the day", [] { testing::MakeDir("user"); }},
      {"the journal is a directory", [] { testing::MakeDir("user/2506.txt"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case keeps what one case prepares out of the next.
    testing::ScratchDir fresh;
    c.prepare();
    EXPECT_FALSE(View("25.06"));  // the notice waits
    ExpectPrompt();
    ExpectNotice();
    // Enter, Esc and a click each end the notice. The click is at 10, 5, within the bar in row 5,
    // columns 5 to 41.
    term.Line("25.06").Enter();
    EXPECT_TRUE(RunScript(ViewQuizResults));
    term.Line("25.06").Esc();
    EXPECT_TRUE(RunScript(ViewQuizResults));
    term.Line("25.06").Later().Click(10, 5);
    EXPECT_TRUE(RunScript(ViewQuizResults));
  }
}

TEST_F(Viewer, ThreeRecordsOnTwoPages) {
  Record second;
  // Counting compares the prefix with its case, while the page just drops ten characters, so the
  // heading says 2 although three records are shown.
  second.topicLine = "name tem: Химия";  // shown, but not counted
  second.name = "Петров Пётр";
  Record third;
  third.topicLine = "Name tem: География";
  third.mark = "5";
  WriteJournal(Journal("25.06.2004", {Record{}, second, third}));

  EXPECT_FALSE(View("25.06"));
  EXPECT_EQ(RowText(2, 2, 79), Heading("25.06.2004", 2));
  EXPECT_EQ(
      RowAttr(2, 2,
              1 + static_cast<int>(Width("Дата проведения теста: 25.06.2004. Всего записей: 2"))),
      kHeadingAttr);
  ExpectBlankRows(3, 3);
  ExpectRecord(4, 1, {"Физика", "Иванов Иван", "10:15:32", "8", "6 (75%)", "2 (25%)", "4"});
  ExpectRecord(13, 2, {"Химия", "Петров Пётр", "10:15:32", "8", "6 (75%)", "2 (25%)", "4"});
  ExpectBlankRows(22, 22);
  EXPECT_EQ(RowText(23, 5, 52), kGoOn);
  EXPECT_EQ(RowAttr(23, 5, 52), kSelectedAttr);

  // A run starts again at the prompt, so the date is typed anew, and one Enter leads to the second
  // page.
  term.Line("25.06").Enter();
  EXPECT_FALSE(RunScript(ViewQuizResults));
  EXPECT_EQ(RowText(2, 2, 79), Heading("25.06.2004", 2));
  ExpectRecord(4, 3, {"География", "Иванов Иван", "10:15:32", "8", "6 (75%)", "2 (25%)", "5"});
  ExpectBlankRows(13, 22);
  EXPECT_EQ(RowText(23, 5, 52), kGoOn);

  // The last page waits as well: the first Enter turns the page, the second ends the screen.
  term.Line("25.06").Enter().Enter();
  EXPECT_TRUE(RunScript(ViewQuizResults));
  // The counts are not cleared between the runs of this test, so they match only if the runs left
  // waiting at the bar closed the journal too.
  EXPECT_EQ(CallCount(Op::Open), CallCount(Op::Close));

  term.Line("25.06").Esc();  // at once, from the first page
  EXPECT_TRUE(RunScript(ViewQuizResults));
  // Leaving does not clear the page, so the first record can still be read after Esc.
  EXPECT_EQ(RowText(5, 2, 38), std::string(kRecordHeading) + "1");
  EXPECT_EQ(CallCount(Op::Open), CallCount(Op::Close));
}

TEST_F(Viewer, TwoRecordsMakeOnePage) {
  WriteJournal(Journal("25.06.2004", {Record{}, Record{}}));
  // Two records fill the page exactly, so a single Enter ends the screen and no empty second page
  // follows.
  term.Line("25.06").Enter();
  EXPECT_TRUE(RunScript(ViewQuizResults));
  EXPECT_EQ(RowText(2, 2, 79), Heading("25.06.2004", 2));
  ExpectRecord(13, 2, {"Физика", "Иванов Иван", "10:15:32", "8", "6 (75%)", "2 (25%)", "4"});
}

TEST_F(Viewer, AnEmptyJournal) {
  WriteJournal("");
  for (const bool enter : {true, false}) {
    if (enter) {
      term.Line("25.06").Enter();
    } else {
      term.Line("25.06").Esc();
    }
    EXPECT_TRUE(RunScript(ViewQuizResults)) << enter;
    // With no lines at all the date is empty and the count 0, yet the bar still waits for a key.
    EXPECT_EQ(RowText(2, 2, 79), Heading("", 0));
    ExpectBlankRows(4, 22);
    EXPECT_EQ(RowText(23, 5, 52), kGoOn);
  }
}

TEST_F(Viewer, CountsAndShares) {
  struct Case {
    const char *total, *correct, *wrong;
    const char *shownTotal, *shownCorrect, *shownWrong;
  };
  // Counts keep 16 bits, so 65537, 65536 and 65538 become 1, 0 and 2, and 2 of 1 is 200%. Text
  // that is no number, such as "12 " with its blank behind, counts as 0. One of 65535 rounds down
  // to 0%, and a total of 0 has no share, shown as (-).
  const Case cases[] = {
      {"8", "1", "7", "8", "1 (13%)", "7 (88%)"},
      {"3", "2", "1", "3", "2 (67%)", "1 (33%)"},
      {"5", "0", "5", "5", "0 (0%)", "5 (100%)"},
      {" 12", "12 ", "abc", "12", "0 (0%)", "0 (0%)"},
      {"65535", "65535", "1", "65535", "65535 (100%)", "1 (0%)"},
      {"65537", "65536", "65538", "1", "0 (0%)", "2 (200%)"},
      {"0", "3", "", "0", "3 (-)", "0 (-)"},
      {"", "", "", "0", "0 (-)", "0 (-)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.total) + "|" + c.correct + "|" + c.wrong);
    Record r;
    r.total = c.total;
    r.correct = c.correct;
    r.wrong = c.wrong;
    WriteJournal(Journal("25.06.2004", {r}));
    EXPECT_FALSE(View("25.06"));  // waiting at the bar below the page
    // The record starts at row 4 with its blank row and heading, so the total, its fourth line,
    // stands in row 9.
    ExpectRow(9, "Всего вопросов: ", c.shownTotal);
    ExpectRow(10, "Правильных ответов: ", c.shownCorrect);
    ExpectRow(11, "Не правильных ответов: ", c.shownWrong);
    ExpectRow(12, "Оценка за тест: ", "4");
    EXPECT_EQ(RowText(23, 5, 52), kGoOn);
  }
}

TEST_F(Viewer, AJournalThatEndsInsideARecord) {
  WriteJournal(Journal("25.06.2004", {Record{}}) + Cp866("Name tem: Физика\r\nПетров Пётр"));
  term.Line("25.06").Enter();
  EXPECT_TRUE(RunScript(ViewQuizResults));
  // The cut record is counted, as its first line has the prefix. Its missing lines show as empty
  // texts and as counts of 0, which leave no share.
  EXPECT_EQ(RowText(2, 2, 79), Heading("25.06.2004", 2));
  ExpectRecord(13, 2, {"Физика", "Петров Пётр", "", "0", "0 (-)", "0 (-)", ""});
}

TEST_F(Viewer, AnEmptyLineAfterTheLastRecordShowsAsARecordOfItsOwn) {
  WriteJournal(Journal("25.06.2004", {Record{}, Record{}}) + "\r\n");
  term.Line("25.06").Enter();
  // The empty line opens a third record and with it a second page, so one Enter no longer ends the
  // screen.
  EXPECT_FALSE(RunScript(ViewQuizResults));
  ExpectRecord(4, 3, {"", "", "", "0", "0 (-)", "0 (-)", ""});
  term.Line("25.06").Enter().Enter();
  EXPECT_TRUE(RunScript(ViewQuizResults));
}

// The sample journal under examples/user, made here from its texts: the committed file must be
// the same bytes. With QELM_WRITE_SAMPLES=1 in the environment the committed file is rewritten.
std::string SampleJournal() {
  Record first;
  first.topicLine = "Name tem: География";
  first.name = "Иванов Иван";
  first.start = "09:05:12";
  first.total = "3";
  first.correct = "3";
  first.wrong = "0";
  first.mark = "5";
  Record second;
  second.topicLine = "Name tem: Физика";
  second.name = "Петрова Анна";
  second.start = "10:30:47";
  second.total = "3";
  second.correct = "2";
  second.wrong = "1";
  second.mark = "4";
  Record third;
  third.topicLine = "Name tem: История России";
  third.name = "Сидоров Пётр";
  third.start = "11:42:03";
  third.total = "2";
  third.correct = "1";
  third.wrong = "1";
  third.mark = "3";
  return Journal("25.06.2004", {first, second, third});
}

TEST_F(Viewer, TheSampleJournal) {
  const std::filesystem::path committed =
      std::filesystem::path(QELM_SOURCE_DIR) / "examples" / "user" / "2506.txt";
  const char* write = std::getenv("QELM_WRITE_SAMPLES");
  // Only the value 1 rewrites the file. This comes before the read below, so the comparison then
  // sees the bytes just written.
  if (write != nullptr && std::string_view(write) == "1") {
    std::filesystem::create_directories(committed.parent_path());
    testing::WriteFileBytes(committed.string(), SampleJournal());
  }
  const std::string bytes = testing::ReadFileBytes(committed.string());
  EXPECT_EQ(bytes, SampleJournal()) << "regenerate with QELM_WRITE_SAMPLES=1";

  // The viewer is given a copy under the test's own user directory and does not open the committed
  // file.
  WriteJournal(bytes);
  EXPECT_FALSE(View("25.06"));
  EXPECT_EQ(RowText(2, 2, 79), Heading("25.06.2004", 3));
  ExpectRecord(13, 2, {"Физика", "Петрова Анна", "10:30:47", "3", "2 (67%)", "1 (33%)", "4"});
}

}  // namespace
}  // namespace qelm::results
