// A mapped topic cut short in place by a writer that takes no lock: the pages past its new end
// read as zeros instead of ending the program with SIGBUS, and the mapping says it was cut.
#include "cli/mapped_topic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qelm::cli {
namespace {

namespace fs = std::filesystem;

TEST(MappedTopicTest, AFileCutShortWhileMappedReadsAsZerosAndIsMarkedCut) {
  const fs::path path = fs::temp_directory_path() / ("qelm-mapped-" + std::to_string(getpid()));
  const std::string bytes(5 * 4096 + 100, 'x');
  std::ofstream(path, std::ios::binary) << bytes;

  MappedTopic topic;
  MapTopic(path.string(), topic);
  ASSERT_EQ(topic.error, 0);
  ASSERT_EQ(topic.bytes.size(), bytes.size());
  EXPECT_FALSE(WasCut(topic));
  EXPECT_EQ(topic.bytes[10], 'x');

  fs::resize_file(path, 4096);  // cut in place, as `> file` or an editor writing in place does
  std::size_t zeros = 0;
  for (std::size_t k = 4096; k < topic.bytes.size(); k += 512) zeros += topic.bytes[k] == '\0';
  EXPECT_EQ(zeros, (topic.bytes.size() - 4096 + 511) / 512);
  EXPECT_TRUE(WasCut(topic));
  fs::remove(path);
}

TEST(MappedTopicTest, AnUncutFileIsNotMarked) {
  const fs::path path = fs::temp_directory_path() / ("qelm-mapped-2-" + std::to_string(getpid()));
  std::ofstream(path, std::ios::binary) << std::string(10000, 'y');
  MappedTopic topic;
  MapTopic(path.string(), topic);
  std::size_t ys = 0;
  for (char c : topic.bytes) ys += c == 'y';
  EXPECT_EQ(ys, 10000u);
  EXPECT_FALSE(WasCut(topic));
  fs::remove(path);
}

}  // namespace
}  // namespace qelm::cli
