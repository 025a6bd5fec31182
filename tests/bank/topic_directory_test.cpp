#include "bank/topic_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::bank {
namespace {

namespace fsys = platform::fsys;

TEST(TopicDirectoryTest, ListsTheCataloguesEntriesInTheOrderOfTheirNamesBytes) {
  testing::ScratchDir scratch;
  ASSERT_EQ(mkdir("tems", 0755), 0);
  // Made in a scrambled order; "Б" (0xD0 0x91 in UTF-8) sorts after every ASCII name.
  for (const char* name : {"b.tem", "Б.tem", "10.tem", "a.tem", "B.tem", "2.tem", ".hidden.tem",
                           "x.txt", "tem", "c.TEM"}) {
    std::ofstream(std::string("tems/") + name) << "Name tem: x\r\n";
  }
  ASSERT_EQ(mkdir("tems/dir.tem", 0755), 0);
  ASSERT_EQ(mkfifo("tems/pipe.tem", 0644), 0);
  ASSERT_EQ(symlink("a.tem", "tems/link.tem"), 0);
  ASSERT_EQ(symlink("nowhere", "tems/dangling.tem"), 0);
  std::vector<std::string> names;
  ASSERT_EQ(ListTopicEntries("tems", names), 0);
  const std::vector<std::string> expected = {
      "10.tem", "2.tem", "B.tem", "a.tem", "b.tem", "dangling.tem", "dir.tem", "link.tem", "Б.tem"};
  EXPECT_EQ(names, expected);
}

TEST(TopicDirectoryTest, AMissingDirectoryListsNothingAndAFailedListingSaysWhy) {
  testing::ScratchDir scratch;
  std::vector<std::string> names{"old"};
  EXPECT_EQ(ListTopicEntries("tems", names), 0);
  EXPECT_TRUE(names.empty());
  std::ofstream("tems") << "a file";
  EXPECT_EQ(ListTopicEntries("tems", names), 0);

  ASSERT_EQ(unlink("tems"), 0);
  ASSERT_EQ(mkdir("tems", 0755), 0);
  std::ofstream("tems/a.tem") << "x";
  fsys::ClearFaults();
  fsys::FailNth(fsys::Op::Read, 2, EIO);
  EXPECT_EQ(ListTopicEntries("tems", names), EIO);
  EXPECT_TRUE(names.empty());
  fsys::ClearFaults();
  fsys::FailNth(fsys::Op::Open, 1, EACCES);
  EXPECT_EQ(ListTopicEntries("tems", names), EACCES);
  fsys::ClearFaults();
  fsys::FailNth(fsys::Op::Close, 1, EIO);
  EXPECT_EQ(ListTopicEntries("tems", names), EIO);
  EXPECT_TRUE(names.empty());
  fsys::ClearFaults();
}

}  // namespace
}  // namespace qelm::bank
