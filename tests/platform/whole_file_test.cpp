#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::platform {
namespace {

TEST(WholeFileTest, ReadsRegularFilesAndLinksToThemWhole) {
  testing::ScratchDir scratch;
  std::string big(300 * 1024, 'x');
  big += std::string("\r\n\x1a\0end", 7);
  { std::ofstream("f", std::ios::binary) << big; }
  ASSERT_EQ(symlink("f", "link"), 0);
  { std::ofstream("empty", std::ios::binary); }
  std::string bytes;
  EXPECT_EQ(ReadWholeFile("f", bytes), 0);
  EXPECT_EQ(bytes, big);
  EXPECT_EQ(ReadWholeFile("link", bytes), 0);
  EXPECT_EQ(bytes, big);
  EXPECT_EQ(ReadWholeFile("empty", bytes), 0);
  EXPECT_EQ(bytes, "");
}

TEST(WholeFileTest, RefusesWhatIsNoRegularFileWithoutBlocking) {
  testing::ScratchDir scratch;
  ASSERT_EQ(mkfifo("fifo", 0644), 0);  // no writer: a blocking open would wait for good
  ASSERT_EQ(mkdir("dir", 0755), 0);
  std::string bytes = "old";
  EXPECT_EQ(ReadWholeFile("fifo", bytes), fsys::kNotRegularFile);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(ReadWholeFile("dir", bytes), EISDIR);
  EXPECT_EQ(ReadWholeFile("missing", bytes), ENOENT);
}

}  // namespace
}  // namespace qelm::platform
