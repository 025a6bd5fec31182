#include "bank/active_topic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bank/topic_files.h"
#include "console/stop.h"
#include "support/screen_test.h"

namespace qelm::bank {
namespace {

using testing::Cp866;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::RowAttr;
using testing::RowText;
using testing::WriteFileBytes;

class ActiveTopic : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    testing::MakeDir("tems");
    // Two topics of the same display name.
    WriteFileBytes("tems/1234.tem", Cp866("Name tem: Химия\r\n"));
    WriteFileBytes("tems/5.tem", Cp866("Name tem: Химия\r\n"));
  }
  // The number of the topic whose file has this name, as the listing reported it.
  std::string NumberOf(const std::string& file) {
    LoadTopicCatalogue();
    for (int k = 1; k <= Catalogue().TopicCount; ++k) {
      if (Catalogue().TopicFiles[static_cast<std::size_t>(k)] == file) return std::to_string(k);
    }
    return "?";
  }
};

TEST_F(ActiveTopic, WritesTheFileNameAndCrLfOnly) {
  WriteFileBytes("activtem", std::string(300, 'x'));
  term.Line(NumberOf("1234.tem")).Enter();
  EXPECT_TRUE(testing::RunScript([] { EXPECT_EQ(ChooseActiveTopic(), 1); }));
  EXPECT_EQ(ReadFileBytes("activtem"), "1234.tem\r\n");  // 8 + 2 bytes, whatever was there
  term.Line(NumberOf("5.tem")).Esc();
  EXPECT_TRUE(testing::RunScript([] { EXPECT_EQ(ChooseActiveTopic(), 0); }));
  EXPECT_EQ(ReadFileBytes("activtem"), "5.tem\r\n");
}

// activtem is replaced whole, never written in place: the quiz program, which takes no lock,
// reads the old line or the new one. A new one is usable by everyone who may write the topics,
// whatever the umask; one that is there keeps its permission bits.
TEST_F(ActiveTopic, ReplacedWholeAndShared) {
  ASSERT_EQ(::chmod("tems", 0775), 0);
  const mode_t mask = ::umask(077);
  term.Line(NumberOf("5.tem")).Enter();
  EXPECT_TRUE(testing::RunScript([] { ChooseActiveTopic(); }));
  EXPECT_EQ(testing::LstatOf("activtem").st_mode & 07777, 0664u);
  const ino_t first = testing::LstatOf("activtem").st_ino;
  ASSERT_EQ(::chmod("activtem", 0640), 0);
  term.Line(NumberOf("1234.tem")).Enter();
  EXPECT_TRUE(testing::RunScript([] { ChooseActiveTopic(); }));
  ::umask(mask);
  EXPECT_EQ(ReadFileBytes("activtem"), "1234.tem\r\n");
  EXPECT_NE(testing::LstatOf("activtem").st_ino, first);  // a new file took the name
  EXPECT_EQ(testing::LstatOf("activtem").st_mode & 07777, 0640u);
}

TEST_F(ActiveTopic, TheNotice) {
  term.Line("1");
  EXPECT_FALSE(testing::RunScript(ChooseActiveTopic));
  EXPECT_EQ(RowText(10, 29, 50), "Активная тема выбрана!");
  EXPECT_EQ(RowAttr(10, 29, 50), 0x1B);
  EXPECT_EQ(RowText(12, 36, 41), "  OK. ");
  EXPECT_EQ(RowAttr(12, 36, 41), 78);
  EXPECT_EQ(RowText(5, 2, 79), std::string(78, ' '));  // the list is gone
}

TEST_F(ActiveTopic, WithoutTopicsNothingIsTouched) {
  std::remove("tems/1234.tem");
  std::remove("tems/5.tem");
  EXPECT_TRUE(testing::RunScript([] { EXPECT_EQ(ChooseActiveTopic(), 0); }));
  EXPECT_FALSE(FileExists("activtem"));
  WriteFileBytes("activtem", "old\r\n");
  EXPECT_TRUE(testing::RunScript(ChooseActiveTopic));
  EXPECT_EQ(ReadFileBytes("activtem"), "old\r\n");
}

TEST_F(ActiveTopic, AnActiveTopicFileThatCannotBeWrittenStopsTheProgram) {
  testing::MakeDir("activtem");  // a directory: tests run as root, so modes would not stop it
  term.Line("1");
  try {
    testing::RunScript(ChooseActiveTopic);
    FAIL() << "no stop";
  } catch (const console::ProgramStop& stop) {
    EXPECT_EQ(stop.status, 5);
    EXPECT_EQ(stop.message.substr(0, 17), "Runtime error 005");
  }
  EXPECT_NE(RowText(10, 29, 50), "Активная тема выбрана!");
}

}  // namespace
}  // namespace qelm::bank
