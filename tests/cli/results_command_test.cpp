// results and summary on journals with the oddities the quiz program's files can have, through
// the command line's front door.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "support/screen_test.h"
#include "toolkit/table.h"

namespace qelm::cli {
namespace {

using testing::Cp866;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the command line with standard output a terminal of `columns` or, for 0, no terminal.
Outcome RunCommand(const std::vector<std::string>& args, int columns = 0) {
  Outcome r;
  {
    Output out(r.out, columns > 0, columns > 0 ? columns : 80);
    Output err(r.err);
    const Start start = RunCommandLine(args, out, err);
    EXPECT_FALSE(start.screens);
    r.status = start.status;
  }
  return r;
}

// The seven lines of a record, as UTF-8; the topic is behind the prefix.
struct Quiz {
  std::string topic = "Физика", person = "Иванов Иван", start = "09:05:12";
  std::string total = "8", correct = "6", wrong = "2", mark = "4";
};

std::string JournalBytes(std::string_view date, const std::vector<Quiz>& quizzes) {
  std::string text = std::string(date) + "\r\n";
  for (const Quiz& q : quizzes) {
    for (const std::string& line :
         {"Name tem: " + q.topic, q.person, q.start, q.total, q.correct, q.wrong, q.mark}) {
      text += line + "\r\n";
    }
  }
  return Cp866(text);
}

class ResultsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeDir("user"); }
  static void Journal(const std::string& name, std::string_view bytes) {
    testing::WriteFileBytes("user/" + name, bytes);
  }
  testing::ScratchDir dir;
};

constexpr std::string_view kHeading =
    "date,file,record,topic,person,start,total,correct,wrong,share,mark\r\n";

TEST_F(ResultsTest, ARowPerQuizWithItsShareRoundedAsTheViewerRoundsIt) {
  Journal("2506.txt", JournalBytes("25.06.2004", {Quiz{}, Quiz{"Химия", "Петрова Анна", "10:30",
                                                               "8", "1", "7", "3"}}));
  const Outcome r = RunCommand({"results"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string(kHeading) +
                       "25.06.2004,user/2506.txt,1,Физика,Иванов Иван,09:05:12,8,6,2,75,4\r\n"
                       "25.06.2004,user/2506.txt,2,Химия,Петрова Анна,10:30,8,1,7,13,3\r\n");
}

TEST_F(ResultsTest, TheOdditiesOfTheJournalsAreReportedAndTheReadableRowsGiven) {
  Quiz zero{"Пусто", "Ноль Нолев", "08:00", "0", "0", "0", "2"};
  Quiz notNumbers{"Т", "П", "09:00", "12 ", "x", "", "3"};
  Quiz hex{"Т", "П", "09:30", "$A", " 5", "-1", "5"};
  std::string cut = JournalBytes("01.03", {Quiz{}}) + Cp866("Name tem: Т\r\nП\r\n10:00\r\n");
  Journal("0103.txt", cut);
  Journal("0203.txt", JournalBytes("02.03", {zero, notNumbers, hex}));
  // A byte 26 ends the journal: the record behind it is not read.
  Journal("0303.txt", JournalBytes("03.03", {Quiz{}}) + "\x1a" + JournalBytes("", {Quiz{}}));
  // Lines ended by LF alone: to the reading rules one long line, the date.
  Journal("0403.txt", "04.03\nName tem: T\nP\n10:00\n5\n4\n1\n4\n");

  const Outcome r = RunCommand({"results"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kHeading) +
                       "01.03,user/0103.txt,1,Физика,Иванов Иван,09:05:12,8,6,2,75,4\r\n"
                       "02.03,user/0203.txt,1,Пусто,Ноль Нолев,08:00,0,0,0,,2\r\n"
                       "02.03,user/0203.txt,2,Т,П,09:00,,,,,3\r\n"
                       "02.03,user/0203.txt,3,Т,П,09:30,10,5,65535,50,5\r\n"
                       "03.03,user/0303.txt,1,Физика,Иванов Иван,09:05:12,8,6,2,75,4\r\n");
  EXPECT_EQ(r.err,
            "user/0103.txt:9: error: record 2 is cut short: the journal ends after 3 of its 7 "
            "lines; left out\n"
            "user/0203.txt:12: error: record 2: the number of questions is no number: \"12 \"\n"
            "user/0203.txt:13: error: record 2: the number of correct answers is no number: "
            "\"x\"\n"
            "user/0203.txt:14: error: record 2: the number of wrong answers is no number: \"\"\n"
            "user/0403.txt:1: warning: an LF without a CR before it: the quiz program reads "
            "what follows it as the same line\n");
}

TEST_F(ResultsTest, EveryJournalInCalendarOrderAndTheOtherFilesNamed) {
  for (const char* name : {"0102.txt", "3101.txt", "0501.txt", "2902.txt"}) {
    Journal(name, JournalBytes(std::string(name).substr(0, 4), {Quiz{}}));
  }
  for (const char* name : {"notes.txt", "3201.txt", "0013.txt", "2506.TXT", "25.06.txt"}) {
    Journal(name, "x");
  }
  Journal(".hidden", "x");
  const Outcome r = RunCommand({"results"});
  EXPECT_EQ(r.status, 1);
  std::string days;
  for (std::size_t at = r.out.find("\r\n") + 2; at < r.out.size();
       at = r.out.find("\r\n", at) + 2) {
    days += r.out.substr(at, 4) + " ";
  }
  EXPECT_EQ(days, "0501 3101 0102 2902 ");
  EXPECT_EQ(r.err,
            "qelm-edit: user/0013.txt: not a journal (its name is no day DDMM.txt); left out\n"
            "qelm-edit: user/25.06.txt: not a journal (its name is no day DDMM.txt); left out\n"
            "qelm-edit: user/2506.TXT: not a journal (its name is no day DDMM.txt); left out\n"
            "qelm-edit: user/3201.txt: not a journal (its name is no day DDMM.txt); left out\n"
            "qelm-edit: user/notes.txt: not a journal (its name is no day DDMM.txt); left out\n");
}

TEST_F(ResultsTest, DatesPickTheirJournalsInTheirOrderEachOnce) {
  Journal("2506.txt", JournalBytes("25.06", {Quiz{}}));
  Journal("0101.txt", JournalBytes("01.01", {Quiz{}}));
  const Outcome r = RunCommand({"results", "25.06", "0101", "2506", "02.01"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kHeading) +
                       "25.06,user/2506.txt,1,Физика,Иванов Иван,09:05:12,8,6,2,75,4\r\n"
                       "01.01,user/0101.txt,1,Физика,Иванов Иван,09:05:12,8,6,2,75,4\r\n");
  EXPECT_EQ(r.err, "qelm-edit: user/0201.txt: no journal: no quizzes on 02.01\n");
}

TEST_F(ResultsTest, WhatIsNoDateIsAUsageError) {
  for (const char* date : {"32.01", "00.13", "31.04", "30.02", "00.01", "abc", "1.02", "25-06",
                           "250", "25061", "2a06", "+1.02"}) {
    const Outcome r = RunCommand({"results", date});
    EXPECT_EQ(r.status, 2) << date;
    EXPECT_EQ(r.out, "") << date;
    EXPECT_EQ(r.err, std::string("qelm-edit: '") + date +
                         "' is no date: a DATE is a day of the year as DD.MM or DDMM\n"
                         "usage: qelm-edit [-C DIR] results [--format table|csv|json] [--bom] "
                         "[DATE...]\n");
  }
  EXPECT_EQ(RunCommand({"results", "29.02"}).status, 1);  // a day of a leap year: no journal here
  EXPECT_EQ(RunCommand({"summary", "31.12", "0101"}).status, 1);
}

TEST_F(ResultsTest, NoFolderOrAFileThatCannotBeRead) {
  Journal("0101.txt", JournalBytes("01.01", {Quiz{}}));
  ASSERT_EQ(mkfifo("user/0201.txt", 0644), 0);  // refused, never waited on
  ASSERT_EQ(mkdir("user/0301.txt", 0755), 0);
  const Outcome r = RunCommand({"results"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kHeading) +
                       "01.01,user/0101.txt,1,Физика,Иванов Иван,09:05:12,8,6,2,75,4\r\n");
  EXPECT_EQ(r.err,
            "qelm-edit: user/0201.txt: Not a regular file\n"
            "qelm-edit: user/0301.txt: Is a directory\n");

  testing::ScratchDir empty;
  const Outcome none = RunCommand({"results"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, kHeading);
  EXPECT_EQ(none.err, "qelm-edit: user: no journal folder here: no quiz results to read\n");
  testing::WriteFileBytes("user", "");
  const Outcome file = RunCommand({"results"});
  EXPECT_EQ(file.status, 2);
  EXPECT_EQ(file.err, "qelm-edit: user: Not a directory\n");
}

TEST_F(ResultsTest, CsvWithAByteOrderMarkAndQuotesWhereTheyAreNeeded) {
  Journal("0101.txt",
          JournalBytes("01.01", {Quiz{"A, B", "\"Ваня\"", "9:00", "1", "1", "0", "5"}}));
  const Outcome r = RunCommand({"results", "--bom"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\xEF\xBB\xBF" + std::string(kHeading) +
                       "01.01,user/0101.txt,1,\"A, B\",\"\"\"Ваня\"\"\",9:00,1,1,0,100,5\r\n");
  const Outcome json = RunCommand({"results", "--bom", "--format", "json"});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err.rfind("qelm-edit: option '--bom' is for CSV alone\nusage:", 0), 0u)
      << json.err;
  EXPECT_EQ(RunCommand({"results", "--bom"}, 80).status, 2);  // a table on a terminal
  EXPECT_EQ(RunCommand({"results", "--format", "xml"}).status, 2);
}

TEST_F(ResultsTest, JsonGivesTheSameFieldsAsAnArrayOfObjects) {
  Journal("0101.txt", JournalBytes("01.01", {Quiz{}, Quiz{"\\", "П", "9:00", "0", "x", "0", ""}}));
  const Outcome r = RunCommand({"results", "--format=json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "[\n"
            "  {\"date\": \"01.01\", \"file\": \"user/0101.txt\", \"record\": 1, \"topic\": "
            "\"Физика\", \"person\": \"Иванов Иван\", \"start\": \"09:05:12\", \"total\": 8, "
            "\"correct\": 6, \"wrong\": 2, \"share\": 75, \"mark\": \"4\"},\n"
            "  {\"date\": \"01.01\", \"file\": \"user/0101.txt\", \"record\": 2, \"topic\": "
            "\"\\\\\", \"person\": \"П\", \"start\": \"9:00\", \"total\": 0, \"correct\": null, "
            "\"wrong\": 0, \"share\": null, \"mark\": \"\"}\n"
            "]\n");
  testing::ScratchDir empty;
  testing::MakeDir("user");
  EXPECT_EQ(RunCommand({"results", "--format", "json"}).out, "[]\n");
}

TEST_F(ResultsTest, ATableOnATerminalFitsItsWidth) {
  Journal("2506.txt",
          JournalBytes("25.06.2004", {Quiz{"История России", "Константинопольский Константин",
                                           "09:05:12", "10", "7", "3", "4"}}));
  // Wide enough: nothing cut; the table is the default on a terminal.
  const Outcome wide = RunCommand({"results"}, 130);
  EXPECT_EQ(wide.status, 0);
  EXPECT_EQ(wide.out,
            "date        file           record  topic           person                        "
            "  start     total  correct  wrong  share  mark\n"
            "25.06.2004  user/2506.txt       1  История России  Константинопольский Константин"
            "  09:05:12     10        7      3    70%  4\n");
  // Narrower: the file's name gives first, then the date and the start time, then the person.
  const Outcome narrow = RunCommand({"results"}, 100);
  EXPECT_EQ(narrow.out,
            "date  file  record  topic           person                 start  total  correct"
            "  wrong  share  mark\n"
            "25.…  use…       1  История России  Константинопольский…   09:0…     10        7"
            "      3    70%  4\n");
  for (const int columns : {100, 80, 60, 20}) {
    const Outcome r = RunCommand({"results"}, columns);
    for (std::size_t at = 0; at < r.out.size();) {
      const std::size_t end = r.out.find('\n', at);
      EXPECT_LE(TextWidth(r.out.substr(at, end - at)), static_cast<std::size_t>(columns)) << r.out;
      at = end + 1;
    }
  }
  // Without a terminal a table is not fitted to any width.
  EXPECT_EQ(RunCommand({"results", "--format", "table"}).out, wide.out);
}

// Two days whose numbers are worked out by hand.
class SummaryTest : public ResultsTest {
 protected:
  void SetUp() override {
    ResultsTest::SetUp();
    Journal("0101.txt",
            JournalBytes("01.01.2025", {
                                           {"Физика", "Иванов", "8:00", "4", "2", "2", "3"},
                                           {"Физика", "Петров", "8:10", "4", "3", "1", "4"},
                                           {"Химия", "Иванов", "8:20", "8", "1", "7", "2"},
                                           {"Физика", "Сидоров", "8:30", "0", "0", "0", "2"},
                                       }));
    Journal("0201.txt",
            JournalBytes("02.01.2025", {
                                           {"Физика", "Иванов", "9:00", "5", "5", "0", "5"},
                                           {"Химия", "Петров", "9:10", "3", "1", "2", "3"},
                                           {"Химия", "Иванов", "9:20", "x", "2", "1", "3"},
                                           {"Физика", "Петров", "9:30", "10", "9", "1", "5"},
                                       }));
  }
  static constexpr std::string_view kProblem =
      "user/0201.txt:19: error: record 3: the number of questions is no number: \"x\"\n";
};

TEST_F(SummaryTest, ByTopicTheDefault) {
  const Outcome r = RunCommand({"summary"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kProblem);
  // Физика: 50, 75, 100 and 90 per cent, and a quiz without questions; Химия: 12.5 and 33.3,
  // and a quiz whose number of questions is no number.
  EXPECT_EQ(r.out,
            "Физика: 5 quizzes (1 without a share), mean 78.8%, median 82.5%\n"
            "  5  2\n"
            "  4  1\n"
            "  3  1\n"
            "  2  1\n"
            "\n"
            "Химия: 3 quizzes (1 without a share), mean 22.9%, median 22.9%\n"
            "  3  2\n"
            "  2  1\n");
  EXPECT_EQ(RunCommand({"summary", "--by", "topic"}).out, r.out);
}

TEST_F(SummaryTest, ByPersonAndByDay) {
  EXPECT_EQ(RunCommand({"summary", "--by", "person"}).out,
            "Иванов: 4 quizzes (1 without a share), mean 54.2%, median 50.0%\n"
            "  5  1\n"
            "  3  2\n"
            "  2  1\n"
            "\n"
            "Петров: 3 quizzes, mean 66.1%, median 75.0%\n"
            "  5  1\n"
            "  4  1\n"
            "  3  1\n"
            "\n"
            "Сидоров: 1 quiz, no shares: no quiz with questions\n"
            "  2  1\n");
  EXPECT_EQ(RunCommand({"summary", "--by=day"}).out,
            "01.01 (01.01.2025): 4 quizzes (1 without a share), mean 45.8%, median 50.0%\n"
            "  4  1\n"
            "  3  1\n"
            "  2  2\n"
            "\n"
            "02.01 (02.01.2025): 4 quizzes (1 without a share), mean 74.4%, median 90.0%\n"
            "  5  2\n"
            "  3  2\n");
  EXPECT_EQ(RunCommand({"summary", "02.01"}).out,
            "Физика: 2 quizzes, mean 95.0%, median 95.0%\n"
            "  5  2\n"
            "\n"
            "Химия: 2 quizzes (1 without a share), mean 33.3%, median 33.3%\n"
            "  3  2\n");
  EXPECT_EQ(RunCommand({"summary", "--by", "class"}).status, 2);
}

TEST_F(SummaryTest, OnATerminalEachDistributionIsDrawnToItsWidth) {
  const Outcome r = RunCommand({"summary", "--by", "day", "0101"}, 40);
  const std::string full(std::string_view("████████████████████████████████"));  // 32 cells
  EXPECT_EQ(r.out,
            "01.01 (01.01.2025): 4 quizzes (1 withou…\n"
            "  4  1  " +
                full.substr(0, full.size() / 2) +
                "\n"
                "  3  1  " +
                full.substr(0, full.size() / 2) +
                "\n"
                "  2  2  " +
                full + "\n");
}

TEST(SummaryBarsTest, MarksInTheirOrderAndBarsInEighthsOfACell) {
  testing::ScratchDir dir;
  testing::MakeDir("user");
  std::vector<Quiz> quizzes;
  const auto add = [&quizzes](const std::string& mark, int times) {
    for (int k = 0; k < times; ++k) quizzes.push_back({"Т", "П", "8:00", "1", "1", "0", mark});
  };
  add("10", 16);  // the largest count: 16 eighths to a cell
  add("9", 1);    // an eighth
  add("отл", 3);
  add("", 8);
  testing::WriteFileBytes("user/0101.txt", JournalBytes("01.01", quizzes));
  // 2 + 7 + 2 + 2 + 2 leaves 6 cells for the bars: 48 eighths for the largest count, 16.
  const Outcome r = RunCommand({"summary"}, 21);
  EXPECT_EQ(r.out,
            "Т: 28 quizzes, mean …\n"
            "  10       16  ██████\n"
            "  9         1  ▍\n"  // 3 eighths
            "  (empty)   8  ███\n"
            "  отл       3  █▏\n");  // 9 eighths
  // A mark too long for a third of the width is cut.
  EXPECT_NE(RunCommand({"summary"}, 20).out.find("\n  (empt…   8  "), std::string::npos);
}
}  // namespace
}  // namespace qelm::cli
