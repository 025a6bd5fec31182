/*
 * Checks how the program stops: StopProgram and RuntimeErrorStop throw a ProgramStop that carries
 * the exit status, the message and an optional error line about a file. The message of a runtime
 * error is built from a code and a Site, the source place of the caller, shown as two hexadecimal
 * groups. The last test pins these groups down by renaming the source with #line.
 */
#include "console/stop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <regex>
#include <string>

#include "platform/fsys.h"

namespace qelm::console {
namespace {

TEST(StopProgram, ThrowsTheStatusAndTheMessage) {
  try {
    StopProgram(7, "bye\r\n");
    FAIL() << "no stop";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.status, 7);
    EXPECT_EQ(stop.message, "bye\r\n");
  }
}

TEST(RuntimeErrorMessage, HasTheCodeInThreeDigitsAndThePlace) {
  const std::regex form("^Runtime error ([0-9]{3}) at [0-9A-F]{4}:([0-9A-F]{4})!\r\n$");
  const Site here = Site::current();
  char line[8];
  // The second group of the place is the line number of the Site in four hexadecimal digits.
  std::snprintf(line, sizeof line, "%04X", static_cast<unsigned>(here.line()));
  for (const auto& [code, digits] : {std::pair{2, "002"}, {5, "005"}, {80, "080"}, {150, "150"}}) {
    const std::string message = RuntimeErrorMessage(code, here);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(message, match, form)) << message;
    EXPECT_EQ(match[1], digits);
    EXPECT_EQ(match[2], line);
  }
}

TEST(RuntimeErrorMessage, TellsLinesApartAndRepeatsForTheSamePlace) {
  const Site first = Site::current();
  const Site second = Site::current();
  EXPECT_NE(RuntimeErrorMessage(2, first), RuntimeErrorMessage(2, second));
  EXPECT_EQ(RuntimeErrorMessage(2, first), RuntimeErrorMessage(2, first));
  // Same file, so the same first group.
  EXPECT_EQ(RuntimeErrorMessage(2, first).substr(0, 22),
            RuntimeErrorMessage(2, second).substr(0, 22));
}

TEST(RuntimeErrorStop, StopsWithTheCodeAsStatus) {
  const Site here = Site::current();
  try {
    RuntimeErrorStop(101, here);
    FAIL() << "no stop";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.status, 101);
    EXPECT_EQ(stop.message, RuntimeErrorMessage(101, here));
  }
}

TEST(FileErrorLine, NamesTheFileAndTheReasonWithoutControlBytes) {
  EXPECT_EQ(FileErrorLine("tems/777.tem", "Is a directory").Text(),
            "qelm-edit: tems/777.tem: Is a directory\n");
  // ESC, byte 7 and byte 127 become one ? each, which keeps a file name from sending control
  // sequences to a terminal.
  EXPECT_EQ(
      FileErrorLine("tems/\x1b]2;x\x07\x7f.tem", qelm::platform::fsys::kNotRegularFile).Text(),
      "qelm-edit: tems/?]2;x??.tem: Not a regular file\n");
  // Without a file name its colon goes too; an ErrorLine left empty gives no text at all.
  EXPECT_EQ(FileErrorLine("", "File not open").Text(), "qelm-edit: File not open\n");
  EXPECT_EQ(ErrorLine{}.Text(), "");
  try {
    RuntimeErrorStop(5, Site::current(), FileErrorLine("activtem", EISDIR));
    FAIL() << "no stop";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.status, 5);
    EXPECT_TRUE(stop.message.starts_with("Runtime error 005 at ")) << stop.message;
    EXPECT_EQ(stop.errorLine.Text(), "qelm-edit: activtem: Is a directory\n");
  }
}

// Last in this file: the #line directives rename the file for everything behind them.
TEST(RuntimeErrorMessage, ThePlaceDependsOnlyOnTheFileNameAndTheLine) {
#line 4660 "src/bank/topics.cpp"
  const Site inTree = Site::current();
#line 4660 "/elsewhere/build/../src/bank/topics.cpp"
  const Site elsewhere = Site::current();
#line 70000 "topics.cpp"
  const Site highLine = Site::current();
  // 4660 is 0x1234. 70000 is 0x11170, and four digits keep 0x1170. The first group comes from the
  // file name without its folders, hence C2CD three times. A #line directive numbers the very next
  // line, so nothing may be put between it and its Site.
  EXPECT_EQ(RuntimeErrorMessage(2, inTree), "Runtime error 002 at C2CD:1234!\r\n");
  EXPECT_EQ(RuntimeErrorMessage(2, elsewhere), RuntimeErrorMessage(2, inTree));
  EXPECT_EQ(RuntimeErrorMessage(2, highLine), "Runtime error 002 at C2CD:1170!\r\n");
}

}  // namespace
}  // namespace qelm::console
