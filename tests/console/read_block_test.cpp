/*
 * Reads text files in blocks with ReadBlock and checks that the blocks join up to the bytes before
 * a byte 26, with line ends left as they are. ReadAllBlocks goes on until an empty block, which
 * marks the end; it can start behind a line already read with ReadLineText.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/stop.h"
#include "console/textfile.h"
#include "support/screen_test.h"

namespace qelm::console {
namespace {

using testing::WriteFileBytes;

class ReadBlockTest : public ::testing::Test {
 protected:
  testing::ScratchDir dir;
};

std::string ReadAllBlocks(TextFile& f) {
  std::string bytes;
  for (std::string_view block = ReadBlock(f); !block.empty(); block = ReadBlock(f)) {
    bytes += block;
  }
  return bytes;
}

TEST_F(ReadBlockTest, GivesTheBytesUpToAByte26) {
  const struct {
    std::string bytes;
    std::string read;
  } cases[] = {
      {"", ""},
      {"a\r\nb\rc\nd", "a\r\nb\rc\nd"},
      {"ab\x1A"
       "cd",
       "ab"},
      {"\x1A"
       "cd",
       ""},
      {std::string(200000, 'x') + "\r\n\x1A"
                                  "z",
       std::string(200000, 'x') + "\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileBytes("f", c.bytes);
    TextFile f;
    OpenForReading(f, "f");
    EXPECT_EQ(ReadAllBlocks(f), c.read) << c.bytes.size();
    EXPECT_TRUE(AtEnd(f));
    CloseFile(f);
  }
}

TEST_F(ReadBlockTest, GoesOnFromTheReadingPosition) {
  WriteFileBytes("f", "head\r\nrest\r\n");
  TextFile f;
  OpenForReading(f, "f");
  EXPECT_EQ(ReadLineText(f), "head");
  EXPECT_EQ(ReadAllBlocks(f), "rest\r\n");
  CloseFile(f);
}

TEST_F(ReadBlockTest, AFileNotOpenForReadingStops) {
  TextFile f;
  try {
    ReadBlock(f);
    ADD_FAILURE() << "no stop";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.status, io::kFileNotOpen);
  }
  // The stop left its code recorded outside the test; taking it here keeps it from stopping the
  // reads of a later test.
  IoResult();
}

}  // namespace
}  // namespace qelm::console
