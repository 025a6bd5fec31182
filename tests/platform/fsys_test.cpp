/*
 * Exercises the file-call wrappers against real files in a temporary folder. A test plans failures
 * with FailNth or FillDiskAfter, makes wrapped calls, then checks the results, errno, the counters
 * and the call log. Plans, counts and log are shared by all callers rather than tied to a
 * descriptor, so ClearFaults has to separate one scenario from the next. Direct calls such as
 * fcntl, symlink and the standard streams bypass the wrappers and leave the counts alone.
 */
#include "platform/fsys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qelm::platform::fsys {
namespace {

// Reads through a stream, so it neither uses up a plan nor adds to a count. A file that cannot be
// opened gives an empty string.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Gives each test its own folder holding one three-byte file, "abc"; the sizes, offsets and entry
// counts in the tests rest on that.
class FsysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = ::testing::TempDir();
    if (base.empty() || base.back() != '/') base += '/';
    std::string pattern = base + "fsys_XXXXXX";
    // mkdtemp replaces the X's in place, hence the writable buffer; afterwards the string holds
    // the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/abc", std::ios::binary) << "abc";
    ClearFaults();
  }
  void TearDown() override {
    // A plan that a test left unused must not strike a call of the next one.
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
  // Drops the Open from the counts, so that Any below comes to the three reads alone.
  ClearFaults();
  FailNth(Op::Read, 2, EIO);
  char c = 0;
  EXPECT_EQ(Read(fd, &c, 1), 1);
  EXPECT_EQ(c, 'a');
  // Reset so that the EIO checked next can only come from the failing call.
  errno = 0;
  EXPECT_EQ(Read(fd, &c, 1), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(Read(fd, &c, 1), 1);
  EXPECT_EQ(c, 'b') << "the failed call read nothing";
  EXPECT_EQ(CallCount(Op::Read), 3);
  EXPECT_EQ(CallCount(Op::Any), 3);
  EXPECT_EQ(Close(fd), 0);
}

TEST_F(FsysTest, CallsFromSeveralThreadsAreEachCountedAndAPlanHitsOnce) {
  // The tools read files on several threads at once.
  constexpr int kThreads = 8, kCalls = 500;
  // The threads make 8 * 500 = 4000 reads, so the 1000th surely happens, in whichever thread;
  // Pread counts as Op::Read.
  FailNth(Op::Read, 1000, EIO);
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      const int fd = Open(Path("abc").c_str(), O_RDONLY);
      char byte;
      for (int k = 0; k < kCalls; ++k) {
        if (Pread(fd, &byte, 1, 0) < 0) failed.fetch_add(1);
      }
      Close(fd);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(CallCount(Op::Read), kThreads * kCalls);
  EXPECT_EQ(CallCount(Op::Open), kThreads);
  EXPECT_EQ(failed.load(), 1);
}

TEST_F(FsysTest, PlansStandTogetherAndAnyCountsEveryKind) {
  FailNth(Op::Open, 2, EMFILE);
  // Each plan follows its own counter, and a refused call still counts: the failed second Open is
  // also any 3, which makes the first Lseek any 4.
  FailNth(Op::Any, 4, EACCES);
  const int fd = Open(Path("abc").c_str(), O_RDONLY);  // any 1, open 1
  ASSERT_GE(fd, 0);
  struct stat st {};
  EXPECT_EQ(Fstat(fd, &st), 0);                        // any 2
  EXPECT_EQ(Open(Path("abc").c_str(), O_RDONLY), -1);  // any 3, open 2
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(Lseek(fd, 0, SEEK_END), -1);  // any 4
  EXPECT_EQ(errno, EACCES);
  // The plan is spent, so the same call now goes through and gives the size of "abc".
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
  // This Open and Write are the first of their kinds since the clearing, just the calls the
  // dropped plans had named.
  EXPECT_EQ(Write(fd, "x", 1), 1);
  EXPECT_EQ(Close(fd), 0);
}

TEST_F(FsysTest, AFailedOpenCreatesNothing) {
  FailNth(Op::Open, 1, EROFS);
  // With O_CREAT a real open would have made the file, so its absence shows that the call never
  // reached the system.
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
  // A null from ReadDir means the end or an error, and only errno tells which. It still held
  // ENOENT from the refused OpenDir, so the wrappers must have set it to 0.
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(entries, 3);  // ".", ".." and "abc"
  EXPECT_EQ(CloseDir(listing), 0);
}

TEST_F(FsysTest, AFullDiskTakesWhatFitsThenRefuses) {
  const int fd = Open(Path("new").c_str(), O_WRONLY | O_CREAT);
  ASSERT_GE(fd, 0);
  // Room for 5 bytes: "abc" takes 3, "defgh" gets the remaining 2 as a short write, and the next
  // byte is refused.
  FillDiskAfter(5);
  EXPECT_EQ(Write(fd, "abc", 3), 3);
  EXPECT_EQ(Write(fd, "defgh", 5), 2);  // what still fits
  errno = 0;
  EXPECT_EQ(Write(fd, "f", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(BytesWritten(), 5);
  // A negative limit lifts the restriction; the file then ends at 3 + 2 + 1 = 6 bytes.
  FillDiskAfter(-1);
  EXPECT_EQ(Write(fd, "g", 1), 1);
  EXPECT_EQ(Close(fd), 0);
  EXPECT_EQ(std::filesystem::file_size(Path("new")), 6u);
  ClearFaults();
  EXPECT_EQ(BytesWritten(), 0);
}

TEST_F(FsysTest, TheCallLogTellsFilesModesAndFailures) {
  KeepCallLog(true);
  FailNth(Op::Close, 1, EIO);
  const int in = Open(Path("abc").c_str(), O_RDONLY);
  const int out = Open(Path("new").c_str(), O_WRONLY | O_CREAT);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  char c = 0;
  EXPECT_EQ(Read(in, &c, 1), 1);
  EXPECT_EQ(Write(out, "x", 1), 1);
  // The close reports EIO but still frees the descriptor, so a caller must not close it again.
  EXPECT_EQ(Close(out), -1);
  EXPECT_EQ(fcntl(out, F_GETFD), -1) << "a failing close releases the descriptor";
  EXPECT_EQ(Close(in), 0);
  KeepCallLog(false);
  const std::vector<Call>& log = CallLog();
  ASSERT_EQ(log.size(), 6u);
  // Read, Write and Close receive only a descriptor, so their log entries must carry the path and
  // direction from the Open that gave it.
  const auto names = [&](std::size_t k, const char* name) {
    return log[k].path.size() >= dir_.size() && log[k].path.ends_with(std::string("/") + name);
  };
  EXPECT_EQ(log[0].op, Op::Open);
  EXPECT_TRUE(names(0, "abc"));
  EXPECT_FALSE(log[0].output);
  EXPECT_TRUE(log[1].output);
  EXPECT_EQ(log[1].flags & O_CREAT, O_CREAT);
  EXPECT_TRUE(names(2, "abc") && !log[2].output);
  EXPECT_TRUE(names(3, "new") && log[3].output);
  EXPECT_EQ(log[4].op, Op::Close);
  EXPECT_TRUE(names(4, "new") && log[4].output);
  EXPECT_EQ(log[4].err, EIO);
  EXPECT_EQ(log[5].err, 0);
  EXPECT_TRUE(names(5, "abc") && !log[5].output);
  // Empties the log, so the checks on its entries have to come first.
  ClearFaults();
  EXPECT_TRUE(CallLog().empty());
  EXPECT_EQ(Close(Open(Path("abc").c_str(), O_RDONLY)), 0);
  EXPECT_TRUE(CallLog().empty()) << "logged while off";
}

// The calls that the careful rewrites use: each counts toward its kind, fails by plan like the
// others, and names its file in the log (an ...at call the folder and the name).
TEST_F(FsysTest, TheCallsOfTheRewritesHaveTheirKinds) {
  const std::string longTarget = std::string(300, 'x');  // longer than a first guess of a buffer
  ASSERT_EQ(::symlink(longTarget.c_str(), Path("link").c_str()), 0);
  KeepCallLog(true);
  const int dir = Open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  const int fd = Openat(dir, "new", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  struct stat st {};
  EXPECT_EQ(Lstat(Path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::string text;
  EXPECT_EQ(Readlink(Path("link").c_str(), text), 0);
  EXPECT_EQ(text, longTarget);
  EXPECT_EQ(Fchmod(fd, 0640), 0);
  // An id of -1 leaves that owner unchanged, so the call needs no privileges.
  EXPECT_EQ(Fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(Fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Close(fd), 0);
  EXPECT_EQ(Renameat(dir, "new", dir, "renamed"), 0);
  EXPECT_EQ(Unlinkat(dir, "renamed", 0), 0);
  EXPECT_EQ(Unlink(Path("link").c_str()), 0);
  EXPECT_EQ(Close(dir), 0);
  KeepCallLog(false);
  EXPECT_EQ(CallCount(Op::Open), 2);
  EXPECT_EQ(CallCount(Op::Stat), 3);  // lstat, readlink, fstat
  EXPECT_EQ(CallCount(Op::Chmod), 1);
  EXPECT_EQ(CallCount(Op::Chown), 1);
  EXPECT_EQ(CallCount(Op::Rename), 1);
  EXPECT_EQ(CallCount(Op::Unlink), 2);
  // 2 opens, 3 stats, a chmod, a chown, a rename, 2 unlinks and 2 closes.
  EXPECT_EQ(CallCount(Op::Any), 12);
  const std::vector<Call>& log = CallLog();
  ASSERT_EQ(log.size(), 12u);
  EXPECT_TRUE(log[1].path.ends_with("/new") && log[1].output) << log[1].path;
  EXPECT_EQ(log[1].flags & O_EXCL, O_EXCL);
  EXPECT_TRUE(log[9].path.ends_with("/renamed")) << log[9].path;  // the unlinkat

  ClearFaults();
  // Unplanned, Readlink on a regular file would give EINVAL, and Unlinkat or Renameat would take
  // "abc" away; EIO and the intact file rule out a real call.
  for (const auto& [op, call] : std::vector<std::pair<Op, std::function<int()>>>{
           {Op::Stat, [&] { return Lstat(Path("abc").c_str(), &st); }},
           {Op::Stat, [&] { return Readlink(Path("abc").c_str(), text); }},
           {Op::Open, [&] { return Openat(AT_FDCWD, Path("abc").c_str(), O_RDONLY); }},
           {Op::Unlink, [&] { return Unlinkat(AT_FDCWD, Path("abc").c_str(), 0); }},
           {Op::Rename, [&] { return Renameat(AT_FDCWD, Path("abc").c_str(), AT_FDCWD, "x"); }},
       }) {
    // The number counts from the last ClearFaults, not from this call: the first Stat entry plans
    // 1, the second plans 2.
    FailNth(op, CallCount(op) + 1, EIO);
    errno = 0;
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(errno, EIO);
  }
  EXPECT_EQ(Get(Path("abc")), "abc") << "a failed call is not made";
}

TEST_F(FsysTest, RefusalsHaveTextsAndAnOpenCanStopBeingNonBlocking) {
  EXPECT_EQ(ErrorText(EISDIR), std::strerror(EISDIR));
  // These codes are no system errors, yet ErrorText accepts them alongside errno values.
  EXPECT_EQ(ErrorText(kNotRegularFile), "Not a regular file");
  EXPECT_EQ(ErrorText(kSeveralLinks), "More than one hard link");
  const int fd = Open(Path("abc").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ClearNonBlocking(fd), 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(Close(fd), 0);
  EXPECT_FALSE(InsideBlockingCall());
}

}  // namespace
}  // namespace qelm::platform::fsys
