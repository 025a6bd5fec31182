// Reading a day's results journal through the console's text files, as the results viewer reads
// it: the record count of its heading, then the records one after the other. The format itself
// is in results/journal_format.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/textfile.h"
#include "results/journal_format.h"

namespace qelm::results {

// Reads the journal from where it stands to its end, block by block, and counts the lines that
// count as records (CountsAsRecord); the heading keeps the low 16 bits.
std::uint16_t CountRecords(console::TextFile& journal);

// Reads the next record: its seven lines as a reader keeps them (empty behind the journal's
// end) into lines, and the record they make, whose views point into lines.
ResultRecord ReadRecord(console::TextFile& journal, std::array<std::string, kRecordLines>& lines);

}  // namespace qelm::results
