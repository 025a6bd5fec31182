// restore: Mirzot and its topic swap their contents; a second restore takes the first back; a
// restore stopped at any failing call loses neither content, and the next one sorts out what the
// stopped one left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/fsys.h"
#include "support/screen_test.h"
#include "toolkit/ask.h"

namespace qelm::cli {
namespace {

namespace fs = std::filesystem;
namespace fsys = platform::fsys;
using testing::Cp866;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr const char* kTopic = "tems/101.tem";

std::string Topic(const std::string& name, int questions) {
  std::string bytes = Cp866("Name tem: " + name + "\r\n");
  for (int k = 1; k <= questions; ++k) {
    bytes += "@New Vopros@\r\nq" + std::to_string(k) + "\r\na" + std::to_string(k) + ";b\r\n";
  }
  return bytes;
}

// The topic before a deletion (in Mirzot) and after it (in the topic file).
const std::string kBefore = Topic("Механика", 3);
const std::string kAfter = Topic("Механика", 2);

struct Outcome {
  int status = -1;
  std::string out, err;
};

class RestoreCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeDir("tems");
    WriteFileBytes(kTopic, kAfter);
    WriteFileBytes("Mirzot", kBefore);
    WriteFileBytes("tems/102.tem", Topic("Оптика", 1));
    AnswerFrom(&answers);
  }
  void TearDown() override {
    AnswerFrom(nullptr);
    fsys::ClearFaults();
  }

  Outcome Restore(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "restore");
    Outcome r;
    {
      Output out(r.out);
      Output err(r.err);
      r.status = RunCommandLine(args, out, err).status;
    }
    return r;
  }

  testing::ScratchDir dir;
  TerminalStandIn answers;
};

TEST_F(RestoreCommandTest, ShowsWhatWouldHappenAsksAndSwaps) {
  ASSERT_EQ(::chmod(kTopic, 0640), 0);
  answers.answers = {Answer::Yes};
  const Outcome r = Restore();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(answers.questions, std::vector<std::string>{"Restore tems/101.tem from Mirzot?"});
  EXPECT_NE(r.err.find("qelm-edit: tems/101.tem: \"Механика\", 2 questions now\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("qelm-edit: Mirzot: \"Механика\", 3 questions, written on 20"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("qelm-edit: tems/101.tem: restored from Mirzot (3 questions)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFileBytes(kTopic), kBefore);
  EXPECT_EQ(ReadFileBytes("Mirzot"), kAfter);
  EXPECT_FALSE(FileExists("Mirzot.new"));
  // Mirzot has the topic's permission bits, as a deletion writes it; the topic keeps its own.
  struct stat st {};
  ASSERT_EQ(::stat("Mirzot", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat(kTopic, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A second restore takes the first back.
  const Outcome again = Restore({"--yes"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(answers.questions.size(), 1u);
  EXPECT_EQ(ReadFileBytes(kTopic), kAfter);
  EXPECT_EQ(ReadFileBytes("Mirzot"), kBefore);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{".qelm-history", "Mirzot", "tems",
                                          ".qelm-lock"}));  // no Mirzot.new
}

TEST_F(RestoreCommandTest, NoOrNoTerminalRestoresNothing) {
  struct Case {
    std::vector<Answer> answers;
    std::string words;
  };
  const Case cases[] = {
      {{Answer::No}, "qelm-edit: nothing restored\n"},
      {{}, "qelm-edit: no terminal to ask on: nothing restored (--yes restores without asking)\n"},
  };
  for (const Case& c : cases) {
    answers = TerminalStandIn{c.answers, {}};
    const Outcome r = Restore();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with(c.words)) << r.err;
    EXPECT_EQ(ReadFileBytes(kTopic), kAfter);
    EXPECT_EQ(ReadFileBytes("Mirzot"), kBefore);
  }
}

TEST_F(RestoreCommandTest, TheTopicIsTheOneWhoseHeaderNamesMirzotsTopic) {
  // Renamed by an edit: no topic has Mirzot's name, and --into says where it goes.
  WriteFileBytes(kTopic, Topic("Механика и динамика", 2));
  Outcome r = Restore({"--yes"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Mirzot holds the topic \"Механика\", and no topic file in tems/ has that "
                       "name; say which topic to restore into with --into TOPIC"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes("Mirzot"), kBefore);

  for (const char* into : {"1", "101.tem", "tems/101.tem"}) {
    WriteFileBytes(kTopic, Topic("Механика и динамика", 2));
    WriteFileBytes("Mirzot", kBefore);
    r = Restore({"--into", into, "--yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(kTopic), kBefore);
    EXPECT_EQ(ReadFileBytes("Mirzot"), Topic("Механика и динамика", 2));
  }

  // Two topics of that name: both are named.
  WriteFileBytes(kTopic, kAfter);
  WriteFileBytes("Mirzot", kBefore);
  WriteFileBytes("tems/103.tem", Topic("Механика", 0));
  r = Restore({"--yes"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("and 2 topic files have that name: tems/101.tem, tems/103.tem; say which"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(kTopic), kAfter);
  EXPECT_EQ(ReadFileBytes("tems/103.tem"), Topic("Механика", 0));
}

TEST_F(RestoreCommandTest, NothingToRestore) {
  struct Case {
    const char* name;
    const char* mirzot;  // nullptr: none
    int status;
    std::string words;
  };
  const Case cases[] = {
      {"no Mirzot", nullptr, 1, "qelm-edit: Mirzot: No such file or directory\n"},
      {"no topic in it", "not a topic\r\n", 1, "holds no topic"},
      {"the same as the topic", "", 0, "holds what Mirzot holds already: nothing to restore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(kTopic, kAfter);
    fs::remove("Mirzot");
    if (c.mirzot != nullptr) WriteFileBytes("Mirzot", *c.mirzot ? c.mirzot : kAfter);
    const Outcome r = Restore({"--yes"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(kTopic), kAfter);
  }
}

TEST_F(RestoreCommandTest, UsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"1"}, {"--into"}, {"--yes=1"}, {"--into", "9"}, {"--bogus"}}) {
    const Outcome r = Restore(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: qelm-edit [-C DIR] restore [--into TOPIC] [--yes]"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(ReadFileBytes(kTopic), kAfter);
}

// What a restore stopped part way leaves: the next restore names it, and finishes the swap or
// goes on as usual, whichever the files show.
TEST_F(RestoreCommandTest, WhatAStoppedRestoreLeftIsNamedAndSortedOut) {
  // Stopped before the topic was replaced: Mirzot.new is a copy of the topic as it is.
  WriteFileBytes("Mirzot.new", kAfter);
  Outcome r = Restore({"--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("qelm-edit: Mirzot.new: left by a restore that was stopped before it "
                       "changed tems/101.tem"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(kTopic), kBefore);
  EXPECT_EQ(ReadFileBytes("Mirzot"), kAfter);
  EXPECT_FALSE(FileExists("Mirzot.new"));

  // Stopped after the topic was replaced: the topic's former content waits in Mirzot.new.
  WriteFileBytes(kTopic, kBefore);
  WriteFileBytes("Mirzot", kBefore);
  WriteFileBytes("Mirzot.new", kAfter);
  r = Restore();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(answers.questions.empty());
  EXPECT_NE(r.err.find("the stopped restore is finished now"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(kTopic), kBefore);
  EXPECT_EQ(ReadFileBytes("Mirzot"), kAfter);
  EXPECT_FALSE(FileExists("Mirzot.new"));

  // Neither: the files have changed since; Mirzot.new is left for the user to look at.
  WriteFileBytes(kTopic, kAfter);
  WriteFileBytes("Mirzot", kBefore);
  WriteFileBytes("Mirzot.new", Topic("Механика", 7));
  r = Restore({"--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("qelm-edit: Mirzot.new: left by a restore that was stopped; it holds "
                       "\"Механика\", 7 questions, which is neither in tems/101.tem nor in Mirzot"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(kTopic), kAfter);
  EXPECT_EQ(ReadFileBytes("Mirzot"), kBefore);
  EXPECT_EQ(ReadFileBytes("Mirzot.new"), Topic("Механика", 7));
}

// Every file call of a kind fails in turn, one run each: a run that fails loses neither content
// (each stands whole in the topic, Mirzot or Mirzot.new) and says so with status 2; the next
// restore, without failures, leaves the swap done and no Mirzot.new.
TEST_F(RestoreCommandTest, AFailingCallAtAnyPointLosesNothing) {
  struct Plan {
    const char* name;
    fsys::Op op;
    int err;
  };
  const Plan plans[] = {
      {"open", fsys::Op::Open, EMFILE},   {"read", fsys::Op::Read, EIO},
      {"write", fsys::Op::Write, ENOSPC}, {"fsync", fsys::Op::Fsync, EIO},
      {"close", fsys::Op::Close, EIO},    {"rename", fsys::Op::Rename, EACCES},
      {"stat", fsys::Op::Stat, EIO},      {"chmod", fsys::Op::Chmod, EIO},
  };
  for (const Plan& plan : plans) {
    int failures = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(plan.name) + " " + std::to_string(n));
      ASSERT_LT(n, 100) << "the restore never got through";
      WriteFileBytes(kTopic, kAfter);
      WriteFileBytes("Mirzot", kBefore);
      fs::remove("Mirzot.new");
      fs::remove_all(".qelm-history");  // each run records its restore afresh
      fsys::ClearFaults();
      fsys::FailNth(plan.op, n, plan.err);
      const Outcome r = Restore({"--yes"});
      const int calls = fsys::CallCount(plan.op);
      fsys::ClearFaults();

      const std::string topic = ReadFileBytes(kTopic);
      const std::string mirzot = ReadFileBytes("Mirzot");
      const std::string replaced = FileExists("Mirzot.new") ? ReadFileBytes("Mirzot.new") : "";
      for (const std::string* content : {&kBefore, &kAfter}) {
        EXPECT_TRUE(topic == *content || mirzot == *content || replaced == *content)
            << "a content lost: " << r.err;
      }
      for (const auto& e : fs::directory_iterator("tems")) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "101.tem" || name == "102.tem") << name;
      }
      if (calls < n) {  // not reached: the restore went through
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(topic, kBefore);
        EXPECT_EQ(mirzot, kAfter);
        break;
      }
      ++failures;
      const bool swapped = topic == kBefore && mirzot == kAfter && !FileExists("Mirzot.new");
      if (r.status == 0) {
        EXPECT_TRUE(swapped) << "a failure went unnoticed: " << r.err;  // a call it could spare
        continue;
      }
      EXPECT_EQ(r.status, 2) << r.err;
      if (swapped) continue;  // only flushing the folder failed, after the swap
      const Outcome next = Restore({"--yes"});
      EXPECT_EQ(next.status, 0) << next.err;
      EXPECT_EQ(ReadFileBytes(kTopic), kBefore) << r.err << next.err;
      EXPECT_EQ(ReadFileBytes("Mirzot"), kAfter) << r.err << next.err;
      EXPECT_FALSE(FileExists("Mirzot.new"));
    }
    EXPECT_GE(failures, 1) << plan.name;
  }
}

}  // namespace
}  // namespace qelm::cli
