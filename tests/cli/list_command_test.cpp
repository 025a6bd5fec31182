// list: one line per entry of tems/, numbered as the screens number them.
#include <gtest/gtest.h>

#include <string>

#include "cli/run_command.h"
#include "platform/cp866.h"
#include "support/screen_test.h"

namespace qelm::cli {
namespace {

using qelm::testing::MakeDir;
using qelm::testing::ScratchDir;
using qelm::testing::WriteFileBytes;

// Builds the bytes of a topic file: the header line, then three lines a question (marker,
// question, answers), each ended by CR LF. The name goes in as it is, so the caller converts it to
// code page 866 first. With 0 questions only the header remains, which still makes a topic.
std::string Topic(std::string_view cp866Name, int questions) {
  std::string t = "Name tem: " + std::string(cp866Name) + "\r\n";
  for (int k = 1; k <= questions; ++k) t += "@New Vopros@\r\nq\r\na;b\r\n";
  return t;
}

// Writes to relative paths, so the test makes its ScratchDir first. The entry without a header
// line stands between two topics to show that it takes no number.
void MakeBank() {
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic("География"_cp, 3));
  WriteFileBytes("tems/102.tem", "not a topic\r\n");
  WriteFileBytes("tems/longer-name.tem", Topic("Физика"_cp, 12));
  WriteFileBytes("tems/Ж.tem", Topic("", 0));  // a file name in UTF-8, an empty topic name
  // The active topic is named by its file, not by its number; this puts the star on row 2.
  WriteFileBytes("activtem", "longer-name.tem\r\n");
}

TEST(ListCommandTest, ATableInListingOrderWithTheScreensNumbers) {
  ScratchDir scratch;
  MakeBank();
  const CliOutcome r = RunCli({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  // FILE is as wide as its longest entry, the 15 characters of longer-name.tem, and Ж.tem is
  // padded by characters, not by its UTF-8 bytes.
  EXPECT_EQ(r.out,
            "   #  FILE             QUESTIONS  TOPIC\n"
            "   1  101.tem                  3  География\n"
            "   -  102.tem                  -  (not a topic: the first line is not a header line)\n"
            "*  2  longer-name.tem         12  Физика\n"
            "   3  Ж.tem                    0\n");
  EXPECT_EQ(r.err, "");
}

TEST(ListCommandTest, TheSameAsJson) {
  ScratchDir scratch;
  MakeBank();
  const CliOutcome r = RunCli({"list", "--format=json"});
  EXPECT_EQ(r.status, 0);
  // A null name marks an entry that is no topic, while "" is a topic whose name is empty.
  EXPECT_EQ(
      r.out,
      "[\n"
      "  {\"number\": 1, \"file\": \"101.tem\", \"topic\": true, \"name\": \"География\", "
      "\"questions\": 3, \"shown\": true, \"active\": false},\n"
      "  {\"number\": null, \"file\": \"102.tem\", \"topic\": false, \"name\": null, "
      "\"questions\": null, \"shown\": false, \"active\": false},\n"
      "  {\"number\": 2, \"file\": \"longer-name.tem\", \"topic\": true, \"name\": "
      "\"Физика\", \"questions\": 12, \"shown\": true, \"active\": true},\n"
      "  {\"number\": 3, \"file\": \"Ж.tem\", \"topic\": true, \"name\": \"\", \"questions\": "
      "0, \"shown\": true, \"active\": false}\n"
      "]\n");
  // Leaves the bank above behind, so tems/ has no entries and the output is still a valid array.
  ScratchDir empty;
  MakeDir("tems");
  EXPECT_EQ(RunCli({"list", "--format", "json"}).out, "[]\n");
}

// The folder and 16 files make 17 entries. The folder uses up the first of the 16 places but gets
// no number, so 115.tem, the sixteenth entry, is number 15, and 116.tem falls outside.
TEST(ListCommandTest, EntriesPastTheSixteenthAndUnreadableOnesAreMarked) {
  ScratchDir scratch;
  MakeDir("tems");
  MakeDir("tems/100.tem");  // a folder: the screens stop on it
  for (int k = 1; k <= 16; ++k) {
    WriteFileBytes("tems/" + std::to_string(100 + k) + ".tem", Topic("T", k % 3));
  }
  const CliOutcome r = RunCli({"list"});
  // One unreadable entry sets the status, yet the other rows are still printed.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "qelm-edit: tems/100.tem: Is a directory\n");
  EXPECT_NE(r.out.find("\n   -  100.tem          -  (cannot be read: Is a directory)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n  15  115.tem          0  T\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n   -  116.tem          1  T  (never shown: the screens look at the "
                       "first 16 entries only)\n"),
            std::string::npos)
      << r.out;
}

TEST(ListCommandTest, WhatItDoesNotTakeIsAUsageError) {
  ScratchDir scratch;
  // There is no tems/ yet: status 2, not the 1 expected below for the missing folder, shows that
  // the arguments are judged first.
  CliOutcome r = RunCli({"list", "--format", "csv"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "qelm-edit: --format takes table or json, not 'csv'\nusage: qelm-edit [-C DIR] list "
            "[--format table|json]\n");
  r = RunCli({"list", "extra"});
  EXPECT_EQ(r.status, 2);
  // No topic folder: said so, with the way to reach the bank elsewhere.
  r = RunCli({"list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "qelm-edit: tems: no such folder here: this is not the bank's folder (run 'qelm-edit "
            "-C DIR list' for the bank in DIR)\n");
  // An empty folder, unlike a missing one, is a success with a note on the error stream.
  MakeDir("tems");
  r = RunCli({"list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "qelm-edit: tems: no topic files here\n");
}

TEST(ListCommandTest, OnATerminalTheTableFitsItsWidthCuttingTheNamesFirst) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic(qelm::testing::Cp866(std::string(60, 'x') + "Ж"), 2));
  std::string out, err;
  int status = 0;
  {
    // A terminal 40 columns wide. The columns before TOPIC take 25, which leaves 15 for the name:
    // 14 letters and the ellipsis. Both Outputs are destroyed before out is compared.
    Output o(out, true, 40);
    Output e(err);
    status = RunCommandLine({"list"}, o, e).status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "  #  FILE     QUESTIONS  TOPIC\n"
            "  1  101.tem          2  xxxxxxxxxxxxxx\u2026\n");
}

}  // namespace
}  // namespace qelm::cli
