// What `check` finds in one topic file, as a pure function over the file's bytes: the faults
// that the quiz program or the screens would trip over (errors) and the oddities that they would
// read differently from what the teacher meant (warnings). The bank as a whole (more than 16
// entries, two topics of one name) is looked at by the command itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bank/topic_directory.h"
#include "exchange/foreign_encoding.h"
#include "toolkit/messages.h"

namespace qelm::cli {

using namespace qelm::toolkit;

enum class FindingKind : std::uint8_t {
  // Errors.
  NoHeader,        // the file is empty, or its first line is no header line
  MarkerExpected,  // a line where "@New Vopros@" must stand holds something else
  CutShort,        // the last record lacks its question or answers line
  NoAnswersLine,   // a record without its answers line: the next marker line follows its question
  WrongEncoding,   // the file is in another encoding than code page 866 (UTF-8, Windows-1251...)
  LfLineEnd,       // a line ends in LF alone: readers run on to the next CR
  NoSuchTopic,     // activtem names no topic of tems/
  // Warnings.
  NoFinalLineEnd,  // the last line has no line end
  CrLineEnd,       // a line ends in CR alone, without LF
  LongLine,        // longer than 255 characters: cut when read
  NoSeparator,     // an answers line without ";"
  EmptyCorrect,    // an answers line with an empty correct answer
  EmptyPiece,      // an empty piece among the further answers
  SameAnswer,      // the same answer twice in one answers line
  SameQuestion,    // the same question twice in the topic (bank/same_question.h)
  ControlByte,     // a control byte in a text
  MarkerText,      // a question or answers line that reads "@New Vopros@"
  EndMark,         // a byte 26: readers stop there
  // Warnings about what the interchange formats would not give back as it stands.
  EmptyQuestion,  // a question line that is empty or blank
  Blanks,         // blanks at the start or end of a question or an answer
  Placeholder,    // the add screen's placeholder where an answer stands
  Arrow,          // an answer with "->", which GIFT reads as a matching question
};

Severity SeverityOf(FindingKind kind);

// Whether a finding of this kind means that the topic's text form (export --format text) may
// not give back the topic file byte for byte: every error, and the warnings about line ends,
// line lengths, control bytes and byte 26. A record of a topic without any warning comes back
// from GIFT and Moodle XML byte for byte, its answers line rebuilt as the import writes it.
bool SpoilsTextRoundTrip(FindingKind kind);

struct Finding {
  FindingKind kind;
  std::size_t line = 0;    // counted as an editor counts lines: by LF, from 1
  std::size_t column = 0;  // in characters (bytes) from 1; 0 when the whole line is meant
  std::string message;     // UTF-8, for FILE:LINE[:COLUMN]: error|warning: message
};

struct TopicCheck {
  bool topic = false;       // the first line is a header line
  std::string name;         // then the topic name as the screens keep it (code page 866)
  std::size_t records = 0;  // the records as the screens count them, by position
  // The encoding the file's bytes are most likely in: for a topic in another than code page 866,
  // a WrongEncoding finding on line 1 says so.
  exchange::TopicEncoding encoding = exchange::TopicEncoding::Cp866;
  std::vector<Finding> findings;  // in the order of their lines and columns
  // Left by a TopicChecker for a second pass: the hashes of questions that came more than once.
  std::vector<std::uint64_t> repeatedQuestions;
  // (TopicChecker::KeepHashes, TopicParts) the hash of every question's key, in the order of
  // the records, repeats too; repeatedQuestions is then left to FindRepeatedHashes.
  std::vector<std::uint64_t> hashes;
  // (A second pass) the first record of each key whose hash was given: its key and line.
  struct Key {
    std::uint64_t hash;
    std::string key;  // bank::QuestionKey
    std::size_t line;
  };
  std::vector<Key> keys;
};

// Checks a topic file's bytes by the reading rules of the screens: the readable text is taken
// apart by position into the header line and records of three lines.
TopicCheck CheckTopic(std::string_view bytes);

// The same check over a file read in pieces, without holding it whole. Each question's key
// (question and answers, bank/same_question.h) is kept as a hash; when hashes repeat, a second
// checker, made with them, goes over the same bytes again and names the questions that really
// stand twice, with the lines of both (AddRepeatedQuestions), and gives the keys of the records
// with those hashes (TopicCheck::keys), for comparing topics.
class TopicChecker {
 public:
  // expectedBytes: the file's size, when it is known, to size the table of questions.
  explicit TopicChecker(std::uint64_t expectedBytes = 0);
  // The second pass: only the questions with these hashes are kept, to be compared whole.
  explicit TopicChecker(const std::vector<std::uint64_t>& repeatedQuestions);
  ~TopicChecker();
  TopicChecker(const TopicChecker&) = delete;
  TopicChecker& operator=(const TopicChecker&) = delete;

  // The first pass is to keep every question's hash (TopicCheck::hashes) rather than find the
  // repeated ones itself: for FindRepeatedHashes, over this file and others.
  void KeepHashes();
  // The next bytes of the file, in order.
  void Feed(std::string_view piece);
  // What the file gave, once every piece is in.
  TopicCheck Finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The same check over a file's bytes all at hand (a mapping), in parts that may be checked at
// once on several threads. Each part but the first starts behind a marker line, as if the
// records before it were in step; when they were not (the part before does not end with a marker
// line read as one, or a part finds records out of step), the file is checked again from its
// start in one pass, so that the findings are always those of CheckTopic.
class TopicParts {
 public:
  static constexpr std::size_t kPartSize = 2 * 1024 * 1024;
  // bytes: the whole file, which must stay until Finish.
  explicit TopicParts(std::string_view bytes, std::size_t partSize = kPartSize);
  ~TopicParts();
  TopicParts(const TopicParts&) = delete;
  TopicParts& operator=(const TopicParts&) = delete;

  std::size_t Count() const;
  // Checks part k; the parts may be checked in any order, each once, on any threads at once.
  void CheckPart(std::size_t k);
  // What the file gave, once every part is checked, its questions' hashes kept as
  // TopicChecker::KeepHashes keeps them.
  TopicCheck Finish();

 private:
  std::size_t PartStart(std::size_t k) const;

  std::string_view bytes_;
  std::vector<std::unique_ptr<TopicChecker::State>> parts_;
};

// Takes the questions that stand twice from a second pass into the first pass's findings.
void AddRepeatedQuestions(TopicCheck& first, const TopicCheck& second);

// For lists of hashes (TopicCheck::hashes of several files, repeats kept): for each list, those
// of its hashes that came more than once in it (sorted, as TopicCheck::repeatedQuestions), and
// those that another list holds too (in no order); each once. Worked on several threads.
struct RepeatedHashes {
  std::vector<std::vector<std::uint64_t>> repeated, shared;
};
RepeatedHashes FindRepeatedHashes(const std::vector<const std::vector<std::uint64_t>*>& lists);

// The second pass over a file's bytes, when its check.repeatedQuestions are not empty: the
// questions that really stand twice named in its findings (AddRepeatedQuestions).
void NameRepeatedQuestions(TopicCheck& check, std::string_view bytes);

// Checks activtem's bytes against the entries of the topic folder beside it: its first line, as
// a reader takes it, must be the file name of one of their topics.
std::vector<Finding> CheckActiveTopicFile(std::string_view bytes,
                                          const std::vector<bank::CatalogueEntry>& entries);

// Whether any finding is an error.
bool HasError(const std::vector<Finding>& findings);

}  // namespace qelm::cli
