/*
 * Checks how the entries of the topic directory are listed, read and numbered, and which numbers a
 * new topic may take. ListTopicEntries gives the sorted names, ReadTopicDirectory turns them into
 * entries with their header names or errors, and NumberTopics numbers the topics among the first
 * sixteen. NewTopicNumbers and AddNewTopicEntry then work on such numbered entries. Some tests
 * build the entries in memory, others read a "tems" folder made in a scratch directory. Failures
 * are provoked by faults set in the file layer, which must be cleared again so that they do not
 * hit later calls.
 */
#include "bank/topic_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "bank/topic_files.h"
#include "console/stop.h"
#include "platform/fsys.h"
#include "platform/whole_file.h"
#include "support/screen_test.h"

namespace qelm::bank {
namespace {

namespace fsys = platform::fsys;

// Names are compared byte by byte, not as numbers: "10.tem" comes before "2.tem" because '1' is
// less than '2'. The directory and both links are listed, even the link that points nowhere, while
// the pipe, the hidden file and the other extensions are left out.
TEST(TopicDirectoryTest, ListsTheCataloguesEntriesInTheOrderOfTheirNamesBytes) {
  testing::ScratchDir scratch;
  ASSERT_EQ(mkdir("tems", 0755), 0);
  // Made in a scrambled order; "Б" (0xD0 0x91 in UTF-8) sorts after every ASCII name.
  for (const char* name : {"b.tem", "Б.tem", "10.tem", "a.tem", "B.tem", "2.tem", ".hidden.tem",
                           "x.txt", "tem", "c.TEM"}) {
    std::ofstream(std::string("tems/") + name) << "Name tem: x\r\n";
  }
  ASSERT_EQ(mkdir("tems/dir.tem", 0755), 0);
  ASSERT_EQ(mkfifo("tems/pipe.tem", 0644), 0);
  ASSERT_EQ(symlink("a.tem", "tems/link.tem"), 0);
  ASSERT_EQ(symlink("nowhere", "tems/dangling.tem"), 0);
  std::vector<std::string> names;
  ASSERT_EQ(ListTopicEntries("tems", names), 0);
  const std::vector<std::string> expected = {
      "10.tem", "2.tem", "B.tem", "a.tem", "b.tem", "dangling.tem", "dir.tem", "link.tem", "Б.tem"};
  EXPECT_EQ(names, expected);
}

TEST(TopicDirectoryTest, AMissingDirectoryListsNothingAndAFailedListingSaysWhy) {
  testing::ScratchDir scratch;
  // The old name in the vector shows that the list is emptied even when there is no directory to
  // read. A missing directory is no error, so the result is 0.
  std::vector<std::string> names{"old"};
  EXPECT_EQ(ListTopicEntries("tems", names), 0);
  EXPECT_TRUE(names.empty());
  std::ofstream("tems") << "a file";
  EXPECT_EQ(ListTopicEntries("tems", names), 0);

  ASSERT_EQ(unlink("tems"), 0);
  ASSERT_EQ(mkdir("tems", 0755), 0);
  std::ofstream("tems/a.tem") << "x";
  fsys::ClearFaults();
  // The first read succeeds and the second fails, so names may already have been gathered; the
  // caller must still get an empty list and not half a listing.
  fsys::FailNth(fsys::Op::Read, 2, EIO);
  EXPECT_EQ(ListTopicEntries("tems", names), EIO);
  EXPECT_TRUE(names.empty());
  fsys::ClearFaults();
  fsys::FailNth(fsys::Op::Open, 1, EACCES);
  EXPECT_EQ(ListTopicEntries("tems", names), EACCES);
  fsys::ClearFaults();
  // A failure on closing counts as a failed listing too, although all names have been read by
  // then.
  fsys::FailNth(fsys::Op::Close, 1, EIO);
  EXPECT_EQ(ListTopicEntries("tems", names), EIO);
  EXPECT_TRUE(names.empty());
  fsys::ClearFaults();
}

// A number counts topics, not places: in "ntnt" the second and fourth entries get 1 and 2, and the
// others keep 0. The limit of sixteen counts places, so entries that are no topics use it up as
// well.
TEST(TopicDirectoryTest, TheFirstSixteenEntriesAreExaminedAndTheirTopicsNumbered) {
  struct Case {
    std::string topics;  // one letter per entry in listing order: t a topic, n no topic
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"", {}},
      {"ttt", {1, 2, 3}},
      {"ntnt", {0, 1, 0, 2}},
      {"tttttttttttttttt", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      // Entries behind the 16th are never looked at, topics or not.
      {"ttttttttttttttttt", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0}},
      {"nnnnnnnnnnnnnnnntt", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"nnnnnnnnnnnnnnnt", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<CatalogueEntry> entries;
    for (const char kind : c.topics) {
      CatalogueEntry entry;
      entry.topic = kind == 't';
      entries.push_back(entry);
    }
    NumberTopics(entries);
    std::vector<int> numbers;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      numbers.push_back(entries[k].number);
      EXPECT_EQ(entries[k].examined, k < 16) << c.topics;
    }
    EXPECT_EQ(numbers, c.numbers) << c.topics;
  }
}

// A new topic goes only where it is listed among the first 16 entries and pushes out no topic.
TEST(TopicDirectoryTest, ANewTopicOnlyWhereItIsListedAndPushesOutNoTopic) {
  struct Case {
    std::string topics;  // one letter per entry, named 100.tem, 110.tem, ...: t a topic, n not
    std::vector<int> numbers;  // a few numbers and whether they are allowed, as 1 or 0 after them
  };
  const Case cases[] = {
      {"", {100, 1, 998, 1}},
      {"ttttttttttttttt", {100, 0, 101, 1, 998, 1}},    // 15 entries: anywhere but a taken name
      {"tttttttttttttttt", {101, 0, 998, 0}},           // the sixteenth would be pushed out
      {"ttttttttttttttttn", {101, 0, 998, 0}},          // the seventeenth is never examined
      {"tttttttttttttttn", {101, 1, 249, 1, 251, 0}},   // pushes out 250.tem, no topic
      {"nnnnnnnnnnnnnnnnt", {101, 1, 251, 0, 998, 0}},  // never behind the sixteenth
  };
  for (const Case& c : cases) {
    std::vector<CatalogueEntry> entries;
    for (std::size_t k = 0; k < c.topics.size(); ++k) {
      CatalogueEntry entry;
      // Entry k is named 100 + 10k, so the sixteenth (k = 15) is 250.tem; all names have three
      // digits, which makes byte order the same as number order. In "tttttttttttttttn" a new
      // 249.tem lands in front of 250.tem and moves it to place 17, which costs no topic, while
      // 251.tem would itself be seventeenth.
      entry.file = std::to_string(100 + 10 * k) + ".tem";
      entry.topic = c.topics[k] == 't';
      entries.push_back(entry);
    }
    NumberTopics(entries);
    const std::vector<int> allowed = NewTopicNumbers(entries);
    for (std::size_t k = 0; k < c.numbers.size(); k += 2) {
      // binary_search needs the allowed numbers in ascending order.
      const bool listed = std::binary_search(allowed.begin(), allowed.end(), c.numbers[k]);
      EXPECT_EQ(listed, c.numbers[k + 1] == 1) << c.topics << " " << c.numbers[k];
    }
    // A directory without room allows no number at all, and front() must not be called on an empty
    // vector.
    if (allowed.empty()) continue;
    std::vector<CatalogueEntry> added = entries;
    AddNewTopicEntry(added, NumberedTopicFileName(allowed.front()));
    // Exactly one topic more means that the new one got a number and no old one lost its own.
    EXPECT_EQ(NumberedTopicCount(added), NumberedTopicCount(entries) + 1) << c.topics;
  }
}

// Reads the same folder in two ways, through ReadTopicDirectory and through LoadTopicCatalogue,
// and expects the same files and names under the same numbers.
TEST(TopicDirectoryTest, TheToolsTakeTheNameFromTheHeaderAsTheScreensDo) {
  testing::ScratchDir scratch;
  ASSERT_EQ(mkdir("tems", 0755), 0);
  const std::string longName(300, 'x');
  const std::string files[] = {
      qelm::testing::Cp866("Name tem: Физика\r\n@New Vopros@\r\n"),
      "Name tem: \r\n",
      "Name tem: no line end",
      "Name tem: bare LF\nruns on\ninto the lines\n",
      "Name tem: " + longName + "\r\n",
      std::string("Name tem: cut\x1a by an end mark\r\n"),
      std::string("Name te\x1am: x\r\n"),
      "name tem: small n\r\n",
      "Name tem:no blank\r\n",
      "Name tem:",
      "",
      "Name tem: lone CR\rrest\r\n",
  };
  for (std::size_t k = 0; k < std::size(files); ++k) {
    testing::WriteFileBytes("tems/" + std::to_string(100 + k) + ".tem", files[k]);
  }
  // Eight more entries, so that the last of them are never examined.
  for (int k = 0; k < 8; ++k) {
    testing::WriteFileBytes("tems/2" + std::to_string(k) + ".tem", "Name tem: late\r\n");
  }
  std::vector<CatalogueEntry> entries;
  ASSERT_EQ(ReadTopicDirectory(entries), 0);
  ASSERT_TRUE(LoadTopicCatalogue());
  const TopicCatalogue& screens = Catalogue();
  // The same topics under the same numbers.
  std::vector<std::pair<std::string, std::string>> tools, listed;
  // The number is 0 both for entries that are no topics and for those behind the sixteenth, so
  // this test alone picks what the screens would list.
  for (const CatalogueEntry& e : entries) {
    if (e.number > 0) tools.emplace_back(e.file, e.name);
  }
  for (int k = 1; k <= screens.TopicCount; ++k) {
    listed.emplace_back(screens.TopicFiles[static_cast<std::size_t>(k)],
                        screens.TopicNames[static_cast<std::size_t>(k)]);
  }
  EXPECT_EQ(tools, listed);
  // The seven are 100 to 105 and 111. Files 106 to 110 miss the exact prefix: it is cut by byte 26
  // or by the end of the file, starts with a small n, or lacks the blank.
  EXPECT_EQ(tools.size(), 7u + 4u);  // 12 of the first 16 entries, then 4 of the late ones
  EXPECT_EQ(NumberedTopicCount(entries), 11);
  EXPECT_EQ(entries.size(), 20u);
  auto listedAs = [&tools](const std::string& file, const std::string& name) {
    return std::find(tools.begin(), tools.end(), std::make_pair(file, name)) != tools.end();
  };
  EXPECT_TRUE(listedAs("104.tem", longName.substr(0, 255)));
  EXPECT_TRUE(listedAs("103.tem", "bare LF\nruns on\ninto the lines\n"));
  EXPECT_TRUE(listedAs("105.tem", "cut"));
  EXPECT_TRUE(listedAs("111.tem", "lone CR"));
  // Topic numbers run from 1 to 11 here. 0 marks an entry without a number and must find nothing,
  // just as 12, one past the last.
  ASSERT_NE(FindNumberedTopic(entries, 1), nullptr);
  EXPECT_EQ(FindNumberedTopic(entries, 1)->file, "100.tem");
  EXPECT_EQ(FindNumberedTopic(entries, 0), nullptr);
  EXPECT_EQ(FindNumberedTopic(entries, 12), nullptr);
}

TEST(TopicDirectoryTest, AnEntryThatCannotBeReadIsNoTopicAndSaysWhy) {
  testing::ScratchDir scratch;
  ASSERT_EQ(mkdir("tems", 0755), 0);
  ASSERT_EQ(mkdir("tems/a.tem", 0755), 0);
  std::ofstream("tems/b.tem") << "Name tem: b\r\n";
  std::vector<CatalogueEntry> entries;
  ASSERT_EQ(ReadTopicDirectory(entries), 0);
  ASSERT_EQ(entries.size(), 2u);
  // The error stays with its entry and the reading goes on, so b.tem still becomes topic 1.
  EXPECT_EQ(entries[0].error, EISDIR);
  EXPECT_FALSE(entries[0].topic);
  EXPECT_EQ(entries[0].number, 0);
  EXPECT_EQ(entries[1].number, 1);
  EXPECT_TRUE(entries[1].examined);

  fsys::ClearFaults();
  fsys::FailNth(fsys::Op::Open, 1, EACCES);  // the listing
  // The vector still holds the two entries of the first call; a failed listing has to empty it.
  EXPECT_EQ(ReadTopicDirectory(entries), EACCES);
  EXPECT_TRUE(entries.empty());
  fsys::ClearFaults();
}

}  // namespace
}  // namespace qelm::bank
