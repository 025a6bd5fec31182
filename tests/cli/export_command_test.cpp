// export: the topics' text form (their own lines in UTF-8), in order, whole whatever their size.
#include <gtest/gtest.h>

#include <string>

#include "cli/run_command.h"
#include "cli/text_form.h"
#include "platform/cp866.h"
#include "support/screen_test.h"

namespace qelm::cli {
namespace {

using qelm::testing::MakeDir;
using qelm::testing::ScratchDir;
using qelm::testing::WriteFileBytes;

TEST(ExportCommandTest, TheTextFormOfTheNumberedTopicsOrOfThoseNamed) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem",
                 qelm::testing::Cp866("Name tem: Физика\r\n@New Vopros@\r\nq\r\na;б\r\n"));
  WriteFileBytes("tems/102.tem", "no topic\r\n");
  WriteFileBytes("tems/103.tem", "Name tem: B\r\n");
  WriteFileBytes("elsewhere.tem", "Name tem: C\n");
  const std::string first = "Name tem: Физика\n@New Vopros@\nq\na;б\n";

  CliOutcome r = RunCli({"export", "--format", "text"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, first + "Name tem: B\n");  // the topics the screens list, in their order
  EXPECT_EQ(r.err, "");

  r = RunCli({"export", "--format=text", "2", "101.tem", "./elsewhere.tem", "tems/102.tem"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Name tem: B\n" + first + "Name tem: C\u25D9\nno topic\n");
}

TEST(ExportCommandTest, ALargeTopicComesWholeThroughItsPieces) {
  ScratchDir scratch;
  MakeDir("tems");
  // CR LF pairs and CRs alone at every offset, so that some stand across the pieces' borders;
  // then a byte 26, behind which nothing is exported.
  std::string bytes = "Name tem: big\r\n";
  for (int k = 0; bytes.size() < 700 * 1024; ++k) {
    bytes += std::string(static_cast<std::size_t>(k % 37), static_cast<char>(0x80 + k % 64));
    bytes += k % 5 == 0 ? "\r" : k % 7 == 0 ? "\n" : "\r\n";
  }
  const std::string readable = bytes;
  bytes += '\x1a';
  bytes += std::string(300 * 1024, 'z');
  WriteFileBytes("tems/big.tem", bytes);
  std::string expected;
  AppendTextForm(expected, readable);
  const CliOutcome r = RunCli({"export", "--format", "text", "big.tem", "big.tem"});
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out.size(), 2 * expected.size());
  EXPECT_TRUE(r.out == expected + expected);
}

TEST(ExportCommandTest, AFileThatCannotBeReadIsNamedAndTheOthersStillGo) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", "Name tem: A\r\n");
  MakeDir("tems/102.tem");
  const CliOutcome r =
      RunCli({"export", "--format", "text", "101.tem", "102.tem", "missing.tem", "101.tem"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Name tem: A\nName tem: A\n");
  EXPECT_EQ(r.err,
            "qelm-edit: tems/102.tem: Is a directory\n"
            "qelm-edit: tems/missing.tem: No such file or directory\n");
}

TEST(ExportCommandTest, WhatIsNoTopicOrNoFormatIsAUsageErrorAndNothingIsWritten) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", "Name tem: A\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"export", "--format", "text", "1", "Физика"},
       "qelm-edit: 'Физика' is no TOPIC: give a topic's number, a file name ending in .tem, or a "
       "path with a '/'\n"},
      {{"export", "--format", "text", "2"},
       "qelm-edit: topic 2: no topic has that number (the screens number the topics 1 to 1)\n"},
      {{"export", "--format", "pdf"}, "qelm-edit: --format takes gift, xml or text, not 'pdf'\n"},
  };
  for (const Case& c : cases) {
    const CliOutcome r = RunCli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              c.line + "usage: qelm-edit [-C DIR] export [--format gift|xml|text] [TOPIC...]\n");
  }
  ScratchDir empty;
  const CliOutcome r = RunCli({"export", "--format", "text"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "qelm-edit: tems: no topics to export\n");
}

}  // namespace
}  // namespace qelm::cli
