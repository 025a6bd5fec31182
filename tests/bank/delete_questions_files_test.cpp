// What a deletion writes, and where: the topic and its scratch copy keep their permissions and
// owners, links planted at the names of the new files are never followed, a linked topic stays
// a link, a topic that may not be rewritten is refused before anything is written, and what
// killed deletions left behind goes away.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bank/delete_questions.h"
#include "console/stop.h"
#include "console/textfile.h"
#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::bank {
namespace {

namespace fs = std::filesystem;
namespace fsys = platform::fsys;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr const char* kTopic = "tems/101.tem";
constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;

const std::string kOld =
    "Name tem: Files\r\n"
    "@New Vopros@\r\nOne?\r\n1;one\r\n"
    "@New Vopros@\r\nTwo?\r\n2;two\r\n";
const std::string kWithoutFirst =
    "Name tem: Files\r\n"
    "@New Vopros@\r\nTwo?\r\n2;two\r\n";

using testing::Entries;
using testing::LstatOf;

class DeletionFiles : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    testing::MakeDir("tems");
    WriteFileBytes(kTopic, kOld);
  }
  void TearDown() override {
    fsys::ClearFaults();
    console::IoResult();
    ScreenTest::TearDown();
  }

  // Deletes the first question; the stop, if there was one.
  static std::optional<console::ProgramStop> DeleteFirst() {
    std::optional<console::ProgramStop> stop;
    try {
      console::TextFile file;
      console::OpenForReading(file, kTopic);
      RemoveQuestion(file, "101.tem", 1);
      console::CloseFile(file);
    } catch (const console::ProgramStop& s) {
      stop = s;
    }
    console::IoResult();
    return stop;
  }

  // A refused deletion: the stop of access denied, with the reason on standard error, and
  // neither the topic nor the scratch copy written.
  static void ExpectRefused(const std::optional<console::ProgramStop>& stop,
                            const std::string& line) {
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status, console::io::kAccessDenied);
    EXPECT_TRUE(stop->message.starts_with("Runtime error 005 at ")) << stop->message;
    EXPECT_EQ(stop->errorLine.Text(), "qelm-edit: " + line + "\n");
    EXPECT_FALSE(FileExists("Mirzot"));
  }
};

TEST_F(DeletionFiles, TheTopicAndItsCopyKeepTheTopicsPermissionsAndOwner) {
  const bool root = ::geteuid() == 0;
  for (const mode_t mode : {0600, 0664, 0640}) {
    SCOPED_TRACE(mode);
    WriteFileBytes(kTopic, kOld);
    fs::remove("Mirzot");
    if (root) {
      ASSERT_EQ(::chown(kTopic, kOtherUser, kOtherGroup), 0);
    }
    ASSERT_EQ(::chmod(kTopic, mode), 0);
    const struct stat before = LstatOf(kTopic);
    ASSERT_FALSE(DeleteFirst().has_value());
    EXPECT_EQ(ReadFileBytes(kTopic), kWithoutFirst);
    EXPECT_EQ(ReadFileBytes("Mirzot"), kOld);
    const struct stat topic = LstatOf(kTopic);
    EXPECT_EQ(topic.st_mode & 07777, mode);
    EXPECT_EQ(topic.st_uid, before.st_uid);
    EXPECT_EQ(topic.st_gid, before.st_gid);
    EXPECT_EQ(LstatOf("Mirzot").st_mode & 07777, mode) << "the copy is as private as the topic";
  }
}

// A topic that is a link (to a bank shared elsewhere) stays a link, and the file it names loses
// the question, all or nothing like any topic.
TEST_F(DeletionFiles, ALinkedTopicStaysALinkAndItsFileLosesTheQuestion) {
  testing::MakeDir("shared");
  WriteFileBytes("shared/101.tem", kOld);
  fs::remove(kTopic);
  ASSERT_EQ(::symlink("../shared/101.tem", kTopic), 0);
  ASSERT_FALSE(DeleteFirst().has_value());
  EXPECT_TRUE(S_ISLNK(LstatOf(kTopic).st_mode));
  EXPECT_EQ(fs::read_symlink(kTopic), "../shared/101.tem");
  EXPECT_EQ(ReadFileBytes("shared/101.tem"), kWithoutFirst);
  EXPECT_EQ(ReadFileBytes("Mirzot"), kOld);
  EXPECT_EQ(Entries("shared"), std::vector<std::string>{"101.tem"});
  EXPECT_EQ(Entries("tems"), std::vector<std::string>{"101.tem"});
}

// A link planted at the name the copy takes leads nowhere: the file it points to keeps its
// content.
TEST_F(DeletionFiles, LinksPlantedAtTheNewFilesNamesAreNotFollowed) {
  WriteFileBytes("other-victim", "keep too");
  ASSERT_EQ(::symlink("other-victim", "Mirzot"), 0);
  ASSERT_FALSE(DeleteFirst().has_value());
  EXPECT_EQ(ReadFileBytes("other-victim"), "keep too");
  EXPECT_EQ(ReadFileBytes(kTopic), kWithoutFirst);
  EXPECT_TRUE(S_ISREG(LstatOf(kTopic).st_mode));
  EXPECT_TRUE(S_ISREG(LstatOf("Mirzot").st_mode)) << "the link at the copy's name is replaced";
  EXPECT_EQ(ReadFileBytes("Mirzot"), kOld);
}

TEST_F(DeletionFiles, ATopicWithSeveralLinksIsRefused) {
  ASSERT_EQ(::link(kTopic, "tems/copy.tem"), 0);
  ExpectRefused(DeleteFirst(), "tems/101.tem: More than one hard link");
  EXPECT_EQ(ReadFileBytes(kTopic), kOld);
  EXPECT_EQ(Entries("tems"), (std::vector<std::string>{"101.tem", "copy.tem"}));
}

// The topic turned into a FIFO while its page was shown: refused at once, nothing waits for a
// writer.
TEST_F(DeletionFiles, ATopicThatIsNoLongerARegularFileIsRefused) {
  console::TextFile file;
  console::OpenForReading(file, kTopic);
  fs::remove(kTopic);
  ASSERT_EQ(::mkfifo(kTopic, 0644), 0);
  std::optional<console::ProgramStop> stop;
  try {
    RemoveQuestion(file, "101.tem", 1);
  } catch (const console::ProgramStop& s) {
    stop = s;
  }
  console::IoResult();
  ExpectRefused(stop, "tems/101.tem: Not a regular file");
  EXPECT_TRUE(S_ISFIFO(LstatOf(kTopic).st_mode));
  EXPECT_EQ(Entries("tems"), std::vector<std::string>{"101.tem"});
}

// Renaming over the topic needs only the folder's permission: the topic's own is what counts,
// as when a question is added to it.
TEST_F(DeletionFiles, ATopicTheUserMayNotWriteIsRefused) {
  ASSERT_EQ(::chmod(kTopic, 0644), 0);
  ASSERT_EQ(::chmod("tems", 0777), 0);
  ASSERT_EQ(::chmod(".", 0777), 0);
  const bool root = ::geteuid() == 0;
  if (!root) {
    ASSERT_EQ(::chmod(kTopic, 0444), 0);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0)) _exit(254);
    const std::optional<console::ProgramStop> stop = DeleteFirst();
    const bool told =
        stop && stop->errorLine.Text() ==
                    "qelm-edit: tems/101.tem: " + std::string(std::strerror(EACCES)) + "\n";
    _exit(!stop ? 0 : told ? stop->status : 253);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 254) << "cannot become another user";
  EXPECT_EQ(WEXITSTATUS(status), console::io::kAccessDenied);
  EXPECT_EQ(ReadFileBytes(kTopic), kOld);
  EXPECT_FALSE(FileExists("Mirzot"));
  EXPECT_EQ(Entries("tems"), std::vector<std::string>{"101.tem"});
}

// A FIFO, or a directory, where the scratch copy goes: refused before the topic is touched.
TEST_F(DeletionFiles, AScratchCopyNameThatIsNoFileStopsTheDeletion) {
  ASSERT_EQ(::mkfifo("Mirzot", 0644), 0);
  const std::optional<console::ProgramStop> stop = DeleteFirst();
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->status, console::io::kAccessDenied);
  EXPECT_EQ(stop->errorLine.Text(), "qelm-edit: Mirzot: Not a regular file\n");
  EXPECT_TRUE(S_ISFIFO(LstatOf("Mirzot").st_mode));
  EXPECT_EQ(ReadFileBytes(kTopic), kOld);
  EXPECT_EQ(Entries("tems"), std::vector<std::string>{"101.tem"});
}

// The files that killed writers left (of rewrites of this topic and of others, of topics still
// to be made, of the scratch copy and of activtem) go; files of other names and links stay.
TEST_F(DeletionFiles, TheNextDeletionRemovesWhatKilledOnesLeft) {
  WriteFileBytes("victim", "keep");
  const std::vector<std::string> gone = {
      "tems/.101.tem.Zq3XbT9kLm0P.tmp", ".Mirzot.aaaaaaaaaaaa.tmp",
      "tems/.102.tem.Zq3XbT9kLm0P.tmp", ".activtem.bbbbbbbbbbbb.tmp",
      ".Mirzot.new.cccccccccccc.tmp"};
  for (const std::string& path : gone) WriteFileBytes(path, "left");
  WriteFileBytes(".victim.dddddddddddd.tmp", "not the program's");
  WriteFileBytes("tems/.101.tem.backup", "not of that kind");
  ASSERT_EQ(::symlink("../victim", "tems/.101.tem.LinkLinkLink.tmp"), 0);
  ASSERT_FALSE(DeleteFirst().has_value());
  for (const std::string& path : gone) EXPECT_FALSE(FileExists(path)) << path;
  EXPECT_EQ(Entries("tems"),
            (std::vector<std::string>{".101.tem.LinkLinkLink.tmp", ".101.tem.backup", "101.tem"}));
  EXPECT_TRUE(FileExists(".victim.dddddddddddd.tmp"));
  EXPECT_EQ(ReadFileBytes("victim"), "keep");
}

// The new topic's name is flushed to the disk with its folder once it has taken the old one's
// place, and the topic's data before that.
TEST_F(DeletionFiles, TheFolderIsFlushedAfterTheRename) {
  fsys::ClearFaults();
  fsys::KeepCallLog(true);
  ASSERT_FALSE(DeleteFirst().has_value());
  fsys::KeepCallLog(false);
  std::string order;
  for (const fsys::Call& c : fsys::CallLog()) {
    const bool onTopicFolder = c.path == "tems" || c.path.ends_with("/tems");
    const bool ontoTopic = c.path.find("/.101.tem.") != std::string::npos;
    if (c.path.find(".qelm-history") != std::string::npos) continue;  // the record, made first
    if (c.op == fsys::Op::Fsync) order += onTopicFolder ? "F" : ontoTopic ? "f" : "?";
    if (c.op == fsys::Op::Rename && ontoTopic) order += "r";
  }
  EXPECT_EQ(order, "frF");
}

}  // namespace
}  // namespace qelm::bank
