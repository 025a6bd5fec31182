// The history's records: what a change holds and how the old bytes come back from it, the
// records' numbers (never used twice), the bound, dropping, and what taking a change back comes
// to when later changes followed.
#include "bank/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/screen_test.h"

namespace qelm::bank::history {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

std::string Record(const std::string& q) {
  return "@New Vopros@\r\n" + q + "\r\n" + q + ";x\r\n";
}

std::string Topic(const std::string& name, const std::vector<std::string>& questions) {
  std::string bytes = "Name tem: " + name + "\r\n";
  for (const std::string& q : questions) bytes += Record(q);
  return bytes;
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeDir("tems"); }
  testing::ScratchDir dir_;

  static long long RecordOf(const std::string& path, const std::optional<std::string>& before,
                            const std::optional<std::string>& after) {
    Change c;
    c.by = "test";
    c.summary = Summary{"text", {"a change of " + path}};
    c.files.push_back(DescribeFileChange(path, before, after, path != "activtem"));
    platform::RewriteFailure failure;
    EXPECT_EQ(history::Record(c, failure), 0) << failure.path;
    return c.number;
  }
  static std::vector<long long> Numbers() {
    std::vector<Entry> entries;
    EXPECT_EQ(ListRecords(entries), 0);
    std::vector<long long> numbers;
    for (const Entry& e : entries) numbers.push_back(e.number);
    return numbers;
  }
};

TEST(HistoryHash, TheSameInAnyPiecesAndDifferentForOtherBytes) {
  std::string bytes;
  for (int k = 0; k < 1000; ++k) bytes += static_cast<char>(k * 7 + k / 13);
  const std::uint64_t whole = HashOf(bytes);
  for (const std::size_t piece : {1u, 3u, 31u, 32u, 33u, 500u}) {
    Hasher h;
    for (std::size_t at = 0; at < bytes.size(); at += piece) h.Add(bytes.substr(at, piece));
    EXPECT_EQ(h.Finish(), whole) << piece;
  }
  std::string other = bytes;
  other[500] ^= 1;
  EXPECT_NE(HashOf(other), whole);
  EXPECT_NE(HashOf(bytes.substr(0, 999)), whole);
  EXPECT_NE(HashOf(""), HashOf(std::string(1, '\0')));
}

// What a change holds brings the old bytes back from the new ones, and names the records it
// removed and added, with those beside them.
TEST(HistoryChange, TheOldContentComesBackAndTheRecordsAreNamed) {
  const std::string a = Record("a"), b = Record("b"), c = Record("c"), d = Record("d");
  struct Case {
    const char* name;
    std::optional<std::string> before, after;
    std::vector<std::string> removed, added;
    std::optional<std::string> neighbourBefore, neighbourAfter;
  };
  const Case cases[] = {
      {"a deletion in the middle",
       Topic("T", {"a", "b", "c"}),
       Topic("T", {"a", "c"}),
       {b},
       {},
       a,
       c},
      {"the first record deleted", Topic("T", {"a", "b"}), Topic("T", {"b"}), {a}, {}, {}, b},
      {"records added at the end",
       Topic("T", {"a"}),
       Topic("T", {"a", "b", "c"}),
       {},
       {b, c},
       a,
       {}},
      {"a record changed",
       Topic("T", {"a", "b", "c"}),
       Topic("T", {"a", "d", "c"}),
       {b},
       {d},
       a,
       c},
      {"the header renamed", Topic("T", {"a"}), Topic("U", {"a"}), {}, {}, a, {}},
      {"a new topic", std::nullopt, Topic("T", {"a"}), {}, {a}, {}, {}},
      {"a topic removed", Topic("T", {"a"}), std::nullopt, {a}, {}, {}, {}},
      {"line ends mended",
       std::string("Name tem: T\r\n@New Vopros@\r\na\ra;x"),
       Topic("T", {"a"}),
       {"@New Vopros@\r\na\ra;x"},
       {a},
       {},
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const FileChange f = DescribeFileChange("./tems/1.tem", k.before, k.after, true);
    EXPECT_EQ(f.path, "tems/1.tem");
    EXPECT_EQ(f.removed, k.removed);
    EXPECT_EQ(f.added, k.added);
    EXPECT_EQ(f.neighbourBefore, k.neighbourBefore);
    EXPECT_EQ(f.neighbourAfter, k.neighbourAfter);
    std::optional<std::string> back;
    ASSERT_TRUE(ContentBefore(f, k.after, back));
    EXPECT_EQ(back, k.before);
    // Only from the very content the change left.
    EXPECT_FALSE(ContentBefore(f, k.after.value_or("") + "x", back));
    // What is kept grows with what changed, not with the topic.
    if (k.before && k.after) {
      EXPECT_LE(f.oldBytes.size(), k.before->size());
    }
  }
}

TEST_F(HistoryTest, ARecordReadsBackAsItWasWritten) {
  const std::string before = Topic("Физика", {"a", "b", "c"}), after = Topic("Физика", {"a", "c"});
  Change c;
  c.by = "delete screen";
  c.summary = Summary{"delete", {"2", "tems/1.tem", "b"}};
  c.files.push_back(DescribeFileChange("tems/1.tem", before, after, true));
  c.files.push_back(DescribeFileChange("activtem", std::nullopt, std::string("1.tem\r\n"), false));
  platform::RewriteFailure failure;
  ASSERT_EQ(history::Record(c, failure), 0);
  EXPECT_EQ(c.number, 1);

  Change whole, head;
  ASSERT_EQ(ReadRecord(1, false, whole), 0);
  ASSERT_EQ(ReadRecord(1, true, head), 0);
  for (const Change* r : {&whole, &head}) {
    EXPECT_EQ(r->by, c.by);
    EXPECT_EQ(r->summary, c.summary);
    EXPECT_EQ(r->when, c.when);
    EXPECT_EQ(r->time, c.time);
    ASSERT_EQ(r->files.size(), 2u);
    EXPECT_EQ(r->files[0].path, "tems/1.tem");
    EXPECT_EQ(r->files[0].removed.size(), 1u);
    EXPECT_EQ(r->files[1].path, "activtem");
  }
  const FileChange& f = whole.files[0];
  EXPECT_EQ(f.before, c.files[0].before);
  EXPECT_EQ(f.after, c.files[0].after);
  EXPECT_EQ(f.removed, c.files[0].removed);
  EXPECT_EQ(f.neighbourBefore, c.files[0].neighbourBefore);
  EXPECT_EQ(f.neighbourAfter, c.files[0].neighbourAfter);
  std::optional<std::string> back;
  ASSERT_TRUE(ContentBefore(f, after, back));
  EXPECT_EQ(back, before);
  EXPECT_EQ(whole.files[1].newBytes, "1.tem\r\n");
  EXPECT_FALSE(whole.files[1].before.exists);

  EXPECT_EQ(SummaryText(whole.summary), "delete: question 2 of tems/1.tem \"b\"");

  // A file of the history that is no record is refused, not taken apart.
  WriteFileBytes(RecordPath(2), "qelm-history 2\ntime x\n");
  EXPECT_EQ(ReadRecord(2, true, head), EILSEQ);
  EXPECT_EQ(ReadRecord(3, true, head), ENOENT);
}

// A record of the first form, which held the summary's English words, is read and shown as it
// stands, and taken back as any other.
TEST_F(HistoryTest, ARecordOfTheFirstFormKeepsItsWords) {
  testing::MakeDir(std::string(kFolder));
  WriteFileBytes(RecordPath(1),
                 "qelm-history 1\ntime 1798761600\nwhen 2027-01-01T00:00:00+00:00\nby 4\nedit\n"
                 "undoes 0\nsummary 29\nedit: tems/1.tem, the old way\nfiles 0\nbody \nend \n");
  for (const bool headOnly : {true, false}) {
    Change c;
    ASSERT_EQ(ReadRecord(1, headOnly, c), 0);
    EXPECT_EQ(c.by, "edit");
    EXPECT_EQ(SummaryText(c.summary), "edit: tems/1.tem, the old way");
    // Its undo names it with the same words.
    EXPECT_EQ(SummaryText(UndoSummary(1, c.summary, 0)),
              "undo of change 1: edit: tems/1.tem, the old way");
  }
}

// Each kind of summary in words; what a record holds too few arguments for, or a kind unknown
// here, still gives a line.
TEST_F(HistoryTest, SummariesInWords) {
  const struct {
    Summary summary;
    std::string text;
  } cases[] = {
      {{"edit", {"tems/1.tem", "3", "1", "0"}}, "edit: tems/1.tem, 3 questions added, 1 removed"},
      {{"edit", {"tems/1.tem", "0", "2", "1"}},
       "edit: tems/1.tem, 2 questions removed, the header line changed"},
      {{"edit", {"tems/1.tem", "0", "0", "0"}}, "edit: tems/1.tem, no question changed"},
      {{"import", {"tems/2.tem", "1", "1", "a.gift", "b.xml"}},
       "import a.gift, b.xml: 1 question added to tems/2.tem, a new topic"},
      {{"active", {"2.tem"}}, "active topic: 2.tem"},
      {UndoSummary(7, {"restore", {"tems/1.tem", "4"}}, 0),
       "undo of change 7: restore: tems/1.tem from Mirzot (4 questions)"},
      {UndoSummary(8, {"undo", {"7"}}, 7), "undo of change 8, which took back change 7"},
      {{"delete", {}}, "delete: question  of  \"\""},
      {{"merge", {"tems/1.tem", "2"}}, "merge: tems/1.tem, 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(SummaryText(c.summary), c.text);
}

// The history is for everyone who may use the topics, whatever the umask: readable by those who
// may read tems/, writable by those who may write in it.
TEST_F(HistoryTest, TheFolderAndTheRecordsServeTheTopicsUsers) {
  ASSERT_EQ(::chmod("tems", 0775), 0);
  const mode_t old = ::umask(077);
  RecordOf("activtem", std::nullopt, "x");
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(std::string(kFolder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0775u);
  ASSERT_EQ(::stat(RecordPath(1).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

// Numbers count on from the highest ever given, also past records that were dropped.
TEST_F(HistoryTest, NumbersAreNeverUsedTwice) {
  for (int k = 0; k < 3; ++k) RecordOf("activtem", std::nullopt, std::to_string(k));
  EXPECT_EQ(Numbers(), (std::vector<long long>{1, 2, 3}));
  long long dropped = 0;
  ASSERT_EQ(Drop(std::nullopt, dropped), 0);
  EXPECT_EQ(dropped, 3);
  EXPECT_TRUE(Numbers().empty());
  EXPECT_EQ(RecordOf("activtem", std::nullopt, "x"), 4);

  // Dropping what is older than a time: the changes made before it.
  Change old;
  ASSERT_EQ(ReadRecord(4, false, old), 0);
  EXPECT_EQ(Drop(old.time, dropped), 0);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(Drop(old.time + 1, dropped), 0);
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(RecordOf("activtem", std::nullopt, "y"), 5);
}

// The oldest records go first once there are more than the bound allows, by count or by bytes;
// the newest one always stays.
TEST_F(HistoryTest, TheBoundDropsTheOldestFirst) {
  platform::RewriteFailure failure;
  ASSERT_EQ(WriteBound(Bound{3, 1 << 20}, failure), 0);
  for (int k = 0; k < 5; ++k) RecordOf("activtem", std::nullopt, std::to_string(k));
  EXPECT_EQ(Numbers(), (std::vector<long long>{3, 4, 5}));

  // By bytes: the newest records whose sizes together stay within the bound.
  const std::string big(3000, 'q');
  ASSERT_EQ(WriteBound(Bound{100, 4000}, failure), 0);
  RecordOf("activtem", std::string("0"), big);
  std::vector<Entry> entries;
  ASSERT_EQ(ListRecords(entries), 0);
  std::uint64_t total = 0;
  for (const Entry& e : entries) total += e.bytes;
  EXPECT_LE(total, 4000u);
  EXPECT_EQ(entries.back().number, 6);
  EXPECT_LT(entries.size(), 4u);
  // One record larger than the bound stays alone.
  RecordOf("activtem", big, std::string("1") + big + big);
  EXPECT_EQ(Numbers(), (std::vector<long long>{7}));
  Bound bound;
  ASSERT_EQ(ReadBound(bound), 0);
  EXPECT_EQ(bound.changes, 100);
  EXPECT_EQ(bound.bytes, 4000);
  fs::remove(std::string(kFolder) + "/" + std::string(kBoundFile));
  ASSERT_EQ(ReadBound(bound), 0);
  EXPECT_EQ(bound.changes, kDefaultMaxChanges);
  EXPECT_EQ(bound.bytes, kDefaultMaxBytes);
}

// Taken back record by record after later changes, while what the change did still stands;
// otherwise the later change in the way, or none for a change made outside the program.
TEST_F(HistoryTest, AnUndoAfterLaterChangesAppliesOrNamesTheOneInTheWay) {
  const std::string path = "tems/1.tem";
  struct Step {
    std::vector<std::string> topic;  // after the step
  };
  const auto plan = [&](const std::vector<std::vector<std::string>>& states,
                        std::optional<std::vector<std::string>> outside, UndoPlan& result) {
    fs::remove_all(kFolder);
    std::vector<Change> changes;
    for (std::size_t k = 1; k < states.size(); ++k) {
      const long long n = RecordOf(path, Topic("T", states[k - 1]), Topic("T", states[k]));
      Change c;
      EXPECT_EQ(ReadRecord(n, false, c), 0);
      changes.push_back(std::move(c));
    }
    WriteFileBytes(path, Topic("T", outside ? *outside : states.back()));
    const std::vector<Change> later(changes.begin() + 1, changes.end());
    std::string failed;
    ASSERT_EQ(PlanUndo(changes.front(), later, result, failed), 0);
  };
  UndoPlan p;
  // Deleted b; then d added at the end: b goes back between a and c, d stays.
  plan({{"a", "b", "c"}, {"a", "c"}, {"a", "c", "d"}}, std::nullopt, p);
  ASSERT_EQ(p.verdict, UndoPlan::Verdict::Apply);
  ASSERT_EQ(p.files.size(), 1u);
  EXPECT_EQ(p.files[0].then, Topic("T", {"a", "b", "c", "d"}));
  // Added x; then a deleted before it: x goes, the deletion stays.
  plan({{"a", "b"}, {"a", "b", "x"}, {"b", "x"}}, std::nullopt, p);
  ASSERT_EQ(p.verdict, UndoPlan::Verdict::Apply);
  EXPECT_EQ(p.files[0].then, Topic("T", {"b"}));
  // Added x; then x deleted by change 2: in the way.
  plan({{"a"}, {"a", "x"}, {"a"}}, std::nullopt, p);
  EXPECT_EQ(p.verdict, UndoPlan::Verdict::InTheWay);
  EXPECT_EQ(p.blocker, 2);
  // Deleted b; then c, beside it, deleted (change 2), then y added (change 3): change 2 is in
  // the way, not the later one.
  plan({{"a", "b", "c"}, {"a", "c"}, {"a"}, {"a", "y"}}, std::nullopt, p);
  EXPECT_EQ(p.verdict, UndoPlan::Verdict::InTheWay);
  EXPECT_EQ(p.blocker, 2);
  // Added x; the file then changed by hand where x stood: a change outside the program.
  plan({{"a"}, {"a", "x"}}, std::vector<std::string>{"a", "X"}, p);
  EXPECT_EQ(p.verdict, UndoPlan::Verdict::InTheWay);
  EXPECT_EQ(p.blocker, 0);
  // Added x; the file still as it was before: the change never took effect.
  plan({{"a"}, {"a", "x"}}, std::vector<std::string>{"a"}, p);
  EXPECT_EQ(p.verdict, UndoPlan::Verdict::NeverMade);
}

}  // namespace
}  // namespace qelm::bank::history
