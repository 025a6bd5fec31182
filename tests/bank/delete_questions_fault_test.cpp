// A deletion that fails or is killed part way leaves the topic file whole: the old topic or the
// new one, and no rewrite file behind where the program could still remove it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bank/delete_questions.h"
#include "bank/topic_files.h"
#include "console/stop.h"
#include "console/textfile.h"
#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::bank {
namespace {

namespace fsys = platform::fsys;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr const char* kTopic = "tems/101.tem";
constexpr const char* kLastCopy = "Name tem: the copy of the last deletion\r\n";

std::string RecordText(int k) {
  const std::string n = std::to_string(k);
  return "@New Vopros@\r\nQuestion " + n + ", long enough to fill a line of a topic file?\r\n" +
         "Answer " + n + ";further " + n + ";and one more further answer\r\n";
}

// A topic of `count` questions, and the same without question `deleted`.
struct Topic {
  std::string old;
  std::string without;
};

Topic MakeTopic(int count, int deleted) {
  Topic t;
  t.old = t.without = "Name tem: Faults\r\n";
  for (int k = 1; k <= count; ++k) {
    t.old += RecordText(k);
    if (k != deleted) t.without += RecordText(k);
  }
  return t;
}

// The new files of a deletion while it runs: the rewrite of the topic beside it, the new scratch
// copy in the current directory. Empty when there is none.
std::string NewFileOf(const std::string& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string entryName = entry.path().filename().string();
    if (entryName.starts_with("." + name + ".") && entryName.ends_with(".tmp")) {
      return entry.path().string();
    }
  }
  return {};
}

std::vector<std::string> TopicDirectory() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("tems")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class DeletionFaults : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    testing::MakeDir("tems");
  }
  void TearDown() override {
    fsys::ClearFaults();
    console::IoResult();
    ScreenTest::TearDown();
  }
};

// Every file call of a kind, one run each, fails in turn through the whole deletion: every run
// stops with the code of that failure and leaves the old topic or the new one, and a run that
// leaves the old topic leaves Mirzot as the last deletion left it.
TEST_F(DeletionFaults, EachFailingCallStopsAndLeavesAWholeTopic) {
  const int kDeleted = 700;
  // About 200 KB: several buffers' worth of reads and writes for every file.
  const Topic topic = MakeTopic(1500, kDeleted);
  struct Plan {
    const char* name;
    fsys::Op op;
    int err;
    std::vector<int> codes;  // the stop's status, by the kind of file that failed
  };
  const Plan plans[] = {
      {"write", fsys::Op::Write, ENOSPC, {console::io::kDiskWriteError}},
      {"fsync", fsys::Op::Fsync, EIO, {console::io::kDiskWriteError}},
      {"rename", fsys::Op::Rename, EACCES, {console::io::kAccessDenied}},
      {"close", fsys::Op::Close, EIO, {console::io::kDiskReadError, console::io::kDiskWriteError}},
      {"read", fsys::Op::Read, EIO, {console::io::kDiskReadError}},
      {"open", fsys::Op::Open, EMFILE, {console::io::kTooManyOpenFiles}},
      {"stat", fsys::Op::Stat, EIO, {console::io::kDiskReadError, console::io::kDiskWriteError}},
      {"chmod", fsys::Op::Chmod, EIO, {console::io::kDiskWriteError}},
      {"chown", fsys::Op::Chown, EIO, {console::io::kDiskWriteError}},
  };
  int stoppedWithOld = 0;
  int stoppedWithNew = 0;
  for (const Plan& plan : plans) {
    int stops = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(plan.name) + " " + std::to_string(n));
      ASSERT_LT(n, 200) << "the deletion never got through";
      WriteFileBytes(kTopic, topic.old);
      std::filesystem::remove_all(".qelm-history");  // each run records one deletion afresh
      WriteFileBytes("Mirzot", kLastCopy);
      std::optional<console::ProgramStop> stop;
      int calls = 0;
      {
        console::TextFile file;
        console::OpenForReading(file, kTopic);
        fsys::ClearFaults();
        fsys::FailNth(plan.op, n, plan.err);
        try {
          RemoveQuestion(file, "101.tem", kDeleted);
        } catch (const console::ProgramStop& s) {
          stop = s;
        }
        calls = fsys::CallCount(plan.op);
        fsys::ClearFaults();
        console::IoResult();
      }
      const std::string now = ReadFileBytes(kTopic);
      EXPECT_TRUE(now == topic.old || now == topic.without) << "a cut topic, " << now.size();
      EXPECT_EQ(TopicDirectory(), std::vector<std::string>{"101.tem"});
      EXPECT_EQ(NewFileOf(".", "Mirzot"), "") << "a scratch copy left behind";
      if (calls < n) {  // the failure was not reached: the deletion is done
        EXPECT_FALSE(stop.has_value());
        EXPECT_EQ(now, topic.without);
        EXPECT_EQ(ReadFileBytes("Mirzot"), topic.old);
        break;
      }
      ASSERT_TRUE(stop.has_value()) << "a failure went unnoticed";
      EXPECT_NE(std::find(plan.codes.begin(), plan.codes.end(), stop->status), plan.codes.end())
          << stop->status;
      char code[4];
      std::snprintf(code, sizeof code, "%03d", stop->status);
      EXPECT_EQ(stop->message.rfind(std::string("Runtime error ") + code + " at ", 0), 0u)
          << stop->message;
      // A topic that could not be written leaves the copy of the last deletion as it was.
      if (now == topic.old) {
        EXPECT_EQ(ReadFileBytes("Mirzot"), kLastCopy);
      }
      ++stops;
      ++(now == topic.old ? stoppedWithOld : stoppedWithNew);
    }
    EXPECT_GE(stops, 1) << plan.name;
  }
  EXPECT_GT(stoppedWithOld, 0);
  EXPECT_GT(stoppedWithNew, 0);  // failures after the rename, on the way to the next question
}

// A failure to make the scratch file stops the deletion before anything is written.
TEST_F(DeletionFaults, NoScratchFileNoChange) {
  const Topic topic = MakeTopic(3, 2);
  WriteFileBytes(kTopic, topic.old);
  testing::MakeDir("Mirzot");  // a directory: the scratch file cannot be made
  console::TextFile file;
  console::OpenForReading(file, kTopic);
  std::optional<int> status;
  try {
    RemoveQuestion(file, "101.tem", 2);
  } catch (const console::ProgramStop& s) {
    status = s.status;
  }
  console::IoResult();
  EXPECT_EQ(status, console::io::kAccessDenied);
  EXPECT_EQ(ReadFileBytes(kTopic), topic.old);
  EXPECT_EQ(TopicDirectory(), std::vector<std::string>{"101.tem"});
}

// A rewrite file left behind by a killed deletion is never taken for a topic.
TEST_F(DeletionFaults, ALeftRewriteFileIsNoTopic) {
  const Topic topic = MakeTopic(3, 2);
  WriteFileBytes(kTopic, topic.old);
  WriteFileBytes("tems/.101.tem.AbCdEfGhIjKl.tmp", topic.without);
  ASSERT_TRUE(LoadTopicCatalogue());
  EXPECT_EQ(Catalogue().TopicCount, 1);
  EXPECT_EQ(Catalogue().TopicFiles[1], "101.tem");
}

std::uintmax_t SizeOf(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size)
                                                         : 0;
}

// The deletion runs in a child process that is killed at moments spread over its work: while
// the copies are written, while the new topic goes to the disk, and after it took the topic
// file's place. Whenever it dies, the topic file is the old topic or the new one; and the next
// deletion from the topic takes away what the killed one left.
TEST_F(DeletionFaults, AKilledDeletionLeavesTheOldOrTheNewTopic) {
  const int kDeleted = 10000;
  const Topic topic = MakeTopic(20000, kDeleted);  // about 2.6 MB
  const std::uintmax_t size = topic.old.size();
  int killedWithLeftovers = 0;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    WriteFileBytes(kTopic, topic.old);
    std::filesystem::remove("Mirzot");
    ASSERT_EQ(NewFileOf("tems", "101.tem"), "");
    ASSERT_EQ(NewFileOf(".", "Mirzot"), "");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int status = 0;
      try {
        console::TextFile file;
        console::OpenForReading(file, kTopic);
        RemoveQuestion(file, "101.tem", kDeleted);
      } catch (const console::ProgramStop& s) {
        status = s.status;
      }
      _exit(status);
    }
    // Tries 0 to 15 kill at a share of the bytes of both copies, 16 and 17 once both are whole
    // under their hidden names (while they go to the disk), 18 and 19 after the topic's rename.
    const std::uintmax_t target = size * 2 * static_cast<std::uintmax_t>(i + 1) / 17;
    int status = 0;
    bool renamed = false;
    for (;;) {
      if (waitpid(child, &status, WNOHANG) == child) break;
      const std::string newScratch = NewFileOf(".", "Mirzot");
      const std::string newTopic = NewFileOf("tems", "101.tem");
      const std::uintmax_t scratch = newScratch.empty() ? SizeOf("Mirzot") : SizeOf(newScratch);
      const std::uintmax_t rewrite = SizeOf(newTopic);
      if (SizeOf(kTopic) == topic.without.size()) renamed = true;
      const bool due = i < 16   ? scratch + rewrite >= target
                       : i < 18 ? scratch == size && rewrite == topic.without.size()
                                : renamed;
      if (due) {
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        break;
      }
    }
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    const std::string now = ReadFileBytes(kTopic);
    EXPECT_TRUE(now == topic.old || now == topic.without) << "a cut topic, " << now.size();
    killedWithLeftovers += NewFileOf("tems", "101.tem").empty() ? 0 : 1;

    // The next deletion (of the first question) removes the leftovers of the killed one.
    console::TextFile file;
    console::OpenForReading(file, kTopic);
    RemoveQuestion(file, "101.tem", 1);
    console::CloseFile(file);
    EXPECT_EQ(TopicDirectory(), std::vector<std::string>{"101.tem"});
    EXPECT_EQ(NewFileOf(".", "Mirzot"), "");
  }
  EXPECT_GT(killedWithLeftovers, 0) << "no kill left a rewrite file: the removal went untried";
}

}  // namespace
}  // namespace qelm::bank
