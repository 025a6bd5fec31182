// File names in messages: as they stand, or quoted with their control bytes escaped.
#include "toolkit/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace qelm::toolkit {
namespace {

TEST(QuotedFileNameTest, ControlBytesNeverReachTheOutput) {
  const struct {
    std::string name, written;
  } cases[] = {
      {"tems/101.tem", "tems/101.tem"},
      {"tems/Физика и «химия».tem", "tems/Физика и «химия».tem"},
      {"tems/\x1B]0;title\a\x1B[2J.tem", "\"tems/\\033]0;title\\a\\033[2J.tem\""},
      {"a\tb\nc\rd\x7F", "\"a\\tb\\nc\\rd\\177\""},
      {std::string("nul\0x", 5), "\"nul\\000x\""},
      {"c1\xC2\x9B"
       "2J",
       "\"c1\\302\\2332J\""},  // U+009B, the one-byte CSI
      {"quote\"and\\slash", "\"quote\\\"and\\\\slash\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedFileName(c.name), c.written) << c.written;

  std::string sink;
  {
    Output err(sink);
    ReportLine(err, "tems/\x1B[2J.tem", 3, 4, Severity::Warning, "what");
    ReportFile(err, "tems/\a.tem", "what");
  }
  EXPECT_EQ(sink, "\"tems/\\033[2J.tem\":3:4: warning: what\nqelm-edit: \"tems/\\a.tem\": what\n");
}

}  // namespace
}  // namespace qelm::toolkit
