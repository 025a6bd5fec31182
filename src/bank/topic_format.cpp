/*
 * Converts between a topic file's text and its parts, in both directions. Reading goes from the
 * header line to records of three lines by position, then from an answers line to its pieces;
 * writing joins the same pieces back with the same constants. What reading returns are views into
 * the caller's text, so that text must outlive them, while the writing functions return strings of
 * their own.
 */
#include "bank/topic_format.h"

#include <algorithm>

#include "platform/text_lines.h"

namespace qelm::bank {

std::optional<std::string_view> TopicNameOf(std::string_view headerLine) {
  // substr clamps its length, so a line shorter than the prefix compares unequal instead of
  // throwing, and the substr below always starts within the line.
  if (headerLine.substr(0, kTopicHeaderPrefix.size()) != kTopicHeaderPrefix) return std::nullopt;
  return headerLine.substr(kTopicHeaderPrefix.size());
}

std::optional<std::string_view> CatalogueTopicName(std::string_view fileStart) {
  const std::string_view text = text::ReadableText(fileStart);
  const std::optional<std::string_view> name =
      TopicNameOf(text.substr(0, text::LineTextEnd(text, 0)));
  if (!name) return std::nullopt;
  // The prefix is gone by now, so the limit on kept characters applies to the name alone.
  return text::KeptText(*name);
}

std::string HeaderLine(std::string_view topicName) {
  std::string line(kTopicHeaderPrefix);
  line += topicName;
  return line;
}

AnswerParts SplitAnswers(std::string_view answersLine) {
  const std::size_t split = FindSeparator(answersLine, 0);
  // The flag tells "a;" from "a", as both leave further empty. "a;b;c" gives "a" and "b;c".
  if (split == answersLine.size()) return AnswerParts{answersLine, {}, false};
  return AnswerParts{answersLine.substr(0, split), answersLine.substr(split + 1), true};
}

std::string AnswersLine(std::string_view correct, std::string_view further) {
  std::string line;
  line.reserve(correct.size() + 1 + further.size());
  line += correct;
  line += kAnswerSeparator;
  line += further;
  return line;
}

std::vector<std::string_view> AcceptedAnswers(std::string_view answersLine) {
  std::vector<std::string_view> answers;
  AcceptedAnswers(answersLine, answers);
  return answers;
}

void AcceptedAnswers(std::string_view answersLine, std::vector<std::string_view>& answers) {
  answers.clear();
  // Answers lines are short: a plain loop finds their separators sooner than a search would.
  std::size_t from = 0;
  // k runs one past the last character so that the piece after the last separator is taken too:
  // "a;;b" yields "a" at k = 1, an empty piece at k = 2 and "b" at k = 4.
  for (std::size_t k = 0; k <= answersLine.size(); ++k) {
    if (k < answersLine.size() && answersLine[k] != kAnswerSeparator) continue;
    const std::string_view piece = answersLine.substr(from, k - from);
    if (!piece.empty() && piece != kNoExtraAnswers) answers.push_back(piece);
    from = k + 1;
  }
}

std::string RecordLines(std::string_view question, std::string_view answersLine) {
  std::string lines;
  lines.reserve(kQuestionMarker.size() + question.size() + answersLine.size() +
                3 * text::kLineEnd.size());
  for (const std::string_view line : {kQuestionMarker, question, answersLine}) {
    lines += line;
    lines += text::kLineEnd;
  }
  return lines;
}

TopicText ReadTopicText(std::string_view readable) {
  TopicText topic;
  text::LineReader reader(readable);
  text::Line line;
  if (!reader.Next(line)) return topic;
  topic.header = line.text;
  topic.hasHeaderLine = true;
  while (reader.Next(line)) {
    TopicRecord record;
    record.line = line.number;
    record.marker = line.text;
    record.lines = 1;
    // When the text ends inside a record, the views not reached stay empty and lines stays at 1 or
    // 2; the record is still added.
    if (reader.Next(line)) {
      record.question = line.text;
      record.lines = 2;
      if (reader.Next(line)) {
        record.answers = line.text;
        record.lines = 3;
      }
    }
    topic.records.push_back(record);
  }
  return topic;
}

std::size_t CountRecords(std::string_view readable) {
  const std::size_t lines = text::CountLines(readable);
  // Rounds up, since a record cut short counts: 5 lines are a header and 4 more, (4 + 2) / 3 = 2
  // records.
  return lines <= 1 ? 0 : (lines - 1 + kLinesPerRecord - 1) / kLinesPerRecord;
}

}  // namespace qelm::bank
