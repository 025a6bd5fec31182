// The journal read through the console's text files, as the viewer reads it: the count of its
// heading block by block, across the text file's buffers, and its records one after the other.
#include "results/journal.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_test.h"

namespace qelm::results {
namespace {

constexpr const char* kPath = "user/0101.txt";
// Where the text file's reads end: its first read is small, the later ones a buffer each.
constexpr std::size_t kFirstRead = 4 * 1024;
constexpr std::size_t kBuffer = 64 * 1024;

class JournalTest : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    testing::MakeDir("user");
  }

  static std::uint16_t Count(const std::string& bytes) {
    testing::WriteFileBytes(kPath, bytes);
    console::TextFile f;
    console::OpenForReading(f, kPath);
    const std::uint16_t count = CountRecords(f);
    EXPECT_TRUE(console::AtEnd(f));
    console::CloseFile(f);
    return count;
  }
};

// A date line that fills the text up to `size` bytes, its CR LF included.
std::string DateLineOf(std::size_t size) {
  return std::string(size - 2, 'd') + "\r\n";
}

TEST_F(JournalTest, ThePrefixIsFoundWhereverTheReadsCutIt) {
  for (const std::size_t boundary : {kFirstRead, kFirstRead + kBuffer}) {
    // A record's first line, or its line end, standing across the boundary at every place.
    for (std::size_t before = 1; before <= 13; ++before) {
      SCOPED_TRACE("boundary " + std::to_string(boundary) + ", " + std::to_string(before));
      EXPECT_EQ(Count(DateLineOf(boundary - before) + "Name tem: x\r\nName tem: y\r\n"), 2);
      EXPECT_EQ(Count(DateLineOf(boundary - before) + "Name tem:\r\nName tem: \r\n"), 1);
      // A line end cut between its CR and its LF: the line behind the LF counts.
      EXPECT_EQ(
          Count(DateLineOf(boundary - before) + std::string(before - 1, 'x') + "\r\nName tem: z"),
          1);
      // The LF of a line end and a second LF: the second belongs to the line behind it.
      EXPECT_EQ(
          Count(DateLineOf(boundary - before) + std::string(before - 1, 'x') + "\r\n\nName tem: z"),
          0);
    }
  }
}

TEST_F(JournalTest, TheCountEndsAtAByte26AndKeepsSixteenBits) {
  EXPECT_EQ(Count("d\r\nName tem: a\r\n\x1aName tem: b\r\n"), 1);
  EXPECT_EQ(Count("d\r\nName tem\x1a: a\r\n"), 0);
  EXPECT_EQ(Count(""), 0);
  std::string many = "d\r\n";
  for (int k = 0; k < 65537; ++k) many += "Name tem: \r\n";
  EXPECT_EQ(Count(many), 1);  // 65537 keeps its low 16 bits
}

TEST_F(JournalTest, RecordsAreReadAsTheirLinesStandAndEmptyBehindTheEnd) {
  testing::WriteFileBytes(kPath,
                          "d\r\nName tem: T\r\nP\r\n10:00\r\n8\r\n1\r\n7\r\n3\r\nName tem: U\r\nQ");
  console::TextFile f;
  console::OpenForReading(f, kPath);
  console::ReadLineText(f);
  std::array<std::string, kRecordLines> lines;
  const ResultRecord a = ReadRecord(f, lines);
  EXPECT_EQ(a.topic, "T");
  EXPECT_EQ(a.person, "P");
  EXPECT_EQ(a.start, "10:00");
  EXPECT_EQ(a.total.value, 8);
  EXPECT_EQ(a.correct.value, 1);
  EXPECT_EQ(a.wrong.value, 7);
  EXPECT_EQ(a.mark, "3");
  const ResultRecord b = ReadRecord(f, lines);
  EXPECT_EQ(b.topic, "U");
  EXPECT_EQ(b.person, "Q");
  EXPECT_EQ(b.start, "");
  EXPECT_FALSE(b.total.isNumber);
  EXPECT_EQ(b.total.value, 0);
  EXPECT_TRUE(console::AtEnd(f));
  console::CloseFile(f);
}

}  // namespace
}  // namespace qelm::results
