#include "platform/fsys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qelm::platform::fsys {
namespace {

class FsysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = ::testing::TempDir();
    if (base.empty() || base.back() != '/') base += '/';
    std::string pattern = base + "fsys_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/abc", std::ios::binary) << "abc";
    ClearFaults();
  }
  void TearDown() override {
    ClearFaults();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(FsysTest, TheNthCallFailsWithoutBeingMade) {
  const int fd = Open(Path("abc").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  ClearFaults();
  FailNth(Op::Read, 2, EIO);
  char c = 0;
  EXPECT_EQ(Read(fd, &c, 1), 1);
  EXPECT_EQ(c, 'a');
  errno = 0;
  EXPECT_EQ(Read(fd, &c, 1), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(Read(fd, &c, 1), 1);
  EXPECT_EQ(c, 'b') << "the failed call read nothing";
  EXPECT_EQ(CallCount(Op::Read), 3);
  EXPECT_EQ(CallCount(Op::Any), 3);
  EXPECT_EQ(Close(fd), 0);
}

TEST_F(FsysTest, PlansStandTogetherAndAnyCountsEveryKind) {
  FailNth(Op::Open, 2, EMFILE);
  FailNth(Op::Any, 4, EACCES);
  const int fd = Open(Path("abc").c_str(), O_RDONLY);  // any 1, open 1
  ASSERT_GE(fd, 0);
  struct stat st {};
  EXPECT_EQ(Fstat(fd, &st), 0);                        // any 2
  EXPECT_EQ(Open(Path("abc").c_str(), O_RDONLY), -1);  // any 3, open 2
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(Lseek(fd, 0, SEEK_END), -1);  // any 4
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(Lseek(fd, 0, SEEK_END), 3);
  EXPECT_EQ(CallCount(Op::Open), 2);
  EXPECT_EQ(CallCount(Op::Any), 5);
  EXPECT_EQ(Close(fd), 0);
}

TEST_F(FsysTest, ClearingStopsThePlans) {
  FailNth(Op::Write, 1, ENOSPC);
  FailNth(Op::Write, 0, 0);
  FailNth(Op::Open, 1, EIO);
  ClearFaults();
  EXPECT_EQ(CallCount(Op::Any), 0);
  const int fd = Open(Path("new").c_str(), O_WRONLY | O_CREAT);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Write(fd, "x", 1), 1);
  EXPECT_EQ(Close(fd), 0);
}

TEST_F(FsysTest, AFailedOpenCreatesNothing) {
  FailNth(Op::Open, 1, EROFS);
  EXPECT_EQ(Open(Path("new").c_str(), O_WRONLY | O_CREAT | O_TRUNC), -1);
  EXPECT_EQ(errno, EROFS);
  EXPECT_FALSE(std::filesystem::exists(Path("new")));
}

TEST_F(FsysTest, DirectoryListingFailsAndEndsWithErrnoZero) {
  FailNth(Op::Open, 1, ENOENT);
  EXPECT_EQ(OpenDir(dir_.c_str()), nullptr);
  EXPECT_EQ(errno, ENOENT);
  DIR* listing = OpenDir(dir_.c_str());
  ASSERT_NE(listing, nullptr);
  int entries = 0;
  while (ReadDir(listing) != nullptr) ++entries;
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(entries, 3);  // ".", ".." and "abc"
  EXPECT_EQ(CloseDir(listing), 0);
}

}  // namespace
}  // namespace qelm::platform::fsys
