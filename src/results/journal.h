// The results journal of one day, as the quiz program writes it: "user/DDMM.txt", code page 866
// lines. Line 1 is the date of the quizzes; then come the records, seven lines each, found by
// position alone:
//   "Name tem: " and the topic name, surname and name, the time the quiz began, the number of
//   questions, of correct answers and of wrong answers, and the mark.
// The three numbers are counts: unsigned 16-bit, 0 for a line that is no number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/textfile.h"

namespace qelm::results {

inline constexpr std::string_view kTopicPrefix = "Name tem: ";
inline constexpr int kRecordLines = 7;

// The journal for a typed date of the form DD.MM: "user/" DD MM ".txt". The third character
// separates and may be anything; anything typed after the fifth is ignored. Nothing when the
// text is shorter than five characters or has anything but a digit in places 1, 2, 4 and 5,
// so that no typed text can lead the path out of the journal directory.
std::optional<std::string> JournalPath(std::string_view typed);

// Reads the journal from where it stands to its end and counts the lines that begin with the
// topic prefix, byte for byte. Runs at least once, also over an empty file.
std::uint16_t CountRecords(console::TextFile& journal);

// Reads one line as a count: the whole line as a number, its low 16 bits; 0 when it is none.
std::uint16_t ReadCount(console::TextFile& journal);

// 100 * part / total, rounded half up. Nothing for a total of 0.
std::optional<std::uint32_t> Percentage(std::uint16_t part, std::uint16_t total);

}  // namespace qelm::results
