// __complete: the topics it lists for the shells' completion, and its place outside the help.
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

TEST(CompleteCommandTest, ListsTheTopicsNumberFileAndName) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", std::string("Name tem: Гео\tграфия\r\n"_cp));
  WriteFileBytes("tems/102.tem", "not a topic\r\n");
  WriteFileBytes("tems/my topic.tem", std::string("Name tem: Физика\r\n"_cp));
  WriteFileBytes("tems/tab\there.tem", std::string("Name tem: Химия\r\n"_cp));
  const CliOutcome r = RunCli({"__complete", "topics"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A control byte in a name shows as on the screens, and cannot split the line.
  EXPECT_EQ(r.out,
            "1\t101.tem\tГео○графия\n"
            "-\t102.tem\t\n"
            "2\tmy topic.tem\tФизика\n");  // and tab\there.tem is left out
}

TEST(CompleteCommandTest, WritesTheScriptsAndStaysOutOfTheHelp) {
  for (const char* shell : {"bash", "zsh"}) {
    const CliOutcome r = RunCli({"__complete", shell});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("qelm-edit"), std::string::npos);
  }
  const CliOutcome wrong = RunCli({"__complete", "fish"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err.rfind("qelm-edit: __complete takes bash, zsh or topics\n", 0), 0u);
  EXPECT_EQ(RunCli({"--help"}).out.find("__complete"), std::string::npos);
}

}  // namespace
}  // namespace qelm::cli
