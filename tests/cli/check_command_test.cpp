// check over a bank, and over the FILEs given: the report on standard output, failures on
// standard error, the status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli/run_command.h"
#include "platform/cp866.h"
#include "support/screen_test.h"

namespace qelm::cli {
namespace {

using qelm::testing::MakeDir;
using qelm::testing::ScratchDir;
using qelm::testing::WriteFileBytes;

std::string Topic(std::string_view name, int questions = 1) {
  std::string t = "Name tem: " + std::string(name) + "\r\n";
  for (int k = 1; k <= questions; ++k) {
    t += "@New Vopros@\r\nq" + std::to_string(k) + "\r\na;b\r\n";
  }
  return t;
}

TEST(CheckCommandTest, AFolderWithoutTemsIsNoBank) {
  ScratchDir scratch;
  const CliOutcome r = RunCli({"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "qelm-edit: tems: no such folder here: this is not the bank's folder (run 'qelm-edit "
            "-C DIR check' for the bank in DIR)\n");
}

TEST(CheckCommandTest, ASoundBankPassesWithStatusZero) {
  ScratchDir scratch;
  MakeDir("tems");
  // The question is "q" rather than "q1", or it would be reported as repeated in 102.tem.
  WriteFileBytes("tems/101.tem", "Name tem: A\r\n@New Vopros@\r\nq\r\nb;a\r\n");
  WriteFileBytes("tems/102.tem", Topic("B", 3));
  WriteFileBytes("activtem", "102.tem\r\n");
  const CliOutcome r = RunCli({"check"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The third file is activtem, which is counted with the two topics.
  EXPECT_EQ(r.out, "checked 3 files: no problems found\n");
  EXPECT_EQ(r.err, "");
}

TEST(CheckCommandTest, TheSameQuestionInTwoTopicsIsNamedWithBothPlaces) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic("A", 3));
  WriteFileBytes("tems/102.tem",
                 qelm::testing::Cp866("Name tem: B\r\n@New Vopros@\r\nДругой\r\nx;y\r\n"
                                      "@New Vopros@\r\nQ2 \r\nB;A\r\n"));
  WriteFileBytes("tems/103.tem", Topic("C", 2));
  const CliOutcome r = RunCli({"check"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Repeats are reported against the first place found: 103.tem:6 points to 101.tem:6, not to
  // 102.tem:6. One warning for blanks and three for repeats make 4, and warnings leave the status
  // at 0.
  EXPECT_EQ(r.out,
            "tems/102.tem:6: warning: blanks at the start or end of the question (GIFT and Moodle "
            "XML drop them)\n"
            "tems/102.tem:6: warning: the same question as tems/101.tem:6\n"
            "tems/103.tem:3: warning: the same question as tems/101.tem:3\n"
            "tems/103.tem:6: warning: the same question as tems/101.tem:6\n"
            "checked 3 files: 0 errors, 4 warnings\n");
}

TEST(CheckCommandTest, ReportsEachFileAsCompilersDoAndErrorsGiveStatusOne) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem",
                 qelm::testing::Cp866("Name tem: Физика\r\n") + "@New Vopros@\r\nq\r\na;a\r\n");
  WriteFileBytes("tems/102.tem", "no header\r\n");
  WriteFileBytes("tems/103.tem", qelm::testing::Cp866("Name tem: Физика\r\n"));
  const CliOutcome r = RunCli({"check"});
  EXPECT_EQ(r.status, 1);
  // Columns count from 1, so the second "a" of "a;a" is at column 3. The topic name is stored in
  // code page 866 but the report gives it in UTF-8. A topic without questions, like 103.tem, draws
  // no finding for that.
  EXPECT_EQ(r.out,
            "tems/101.tem:4:3: warning: the answer \"a\" stands twice in the line (first at column "
            "1)\n"
            "tems/102.tem:1: error: the first line is not a header line: a topic file starts with "
            "\"Name tem: \" and the topic name\n"
            "tems/103.tem:1: warning: the same topic name as tems/101.tem: \"Физика\"\n"
            "checked 3 files: 1 error, 2 warnings\n");
  EXPECT_EQ(r.err, "");

  // Warnings alone: status 0.
  WriteFileBytes("tems/102.tem", Topic("C"));
  // Only the error went away with the new 102.tem; the warnings on 101.tem and 103.tem still
  // stand.
  EXPECT_EQ(RunCli({"check"}).status, 0);

  // A file name's control bytes never reach the terminal, in the report and in list.
  WriteFileBytes("tems/\x1B]0;x\a\x1B[2J.tem", "no header\r\n");
  const CliOutcome quoted = RunCli({"check"});
  // A name holding control bytes is put in double quotes with C escapes: byte 1B becomes \033 and
  // the bell \a. The line number stays outside the quotes.
  EXPECT_EQ(quoted.out.rfind("\"tems/\\033]0;x\\a\\033[2J.tem\":1: error: ", 0), 0u) << quoted.out;
  EXPECT_NE(RunCli({"list"}).out.find("\"\\033]0;x\\a\\033[2J.tem\""), std::string::npos);
}

TEST(CheckCommandTest, TopicsPastTheSixteenthAreNamedAsNeverShown) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/100.tem", "no topic\r\n");  // counts toward the 16 all the same
  for (int k = 1; k <= 17; ++k) {
    WriteFileBytes("tems/" + std::to_string(100 + k) + ".tem", Topic("T" + std::to_string(k)));
  }
  const CliOutcome r = RunCli({"check"});
  // The error behind this status is the missing header of 100.tem; being never shown is only a
  // warning.
  EXPECT_EQ(r.status, 1);
  // Of the 18 entries, 100.tem to 115.tem are the first 16, which leaves these two.
  for (const char* file : {"116.tem", "117.tem"}) {
    EXPECT_NE(r.out.find(std::string("qelm-edit: tems/") + file +
                         ": warning: never shown: the screens look at the first 16 of the 18 "
                         "entries of tems/ only\n"),
              std::string::npos)
        << r.out;
  }
  // 115.tem is the last entry shown. It does draw a warning for its repeated q1, but that one
  // carries a line number after the name, so this search does not meet it.
  EXPECT_EQ(r.out.find("tems/115.tem: warning"), std::string::npos);
}

TEST(CheckCommandTest, ActivtemMustNameATopic) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic("A"));
  WriteFileBytes("tems/102.tem", "no topic\r\n");
  struct Case {
    std::string activtem;
    std::string finding;  // "" for none
  };
  // A last line without any line end is accepted, while LF alone is not. Its column 8 is the place
  // right after the seven characters of "101.tem".
  const Case cases[] = {
      {"101.tem\r\n", ""},
      {"101.tem", ""},
      {"102.tem\r\n",
       "activtem:1: error: names \"102.tem\", which is not a topic: its first line is "
       "not a header line\n"},
      {"999.tem\r\n", "activtem:1: error: names \"999.tem\", which is not a topic file of tems/\n"},
      {"101.tem\n",
       "activtem:1:8: error: the line ends in LF alone, without CR: the quiz program "
       "reads on to the next CR, and takes all of it for the topic's file name\n"},
      {"", "activtem:1: error: activtem is empty: it names no topic\n"},
      {"\r\n101.tem\r\n", "activtem:1: error: the first line is empty: it names no topic\n"},
  };
  for (const Case& c : cases) {
    WriteFileBytes("activtem", c.activtem);
    const CliOutcome r = RunCli({"check"});
    EXPECT_EQ(r.status, 1);  // 102.tem is no topic: an error whatever activtem says
    // Cuts out the one line that starts at "activtem:", newline included. When there is none the
    // result is empty, so the cases with an empty finding require that activtem is not reported at
    // all.
    const std::size_t at = r.out.find("activtem:");
    EXPECT_EQ(at == std::string::npos ? "" : r.out.substr(at, r.out.find('\n', at) + 1 - at),
              c.finding)
        << c.activtem;
  }
  // No activtem: no topic chosen yet, nothing to report.
  ASSERT_EQ(unlink("activtem"), 0);
  EXPECT_EQ(RunCli({"check"}).out.find("activtem"), std::string::npos);
}

TEST(CheckCommandTest, AFileThatCannotBeReadIsNamedWithStatusTwo) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic("A"));
  // A folder with a topic's name gives a read error that does not depend on the user's rights.
  MakeDir("tems/102.tem");
  const CliOutcome r = RunCli({"check"});
  // 2 says that the check itself was incomplete, as opposed to 1 for errors found in files that
  // were read.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "qelm-edit: tems/102.tem: Is a directory (the screens stop when they come to it)\n");
  // A file that could not be read is counted as such, not passed over as free of problems.
  EXPECT_EQ(r.out, "checked 1 file: 0 errors, 0 warnings; 1 file could not be read\n");
}

TEST(CheckCommandTest, FilesGivenAreCheckedByWhatTheyAre) {
  ScratchDir scratch;
  MakeDir("bank");
  MakeDir("bank/tems");
  MakeDir("bank/user");
  WriteFileBytes("bank/tems/101.tem", Topic("A"));
  WriteFileBytes("bank/activtem", "101.tem\r\n");
  WriteFileBytes("bank/Mirzot", "Name tem: A\r\n@New Vopros@\r\nq1\r\n");
  WriteFileBytes("bank/user/2506.txt", "25.06.2004\r\n");
  WriteFileBytes("bad.tem", "Name tem: x\r\n@New Vopros@\r\n");

  // activtem is checked against the topic folder beside it; the scratch copy is a topic file.
  CliOutcome r = RunCli({"check", "bank/activtem", "bank/tems/101.tem"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "checked 2 files: no problems found\n");

  r = RunCli({"check", "bad.tem", "bank/Mirzot", "missing.tem", "bank/user/2506.txt"});
  // The two errors alone would give 1; the files that could not be checked raise it to 2. The
  // missing file is counted as unreadable, while the journal appears in neither count, only on
  // standard error.
  EXPECT_EQ(r.status, 2);
  // A record cut short is reported at its marker line, 2 in both files, not at the line where the
  // file ends.
  EXPECT_EQ(r.out,
            "bad.tem:2: error: the record is cut short: the file ends after its marker line\n"
            "bank/Mirzot:2: error: the record is cut short: the file ends after its question, "
            "without an answers line\n"
            "checked 2 files: 2 errors, 0 warnings; 1 file could not be read\n");
  EXPECT_EQ(r.err,
            "qelm-edit: missing.tem: No such file or directory\n"
            "qelm-edit: bank/user/2506.txt: a results journal: check reads topic files and "
            "activtem, not journals\n");

  // A bank checked from elsewhere.
  r = RunCli({"-C", "bank", "check"});
  EXPECT_EQ(r.status, 0);
  // The two files are the topic and activtem. Mirzot, with its record cut short, lies in the same
  // folder and is not looked at unless it is named.
  EXPECT_EQ(r.out, "checked 2 files: no problems found\n");
}

TEST(CheckCommandTest, OptionsItDoesNotKnowAreUsageErrors) {
  ScratchDir scratch;
  // The option is one that list and export do take, so options are judged by the command they are
  // given to.
  const CliOutcome r = RunCli({"check", "--format", "json"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "qelm-edit: unknown option '--format'\nusage: qelm-edit [-C DIR] check [FILE...]\n");
}

}  // namespace
}  // namespace qelm::cli
