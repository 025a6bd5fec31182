// The sample bank under examples/tems is written by the program's own writers. This test makes
// it anew in a temporary folder and checks that the committed files are the same bytes.
// With QELM_WRITE_SAMPLES=1 in the environment it first (re)writes the committed files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bank/bank_fixture.h"
#include "bank/topic_files.h"
#include "platform/cp866.h"

namespace qelm::bank {
namespace {

using testing::ReadFileBytes;

// The views own no text, so whatever they point at must outlive the sample; the bank below is
// therefore built from literals alone.
struct SampleQuestion {
  std::string_view question, answer, extraAnswers;
};

struct SampleTopic {
  std::string_view fileName, name;
  std::vector<SampleQuestion> questions;
};

// Further answers left empty are stored as the form's default text, as the form would do.
constexpr std::string_view kNoExtraAnswers = "Доп. ответы не записаны!"_cp;

// Each call builds the bank afresh from the same literals, so writing and checking work from equal
// data. The first question's answers line becomes "Москва;москва;г. Москва;город Москва;МОСКВА".
// Topic 104 has no questions and covers a file that holds nothing but its header line. A change to
// any text here changes the expected bytes, so the committed files must then be written again.
std::vector<SampleTopic> SampleBank() {
  return {
      {"101.tem",
       "География"_cp,
       {
           {"Столица России?"_cp, "Москва"_cp, "москва;г. Москва;город Москва;МОСКВА"_cp},
           {"Самая длинная река Европы?"_cp, "Волга"_cp, "волга"_cp},
           {"На каком материке находится Египет?"_cp, "Африка"_cp, "африка"_cp},
       }},
      {"102.tem",
       "Физика"_cp,
       {
           {"В каких единицах измеряют силу тока?"_cp, "ампер"_cp, "Ампер;А;амперах"_cp},
           {"Кто открыл закон всемирного тяготения?"_cp, "Ньютон"_cp, "Исаак Ньютон;ньютон"_cp},
           {"Сколько планет в Солнечной системе?"_cp, "8"_cp, kNoExtraAnswers},
       }},
      {"103.tem",
       "История России"_cp,
       {
           {"В каком году произошла Куликовская битва?"_cp, "1380"_cp, "в 1380 году;1380 г."_cp},
           {"Кто был первым русским царём?"_cp, "Иван Грозный"_cp,
            "Иван IV;Иван Четвёртый;Иван 4"_cp},
       }},
      {"104.tem", "Литература"_cp, {}},
  };
}

// Needs a "tems" directory in the current folder. The topic file must be created before its
// questions, because AppendQuestionRecord stops the program on a missing file. The function
// returns void because ASSERT_TRUE can be used only in such functions.
void WriteSampleBank() {
  for (const SampleTopic& topic : SampleBank()) {
    ASSERT_TRUE(CreateTopicFile(topic.fileName, topic.name));
    for (const SampleQuestion& q : topic.questions) {
      AppendQuestionRecord(topic.fileName, q.question, q.answer, q.extraAnswers);
    }
  }
}

class SampleBankTest : public fixture::InTempDir {};

TEST_F(SampleBankTest, CommittedFilesAreWhatTheWritersMake) {
  ASSERT_TRUE(std::filesystem::create_directory("tems"));
  WriteSampleBank();

  const std::filesystem::path committed =
      std::filesystem::path(QELM_SOURCE_DIR) / "examples" / "tems";
  const char* write = std::getenv("QELM_WRITE_SAMPLES");
  if (write != nullptr && std::string_view(write) == "1") {
    // The old folder goes first: copy_file without options fails on a target that exists, and the
    // file of a topic dropped from the bank would otherwise stay behind.
    std::filesystem::remove_all(committed);
    std::filesystem::create_directories(committed);
    for (const SampleTopic& topic : SampleBank()) {
      std::filesystem::copy_file(std::filesystem::path("tems") / topic.fileName,
                                 committed / topic.fileName);
    }
  }

  // Comparing bytes finds a changed file; comparing the sets of names also finds a committed file
  // that the bank no longer has.
  std::set<std::string> expectedNames, committedNames;
  for (const SampleTopic& topic : SampleBank()) {
    const std::string name(topic.fileName);
    expectedNames.insert(name);
    EXPECT_EQ(ReadFileBytes((committed / name).string()), ReadFileBytes("tems/" + name)) << name;
  }
  // With an error code, a missing folder gives an empty listing instead of an exception, and the
  // comparison of names then fails with its hint.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(committed, ec)) {
    committedNames.insert(entry.path().filename().string());
  }
  EXPECT_EQ(committedNames, expectedNames) << "regenerate with QELM_WRITE_SAMPLES=1";
}

TEST_F(SampleBankTest, EveryTopicIsListed) {
  ASSERT_TRUE(std::filesystem::create_directory("tems"));
  WriteSampleBank();
  ASSERT_TRUE(LoadTopicCatalogue());
  const TopicCatalogue& c = Catalogue();
  std::set<std::string> listed, expected;
  // The catalogue's entries are counted from 1, so index 0 is skipped.
  for (int k = 1; k <= c.TopicCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    listed.insert(c.TopicFiles[i] + "=" + c.TopicNames[i]);
  }
  for (const SampleTopic& topic : SampleBank()) {
    expected.insert(std::string(topic.fileName) + "=" + std::string(topic.name));
  }
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace qelm::bank
