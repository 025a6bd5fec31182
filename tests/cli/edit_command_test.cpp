// edit TOPIC with small shell scripts as the editor: one that mends a word, one that breaks the
// format and mends it when asked again, one that changes nothing, one that runs while the topic
// is changed behind its back, one that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "platform/fsys.h"
#include "support/scoped_env.h"
#include "support/screen_test.h"
#include "toolkit/ask.h"

namespace qelm::cli {
namespace {

using testing::ScopedEnv;

namespace fs = std::filesystem;
using testing::Cp866;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr const char* kTopic = "tems/101.tem";

// A topic in UTF-8 with LF line ends, as the editor sees it.
const std::string kText =
    "Name tem: Физика\n"
    "@New Vopros@\nЧто такое сила?\nВекторная величина;вектор\n"
    "@New Vopros@\nЕдиница силы?\nНьютн;Н\n";
// The same with the typo mended.
const std::string kMended =
    "Name tem: Физика\n"
    "@New Vopros@\nЧто такое сила?\nВекторная величина;вектор\n"
    "@New Vopros@\nЕдиница силы?\nНьютон;Н\n";

// The topic file of a text form: code page 866, CR LF.
std::string TopicFile(const std::string& text) {
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return Cp866(crlf);
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

class EditCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeDir("tems");
    testing::MakeDir("tmp");
    WriteFileBytes(kTopic, TopicFile(kText));
    AnswerFrom(&answers);
  }
  void TearDown() override { AnswerFrom(nullptr); }

  // Writes an editor script; the editor is then `sh <its path>`, a command with an argument.
  std::string Script(const std::string& name, const std::string& body) {
    WriteFileBytes(name, body);
    return "sh " + dir.path() + "/" + name;
  }

  Outcome Edit(const std::string& editor, const std::vector<std::string>& args = {"edit", "1"}) {
    const ScopedEnv visual("VISUAL", editor);
    Outcome r;
    {
      Output out(r.out);
      Output err(r.err);
      r.status = RunCommandLine(args, out, err).status;
    }
    return r;
  }

  // The file the edited text was kept in, as the last message names it; empty when none.
  static std::string KeptFile(const Outcome& r) {
    const std::string words = "the edited text is kept in ";
    const std::size_t at = r.err.rfind(words);
    if (at == std::string::npos) return {};
    const std::size_t from = at + words.size();
    return r.err.substr(from, r.err.find('\n', from) - from);
  }

  // Whatever the editor's private folders hold (the kept files), besides the folders themselves.
  static std::vector<std::string> LeftInTmp() {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator("tmp")) {
      if (!entry.is_directory()) left.push_back(entry.path().filename().string());
    }
    return left;
  }
  static bool TmpEmpty() { return fs::is_empty("tmp"); }

  testing::ScratchDir dir;
  const ScopedEnv tmpdir{"TMPDIR", dir.path() + "/tmp"};
  TerminalStandIn answers;
};

TEST_F(EditCommandTest, AMendedWordIsSavedAndTheOldTopicGoesToMirzot) {
  ASSERT_EQ(::chmod(kTopic, 0640), 0);
  // The script also keeps what it was given, and the modes of the file and its folder.
  const Outcome r = Edit(Script("mend.sh",
                                "cp \"$1\" given.txt\n"
                                "stat -c %a \"$1\" \"$(dirname \"$1\")\" > modes.txt\n"
                                "sed -i 's/Ньютн/Ньютон/' \"$1\"\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes("given.txt"), kText);
  EXPECT_EQ(ReadFileBytes("modes.txt"), "600\n700\n");
  EXPECT_EQ(ReadFileBytes(kTopic), TopicFile(kMended));
  EXPECT_EQ(ReadFileBytes("Mirzot"), TopicFile(kText));
  struct stat st {};
  ASSERT_EQ(::stat("Mirzot", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat(kTopic, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(r.err.find("qelm-edit: tems/101.tem: saved, 2 questions; the topic as it was is in "
                       "Mirzot ('qelm-edit restore' takes the edit back)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(TmpEmpty());
  EXPECT_TRUE(answers.questions.empty());

  // Renamed, the topic is no longer found by Mirzot's name: the message names the one that works.
  const Outcome renamed = Edit(Script("rename.sh", "sed -i 's/Физика/Механика/' \"$1\"\n"));
  EXPECT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_NE(renamed.err.find("('qelm-edit restore --into tems/101.tem' takes the edit back)"),
            std::string::npos)
      << renamed.err;
}

TEST_F(EditCommandTest, EveryFormOfTopicArgument) {
  for (const char* topic : {"1", "101.tem", "tems/101.tem", "./tems/101.tem"}) {
    SCOPED_TRACE(topic);
    WriteFileBytes(kTopic, TopicFile(kText));
    const Outcome r = Edit(Script("mend.sh", "sed -i 's/Ньютн/Ньютон/' \"$1\"\n"), {"edit", topic});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(kTopic), TopicFile(kMended));
  }
}

TEST_F(EditCommandTest, AnEditorThatWritesCrLfAndLeavesEmptyLines) {
  const Outcome r = Edit(Script("crlf.sh",
                                "sed -i 's/Ньютн/Ньютон/; s/^@New/\\n@New/' \"$1\"\n"
                                "printf '\\n\\n' >> \"$1\"\n"
                                "sed -i 's/$/\\r/' \"$1\"\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(kTopic), TopicFile(kMended));
}

TEST_F(EditCommandTest, ABrokenTextIsEditedAgainWhenTheUserSaysSo) {
  answers.answers = {Answer::Yes};
  // The first run mends the word but leaves a stray line; the second takes it out.
  const Outcome r = Edit(Script("twice.sh",
                                "if [ -e once ]; then\n"
                                "  sed -i '/^stray$/d' \"$1\"\n"
                                "else\n"
                                "  touch once\n"
                                "  sed -i 's/Ньютн/Ньютон/' \"$1\"\n"
                                "  echo stray >> \"$1\"\n"
                                "fi\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(answers.questions, std::vector<std::string>{"Edit the text again?"});
  EXPECT_NE(r.err.find("101.tem.txt:8: error: \"@New Vopros@\" expected"), std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(kTopic), TopicFile(kMended));
  EXPECT_EQ(ReadFileBytes("Mirzot"), TopicFile(kText));
  EXPECT_TRUE(TmpEmpty());
}

TEST_F(EditCommandTest, ABrokenTextIsKeptWhenTheUserSaysNoOrCannotBeAsked) {
  for (const std::vector<Answer>& given :
       {std::vector<Answer>{Answer::No}, std::vector<Answer>{}}) {
    SCOPED_TRACE(given.size());
    answers = TerminalStandIn{given, {}};
    const Outcome r = Edit(Script("break.sh", "sed -i 's/Ньютн/Ньютн €/' \"$1\"\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(answers.questions.size(), 1u);
    const std::string kept = KeptFile(r);
    ASSERT_FALSE(kept.empty()) << r.err;
    EXPECT_NE(r.err.find(kept + ":7:7: error: '€' (U+20AC) is not in code page 866"),
              std::string::npos)
        << r.err;
    std::string broken = kText;
    broken.replace(broken.find("Ньютн"), std::string("Ньютн").size(), "Ньютн €");
    EXPECT_EQ(ReadFileBytes(kept), broken);
    EXPECT_EQ(ReadFileBytes(kTopic), TopicFile(kText));
    EXPECT_FALSE(FileExists("Mirzot"));
    if (given.empty()) {
      EXPECT_NE(r.err.find("no terminal to ask on"), std::string::npos);
    }
    fs::remove_all("tmp");
    fs::create_directory("tmp");
  }
}

TEST_F(EditCommandTest, NothingChangedWritesNothing) {
  WriteFileBytes("Mirzot", "an older copy");
  for (const std::string& editor :
       {std::string("true"), Script("same.sh", "cat \"$1\" > /dev/null\n")}) {
    const Outcome r = Edit(editor);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "qelm-edit: tems/101.tem: nothing changed\n");
    EXPECT_EQ(ReadFileBytes(kTopic), TopicFile(kText));
    EXPECT_EQ(ReadFileBytes("Mirzot"), "an older copy");
    EXPECT_TRUE(TmpEmpty());
  }
}

TEST_F(EditCommandTest, ATopicChangedWhileTheEditorRunsIsNotOverwritten) {
  const std::string added = "@New Vopros@\r\nadded meanwhile\r\nx;y\r\n";
  const Outcome r = Edit(Script(
      "behind.sh", "printf '" + std::string("@New Vopros@\\r\\nadded meanwhile\\r\\nx;y\\r\\n") +
                       "' >> tems/101.tem\n"
                       "sed -i 's/Ньютн/Ньютон/' \"$1\"\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tems/101.tem: changed on disk while the editor was open: nothing saved"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(kTopic), TopicFile(kText) + added);
  EXPECT_FALSE(FileExists("Mirzot"));
  const std::string kept = KeptFile(r);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(ReadFileBytes(kept), kMended);
}

TEST_F(EditCommandTest, AFailingEditorSavesNothing) {
  // Quitting with a status, having changed the text (kept) or not (nothing to keep).
  const Outcome changed = Edit(Script("fail.sh", "sed -i 's/Ньютн/Ньютон/' \"$1\"\nexit 1\n"));
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.err.find("failed, exit status 1: nothing saved"), std::string::npos)
      << changed.err;
  const std::string kept = KeptFile(changed);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(ReadFileBytes(kept), kMended);
  fs::remove_all("tmp");
  fs::create_directory("tmp");

  const Outcome unchanged = Edit(Script("quit.sh", "exit 3\n"));
  EXPECT_EQ(unchanged.status, 1);
  EXPECT_NE(unchanged.err.find("failed, exit status 3: nothing saved\n"), std::string::npos)
      << unchanged.err;
  EXPECT_EQ(KeptFile(unchanged), "");
  EXPECT_TRUE(TmpEmpty());

  const Outcome missing = Edit("no-such-editor-anywhere");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("exit status 127"), std::string::npos) << missing.err;

  EXPECT_EQ(ReadFileBytes(kTopic), TopicFile(kText));
  EXPECT_FALSE(FileExists("Mirzot"));
}

// Each file call of a kind fails in turn through a whole edit: a save whose topic was not
// written leaves Mirzot as the last deletion or edit left it, and a save reported done has the
// new topic and the old one in Mirzot.
TEST_F(EditCommandTest, AFailedSaveLeavesMirzotAsItWas) {
  namespace fsys = platform::fsys;
  const std::string editor = Script("mend.sh", "sed -i 's/Ньютн/Ньютон/' \"$1\"\n");
  const std::string lastCopy = "Name tem: the copy of the last deletion\r\n";
  int failedSaves = 0;
  for (const auto& [op, err] : {std::pair{fsys::Op::Write, ENOSPC}, std::pair{fsys::Op::Fsync, EIO},
                                std::pair{fsys::Op::Rename, EIO}, std::pair{fsys::Op::Close, EIO},
                                std::pair{fsys::Op::Open, EMFILE}}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::to_string(static_cast<int>(op)) + " " + std::to_string(n));
      ASSERT_LT(n, 100) << "the edit never got through";
      WriteFileBytes(kTopic, TopicFile(kText));
      WriteFileBytes("Mirzot", lastCopy);
      fsys::ClearFaults();
      fsys::FailNth(op, n, err);
      const Outcome r = Edit(editor);
      const int calls = fsys::CallCount(op);
      fsys::ClearFaults();
      fs::remove_all("tmp");
      fs::create_directory("tmp");
      const std::string topic = ReadFileBytes(kTopic);
      if (r.status == 0) {
        EXPECT_EQ(topic, TopicFile(kMended));
        EXPECT_EQ(ReadFileBytes("Mirzot"), TopicFile(kText));
      } else if (topic == TopicFile(kText)) {
        EXPECT_EQ(ReadFileBytes("Mirzot"), lastCopy) << r.err;
        ++failedSaves;
      }
      if (calls < n) break;  // the failure was not reached
    }
  }
  EXPECT_GT(failedSaves, 0);
}

TEST_F(EditCommandTest, WarningsAreShownAndDoNotStopTheSave) {
  const Outcome r = Edit(Script("warn.sh", "sed -i 's/^Ньютн;Н$/Ньютон/' \"$1\"\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("tems/101.tem:7: warning: "), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFileBytes(kTopic).ends_with(Cp866("Единица силы?\r\nНьютон\r\n")));
}

TEST_F(EditCommandTest, ATopicThatCannotBeRewrittenIsRefusedBeforeTheEditor) {
  ASSERT_EQ(::link(kTopic, "tems/other.link"), 0);
  const Outcome r = Edit(Script("never.sh", "touch ran\n"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("tems/101.tem: checking the file: More than one hard link"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(FileExists("ran"));
  EXPECT_TRUE(TmpEmpty());
}

TEST_F(EditCommandTest, UsageErrors) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"edit"},
                                               {"edit", "1", "2"},
                                               {"edit", "--yes", "1"},
                                               {"edit", "7"},
                                               {"edit", "physics"}}) {
    const Outcome r = Edit("true", args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_NE(r.err.find("usage: qelm-edit [-C DIR] edit TOPIC"), std::string::npos) << r.err;
  }
  const Outcome missing = Edit("true", {"edit", "tems/none.tem"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "qelm-edit: tems/none.tem: No such file or directory\n");
}

}  // namespace
}  // namespace qelm::cli
