// What the fuzz targets of the interchange readers check of what a reader gave, whatever the
// input: the questions are sound, and what the writers write of them reads back the same.
#pragma once

#include <string_view>

#include "exchange/exchange.h"

namespace qelm::fuzz {

// Every question has a text and at least one answer, none of them empty; every text is UTF-8,
// trimmed and without line breaks; every question and problem has a line; a syntax error of
// XML stands alone.
void CheckRead(const exchange::ExchangeRead& read, bool xml);

// The questions written by the GIFT writer, and by the Moodle XML writer, and read back by the
// format's reader, give the same questions (category, title, text and answers) and no problem.
// requireGift: the GIFT writer must take every question (it read them itself).
void CheckRoundTrips(const exchange::ExchangeRead& read, bool requireGift);

// The writers given raw bytes as a question's text and answer: each refuses them exactly when
// its format cannot carry them, leaving its output as it was; what it takes is read back
// without a problem, as one question. Taken as a topic's code page 866 bytes, they are written
// by the code page path of each writer as its UTF-8 path writes their UTF-8.
void CheckWriters(std::string_view raw);

}  // namespace qelm::fuzz
