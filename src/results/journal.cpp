/*
 * Feeds a console text file to the record counter and the record parser, each moving the file on
 * as it reads.
 */
#include "results/journal.h"

#include <string_view>

namespace qelm::results {

std::uint16_t CountRecords(console::TextFile& journal) {
  RecordCounter counter;
  for (std::string_view block = console::ReadBlock(journal); !block.empty();
       block = console::ReadBlock(journal)) {
    counter.Add(block);
  }
  return static_cast<std::uint16_t>(counter.Count());
}

ResultRecord ReadRecord(console::TextFile& journal, std::array<std::string, kRecordLines>& lines) {
  std::array<std::string_view, kRecordLines> views;
  for (std::size_t k = 0; k < kRecordLines; ++k) {
    // The topic line may keep 265 characters, so a 255-character topic still fits behind its
    // prefix.
    lines[k] = console::ReadLineText(journal, k == 0 ? kTopicLineKept : console::kMaxLineText);
    views[k] = lines[k];
  }
  return RecordOfLines(views);
}

}  // namespace qelm::results
