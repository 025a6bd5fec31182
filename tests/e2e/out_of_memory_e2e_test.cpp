// The real program under a memory limit: a command that runs out of memory ends with a message
// and status 2, never with an uncaught std::bad_alloc, and changes nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/shell.h"

namespace qelm::e2e {
namespace {

namespace fs = std::filesystem;

TEST(OutOfMemoryTest, ACommandThatRunsOutOfMemoryEndsWithStatusTwo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  std::string pattern = (fs::temp_directory_path() / "qelm-oom-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  fs::create_directories(dir / "tems");
  const std::string topic = "Name tem: T\r\n";
  std::ofstream(dir / "tems" / "101.tem", std::ios::binary) << topic;
  // Well-formed Moodle XML of no question, 400 MiB of it, which the import reads whole, under
  // an address space of 200 MiB.
  const std::string script = "cd '" + dir.string() +
                             "' && ulimit -v 204800 && { printf '<quiz>'; yes '<a/>' | head -c "
                             "419430400; printf '</quiz>'; } | '" QELM_EDIT_BINARY
                             "' import --format xml --into 1 - 2>&1";
  const qelm::testing::ShellOutcome r = qelm::testing::RunShell(script);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.out, "qelm-edit: out of memory\n");
  std::ifstream in(dir / "tems" / "101.tem", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), topic);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
#endif
}

}  // namespace
}  // namespace qelm::e2e
