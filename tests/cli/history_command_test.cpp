// history and undo over what every writer of the bank records: the screens' add, new topic,
// delete and active topic, and the commands import, edit, restore and undo; undo after later
// changes, a stop between the record and the change, the listing, the diff and dropping.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bank/active_topic.h"
#include "bank/delete_questions.h"
#include "bank/history.h"
#include "bank/topic_files.h"
#include "cli/run_command.h"
#include "console/stop.h"
#include "console/textfile.h"
#include "platform/fsys.h"
#include "support/scoped_env.h"
#include "support/screen_test.h"

namespace qelm::cli {
namespace {

namespace fs = std::filesystem;
namespace fsys = platform::fsys;
using testing::Cp866;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

std::string Record(const std::string& q) {
  return Cp866("@New Vopros@\r\n" + q + "\r\n" + q + "-ответ;x\r\n");
}

std::string Topic(const std::string& name, const std::vector<std::string>& questions) {
  std::string bytes = Cp866("Name tem: " + name + "\r\n");
  for (const std::string& q : questions) bytes += Record(q);
  return bytes;
}

std::optional<std::string> Content(const std::string& path) {
  if (!fs::exists(path)) return std::nullopt;
  return ReadFileBytes(path);
}

// The deletion screen's deletion of question p.
void DeleteOnScreen(const std::string& file, int p) {
  console::TextFile topic;
  console::OpenForReading(topic, "tems/" + file);
  bank::RemoveQuestion(topic, file, p);
  console::CloseFile(topic);
}

// The active topic screen's write of activtem.
void ChooseActive(const std::string& file) {
  platform::RewriteFailure failure;
  ASSERT_EQ(bank::WriteActiveTopic(file, failure), 0) << failure.path;
}

class HistoryCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeDir("tems");
    WriteFileBytes("tems/101.tem", Topic("География", {"Столица России?", "Река?", "Гора?"}));
    WriteFileBytes("tems/102.tem", Topic("Физика", {"Сила?"}));
    WriteFileBytes("activtem", "101.tem\r\n");
    WriteFileBytes("Mirzot", Topic("География", {"старое"}));
  }
  void TearDown() override {
    fsys::ClearFaults();
    console::IoResult();
  }
  testing::ScratchDir dir_;

  // The newest change as history --format json gives it.
  static std::string Newest() {
    const CliOutcome r = RunCli({"history", "--format", "json"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::size_t from = r.out.find('{');
    return from == std::string::npos ? std::string()
                                     : r.out.substr(from, r.out.find('}') - from + 1);
  }
};

// Each writer's record names it, the topic and the questions, and undo gives back the file as it
// was before, byte for byte (a new topic removed); an undo of the undo makes the change again.
// Mirzot is never written by undo.
TEST_F(HistoryCommandTest, EveryWriterRecordsAndUndoTakesItBack) {
  struct Case {
    const char* name;
    std::string path;
    std::function<void()> change;
    std::string json;  // the newest change's fields, from "by" on
    std::function<void()> setup = [] {};
  };
  const Case cases[] = {
      {"add screen", "tems/102.tem",
       [] { bank::AppendQuestionRecord("102.tem", "Масса?"_cp, "кг"_cp, "x"); },
       R"j("by": "add screen", "topic": "102.tem", "added": 1, "removed": 0, "summary": "add: question 2 to tems/102.tem \"Масса?\"")j"},
      {"new topic screen", "tems/103.tem",
       [] { ASSERT_TRUE(bank::CreateTopicFile("103.tem", "Химия"_cp)); },
       R"j("by": "new topic screen", "topic": "103.tem", "added": 0, "removed": 0, "summary": "new topic: tems/103.tem \"Химия\"")j"},
      {"delete screen", "tems/101.tem", [] { DeleteOnScreen("101.tem", 1); },
       R"j("by": "delete screen", "topic": "101.tem", "added": 0, "removed": 1, "summary": "delete: question 1 of tems/101.tem \"Столица России?\"")j"},
      {"active topic screen", "activtem", [] { ChooseActive("102.tem"); },
       R"j("by": "active topic screen", "topic": "activtem", "added": 0, "removed": 0, "summary": "active topic: 102.tem (was 101.tem)")j"},
      {"active", "activtem",
       [] {
         EXPECT_EQ(RunCli({"active", "2"}).status, 0);
       },
       R"j("by": "active", "topic": "activtem", "added": 0, "removed": 0, "summary": "active topic: 102.tem (was 101.tem)")j"},
      {"import", "tems/102.tem",
       [] {
         WriteFileBytes("a.gift", "::a::Заряд?{=кулон}\n\n::b::Ток?{=ампер}\n");
         EXPECT_EQ(RunCli({"import", "--into", "2", "a.gift"}).status, 0);
       },
       R"j("by": "import", "topic": "102.tem", "added": 2, "removed": 0, "summary": "import a.gift: 2 questions added to tems/102.tem")j"},
      {"import into a new topic", "tems/103.tem",
       [] {
         WriteFileBytes("b.gift", "$CATEGORY: Химия\n\n::a::Вода?{=H2O}\n");
         EXPECT_EQ(RunCli({"import", "b.gift"}).status, 0);
       },
       R"j("by": "import", "topic": "103.tem", "added": 1, "removed": 0, "summary": "import b.gift: 1 question added to tems/103.tem, a new topic")j"},
      {"edit", "tems/101.tem",
       [] {
         WriteFileBytes("ed.sh", "sed -i 's/Река?/Озеро?/' \"$1\"\n");
         const testing::ScopedEnv visual("VISUAL", "sh " + fs::current_path().string() + "/ed.sh");
         const CliOutcome r = RunCli({"edit", "1"});
         EXPECT_EQ(r.status, 0) << r.err;
       },
       R"j("by": "edit", "topic": "101.tem", "added": 1, "removed": 1, "summary": "edit: tems/101.tem, 1 question added, 1 removed")j"},
      {"convert", "tems/102.tem",
       [] {
         const CliOutcome r = RunCli({"convert", "tems/102.tem"});
         EXPECT_EQ(r.status, 0) << r.err;
       },
       R"j("by": "convert", "topic": "102.tem", "added": 1, "removed": 1, "summary": "convert: tems/102.tem from )j",
       [] {  // saved by a UTF-8 editor
         WriteFileBytes("tems/102.tem", "Name tem: Физика\r\n@New Vopros@\r\nСила?\r\nнет;x\r\n");
       }},
      {"restore", "tems/101.tem",
       [] {
         EXPECT_EQ(RunCli({"restore", "--yes"}).status, 0);
       },
       R"j("by": "restore", "topic": "101.tem", "added": 1, "removed": 3, "summary": "restore: tems/101.tem from Mirzot (1 question)")j"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(bank::history::kFolder);
    fs::remove("tems/103.tem");
    SetUp();
    c.setup();
    const std::optional<std::string> before = Content(c.path);
    c.change();
    const std::optional<std::string> after = Content(c.path);
    ASSERT_NE(before, after);
    const std::string newest = Newest();
    EXPECT_NE(newest.find(c.json), std::string::npos) << newest;
    const std::string mirzot = ReadFileBytes("Mirzot");

    const CliOutcome undo = RunCli({"undo", "--yes"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(Content(c.path), before);
    EXPECT_EQ(ReadFileBytes("Mirzot"), mirzot);
    // The undo's summary names the change with its words.
    const std::string undone = Newest();
    EXPECT_NE(undone.find("\"by\": \"undo\""), std::string::npos);
    const std::string words = c.json.substr(c.json.find("\"summary\": \"") + 12);
    EXPECT_NE(undone.find(": \"undo of change "), std::string::npos) << undone;
    EXPECT_NE(undone.find(": " + words), std::string::npos) << undone;

    const CliOutcome again = RunCli({"undo", "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Content(c.path), after);
    EXPECT_EQ(ReadFileBytes("Mirzot"), mirzot);
  }
}

// Later changes elsewhere in the topic leave a change to be taken back alone; a later change of
// what it did, or one made outside the program, is named, and nothing changes (status 1).
TEST_F(HistoryCommandTest, UndoAfterLaterChanges) {
  DeleteOnScreen("101.tem", 2);                                 // 1: Река? deleted
  bank::AppendQuestionRecord("101.tem", "Море?"_cp, "x", "y");  // 2
  CliOutcome r = RunCli({"undo", "1", "--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes("tems/101.tem"),
            Topic("География", {"Столица России?", "Река?", "Гора?"}) +
                Cp866("@New Vopros@\r\nМоре?\r\nx;y\r\n"));

  DeleteOnScreen("101.tem", 4);  // 4: Море? deleted again
  const std::string now = ReadFileBytes("tems/101.tem");
  r = RunCli({"undo", "2", "--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find("change 2 cannot be taken back: a later change, change 4 (delete: question 4"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), now);

  // Taken back already, by change 3.
  r = RunCli({"undo", "1", "--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("it was taken back already, by change 3"), std::string::npos) << r.err;

  // Asked, with no terminal to answer: no, status 1.
  r = RunCli({"undo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no terminal to ask on"), std::string::npos) << r.err;

  // A topic changed by hand where the change stood: the question before the deleted one is gone.
  WriteFileBytes("tems/101.tem", Topic("География", {"Столица России?", "Река?"}));
  r = RunCli({"undo", "4", "--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("changed outside the program"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), Topic("География", {"Столица России?", "Река?"}));

  EXPECT_EQ(RunCli({"undo", "99"}).status, 2);
  EXPECT_EQ(RunCli({"undo", "x"}).status, 2);
}

// A stop between the record and the change (the topic's rename fails, after the record took its
// name) leaves a record of a change that never happened: undo says so and changes nothing.
TEST_F(HistoryCommandTest, ARecordOfAChangeThatNeverHappened) {
  const std::string before = ReadFileBytes("tems/101.tem");
  fsys::FailNth(fsys::Op::Rename, 2, EIO);
  EXPECT_THROW(DeleteOnScreen("101.tem", 1), console::ProgramStop);
  fsys::ClearFaults();
  console::IoResult();
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), before);
  EXPECT_NE(Newest().find("delete: question 1"), std::string::npos);
  const CliOutcome r = RunCli({"undo", "--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("was never made: nothing to take back"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), before);
  // The deletion made afterwards is recorded and taken back as usual.
  DeleteOnScreen("101.tem", 1);
  EXPECT_EQ(RunCli({"undo", "--yes"}).status, 0);
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), before);
}

// Whoever may write the bank may write the history: undo writes no file that a record names
// outside the bank's folder.
TEST_F(HistoryCommandTest, UndoWritesOnlyTheBanksFiles) {
  for (const std::string path :
       {"../qelm-history-victim", "/tmp/qelm-history-victim", ".qelm-lock"}) {
    SCOPED_TRACE(path);
    bank::history::Change c;
    c.by = "edit";
    c.summary = {"text", {"a record made by hand"}};
    c.files.push_back(
        bank::history::DescribeFileChange(path, std::nullopt, std::string("x"), false));
    platform::RewriteFailure failure;
    ASSERT_EQ(bank::history::Record(c, failure), 0);
    const CliOutcome r = RunCli({"undo", "--yes"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("outside the bank's folder"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists("../qelm-history-victim"));
  EXPECT_FALSE(fs::exists("/tmp/qelm-history-victim"));
}

// A deletion's record holds the question and those beside it, not the topic.
TEST_F(HistoryCommandTest, ADeletionsRecordGrowsWithTheChangeNotTheTopic) {
  std::vector<std::string> many;
  for (int k = 0; k < 20000; ++k) many.push_back("Вопрос номер " + std::to_string(k) + "?");
  WriteFileBytes("tems/101.tem", Topic("Много", many));
  DeleteOnScreen("101.tem", 10000);
  std::vector<bank::history::Entry> entries;
  ASSERT_EQ(bank::history::ListRecords(entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_LT(entries[0].bytes, 1024u);  // 1000 of them within 1 MiB
}

TEST_F(HistoryCommandTest, TheListingTheDiffAndDropping) {
  DeleteOnScreen("101.tem", 2);
  ChooseActive("102.tem");
  CliOutcome r = RunCli({"history"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "#  WHEN                 BY                   TOPIC     ADDED  REMOVED  SUMMARY");
  EXPECT_NE(r.out.find("\n2  "), std::string::npos);
  EXPECT_LT(r.out.find("\n2  "), r.out.find("\n1  "));  // newest first
  r = RunCli({"history", "1", "--format", "json"});     // of topic 1 alone
  EXPECT_EQ(r.out.find("activtem"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"number\": 1, \"when\": \""), std::string::npos) << r.out;

  r = RunCli({"history", "--diff", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "--- a/tems/101.tem\n+++ b/tems/101.tem\n@@ -2,9 +2,6 @@\n"
            " @New Vopros@\n Столица России?\n Столица России?-ответ;x\n"
            "-@New Vopros@\n-Река?\n-Река?-ответ;x\n"
            " @New Vopros@\n Гора?\n Гора?-ответ;x\n");
  r = RunCli({"history", "--diff", "2"});
  EXPECT_EQ(r.out, "--- a/activtem\n+++ b/activtem\n@@ -1,1 +1,1 @@\n-101.tem\n+102.tem\n");

  r = RunCli({"history", "--drop", "2000-01-01"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("0 changes dropped"), std::string::npos) << r.err;
  r = RunCli({"history", "--drop", "all"});
  EXPECT_NE(r.err.find("2 changes dropped"), std::string::npos) << r.err;
  EXPECT_EQ(RunCli({"history", "--format", "json"}).out, "[]\n");
  EXPECT_EQ(RunCli({"history", "--drop", "yesterday"}).status, 2);
  r = RunCli({"history", "--keep", "10", "--keep-bytes", "1M"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("keeps the last 10 changes, at most 1048576 bytes"), std::string::npos);
  ChooseActive("101.tem");
  EXPECT_NE(Newest().find("\"number\": 3"), std::string::npos);
}

}  // namespace
}  // namespace qelm::cli
