#include "platform/bank_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/screen_test.h"

namespace qelm::platform {
namespace {

using testing::ScopedEnv;

constexpr const char* kLock = ".qelm-lock";

// The lock is held by one holder at a time, also within one process (two holders are two open
// file descriptions); a second holder that waits gives up when the wait is over, having been
// told of the wait, and takes the lock once it is free.
TEST(BankLockTest, OneHolderAtATime) {
  testing::ScratchDir dir;
  testing::MakeDir("tems");
  BankLock first;
  ASSERT_EQ(LockBank(first, kLock, "tems", 0), 0);
  EXPECT_TRUE(first.Held());

  BankLock second;
  std::vector<long> waits;
  EXPECT_EQ(LockBank(second, kLock, "tems", 150, [&](long waited) { waits.push_back(waited); }),
            kLockTimedOut);
  EXPECT_FALSE(second.Held());
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.front(), 0);
  EXPECT_LT(waits.back(), 150);

  first.Release();
  EXPECT_EQ(LockBank(second, kLock, "tems", 0), 0);
  BankLock moved = std::move(second);
  EXPECT_TRUE(moved.Held());
  EXPECT_FALSE(second.Held());  // NOLINT(bugprone-use-after-move): moved from, on purpose
  EXPECT_EQ(LockBank(first, kLock, "tems", 0), kLockTimedOut);
}

// A holder that is killed leaves no stale lock: the system releases it with the process.
TEST(BankLockTest, AKilledHolderLeavesNoLock) {
  testing::ScratchDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BankLock lock;
    const char ok = LockBank(lock, kLock, "", 0) == 0 ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) _exit(1);
    ::pause();
    _exit(0);
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, 'y');
  BankLock lock;
  EXPECT_EQ(LockBank(lock, kLock, "", 0), kLockTimedOut);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(LockBank(lock, kLock, "", 1000), 0);
}

// The lock file is made usable by everyone who may write the topics' folder, whatever the
// umask; it is never made or opened through a symbolic link, and must be a regular file.
TEST(BankLockTest, TheLockFileIsSharedAndPlain) {
  testing::ScratchDir dir;
  const mode_t mask = ::umask(077);
  struct Case {
    mode_t folder;
    mode_t lockFile;
  };
  for (const Case& c : {Case{0700, 0600}, Case{0770, 0660}, Case{02775, 0660}, Case{0777, 0666}}) {
    testing::MakeDir("tems");
    ASSERT_EQ(::chmod("tems", c.folder), 0);
    {
      BankLock lock;
      ASSERT_EQ(LockBank(lock, kLock, "tems", 0), 0);
    }
    EXPECT_EQ(testing::LstatOf(kLock).st_mode & 07777, c.lockFile) << std::oct << c.folder;
    EXPECT_EQ(testing::LstatOf(kLock).st_gid, testing::LstatOf("tems").st_gid);
    ::unlink(kLock);
    ::rmdir("tems");
  }
  ::umask(mask);

  ASSERT_EQ(::symlink("elsewhere", kLock), 0);
  BankLock lock;
  EXPECT_EQ(LockBank(lock, kLock, "", 0), ELOOP);
  EXPECT_FALSE(testing::FileExists("elsewhere"));
  ::unlink(kLock);
  ASSERT_EQ(::mkfifo(kLock, 0600), 0);
  EXPECT_EQ(LockBank(lock, kLock, "", 0), fsys::kNotRegularFile);
}

TEST(BankLockTest, TheWaitIsSetByTheEnvironment) {
  const std::pair<std::optional<std::string>, long> cases[] = {
      {std::nullopt, 30000}, {"", 30000},     {"2", 2000},   {"0.25", 250},  {"0", 0},
      {"-1", 30000},         {"soon", 30000}, {"5s", 30000}, {"inf", 30000}, {"nan", 30000},
      {"1e9", 1000000000}};
  for (const auto& [value, milliseconds] : cases) {
    const ScopedEnv env(kLockWaitVariable.data(), value);
    EXPECT_EQ(LockWaitMilliseconds(), milliseconds) << value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace qelm::platform
