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

// One run's result. The status starts at -1, which no test here expects, so a run that never set
// it can't pass for a real one. In these tests 0 means nothing to report, 1 that something was
// reported, left out or absent while the rest was still given, and 2 a usage error or a file or
// folder that could not be read.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the command line with standard output a terminal of `columns` or, for 0, no terminal.
Outcome RunCommand(const std::vector<std::string>& args, int columns = 0) {
  // Both Output objects write into the strings of r, so r is declared outside the inner block. The
  // block ends their lives before r is returned, and nothing refers to its strings any more.
  Outcome r;
  {
    // The 80 is passed only along with "no terminal"; the test that asks for a table without a
    // terminal shows that such a table isn't fitted to a width.
    Output out(r.out, columns > 0, columns > 0 ? columns : 80);
    Output err(r.err);
    const Start start = RunCommandLine(args, out, err);
    // The commands run here must finish on the command line; a run that asked for the screens
    // instead would be a failure even if its text matched.
    EXPECT_FALSE(start.screens);
    r.status = start.status;
  }
  return r;
}

// The seven lines of a record, as UTF-8; the topic is behind the prefix.
struct Quiz {
  // The tests fill these fields by position, so their order is part of the interface and follows
  // the order of a record's lines. A plain Quiz{} has 6 right of 8, a share of 75, and gives no
  // warning.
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
  // The text is put together as UTF-8 and converted once at the end; the expected output is UTF-8
  // again, so the tests cover the way back too.
  return Cp866(text);
}

// Gives each test a folder of its own with an empty user/ in it. The dir member is constructed
// before SetUp runs, so the relative path lands inside the scratch folder.
class ResultsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeDir("user"); }
  // Takes the bytes as they are to stand in the file, so Cyrillic text has to go through Cp866 or
  // JournalBytes first. Writing a name again replaces that journal, which the table of cases below
  // depends on.
  static void Journal(const std::string& name, std::string_view bytes) {
    testing::WriteFileBytes("user/" + name, bytes);
  }
  testing::ScratchDir dir;
};

// The CSV heading ends in CR LF like the rows, and is printed even when there is not a single row
// to follow it.
constexpr std::string_view kHeading =
    "date,file,record,topic,person,start,total,correct,wrong,share,mark\r\n";

// 6 of 8 is 75 exactly; 1 of 8 is 12.5, and the expected 13 pins the half being rounded up. The
// summary works from the unrounded share instead.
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
  // No questions at all is a legal count: the share stays empty, as there is nothing to divide by,
  // and no message is expected for it.
  Quiz zero{"Пусто", "Ноль Нолев", "08:00", "0", "0", "0", "2"};
  // A blank behind the digits, a letter and an empty line each make a count unreadable. The row is
  // still given with those cells empty, and each bad count gets its own message.
  Quiz notNumbers{"Т", "П", "09:00", "12 ", "x", "", "3"};
  // These do read as numbers: $A is hexadecimal 10, a blank before the digit is accepted, and -1
  // wraps to 65535 in 16 bits. Only the last is warned about, and it takes the share away.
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
                       "02.03,user/0203.txt,3,Т,П,09:30,10,5,65535,,5\r\n"
                       "03.03,user/0303.txt,1,Физика,Иванов Иван,09:05:12,8,6,2,75,4\r\n");
  EXPECT_EQ(r.err,
            "user/0103.txt:9: error: record 2 is cut short: the journal ends after 3 of its 7 "
            "lines; left out\n"
            "user/0203.txt:12: error: record 2: the number of questions is not a number: \"12 \"\n"
            "user/0203.txt:13: error: record 2: the number of correct answers is not a number: "
            "\"x\"\n"
            "user/0203.txt:14: error: record 2: the number of wrong answers is not a number: \"\"\n"
            "user/0203.txt:21: warning: record 3: the number of wrong answers \"-1\" lies outside "
            "0 to 65535 (the quiz program reads 65535) and cannot be right: no share for this "
            "quiz, and the means leave it out\n"
            "user/0403.txt:1: warning: an LF without a CR before it: the quiz program reads "
            "what follows it as the same line\n");
}

// The four days are chosen so that sorting by file name would give 0102, 0501, 2902, 3101; the
// expected order goes by month first, then by day. The files that are no journals are named in
// name order, and the hidden one is passed over without a word.
TEST_F(ResultsTest, EveryJournalInCalendarOrderAndTheOtherFilesNamed) {
  for (const char* name : {"0102.txt", "3101.txt", "0501.txt", "2902.txt"}) {
    Journal(name, JournalBytes(std::string(name).substr(0, 4), {Quiz{}}));
  }
  // The ways a name can fail: no digits, day 32, day 0 with month 13, an extension in capitals,
  // and a dot between day and month, which is fine in an argument but not in a file name.
  for (const char* name : {"notes.txt", "3201.txt", "0013.txt", "2506.TXT", "25.06.txt"}) {
    Journal(name, "x");
  }
  Journal(".hidden", "x");
  const Outcome r = RunCommand({"results"});
  EXPECT_EQ(r.status, 1);
  std::string days;
  // Starts behind the heading and steps from one CR LF to the next, taking the first four
  // characters of each row. Those are the date line of the journal, written above as the first
  // four characters of its name. After the last row the position equals the size and the loop
  // ends.
  for (std::size_t at = r.out.find("\r\n") + 2; at < r.out.size();
       at = r.out.find("\r\n", at) + 2) {
    days += r.out.substr(at, 4) + " ";
  }
  EXPECT_EQ(days, "0501 3101 0102 2902 ");
  EXPECT_EQ(
      r.err,
      "qelm-edit: user/0013.txt: not a journal (its name is not a day, DDMM.txt); left out\n"
      "qelm-edit: user/25.06.txt: not a journal (its name is not a day, DDMM.txt); left out\n"
      "qelm-edit: user/2506.TXT: not a journal (its name is not a day, DDMM.txt); left out\n"
      "qelm-edit: user/3201.txt: not a journal (its name is not a day, DDMM.txt); left out\n"
      "qelm-edit: user/notes.txt: not a journal (its name is not a day, DDMM.txt); left out\n");
}

// The 25th of June is asked for twice, once in each spelling, and gives its row once, at the place
// of the first. The order asked for wins over the calendar. A day without a journal is reported
// and makes the status 1, but the other rows still come.
TEST_F(ResultsTest, DatesPickTheirJournalsInTheirOrderEachOnce) {
  Journal("2506.txt", JournalBytes("25.06", {Quiz{}}));
  Journal("0101.txt", JournalBytes("01.01", {Quiz{}}));
  const Outcome r = RunCommand({"results", "25.06", "0101", "2506", "02.01"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(kHeading) +
                       "25.06,user/2506.txt,1,Физика,Иванов Иван,09:05:12,8,6,2,75,4\r\n"
                       "01.01,user/0101.txt,1,Физика,Иванов Иван,09:05:12,8,6,2,75,4\r\n");
  EXPECT_EQ(r.err,
            "qelm-edit: user/0201.txt: no quizzes were taken on 02.01: there is no journal\n");
}

TEST_F(ResultsTest, WhatIsNoDateIsAUsageError) {
  // Days and months out of range, days their month doesn't have, and wrong shapes: a day of one
  // digit, another separator, too few or too many digits, a letter or a sign among them.
  for (const char* date : {"32.01", "00.13", "31.04", "30.02", "00.01", "abc", "1.02", "25-06",
                           "250", "25061", "2a06", "+1.02"}) {
    const Outcome r = RunCommand({"results", date});
    EXPECT_EQ(r.status, 2) << date;
    EXPECT_EQ(r.out, "") << date;
    EXPECT_EQ(r.err,
              std::string("qelm-edit: '") + date +
                  "' is not a date: a DATE is a day of the year as DD.MM or DDMM\n"
                  "usage: qelm-edit [-C DIR] results [--format table|csv|json] [--bom] [--raw] "
                  "[DATE...]\n");
  }
  // An accepted date without a journal gives status 1, so here 1 rather than 2 proves that the
  // date itself was taken. A DATE carries no year, so 29.02 has to be allowed.
  EXPECT_EQ(RunCommand({"results", "29.02"}).status, 1);  // a day of a leap year: no journal here
  EXPECT_EQ(RunCommand({"summary", "31.12", "0101"}).status, 1);
}

TEST_F(ResultsTest, NoFolderOrAFileThatCannotBeRead) {
  Journal("0101.txt", JournalBytes("01.01", {Quiz{}}));
  // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
  // does here; a command that simply opened it would hang the test instead of failing it.
  ASSERT_EQ(mkfifo("user/0201.txt", 0644), 0);  // refused, never waited on
  ASSERT_EQ(mkdir("user/0301.txt", 0755), 0);
  const Outcome r = RunCommand({"results"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kHeading) +
                       "01.01,user/0101.txt,1,Физика,Иванов Иван,09:05:12,8,6,2,75,4\r\n");
  EXPECT_EQ(r.err,
            "qelm-edit: user/0201.txt: Not a regular file\n"
            "qelm-edit: user/0301.txt: Is a directory\n");

  // From here on the commands run in a second scratch folder, which has no user/. A missing folder
  // is only status 1, with the heading still printed; a plain file in its place is status 2.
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

// A field with a comma or a quote in it is put in quotes, and quotes inside it are doubled, so the
// name with its own quotes ends up with three on each side.
TEST_F(ResultsTest, CsvWithAByteOrderMarkAndQuotesWhereTheyAreNeeded) {
  Journal("0101.txt",
          JournalBytes("01.01", {Quiz{"A, B", "\"Ваня\"", "9:00", "1", "1", "0", "5"}}));
  const Outcome r = RunCommand({"results", "--bom"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\xEF\xBB\xBF" + std::string(kHeading) +
                       "01.01,user/0101.txt,1,\"A, B\",\"\"\"Ваня\"\"\",9:00,1,1,0,100,5\r\n");
  // The search is tied to position 0, so the message has to be the very start of the error text,
  // with the usage right behind it.
  const Outcome json = RunCommand({"results", "--bom", "--format", "json"});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err.rfind("qelm-edit: option '--bom' is for CSV only\nusage:", 0), 0u) << json.err;
  // No format is named here: on a terminal the default is the table, and so --bom is refused just
  // as with JSON.
  EXPECT_EQ(RunCommand({"results", "--bom"}, 80).status, 2);  // a table on a terminal
  EXPECT_EQ(RunCommand({"results", "--format", "xml"}).status, 2);
}

TEST_F(ResultsTest, JsonGivesTheSameFieldsAsAnArrayOfObjects) {
  // The second quiz has a topic of one backslash, which JSON must escape, a count that is not a
  // number and an empty mark. Unreadable counts and absent shares become null, while the mark is a
  // string throughout, since it need not be a number.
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
  // A folder without journals must still give a valid document, an empty array.
  testing::ScratchDir empty;
  testing::MakeDir("user");
  EXPECT_EQ(RunCommand({"results", "--format", "json"}).out, "[]\n");
}

// Counts that cannot be right are warned about; their quiz has no share.
TEST_F(ResultsTest, CountsThatCannotBeRightGiveNoShare) {
  struct Case {
    std::string total, correct, wrong;
    std::string share;    // as the CSV gives it
    std::string warning;  // "" for none; else what follows "record 1: ", and its line
    // The line of the count blamed: 5 for the questions, 6 for the correct and 7 for the wrong
    // answers. When only the sum of correct and wrong is too large, the wrong answers are blamed.
    int line = 0;
  };
  // 4/1/1 gives 25 because the share is taken of all questions, not of the two answered. In the
  // range warnings the value the quiz program reads is the low 16 bits: -5 becomes 65536 - 5 =
  // 65531, 65536 becomes 0 and $FFFFFFFF becomes 65535.
  const Case cases[] = {
      {"3", "3", "0", "100", ""},
      {"3", "0", "3", "0", ""},
      {"4", "1", "1", "25", ""},  // questions left unanswered
      {"0", "0", "0", "", ""},
      {"65535", "0", "0", "0", ""},
      {"3", "9", "0", "", "more correct answers (9) than questions (3)", 6},
      {"1", "0", "2", "", "more wrong answers (2) than questions (1)", 7},
      {"4", "3", "2", "", "more correct and wrong answers (3 and 2) than questions (4)", 7},
      {"0", "1", "0", "", "more correct answers (1) than questions (0)", 6},
      {"-5", "1", "1", "",
       "the number of questions \"-5\" lies outside 0 to 65535 (the quiz program reads 65531) "
       "and cannot be right",
       5},
      {"65536", "0", "0", "",
       "the number of questions \"65536\" lies outside 0 to 65535 (the quiz program reads 0) "
       "and cannot be right",
       5},
      {"8", "$FFFFFFFF", "0", "",
       "the number of correct answers \"$FFFFFFFF\" lies outside 0 to 65535 (the quiz program "
       "reads 65535) and cannot be right",
       6},
  };
  for (const Case& c : cases) {
    Journal("0101.txt",
            JournalBytes("01.01", {Quiz{"Т", "П", "9:00", c.total, c.correct, c.wrong, "3"}}));
    const Outcome r = RunCommand({"results"});
    const std::string what = c.total + "/" + c.correct + "/" + c.wrong;
    // The output ends in the share, a comma, the one-character mark and CR LF. The comma before
    // the mark stands 4 from the end, so searching backwards from 5 finds the one before the
    // share, also when the share is empty and the two commas touch.
    EXPECT_EQ(r.out.substr(r.out.rfind(',', r.out.size() - 5) + 1), c.share + ",3\r\n") << what;
    EXPECT_EQ(r.status, c.warning.empty() ? 0 : 1) << what;
    EXPECT_EQ(r.err, c.warning.empty()
                         ? ""
                         : "user/0101.txt:" + std::to_string(c.line) + ": warning: record 1: " +
                               c.warning + ": no share for this quiz, and the means leave it out\n")
        << what;
    // Nor does the summary count it in its means.
    const Outcome summary = RunCommand({"summary"});
    // Only the group's first line is compared. Adding ".0" to the share works because the shares
    // in the table are whole numbers; a case with a fractional share would need its own expected
    // text.
    EXPECT_EQ(summary.out.substr(0, summary.out.find('\n')),
              c.share.empty() ? "Т: 1 quiz, without a share"
                              : "Т: 1 quiz, mean " + c.share + ".0%, median " + c.share + ".0%")
        << what;
  }
}

TEST_F(ResultsTest, ATableOnATerminalFitsItsWidth) {
  Journal("2506.txt",
          JournalBytes("25.06.2004", {Quiz{"История России", "Константинопольский Константин",
                                           "09:05:12", "10", "7", "3", "4"},
                                      Quiz{"Физика", "Иванов Иван", "10:00", "8", "6", "2", "5"}}));
  // Wide enough: nothing cut; the table is the default on a terminal. A file the same on every
  // row is left out there.
  const Outcome wide = RunCommand({"results"}, 130);
  EXPECT_EQ(wide.status, 0);
  // With two blanks between columns this table is 105 cells wide: 87 for the columns and 18 for
  // the nine gaps. At 100 dropping the start time, 8 and its gap, is enough and leaves 95.
  EXPECT_EQ(wide.out,
            "date        #  topic           person                          start     total  right"
            "  wrong  share  mark\n"
            "25.06.2004  1  История России  Константинопольский Константин  09:05:12     10      7"
            "      3    70%  4\n"
            "25.06.2004  2  Физика          Иванов Иван                     10:00         8      6"
            "      2    75%  5\n");
  // Narrower: the start time, the record's number and the counts go first, whole; the date,
  // the topic, the person, the share and the mark keep their width.
  EXPECT_EQ(RunCommand({"results"}, 100).out,
            "date        #  topic           person                          total  right  wrong"
            "  share  mark\n"
            "25.06.2004  1  История России  Константинопольский Константин     10      7      3"
            "    70%  4\n"
            "25.06.2004  2  Физика          Иванов Иван                         8      6      2"
            "    75%  5\n");
  // From 95, the record number takes off 3 and the right and wrong counts 7 each, which leaves 78,
  // so the total may stay. At 50 it goes too, and the topic and the person share the 23 cells left
  // beside the date, share, mark and gaps: 11 and 12.
  EXPECT_EQ(RunCommand({"results"}, 80).out,
            "date        topic           person                          total  share  mark\n"
            "25.06.2004  История России  Константинопольский Константин     10    70%  4\n"
            "25.06.2004  Физика          Иванов Иван                         8    75%  5\n");
  // Then the person and the topic are cut, never the date.
  EXPECT_EQ(RunCommand({"results"}, 50).out,
            "date        topic        person        share  mark\n"
            "25.06.2004  История Ро…  Константино…    70%  4\n"
            "25.06.2004  Физика       Иванов Иван     75%  5\n");
  // Checks the rule instead of the exact text, down to a width of 20: no line is wider than the
  // terminal, and the date stands whole at the start of each.
  for (const int columns : {100, 80, 60, 20}) {
    const Outcome r = RunCommand({"results"}, columns);
    for (std::size_t at = 0; at < r.out.size();) {
      const std::size_t end = r.out.find('\n', at);
      // Measured in cells, not bytes: a Cyrillic letter takes two bytes in UTF-8 but one cell. The
      // date compared below is plain ASCII, so there 12 bytes are 12 cells.
      EXPECT_LE(TextWidth(r.out.substr(at, end - at)), static_cast<std::size_t>(columns)) << r.out;
      EXPECT_EQ(r.out.substr(at, 12), at == 0 ? "date        " : "25.06.2004  ") << r.out;
      at = end + 1;
    }
  }
  // Without a terminal a table is not fitted to any width, and shows the file.
  EXPECT_EQ(RunCommand({"results", "--format", "table"}).out.substr(0, 28),
            "date        file           #");
  // Two journals: the file stays, and is the first to go.
  Journal("2609.txt", JournalBytes("26.09", {Quiz{}}));
  // The file column takes 13 cells and a gap of 2, which makes 120: it fits in 130, but in 110 it
  // has to go, and the 105 cells of the rest fit as they are.
  EXPECT_NE(RunCommand({"results"}, 130).out.find("  user/2609.txt  "), std::string::npos);
  EXPECT_EQ(RunCommand({"results"}, 110).out.find("user/"), std::string::npos);
}

// Two days whose numbers are worked out by hand.
class SummaryTest : public ResultsTest {
 protected:
  // The base SetUp goes first, as it makes the user/ folder that the journals are written into.
  // The shares are 50, 75, 12.5 and none on the first day, and 100, 33.3, none and 90 on the
  // second.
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
      "user/0201.txt:19: error: record 3: the number of questions is not a number: \"x\"\n";
};

TEST_F(SummaryTest, ByTopicTheDefault) {
  const Outcome r = RunCommand({"summary"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kProblem);
  // Физика: 50, 75, 100 and 90 per cent, and a quiz without questions; Химия: 12.5 and 33.3,
  // and a quiz whose number of questions is not a number. Every mark from 2 to 5 is shown.
  EXPECT_EQ(r.out,
            "Физика: 5 quizzes (1 without a share), mean 78.8%, median 82.5%\n"
            "  5  2\n"
            "  4  1\n"
            "  3  1\n"
            "  2  1\n"
            "\n"
            "Химия: 3 quizzes (1 without a share), mean 22.9%, median 22.9%\n"
            "  5  0\n"
            "  4  0\n"
            "  3  2\n"
            "  2  1\n");
  EXPECT_EQ(RunCommand({"summary", "--by", "topic"}).out, r.out);
  EXPECT_EQ(RunCommand({"summary", "--format", "table"}).out, r.out);
}

TEST_F(SummaryTest, ByPersonAndByDay) {
  // Иванов has 50, 12.5 and 100, mean 162.5 / 3 = 54.2 and median 50; his quiz with the unreadable
  // count adds only a mark 3. Сидоров has no share at all, so mean and median are left out rather
  // than shown as 0.
  EXPECT_EQ(RunCommand({"summary", "--by", "person"}).out,
            "Иванов: 4 quizzes (1 without a share), mean 54.2%, median 50.0%\n"
            "  5  1\n"
            "  4  0\n"
            "  3  2\n"
            "  2  1\n"
            "\n"
            "Петров: 3 quizzes, mean 66.1%, median 75.0%\n"
            "  5  1\n"
            "  4  1\n"
            "  3  1\n"
            "  2  0\n"
            "\n"
            "Сидоров: 1 quiz, without a share\n"
            "  5  0\n"
            "  4  0\n"
            "  3  0\n"
            "  2  1\n");
  // A day is named by its journal's file name, with the date line found inside the journal in
  // brackets. The two are separate, and the date line can be any text.
  EXPECT_EQ(RunCommand({"summary", "--by=day"}).out,
            "01.01 (01.01.2025): 4 quizzes (1 without a share), mean 45.8%, median 50.0%\n"
            "  5  0\n"
            "  4  1\n"
            "  3  1\n"
            "  2  2\n"
            "\n"
            "02.01 (02.01.2025): 4 quizzes (1 without a share), mean 74.4%, median 90.0%\n"
            "  5  2\n"
            "  4  0\n"
            "  3  2\n"
            "  2  0\n");
  EXPECT_EQ(RunCommand({"summary", "02.01"}).out,
            "Физика: 2 quizzes, mean 95.0%, median 95.0%\n"
            "  5  2\n"
            "  4  0\n"
            "  3  0\n"
            "  2  0\n"
            "\n"
            "Химия: 2 quizzes (1 without a share), mean 33.3%, median 33.3%\n"
            "  5  0\n"
            "  4  0\n"
            "  3  2\n"
            "  2  0\n");
  EXPECT_EQ(RunCommand({"summary", "--by", "class"}).status, 2);
}

// CSV and JSON give the same numbers, for spreadsheets and programs; a column for every mark.
TEST_F(SummaryTest, CsvAndJson) {
  // Spreadsheets can take a cell that starts with = or @ for a formula, so both are put in, one as
  // the date line and one as a name. The mark in letters gets a column of its own behind the usual
  // four.
  Journal("0301.txt", JournalBytes("=03", {{"Физика", "@Петров", "8:00", "2", "1", "1", "отл"},
                                           {"Физика", "Иванов", "8:00", "2", "2", "0", "5"}}));
  // The name with the @ gets an apostrophe before it, which keeps it text in a spreadsheet. The
  // mark in letters is no error: the status stays 0.
  Outcome r = RunCommand({"summary", "--format", "csv", "--by", "person", "0301"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "person,quizzes,shares,mean,median,mark 5,mark 4,mark 3,mark 2,mark отл\r\n"
            "'@Петров,1,1,50.0,50.0,0,0,0,0,1\r\n"
            "Иванов,1,1,100.0,100.0,1,0,0,0,0\r\n");
  // With --raw the =03 comes out unchanged. The days follow the order of the arguments, and the
  // first has 50 and 100, so 75 for both mean and median.
  r = RunCommand({"summary", "--format=csv", "--raw", "--bom", "--by", "day", "0301", "0101"});
  EXPECT_EQ(r.out,
            "\xEF\xBB\xBF"
            "day,date,quizzes,shares,mean,median,mark 5,mark 4,mark 3,mark 2,mark отл\r\n"
            "03.01,=03,2,2,75.0,75.0,1,0,0,0,1\r\n"
            "01.01,01.01.2025,4,3,45.8,50.0,0,1,1,2,0\r\n");
  r = RunCommand({"summary", "--format", "json", "0201"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "[\n"
            "  {\"topic\": \"Физика\", \"quizzes\": 2, \"shares\": 2, \"mean\": 95.0, \"median\": "
            "95.0, \"marks\": {\"5\": 2, \"4\": 0, \"3\": 0, \"2\": 0}},\n"
            "  {\"topic\": \"Химия\", \"quizzes\": 2, \"shares\": 1, \"mean\": 33.3, \"median\": "
            "33.3, \"marks\": {\"5\": 0, \"4\": 0, \"3\": 2, \"2\": 0}}\n"
            "]\n");
  // Both options belong to CSV: --raw is refused with JSON, and --bom with the table that is the
  // default here.
  EXPECT_EQ(RunCommand({"summary", "--format", "json", "--raw"}).status, 2);
  EXPECT_EQ(RunCommand({"summary", "--bom"}).status, 2);
}

// One scale for every bar of a summary: a bar's length means the same count in every group.
TEST_F(SummaryTest, OnATerminalEveryBarIsDrawnToOneScale) {
  // The bars get what the line leaves: 40 less 2 of indent, 1 for the mark, 2, 1 for the count and
  // 2 makes 32 cells. The largest count is 2, so a count of 1 draws 16 cells.
  const Outcome r = RunCommand({"summary", "--by", "day"}, 40);
  const std::string full(std::string_view("████████████████████████████████"));  // 32 cells
  // Halving the bytes is fine here: a block is 3 bytes in UTF-8, so 96 bytes halve to 48, which is
  // 16 whole blocks.
  const std::string half = full.substr(0, full.size() / 2);
  EXPECT_EQ(r.out,
            "01.01 (01.01.2025): 4 quizzes (1 withou…\n"
            "  5  0\n"
            "  4  1  " +
                half +
                "\n"
                "  3  1  " +
                half +
                "\n"
                "  2  2  " +
                full +
                "\n"
                "\n"
                "02.01 (02.01.2025): 4 quizzes (1 withou…\n"
                "  5  2  " +
                full +
                "\n"
                "  4  0\n"
                "  3  2  " +
                full +
                "\n"
                "  2  0\n");
}

TEST(SummaryBarsTest, MarksInTheirOrderAndBarsInEighthsOfACell) {
  testing::ScratchDir dir;
  testing::MakeDir("user");
  std::vector<Quiz> quizzes;
  // Each quiz added is 1 right of 1, so no count is odd enough to bring a warning, and only the
  // marks differ.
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
  // 48 eighths for 16 quizzes are 3 for each: 3 for one quiz, 9 for three, and 24, three whole
  // cells, for eight. Marks that are numbers go down by value, so 10 stands above 9, with 5 to 2
  // shown even at 0; the empty mark and the one in letters follow. A third of 21 is 7 cells, just
  // enough for "(empty)"; at 20 it is 6.
  EXPECT_EQ(r.out,
            "Т: 28 quizzes, mean …\n"
            "  10       16  ██████\n"
            "  9         1  ▍\n"  // 3 eighths
            "  5         0\n"
            "  4         0\n"
            "  3         0\n"
            "  2         0\n"
            "  (empty)   8  ███\n"
            "  отл       3  █▏\n");  // 9 eighths
  // A mark too long for a third of the width is cut.
  EXPECT_NE(RunCommand({"summary"}, 20).out.find("\n  (empt…   8  "), std::string::npos);
}
}  // namespace
}  // namespace qelm::cli
