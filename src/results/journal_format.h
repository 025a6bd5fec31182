// The results journal's format as bytes, for every reader of journals: the results viewer, which
// reads a journal through the console's text files, and the commands, which take whole journals
// apart at once. Nothing here touches a file.
//
// A journal is code page 866 text of lines (platform/text_lines.h). Line 1 is the date of the
// quizzes, free text; then come the records, seven lines each, back to back, found by position
// alone:
//   "Name tem: " and the topic name, surname and name, the time the quiz began, the number of
//   questions, of correct answers and of wrong answers, and the mark.
// The three numbers are counts: the whole line read as a number, unsigned 16-bit (a number
// outside keeps its low 16 bits), 0 for a line that is no number.
// The prefix serves only the record count of the viewer's heading: the number of lines whose
// first 10 characters are exactly "Name tem: ".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::results {

inline constexpr std::string_view kTopicPrefix = "Name tem: ";
inline constexpr std::size_t kRecordLines = 7;

// --- Where journals are ---

// The folder of the journals, "user", below the bank's folder.
inline constexpr std::string_view kJournalFolder = "user";

// The journal for a typed date of the form DD.MM: "user/" DD MM ".txt". The third character
// separates and may be anything; anything typed after the fifth is ignored. Nothing when the
// text is shorter than five characters or has anything but a digit in places 1, 2, 4 and 5,
// so that no typed text can lead the path out of the journal folder.
std::optional<std::string> JournalPath(std::string_view typed);

// --- The record layout ---

// The lines of a record, in their order.
enum class RecordLine : std::uint8_t { Topic, Person, Start, Total, Correct, Wrong, Mark };

// What a reader keeps of a record's first line: the prefix's 10 characters, which are dropped
// unread, and a topic name of at most 255 characters behind them.
inline constexpr std::size_t kTopicLineKept = 10 + 255;

// --- The count of records ---

// Whether a line counts as a record in the heading: its first 10 characters are exactly the
// prefix, byte for byte (a shorter line never counts).
constexpr bool CountsAsRecord(std::string_view lineText) {
  return lineText.substr(0, kTopicPrefix.size()) == kTopicPrefix;
}

// Counts the lines of a readable text that count as records, taking the text in pieces of any
// size, one after the other, as they are read: a line, or the prefix itself, may be cut across
// pieces. Looks at the bytes in blocks rather than line by line.
class RecordCounter {
 public:
  void Add(std::string_view piece);
  // The lines counted so far (the viewer's heading keeps the low 16 bits).
  std::uint64_t Count() const { return count_; }

 private:
  // Where the next byte stands: at a line's start; behind a CR, where it starts a line unless
  // it is the LF of that line end; or inside a line.
  enum class Next : std::uint8_t { LineStart, AfterCr, Inside };
  std::uint64_t count_ = 0;
  std::size_t matched_ = 0;  // bytes of the prefix that a line begun in an earlier piece matched
  Next next_ = Next::LineStart;
};

// The count of a whole readable text.
std::uint64_t CountRecordLines(std::string_view readable);

// --- A record's lines ---

// A count line read as a number.
struct Count {
  std::uint16_t value = 0;  // its low 16 bits; 0 when it is no number
  bool isNumber = false;
  bool inRange = true;      // the number lies from 0 to 65535, and value is the number itself
  std::int32_t number = 0;  // the number the line gives, when it is one
};
Count CountOfLine(std::string_view line);

// The topic name of a record's first line: the line behind its first 10 characters, whatever
// they are, at most 255 characters; empty when the line has 10 characters or fewer.
std::string_view TopicOf(std::string_view firstLine);

// 100 * part / total, rounded to the nearest whole number with a half going up. Nothing for a
// total of 0.
std::optional<std::uint32_t> Percentage(std::uint16_t part, std::uint16_t total);

struct ResultRecord {
  std::size_t number = 0;                       // in its journal, counted from 1
  std::size_t line = 0;                         // of its first line in the journal, counted from 1
  std::size_t lines = kRecordLines;             // how many of its lines the journal holds (1 to 7)
  bool prefixed = false;                        // its first line counts as a record
  std::string_view topic, person, start, mark;  // each at most 255 characters
  Count total, correct, wrong;
};

// A record from its lines as they stand in the journal, whole or cut to what a reader keeps;
// missing lines are empty. number, line and lines are left for the caller.
ResultRecord RecordOfLines(const std::array<std::string_view, kRecordLines>& lines);

// Whether the counts of a record can be right: each a number from 0 to 65535, and neither the
// correct nor the wrong answers, nor both together, more than the questions. A count that is no
// number leaves the comparisons that need it out.
bool CountsCanBeRight(const ResultRecord& record);

// The share of correct answers in whole per cent, as the viewer shows it; nothing when the
// record has no questions, a count that is no number, or counts that cannot be right.
std::optional<std::uint32_t> RoundedShare(const ResultRecord& record);
// The same share unrounded, 100 * correct / total.
std::optional<double> Share(const ResultRecord& record);

// --- A whole journal ---

struct JournalProblem {
  enum class Kind : std::uint8_t {
    CutShort,      // the journal ends inside the record (its only problem then)
    NoNumber,      // a count line that is no number
    NoPrefix,      // the record's first line does not start with the prefix: out of step
    LoneLineFeed,  // a line holds an LF without a CR before it
    OutOfRange,    // a count line whose number lies outside 0 to 65535, read as its low 16 bits
    TooMany,       // more answers, correct or wrong or both, than questions
  };
  Kind kind = Kind::CutShort;
  std::size_t line = 0;    // counted from 1
  std::size_t record = 0;  // the record's number; 0 for the date line
  // NoNumber, OutOfRange, TooMany: the count's line; CutShort: the first line the journal lacks.
  RecordLine field = RecordLine::Topic;
  std::string_view text;  // the line as read (NoNumber, NoPrefix, OutOfRange)
};

struct JournalText {
  std::string_view date;  // line 1, at most 255 characters; empty for an empty text
  // The records in their order; the last one may be cut short (lines < kRecordLines).
  std::vector<ResultRecord> records;
  std::vector<JournalProblem> problems;  // in the order of their lines
};

// A journal's readable text (text::ReadableText) taken apart by position, as the viewer reads
// it. The views point into the text.
JournalText ReadJournalText(std::string_view readable);
// The same into journal, whose storage is used again: for many journals one after the other.
void ReadJournalText(std::string_view readable, JournalText& journal);

}  // namespace qelm::results
