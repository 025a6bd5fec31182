#include "platform/rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::platform {
namespace {

namespace fs = std::filesystem;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;

using testing::Entries;
using testing::LstatOf;

std::string LinkText(const std::string& path) {
  return fs::read_symlink(path).string();
}

class RewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fsys::ClearFaults();
    testing::MakeDir("d");
  }
  void TearDown() override { fsys::ClearFaults(); }

  // Runs fn as a user that the permission bits apply to: this process when it is no root,
  // else a child that has become another user. fn's result is returned.
  static int AsOrdinaryUser(const std::function<int()>& fn) {
    if (::geteuid() != 0) return fn();
    const pid_t child = fork();
    if (child == 0) {
      if (setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) _exit(254);
      _exit(fn());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 253;
  }

  testing::ScratchDir dir_;
};

TEST_F(RewriteTest, TheNewContentTakesThePlaceWithTheOldPermissionsOwnerAndGroup) {
  for (const mode_t mode : {0600, 0664, 0640, 02775}) {
    SCOPED_TRACE(mode);
    WriteFileBytes("d/f", "old");
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown("d/f", kOtherUser, kOtherGroup), 0);
    }
    ASSERT_EQ(::chmod("d/f", mode), 0);  // after the chown, which drops the set-ID bits
    const struct stat before = LstatOf("d/f");

    Rewrite r;
    ASSERT_EQ(BeginRewrite(r, "d/f"), 0) << r.failure.path;
    EXPECT_EQ(r.target, "d/f");
    EXPECT_EQ(r.mode, mode);
    EXPECT_EQ(ReadFileBytes("d/f"), "old") << "nothing changes before the commit";
    ASSERT_EQ(WriteRewrite(r, "new content"), 0);
    ASSERT_EQ(CommitRewrite(r), 0);

    const struct stat after = LstatOf("d/f");
    EXPECT_EQ(ReadFileBytes("d/f"), "new content");
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file was renamed into place";
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Entries("d"), std::vector<std::string>{"f"});
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(r.folderFd, -1);
  }
}

// A symbolic link (to a link, relative or absolute) stays a link; the file it finally names gets
// the new content, and the new file was made beside that file.
TEST_F(RewriteTest, ALinkStaysALinkAndTheFileItNamesIsRewritten) {
  testing::MakeDir("shared");
  const std::string absolute = fs::absolute("shared/real").string();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // path, text
  };
  const Case cases[] = {
      {"relative", {{"d/f", "../shared/real"}}},
      {"absolute", {{"d/f", absolute}}},
      {"a link to a link", {{"d/f", "g"}, {"d/g", "../shared/real"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("d");
    testing::MakeDir("d");
    WriteFileBytes("shared/real", "old");
    for (const auto& [path, text] : c.links) ASSERT_EQ(::symlink(text.c_str(), path.c_str()), 0);

    std::string resolved;
    ASSERT_EQ(ResolveLinks("d/f", resolved), 0);
    EXPECT_EQ(fs::canonical(resolved), fs::canonical("shared/real"));
    ASSERT_EQ(RewriteWholeFile("d/f", "new"), 0);
    EXPECT_EQ(ReadFileBytes("shared/real"), "new");
    for (const auto& [path, text] : c.links) {
      EXPECT_TRUE(S_ISLNK(LstatOf(path).st_mode)) << path;
      EXPECT_EQ(LinkText(path), text);
    }
    EXPECT_EQ(Entries("shared"), std::vector<std::string>{"real"});
    EXPECT_EQ(Entries("d").size(), c.links.size());
  }
}

// What may not be rewritten is refused before anything is made, and nothing at the name is
// opened in a way that could block.
TEST_F(RewriteTest, WhatIsNoSingleRegularFileIsRefusedUntouched) {
  struct Case {
    const char* name;
    std::function<void()> make;  // makes d/f
    int err;
  };
  const Case cases[] = {
      {"a directory", [] { testing::MakeDir("d/f"); }, EISDIR},
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("d/f", 0644), 0); }, fsys::kNotRegularFile},
      {"a link to a FIFO",
       [] {
         ASSERT_EQ(::mkfifo("d/fifo", 0644), 0);
         ASSERT_EQ(::symlink("fifo", "d/f"), 0);
       },
       fsys::kNotRegularFile},
      {"a link to a device", [] { ASSERT_EQ(::symlink("/dev/null", "d/f"), 0); },
       fsys::kNotRegularFile},
      {"a socket",
       [] {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "d/f");
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(s);
       },
       fsys::kNotRegularFile},
      {"a second hard link",
       [] {
         WriteFileBytes("d/f", "old");
         ASSERT_EQ(::link("d/f", "d/other"), 0);
       },
       fsys::kSeveralLinks},
      {"nothing", [] {}, ENOENT},
      {"a dangling link", [] { ASSERT_EQ(::symlink("gone", "d/f"), 0); }, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("d");
    testing::MakeDir("d");
    c.make();
    const std::vector<std::string> before = Entries("d");
    Rewrite r;
    EXPECT_EQ(BeginRewrite(r, "d/f"), c.err);
    EXPECT_EQ(r.failure.err, c.err);
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(WriteRewrite(r, "new"), c.err) << "a failed rewrite takes nothing more";
    EXPECT_EQ(CommitRewrite(r), c.err);
    EXPECT_EQ(Entries("d"), before);
    if (c.err == fsys::kSeveralLinks) {
      EXPECT_EQ(ReadFileBytes("d/f"), "old");
      EXPECT_EQ(r.failure.step, RewriteStep::Check);
    }
  }
}

// A rename needs only the folder's permission: the file's own is checked.
TEST_F(RewriteTest, AFileTheUserMayNotWriteIsRefused) {
  WriteFileBytes("d/f", "old");
  ASSERT_EQ(::chmod("d/f", 0444), 0);
  ASSERT_EQ(::chmod("d", 0777), 0);
  ASSERT_EQ(::chmod(".", 0755), 0);
  const int result = AsOrdinaryUser([] {
    Rewrite r;
    const int err = BeginRewrite(r, "d/f");
    return err == EACCES && r.failure.step == RewriteStep::Check && r.failure.path == "d/f" ? 0 : 1;
  });
  ASSERT_NE(result, 254) << "cannot become another user";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFileBytes("d/f"), "old");
  EXPECT_EQ(Entries("d"), std::vector<std::string>{"f"});
}

// The new file's name is new each time and hidden.
TEST_F(RewriteTest, TheNewFileHasAFreshHiddenName) {
  WriteFileBytes("d/f", "old");
  std::set<std::string> names;
  for (int k = 0; k < 3; ++k) {
    Rewrite r;
    ASSERT_EQ(BeginRewrite(r, "d/f"), 0);
    EXPECT_TRUE(IsRewriteLeftover("f", r.tempName)) << r.tempName;
    EXPECT_TRUE(r.tempName.starts_with(".f.") && r.tempName.ends_with(".tmp")) << r.tempName;
    EXPECT_TRUE(S_ISREG(LstatOf("d/" + r.tempName).st_mode));
    names.insert(r.tempName);
    ASSERT_EQ(WriteRewrite(r, "new " + std::to_string(k)), 0);
    ASSERT_EQ(CommitRewrite(r), 0);
  }
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(ReadFileBytes("d/f"), "new 2");
}

TEST_F(RewriteTest, AnAbortOrAnEndWithoutCommitRemovesTheNewFile) {
  WriteFileBytes("d/f", "old");
  {
    Rewrite r;
    ASSERT_EQ(BeginRewrite(r, "d/f"), 0);
    ASSERT_EQ(WriteRewrite(r, std::string(100000, 'x')), 0);
    EXPECT_EQ(Entries("d").size(), 2u);
  }
  EXPECT_EQ(Entries("d"), std::vector<std::string>{"f"});
  Rewrite r;
  ASSERT_EQ(BeginRewrite(r, "d/f"), 0);
  AbortRewrite(r);
  AbortRewrite(r);
  EXPECT_EQ(Entries("d"), std::vector<std::string>{"f"});
  EXPECT_EQ(ReadFileBytes("d/f"), "old");
}

// Pieces of every size, and writes of the caller's own through the descriptor between them.
TEST_F(RewriteTest, StreamedPiecesMakeTheWholeContent) {
  WriteFileBytes("d/f", "old");
  Rewrite r;
  ASSERT_EQ(BeginRewrite(r, "d/f"), 0);
  std::string expected;
  for (const std::size_t size : {1u, 10u, 70000u, 3u, 65536u, 200000u, 0u, 5u}) {
    const std::string piece(size, static_cast<char>('a' + size % 26));
    ASSERT_EQ(WriteRewrite(r, piece), 0);
    expected += piece;
  }
  ASSERT_EQ(FlushRewrite(r), 0);
  ASSERT_EQ(::write(r.fd, "direct", 6), 6);
  expected += "direct";
  ASSERT_EQ(WriteRewrite(r, "tail"), 0);
  expected += "tail";
  ASSERT_EQ(CommitRewrite(r), 0);
  EXPECT_EQ(ReadFileBytes("d/f"), expected);
}

// A synced commit flushes the new file before the rename and the folder after it.
TEST_F(RewriteTest, ASyncedCommitFlushesTheFileThenTheFolder) {
  for (const Durability durability : {Durability::Synced, Durability::Unsynced}) {
    WriteFileBytes("d/f", "old");
    fsys::ClearFaults();
    fsys::KeepCallLog(true);
    Rewrite r;
    ASSERT_EQ(BeginRewrite(r, "d/f", durability), 0);
    ASSERT_EQ(WriteRewrite(r, "new"), 0);
    ASSERT_EQ(CommitRewrite(r), 0);
    fsys::KeepCallLog(false);
    std::string calls;
    for (const fsys::Call& c : fsys::CallLog()) {
      if (c.op == fsys::Op::Fsync) calls += c.path.ends_with("/d") ? "F" : "f";
      if (c.op == fsys::Op::Rename) calls += "r";
    }
    EXPECT_EQ(calls, durability == Durability::Synced ? "frF" : "r");
    EXPECT_EQ(ReadFileBytes("d/f"), "new");
  }
}

// Each call of a whole rewrite fails in turn: the file is the old one, or the new one once the
// rename is made, and no new file is left; the failure names its step and errno.
TEST_F(RewriteTest, EachFailingCallLeavesTheOldOrTheNewFileAndNothingElse) {
  const fsys::Op kinds[] = {fsys::Op::Open,  fsys::Op::Stat,  fsys::Op::Chown, fsys::Op::Chmod,
                            fsys::Op::Write, fsys::Op::Fsync, fsys::Op::Close, fsys::Op::Rename};
  std::set<RewriteStep> steps;
  for (const fsys::Op op : kinds) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(op)) + " " + std::to_string(nth));
      ASSERT_LT(nth, 20);
      WriteFileBytes("d/f", "old");
      fsys::ClearFaults();
      fsys::FailNth(op, nth, EIO);
      RewriteFailure failure;
      const int err = RewriteWholeFile("d/f", std::string(100000, 'n'), &failure);
      const bool reached = fsys::CallCount(op) >= nth;
      fsys::ClearFaults();
      EXPECT_EQ(Entries("d"), std::vector<std::string>{"f"});
      const std::string now = ReadFileBytes("d/f");
      if (!reached) {
        EXPECT_EQ(err, 0);
        EXPECT_EQ(now, std::string(100000, 'n'));
        break;
      }
      EXPECT_EQ(err, EIO);
      EXPECT_EQ(failure.err, EIO);
      steps.insert(failure.step);
      const bool afterRename =
          failure.step == RewriteStep::SyncFolder || failure.step == RewriteStep::CloseFolder;
      EXPECT_EQ(now, afterRename ? std::string(100000, 'n') : "old");
    }
  }
  EXPECT_EQ(steps, (std::set<RewriteStep>{
                       RewriteStep::Resolve, RewriteStep::OpenFolder, RewriteStep::Check,
                       RewriteStep::Create, RewriteStep::Attributes, RewriteStep::Write,
                       RewriteStep::Sync, RewriteStep::Close, RewriteStep::Rename,
                       RewriteStep::SyncFolder, RewriteStep::CloseFolder}));
}

// Where the system does not let the owner be kept, the group still is where it may be, and the
// rewrite goes on.
TEST_F(RewriteTest, AnOwnerThatCannotBeKeptIsNoFailure) {
  WriteFileBytes("d/f", "old");
  ASSERT_EQ(::chmod("d/f", 06640), 0);
  fsys::FailNth(fsys::Op::Chown, 1, EPERM);
  Rewrite r;
  ASSERT_EQ(BeginRewrite(r, "d/f"), 0);
  EXPECT_EQ(fsys::CallCount(fsys::Op::Chown), 2) << "the group alone was tried";
  ASSERT_EQ(CommitRewrite(r), 0);
  EXPECT_EQ(LstatOf("d/f").st_mode & 07777, 02640u) << "no set-user-ID bit on another owner";
  fsys::ClearFaults();
  fsys::FailNth(fsys::Op::Chown, 1, EPERM);
  fsys::FailNth(fsys::Op::Chown, 2, EPERM);
  ASSERT_EQ(RewriteWholeFile("d/f", "new"), 0);
  EXPECT_EQ(LstatOf("d/f").st_mode & 07777, 0640u);
}

// A new file never goes through what stands at its name: a link there is replaced and its
// target left alone; the bits given hold whatever the umask.
TEST_F(RewriteTest, ANewFileReplacesWhatStandsAtItsNameWithoutFollowingIt) {
  struct Case {
    const char* name;
    std::function<void()> make;
    int err;
  };
  const Case cases[] = {
      {"nothing", [] {}, 0},
      {"a regular file", [] { WriteFileBytes("d/s", "older"); }, 0},
      {"a link", [] { ASSERT_EQ(::symlink("../victim", "d/s"), 0); }, 0},
      {"a dangling link", [] { ASSERT_EQ(::symlink("../nowhere", "d/s"), 0); }, 0},
      {"a directory", [] { testing::MakeDir("d/s"); }, EISDIR},
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("d/s", 0644), 0); }, fsys::kNotRegularFile},
  };
  const mode_t oldMask = ::umask(027);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("d");
    testing::MakeDir("d");
    WriteFileBytes("victim", "keep");
    c.make();
    Rewrite r;
    const int begun = BeginNewFile(r, "d/s", 0666);
    EXPECT_EQ(begun, c.err);
    if (begun != 0) {
      EXPECT_EQ(Entries("d"), std::vector<std::string>{"s"});
      continue;
    }
    ASSERT_EQ(WriteRewrite(r, "copy"), 0);
    ASSERT_EQ(CommitRewrite(r), 0);
    const struct stat st = LstatOf("d/s");
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(ReadFileBytes("d/s"), "copy");
    EXPECT_EQ(ReadFileBytes("victim"), "keep");
    EXPECT_FALSE(FileExists("nowhere"));
    EXPECT_EQ(Entries("d"), std::vector<std::string>{"s"});
  }
  ::umask(oldMask);
}

// A new file put in place under a name of its choosing takes only a name where nothing stands:
// a file or a link that stands there (or appeared since the begin) stays as it was, and the new
// content waits, whole, for another name. Both ways of taking the name: the rename that never
// replaces, and a hard link where the file system lacks that rename.
TEST_F(RewriteTest, ANewFileTakesOnlyAFreeName) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a hard link" : "renameat2");
    fs::remove_all("d");
    testing::MakeDir("d");
    WriteFileBytes("d/a", "older");
    ASSERT_EQ(::symlink("../victim", "d/b"), 0);
    ASSERT_EQ(::symlink("../nowhere", "d/c"), 0);
    WriteFileBytes("victim", "keep");
    const mode_t oldMask = ::umask(077);
    Rewrite r;
    ASSERT_EQ(BeginNewFile(r, "d/a", 0640), 0);
    ::umask(oldMask);
    ASSERT_EQ(WriteRewrite(r, "new content"), 0);
    fsys::ClearFaults();
    fsys::KeepCallLog(true);
    if (linked) {
      for (int nth = 1; nth <= 9; nth += 2) fsys::FailNth(fsys::Op::Rename, nth, EINVAL);
    }
    EXPECT_EQ(CommitNewFileAs(r, "a"), EEXIST);
    EXPECT_EQ(CommitNewFileAs(r, "b"), EEXIST);
    EXPECT_EQ(CommitNewFileAs(r, "c"), EEXIST);
    WriteFileBytes("d/e", "appeared");
    EXPECT_EQ(CommitNewFileAs(r, "e"), EEXIST);
    EXPECT_EQ(CommitNewFileAs(r, "f"), 0);
    fsys::KeepCallLog(false);
    EXPECT_EQ(r.target, "d/f");
    EXPECT_EQ(ReadFileBytes("d/a"), "older");
    EXPECT_EQ(LinkText("d/b"), "../victim");
    EXPECT_EQ(LinkText("d/c"), "../nowhere");
    EXPECT_EQ(ReadFileBytes("victim"), "keep");
    EXPECT_FALSE(FileExists("nowhere"));
    EXPECT_EQ(ReadFileBytes("d/e"), "appeared");
    EXPECT_EQ(ReadFileBytes("d/f"), "new content");
    const struct stat st = LstatOf("d/f");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(Entries("d"), (std::vector<std::string>{"a", "b", "c", "e", "f"}));
    // The content went to the disk once, before the first name was tried; the folder after the
    // name was taken.
    std::string calls;
    for (const fsys::Call& c : fsys::CallLog()) {
      if (c.op == fsys::Op::Fsync) calls += c.path.ends_with("/d") ? "F" : "f";
      if (c.op == fsys::Op::Rename && c.err == 0) calls += "r";
    }
    EXPECT_EQ(calls, "frrrrrF");
  }
}

// Each call of making a new file and putting it in place fails in turn: the name holds nothing
// or the whole new content, and nothing else is left in the folder.
TEST_F(RewriteTest, EachFailingCallOfANewFileLeavesNothingOrTheWholeFile) {
  const fsys::Op kinds[] = {fsys::Op::Open,  fsys::Op::Stat,  fsys::Op::Chmod,  fsys::Op::Write,
                            fsys::Op::Fsync, fsys::Op::Close, fsys::Op::Rename, fsys::Op::Unlink};
  std::set<RewriteStep> steps;
  for (const bool linked : {false, true}) {
    for (const fsys::Op op : kinds) {
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(std::to_string(linked) + " " + std::to_string(static_cast<int>(op)) + " " +
                     std::to_string(nth));
        ASSERT_LT(nth, 20);
        fs::remove_all("d");
        testing::MakeDir("d");
        fsys::ClearFaults();
        // The first rename (a Rename of its own kind) is taken as missing from the file system.
        if (linked) fsys::FailNth(fsys::Op::Rename, 1, EINVAL);
        fsys::FailNth(op, op == fsys::Op::Rename && linked ? nth + 1 : nth, EIO);
        Rewrite r;
        int err = BeginNewFile(r, "d/n", 0644);
        if (err == 0) err = WriteRewrite(r, std::string(100000, 'n'));
        if (err == 0) err = CommitNewFileAs(r, "n");
        const bool reached =
            fsys::CallCount(op) >= (op == fsys::Op::Rename && linked ? nth + 1 : nth);
        const RewriteFailure failure = r.failure;
        AbortRewrite(r);
        fsys::ClearFaults();
        if (!reached) {
          EXPECT_EQ(err, 0);
          EXPECT_EQ(ReadFileBytes("d/n"), std::string(100000, 'n'));
          EXPECT_EQ(Entries("d"), std::vector<std::string>{"n"});
          break;
        }
        EXPECT_EQ(err, EIO);
        steps.insert(failure.step);
        const bool inPlace = failure.step == RewriteStep::SyncFolder ||
                             failure.step == RewriteStep::CloseFolder ||
                             failure.step == RewriteStep::RemoveTempName;
        if (inPlace) {
          EXPECT_EQ(ReadFileBytes("d/n"), std::string(100000, 'n'));
          if (failure.step != RewriteStep::RemoveTempName) {
            EXPECT_EQ(Entries("d"), std::vector<std::string>{"n"});
          }
        } else {
          EXPECT_EQ(Entries("d"), std::vector<std::string>{});
        }
      }
    }
  }
  EXPECT_EQ(steps, (std::set<RewriteStep>{RewriteStep::Resolve, RewriteStep::OpenFolder,
                                          RewriteStep::Create, RewriteStep::Attributes,
                                          RewriteStep::Write, RewriteStep::Sync, RewriteStep::Close,
                                          RewriteStep::Rename, RewriteStep::SyncFolder,
                                          RewriteStep::CloseFolder, RewriteStep::RemoveTempName}));
}

// Only regular files named as this file's new files are.
TEST_F(RewriteTest, LeftoversOfTheFileAreRemovedAndNothingElse) {
  WriteFileBytes("d/f", "topic");
  WriteFileBytes("victim", "keep");
  const std::vector<std::string> removed = {".f.AbCdEfGhIjK0.tmp", ".f.zzzzzzzzzzzz.tmp"};
  for (const std::string& name : removed) WriteFileBytes("d/" + name, "left");
  const std::vector<std::string> kept = {
      ".f.LinkLinkLink.tmp",   // a link
      ".f.DirDirDirDir.tmp",   // a directory
      ".g.AbCdEfGhIjK0.tmp",   // another file's
      ".f.short.tmp",          // not the form
      ".f.tmp",                // not the form
      ".f.AbCdEfGhIjK0.tmp~",  // not the form
      ".f.AbCdEf-hIjK0.tmp",   // not the form
      "f.AbCdEfGhIjK0.tmp",    // not hidden
      "f",
  };
  ASSERT_EQ(::symlink("../victim", "d/.f.LinkLinkLink.tmp"), 0);
  testing::MakeDir("d/.f.DirDirDirDir.tmp");
  WriteFileBytes("d/.g.AbCdEfGhIjK0.tmp", "other");
  for (const char* name : {".f.short.tmp", ".f.tmp", ".f.AbCdEfGhIjK0.tmp~", ".f.AbCdEf-hIjK0.tmp",
                           "f.AbCdEfGhIjK0.tmp"}) {
    WriteFileBytes("d/" + std::string(name), "x");
  }
  // Reached through a link: the leftovers are those beside the file it names.
  ASSERT_EQ(::symlink("d/f", "link"), 0);
  ASSERT_EQ(RemoveRewriteLeftovers("link"), 0);
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries("d"), expected);
  EXPECT_EQ(ReadFileBytes("victim"), "keep");

  for (const std::string& name : removed) EXPECT_TRUE(IsRewriteLeftover("f", name)) << name;
  for (const std::string& name : kept) {
    if (name.find("Link") == std::string::npos && name.find("Dir") == std::string::npos) {
      EXPECT_FALSE(IsRewriteLeftover("f", name)) << name;
    }
  }
}

TEST_F(RewriteTest, ALeftoverListingThatFailsSaysSo) {
  WriteFileBytes("d/f", "topic");
  fsys::FailNth(fsys::Op::Read, 1, EIO);
  RewriteFailure failure;
  EXPECT_EQ(RemoveRewriteLeftovers("d/f", &failure), EIO);
  EXPECT_EQ(failure.step, RewriteStep::ListFolder);
  EXPECT_EQ(failure.path, "d");
  EXPECT_EQ(RemoveRewriteLeftovers("d/nothing", &failure), EIO) << "the first failure stays";
  failure = {};
  EXPECT_EQ(RemoveRewriteLeftovers("d/nothing", &failure), ENOENT);
  EXPECT_EQ(failure.step, RewriteStep::Resolve);
  EXPECT_FALSE(StepText(RewriteStep::Create).empty());
}

}  // namespace
}  // namespace qelm::platform
