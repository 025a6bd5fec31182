/*
 * Writes a short text, a 200 KiB one and a short tail through one Output to a file, and checks
 * that the bytes read back keep the order of writing.
 */
#include "toolkit/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/screen_test.h"

namespace qelm::toolkit {
namespace {

TEST(OutputTest, LargePiecesGoOutDirectlyInTheirPlace) {
  testing::ScratchDir scratch;
  const int fd = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string big(200 * 1024, 'b');
  {
    Output out(fd);
    out << "small ";
    out << big;
    out << " tail" << 42LL << '\n';
  }
  close(fd);
  EXPECT_EQ(testing::ReadFileBytes("out"), "small " + big + " tail42\n");
}

}  // namespace
}  // namespace qelm::toolkit
