// The topic file's format as bytes, for every reader and writer of topics: the screens, which
// read and write a topic through the console's text files, and the tools, which take a whole
// topic apart at once. Nothing here touches a file.
//
// A topic file is code page 866 text of lines (platform/text_lines.h): the header line
// "Name tem: " and the topic name, then question records of three lines each, found by position
// alone: the marker line "@New Vopros@", the question, and the answers line, which holds the
// correct answer, ";", and the further answers as one text (";" between them too).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp866.h"
#include "platform/text_lines.h"

namespace qelm::bank {

inline constexpr std::string_view kTopicHeaderPrefix = "Name tem: ";
inline constexpr std::string_view kQuestionMarker = "@New Vopros@";
inline constexpr char kAnswerSeparator = ';';
inline constexpr std::size_t kLinesPerRecord = 3;
// The most characters of name a new topic gets (the add screen takes no more).
inline constexpr std::size_t kMaxNewTopicName = 71;
// What the add screen stores for further answers left empty.
inline constexpr std::string_view kNoExtraAnswers = "Доп. ответы не записаны!"_cp;

// The topic name of a header line, when the line starts with exactly "Name tem: ".
std::optional<std::string_view> TopicNameOf(std::string_view headerLine);
// How much of a file the catalogue reads to know its topic name: the header prefix and as
// much of the name as a reader keeps.
inline constexpr std::size_t kHeaderReadBytes = kTopicHeaderPrefix.size() + text::kMaxLineText;
// The topic name the catalogue takes from the start of a file (its first kHeaderReadBytes bytes,
// or all of a shorter file): when the first line starts with exactly "Name tem: ", the rest of
// that line as a reader keeps it (at most 255 characters, none from a byte 26 on); else nothing.
std::optional<std::string_view> CatalogueTopicName(std::string_view fileStart);
// "Name tem: " and the name, without a line end.
std::string HeaderLine(std::string_view topicName);

// An answers line taken apart at its first ";".
struct AnswerParts {
  std::string_view correct;  // before the first ";", or the whole line when it has none
  std::string_view further;  // after it, further separators included; empty without one
  bool separated = false;    // whether the line holds a ";"
};
AnswerParts SplitAnswers(std::string_view answersLine);
// Where the next ";" of an answers line stands from `from` on (text.size() when none does).
// Answers are a few bytes each: eight bytes at a time in place, sooner than a call of a search.
inline std::size_t FindSeparator(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kEachByte = 0x0101010101010101u, kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  const std::size_t n = text.size();
  std::size_t k = from;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + k, 8);
    w ^= kEachByte * static_cast<unsigned char>(kAnswerSeparator);
    // Each byte that is 0 marked by its top bit, exactly (no carry from byte to byte).
    const std::uint64_t zeros = ~(((w & kLow7) + kLow7) | w) & ~kLow7;
    if (zeros != 0) {
      // The first byte of the text is the word's lowest on the machines built for.
      static_assert(std::endian::native == std::endian::little);
      return k + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
    }
  }
  for (; k < n; ++k) {
    if (text[k] == kAnswerSeparator) return k;
  }
  return n;
}
// correct ";" further.
std::string AnswersLine(std::string_view correct, std::string_view further);
// The answers that an answers line accepts, in its order: the line split at every ";", with the
// empty pieces and the add screen's placeholder for no further answers left out. The views point
// into the line.
std::vector<std::string_view> AcceptedAnswers(std::string_view answersLine);
// The same into answers, which keeps its capacity (for many records in turn).
void AcceptedAnswers(std::string_view answersLine, std::vector<std::string_view>& answers);
// The three lines of a record, each followed by CR LF.
std::string RecordLines(std::string_view question, std::string_view answersLine);

// A topic's text taken apart by position, as the screens read it: line 1 is the header, and
// each record is the next three lines, whatever they hold. The views point into the text.
struct TopicRecord {
  std::size_t line = 0;  // the marker line's number, from 1
  std::string_view marker, question, answers;
  std::size_t lines = kLinesPerRecord;  // how many of its lines the text holds (1 to 3)
};
struct TopicText {
  std::string_view header;  // the whole first line; empty for an empty text
  bool hasHeaderLine = false;
  std::vector<TopicRecord> records;
};
// readable: the text up to its first byte 26 (text::ReadableText). Lines are kept whole;
// readers that keep 255 characters cut them themselves.
TopicText ReadTopicText(std::string_view readable);
// How many records ReadTopicText finds in readable, without taking them apart.
std::size_t CountRecords(std::string_view readable);

}  // namespace qelm::bank
