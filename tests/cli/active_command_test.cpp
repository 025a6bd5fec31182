// active: the active topic shown, and chosen as the screens choose it.
#include <gtest/gtest.h>

#include <string>

#include "cli/run_command.h"
#include "support/screen_test.h"

namespace qelm::cli {
namespace {

using qelm::testing::Cp866;
using qelm::testing::MakeDir;
using qelm::testing::ReadFileBytes;
using qelm::testing::ScratchDir;
using qelm::testing::WriteFileBytes;

// Two topics and one .tem file without a header line. Numbers count topics only: 101.tem is 1,
// 1234.tem is 2, and 3 names nothing although there are three files.
void MakeBank() {
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Cp866("Name tem: География\r\n"));
  WriteFileBytes("tems/1234.tem", Cp866("Name tem: Физика\r\n"));
  WriteFileBytes("tems/notes.tem", "no topic\r\n");
}

TEST(ActiveCommandTest, ShowsAndChoosesTheActiveTopic) {
  ScratchDir scratch;
  MakeBank();
  CliOutcome r = RunCli({"active"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qelm-edit: activtem: there is none: no topic has been chosen yet\n");

  // The old content is far longer than the new line, so a write that did not cut the file would
  // leave a tail of x and fail the comparison below.
  WriteFileBytes("activtem", std::string(300, 'x'));
  // The name is given in small letters and still finds "Физика".
  r = RunCli({"active", "физика"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 1234.tem Физика\n");
  // As the screens write it: the file name and CR LF, whatever stood there.
  EXPECT_EQ(ReadFileBytes("activtem"), "1234.tem\r\n");
  r = RunCli({"active", "1"});
  EXPECT_EQ(ReadFileBytes("activtem"), "101.tem\r\n");
  r = RunCli({"active"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1 101.tem География\n");

  // The file exists in tems/ but has no header line, so existence alone does not make it the
  // active topic.
  WriteFileBytes("activtem", "notes.tem\r\n");
  r = RunCli({"active"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qelm-edit: activtem: names 'notes.tem', which is not a topic of tems/\n");
}

TEST(ActiveCommandTest, WhatCannotBeTheActiveTopicChangesNothing) {
  ScratchDir scratch;
  MakeBank();
  WriteFileBytes("activtem", "101.tem\r\n");
  // Its header is valid; only its place outside tems/ rules it out.
  WriteFileBytes("elsewhere.tem", Cp866("Name tem: Другое\r\n"));
  for (const char* topic : {"notes.tem", "./elsewhere.tem", "3", "Биология"}) {
    const CliOutcome r = RunCli({"active", topic});
    EXPECT_EQ(r.status, 2) << topic;
    EXPECT_NE(r.err, "") << topic;
    EXPECT_EQ(ReadFileBytes("activtem"), "101.tem\r\n") << topic;
  }
  EXPECT_EQ(RunCli({"active", "1", "2"}).status, 2);
  // activtem that cannot be written: status 2, named.
  std::remove("activtem");
  // A folder under this name makes the write fail whatever rights the test runs with, which
  // permission bits would not do for root.
  MakeDir("activtem");
  const CliOutcome r = RunCli({"active", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("qelm-edit: activtem: ", 0), 0u) << r.err;
}

}  // namespace
}  // namespace qelm::cli
