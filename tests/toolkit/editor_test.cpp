// The user's editor (which one, how it runs, what its end means), the private files handed to
// it, and the answers to a question on the terminal.
#include "toolkit/editor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/screen_test.h"
#include "toolkit/ask.h"

namespace qelm::toolkit {
namespace {

using testing::ScopedEnv;

using testing::ReadFileBytes;
using testing::WriteFileBytes;

TEST(UsersEditorTest, VisualThenEditorThenTheSystemsEditorThenVi) {
  testing::ScratchDir dir;
  // With only the scratch directory on PATH, an editor installed on the machine cannot be found,
  // and the test itself decides when one exists.
  const ScopedEnv path("PATH", dir.path());
  {
    const ScopedEnv visual("VISUAL", "nano -w");
    const ScopedEnv editor("EDITOR", "ed");
    EXPECT_EQ(EditorCommand(), "nano -w");
  }
  const ScopedEnv noVisual("VISUAL", "");  // an empty one counts as none
  {
    const ScopedEnv editor("EDITOR", "code --wait");
    EXPECT_EQ(EditorCommand(), "code --wait");
  }
  const ScopedEnv noEditor("EDITOR", std::nullopt);
  EXPECT_EQ(EditorCommand(), "vi");
  WriteFileBytes("editor", "#!/bin/sh\n");
  EXPECT_EQ(EditorCommand(), "vi");  // not executable
  // Only the mode changes between the two expectations, so the execute permission alone makes the
  // file count.
  ASSERT_EQ(::chmod("editor", 0755), 0);
  EXPECT_EQ(EditorCommand(), "editor");
}

TEST(UsersEditorTest, TheCommandRunsThroughTheShellWithTheFileAsItsLastArgument) {
  testing::ScratchDir dir;
  // Each argument goes in brackets on a line of its own, so a path split at its spaces, cut at the
  // semicolon or with $HOME expanded would show in args.txt.
  WriteFileBytes("args.sh", "for a in \"$@\"; do echo \"[$a]\"; done > args.txt\n");
  const EditorRun run = RunEditor("sh args.sh --wait", dir.path() + "/a file; with $HOME in it");
  EXPECT_TRUE(run.Succeeded());
  EXPECT_EQ(ReadFileBytes("args.txt"), "[--wait]\n[" + dir.path() + "/a file; with $HOME in it]\n");
}

TEST(UsersEditorTest, HowTheEditorEnded) {
  testing::ScratchDir dir;
  // The closing "; :" takes up the file name, which is added as the last argument: the colon
  // command ignores it, and exit sees only the 3.
  const EditorRun quit = RunEditor("exit 3; :", "file");
  EXPECT_FALSE(quit.Succeeded());
  EXPECT_EQ(quit.exitStatus, 3);
  EXPECT_EQ(DescribeEditorRun(quit), "exit status 3");

  // $$ is the shell's own process number, so the shell itself dies by the signal instead of
  // reporting the status of a child that did.
  const EditorRun killed = RunEditor("kill -TERM $$; :", "file");
  EXPECT_FALSE(killed.Succeeded());
  EXPECT_EQ(killed.signal, SIGTERM);
  EXPECT_EQ(DescribeEditorRun(killed).rfind("ended by signal 15", 0), 0u);

  // 127 is the shell's status for a command it cannot find: the shell did start, so this shows as
  // an exit status.
  const EditorRun missing = RunEditor("no-such-editor-anywhere", "file");
  EXPECT_EQ(missing.exitStatus, 127);

  // An interrupt goes to the editor alone: this program ignores it while the editor runs, and
  // has its own action back afterwards.
  const EditorRun interrupted = RunEditor("kill -INT $PPID; exit 0; :", "file");
  // Getting here is part of the test: $PPID names the shell's parent, and a SIGINT with its
  // default action would have ended this process.
  EXPECT_TRUE(interrupted.Succeeded());
  struct sigaction now {};
  // With a null new action, sigaction only reads the present one.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_IGN);
}

TEST(UsersEditorTest, PrivateFolderAndFile) {
  testing::ScratchDir dir;
  testing::MakeDir("tmp");
  const ScopedEnv tmpdir("TMPDIR", dir.path() + "/tmp");
  std::string folder;
  ASSERT_EQ(MakePrivateFolder(folder), 0);
  // Only the beginning is compared, as the rest of the name is not fixed.
  EXPECT_EQ(folder.rfind(dir.path() + "/tmp/qelm-edit-", 0), 0u) << folder;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type but keeps the set-id and sticky bits, so the permissions must be
  // exactly 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  const std::string file = folder + "/101.tem.txt";
  ASSERT_EQ(WritePrivateFile(file, "text\n"), 0);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFileBytes(file), "text\n");
  // Never over something already there, a link included.
  EXPECT_EQ(WritePrivateFile(file, "other"), EEXIST);
  // The link points to nothing, so a write that followed it would create the target; the last
  // check looks for that file.
  ASSERT_EQ(::symlink("target", (folder + "/link").c_str()), 0);
  EXPECT_EQ(WritePrivateFile(folder + "/link", "other"), EEXIST);
  EXPECT_FALSE(testing::FileExists(folder + "/target"));
}

// Case and surrounding blanks, a carriage return included, do not matter, in Latin or Cyrillic.
// The whole word must match: "ye" and "yess" are not yes, nor is an empty answer.
TEST(TerminalAnswerTest, WhatMeansYes) {
  for (const char* yes : {"y", "Y", "yes", "YES", " yes \r", "д", "да", "Да", "ДА", "Д"}) {
    EXPECT_TRUE(MeansYes(yes)) << yes;
  }
  for (const char* no : {"", "n", "no", "нет", "ye", "yess", "y y"}) {
    EXPECT_FALSE(MeansYes(no)) << no;
  }
}

// The third question finds the two answers used up and gets NoTerminal, yet it is still recorded
// among the questions.
TEST(TerminalAnswerTest, AStandInAnswersInOrderThenNoTerminal) {
  TerminalStandIn standIn{{Answer::Yes, Answer::No}, {}};
  AnswerFrom(&standIn);
  EXPECT_EQ(AskOnTerminal("first?"), Answer::Yes);
  EXPECT_EQ(AskOnTerminal("second?"), Answer::No);
  EXPECT_EQ(AskOnTerminal("third?"), Answer::NoTerminal);
  AnswerFrom(nullptr);
  EXPECT_EQ(standIn.questions, (std::vector<std::string>{"first?", "second?", "third?"}));
}

}  // namespace
}  // namespace qelm::toolkit
