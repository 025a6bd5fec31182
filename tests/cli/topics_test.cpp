// The pieces every bank command shares: the TOPIC argument, a topic read whole, the active topic.
#include "cli/topics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/screen_test.h"

namespace qelm::cli {
namespace {

using testing::WriteFileBytes;

TEST(TopicsTest, ATopicIsANumberAFileOfTemsOrAPath) {
  testing::ScratchDir scratch;
  ASSERT_EQ(mkdir("tems", 0755), 0);
  WriteFileBytes("tems/a.tem", "no topic\r\n");
  WriteFileBytes("tems/b.tem", "Name tem: B\r\n");
  WriteFileBytes("tems/c.tem", "Name tem: C\r\n");
  std::vector<bank::CatalogueEntry> entries;
  ASSERT_EQ(bank::ReadTopicDirectory(entries), 0);

  struct Case {
    std::string argument;
    bool ok;
    std::string path;  // or the start of the error
    int number;
  };
  const Case cases[] = {
      {"1", true, "tems/b.tem", 1},
      {"2", true, "tems/c.tem", 2},
      {"002", true, "tems/c.tem", 2},
      {"3", false, "topic 3: no topic has that number (the screens number the topics 1 to 2)", 0},
      {"0", false, "topic 0: no topic has that number", 0},
      {"99999999999999999999", false, "topic 99999999999999999999: no topic has", 0},
      {"a.tem", true, "tems/a.tem", 0},  // no topic, but a file of tems/: reading it tells
      {"x.tem", true, "tems/x.tem", 0},
      {"./x.tem", true, "./x.tem", 0},
      {"/abs/x", true, "/abs/x", 0},
      {"sub/notes.txt", true, "sub/notes.txt", 0},
      {"+1", false, "'+1' is not a TOPIC: give a topic's number", 0},
      {"Физика", false, "'Физика' is not a TOPIC", 0},
      {"", false, "'' is not a TOPIC", 0},
      {"x.TEM", false, "'x.TEM' is not a TOPIC", 0},
      {"c", true, "tems/c.tem", 2},                         // a name, folded
      {"no topic", false, "'no topic' is not a TOPIC", 0},  // a.tem's line is no name
  };
  for (const Case& c : cases) {
    TopicArgument topic;
    std::string error;
    ASSERT_EQ(ResolveTopicArgument(c.argument, entries, topic, error), c.ok) << c.argument;
    if (c.ok) {
      EXPECT_EQ(topic.path, c.path) << c.argument;
      EXPECT_EQ(topic.number, c.number) << c.argument;
      EXPECT_EQ(topic.argument, c.argument);
    } else {
      // rfind with position 0 can match at the start alone, so this tests for a prefix: a case may
      // give just the beginning of a long message.
      EXPECT_EQ(error.rfind(c.path, 0), 0u) << error;
    }
  }
  EXPECT_TRUE(IsTopicNumber("12"));
  EXPECT_FALSE(IsTopicNumber("1a"));
  EXPECT_FALSE(IsTopicNumber(""));
}

TEST(TopicsTest, ATopicsNameAsTheListShowsItFolded) {
  testing::ScratchDir scratch;
  ASSERT_EQ(mkdir("tems", 0755), 0);
  // The files hold code page 866 while the argument is UTF-8. The name here has capitals, Ё, two
  // blanks and straight quotes; the argument below has small letters, е, one blank and «», and
  // must still match.
  WriteFileBytes("tems/101.tem", testing::Cp866("Name tem: Физика  \"Ёмкость\"\r\n"));
  WriteFileBytes("tems/102.tem", testing::Cp866("Name tem: Химия\r\n"));
  WriteFileBytes("tems/103.tem", testing::Cp866("Name tem: ХИМИЯ\r\n"));
  std::vector<bank::CatalogueEntry> entries;
  ASSERT_EQ(bank::ReadTopicDirectory(entries), 0);
  TopicArgument topic;
  std::string error;
  ASSERT_TRUE(ResolveTopicArgument("физика «емкость»", entries, topic, error)) << error;
  EXPECT_EQ(topic.path, "tems/101.tem");
  EXPECT_EQ(topic.number, 1);
  // 102.tem and 103.tem differ in letter case only and fold to one name. The lookup refuses and
  // lists both files instead of taking the first.
  EXPECT_FALSE(ResolveTopicArgument("химия", entries, topic, error));
  EXPECT_EQ(error,
            "'химия' names 2 topics: tems/102.tem and tems/103.tem; give its number or its file");
  // A name or a number can be resolved only against the catalogue. A .tem file name or an argument
  // with a slash does without it, so a caller need not read the directory for those.
  EXPECT_TRUE(NeedsTopicDirectory("химия"));
  EXPECT_TRUE(NeedsTopicDirectory("2"));
  EXPECT_FALSE(NeedsTopicDirectory("2.tem"));
  EXPECT_FALSE(NeedsTopicDirectory("a/b"));
}

TEST(TopicsTest, WithoutTemsABareNameIsAFileOfTheCurrentFolder) {
  // As when git runs a diff filter in a repository that is the topic folder itself.
  testing::ScratchDir scratch;
  TopicArgument topic;
  std::string error;
  // The catalogue passed in is empty. The bare file name then stays as it is, where the first
  // test, with topics present, gets tems/ in front of it.
  ASSERT_TRUE(ResolveTopicArgument("101.tem", {}, topic, error));
  EXPECT_EQ(topic.path, "101.tem");
  ASSERT_FALSE(ResolveTopicArgument("1", {}, topic, error));
  EXPECT_EQ(error, "topic 1: there are no topics in tems/");
}

TEST(TopicsTest, ATopicIsReadWholeAndTakenApart) {
  testing::ScratchDir scratch;
  WriteFileBytes("t.tem", std::string("Name tem: T\r\n@New Vopros@\r\nq\r\na;b\r\n\x1a junk"));
  TopicContent topic;
  ASSERT_EQ(ReadTopicContent("t.tem", topic), 0);
  // 13 bytes of name line, 14 of marker, 3 of question, 5 of answers and 6 from the byte 26 on
  // make 41. The raw bytes keep that tail; the readable part stops before the byte 26, at 35.
  EXPECT_EQ(topic.bytes.size(), 41u);
  EXPECT_EQ(topic.readable, "Name tem: T\r\n@New Vopros@\r\nq\r\na;b\r\n");
  ASSERT_EQ(topic.text.records.size(), 1u);
  EXPECT_EQ(topic.text.records[0].answers, "a;b");
  // The same object is used again after a good read: a failed read must leave no records of the
  // earlier topic in it.
  EXPECT_EQ(ReadTopicContent("missing.tem", topic), ENOENT);
  EXPECT_TRUE(topic.text.records.empty());
}

TEST(TopicsTest, TheActiveTopicIsTheFirstLineOfActivtem) {
  struct Case {
    std::string bytes, line;
  };
  const Case cases[] = {
      {"101.tem\r\n", "101.tem"},
      {"101.tem", "101.tem"},
      {"101.tem\r\n102.tem\r\n", "101.tem"},
      {"101.tem\n", "101.tem\n"},  // an LF alone is part of the line
      {"101.tem\r", "101.tem"},
      {std::string("10\x1a"
                   "1.tem",
                   7),
       "10"},
      {"", ""},
      {std::string(300, 'x'), std::string(255, 'x')},
  };
  // A line ends at a CR, at a byte 26 or after 255 characters, so 300 x's give 255.
  for (const Case& c : cases) EXPECT_EQ(FirstLineOf(c.bytes), c.line) << c.bytes;

  testing::ScratchDir scratch;
  EXPECT_EQ(ReadActiveTopic().error, ENOENT);
  WriteFileBytes("activtem", "102.tem\r\n");
  const ActiveTopic active = ReadActiveTopic();
  EXPECT_EQ(active.error, 0);
  EXPECT_EQ(active.fileName, "102.tem");
}

}  // namespace
}  // namespace qelm::cli
