/*
 * Turns questions in UTF-8 into the three-line records of a topic file, and checks where in an
 * existing file such records can be added. A record is written straight into the caller's buffer,
 * piece by piece, and measured there; when a piece cannot be stored, the buffer is cut back to its
 * old length and a translated reason is returned. An empty optional therefore means success in the
 * functions that return one. Texts and topic names share one conversion step, which turns the
 * first problem found into the message.
 */
#include "exchange/import_records.h"

#include <cstdio>
#include <vector>

#include "bank/topic_format.h"
#include "platform/cp866.h"
#include "platform/text_lines.h"

namespace qelm::exchange {

namespace {

// "'ü' (U+00FC)" for the character at utf8[offset], or "U+001A" alone for a control character,
// which is not to be printed.
std::string DescribeCharacter(std::string_view utf8, std::size_t offset, char32_t c) {
  char code[16];
  // The width of four pads small codes, so 0x1A gives "U+001A"; larger codes take the digits they
  // need, and 16 bytes hold the longest, "U+" with eight digits.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return code;
  // The character is measured again at its offset so that its whole UTF-8 sequence is quoted: two
  // bytes for 'ü', not the first alone.
  const std::size_t length = cp866::EncodeCharacter(utf8, offset).length;
  std::string out = "'";
  out += utf8.substr(offset, length);
  out += "' (";
  out += code;
  out += ')';
  return out;
}

// Why a text (the question, an answer, a topic name) cannot be taken, from the first problem of
// its conversion.
std::string ProblemText(std::string_view what, const cp866::EncodingProblem& problem,
                        std::string_view utf8) {
  using cp866::CharacterKind;
  using platform::Fill;
  using platform::Tr;
  const std::string subject = Tr(std::string(what).c_str());
  switch (problem.kind) {
    case CharacterKind::InvalidUtf8:
      return Fill(Tr("not taken: {0} is not UTF-8 text"), {subject});
    case CharacterKind::NotInCodePage:
      return Fill(Tr("not taken: {0} holds {1}, which code page 866 lacks"),
                  {subject, DescribeCharacter(utf8, problem.offset, problem.character)});
    // The remaining kinds are told apart by the byte the character would give in the file, since
    // that byte, not the character, decides what would break.
    default: {
      const cp866::EncodedCharacter e = cp866::EncodeCharacter(utf8, problem.offset);
      const int byte = e.bytes.empty() ? 0 : static_cast<unsigned char>(e.bytes.front());
      if (byte == bank::kAnswerSeparator) {
        return Fill(Tr("not taken: {0} holds ';', which separates the answers in a topic file"),
                    {subject});
      }
      const std::string character = DescribeCharacter(utf8, problem.offset, problem.character);
      // True for a raw control character: U+001A gives byte 26, the same number. The glyph "☺" is
      // U+263A but stands for byte 1, so the message must name the byte too.
      const bool itself = problem.character == static_cast<char32_t>(byte);
      const char* form = nullptr;
      if (byte == text::kEndOfText) {
        form = itself ? Tr("not taken: {0} holds {1}, a control character: the end of the file "
                           "to its readers")
                      : Tr("not taken: {0} holds {1}, which would be the control byte {2}: the "
                           "end of the file to its readers");
      } else if (byte == '\n' || byte == '\r') {
        form = itself ? Tr("not taken: {0} holds {1}, a control character: a line end in the "
                           "topic file")
                      : Tr("not taken: {0} holds {1}, which would be the control byte {2}: a "
                           "line end in the topic file");
      } else {
        form = itself ? Tr("not taken: {0} holds {1}, a control character that the screens "
                           "cannot type")
                      : Tr("not taken: {0} holds {1}, which would be the control byte {2} "
                           "that the screens cannot type");
      }
      return Fill(form, {subject, character, std::to_string(byte)});
    }
  }
}

// Appends the code page bytes of a text, or gives the reason it cannot be stored.
std::optional<std::string> AppendConverted(std::string& out, std::string_view utf8,
                                           std::string_view what, std::string_view refused) {
  std::vector<cp866::EncodingProblem> problems;
  const std::size_t start = out.size();
  if (cp866::AppendEncodedText(out, problems, utf8, refused)) return std::nullopt;
  // The conversion may have appended bytes before it met the problem; they are cut off, so the
  // caller finds its buffer as it was.
  out.resize(start);
  return ProblemText(what, problems.front(), utf8);
}

// what: "the question" or "the answers line", marked N_.
std::string TooLong(std::string_view what, std::size_t size) {
  // The size picks the singular or plural form and fills {1} as well. It counts code page bytes,
  // one for a character.
  return platform::Fill(platform::TrN("not taken: {0} would be {1} character long in the topic "
                                      "file; a reader keeps {2} of a line",
                                      "not taken: {0} would be {1} characters long in the topic "
                                      "file; a reader keeps {2} of a line",
                                      size),
                        {platform::Tr(std::string(what).c_str()), std::to_string(size),
                         std::to_string(text::kMaxLineText)});
}

}  // namespace

// Joins without checking or converting: two answers "a" and "b" give "a;b", and no answers give an
// empty line. AppendImportedRecord builds the same line in place, so a change to the form must be
// made in both.
std::string ImportedAnswersLine(std::span<const std::string_view> answers) {
  std::string line;
  for (std::size_t k = 0; k < answers.size(); ++k) {
    if (k > 0) line += bank::kAnswerSeparator;
    line += answers[k];
  }
  if (answers.size() == 1) {
    line += bank::kAnswerSeparator;
    line += bank::kNoExtraAnswers;
  }
  return line;
}

std::optional<std::string> AppendImportedRecord(std::string& lines,
                                                const ExchangeQuestion& question) {
  if (question.text.empty()) return std::string(platform::Tr("not taken: no question text"));
  if (question.answers.empty()) return std::string(platform::Tr("not taken: no answer"));
  const std::size_t start = lines.size();
  // Cuts back to the start of the record, not just of the failed piece: by then the marker line,
  // and perhaps the question and some answers, already stand in the buffer.
  const auto refuse = [&](std::string reason) {
    lines.resize(start);
    return std::optional<std::string>(std::move(reason));
  };
  lines += bank::kQuestionMarker;
  lines += text::kLineEnd;
  const std::size_t questionStart = lines.size();
  if (auto reason = AppendConverted(lines, question.text, N_("the question"), kRefusedInTopics)) {
    return refuse(std::move(*reason));
  }
  // Measured after the conversion, as UTF-8 length says little: a Cyrillic letter takes two bytes
  // there and one here. The line end is not counted, since it is appended afterwards.
  if (const std::size_t size = lines.size() - questionStart; size > text::kMaxLineText) {
    return refuse(TooLong(N_("the question"), size));
  }
  lines += text::kLineEnd;
  const std::size_t answersStart = lines.size();
  for (std::size_t k = 0; k < question.answers.size(); ++k) {
    if (k > 0) lines += bank::kAnswerSeparator;
    const std::size_t at = lines.size();
    if (auto reason =
            AppendConverted(lines, question.answers[k], N_("an answer"), kRefusedInAnswers)) {
      return refuse(std::move(*reason));
    }
    // Nothing was appended between the two sizes, so the answer is empty; stored, it would leave
    // two separators side by side or a line that begins or ends with one.
    if (lines.size() == at) return refuse(platform::Tr("not taken: an empty answer"));
  }
  if (question.answers.size() == 1) {
    lines += bank::kAnswerSeparator;
    lines += bank::kNoExtraAnswers;
  }
  // The separators and the placeholder count towards the limit of 255: five answers of 50
  // characters make 250 + 4 = 254 and pass, five of 51 make 259 and are refused.
  if (const std::size_t size = lines.size() - answersStart; size > text::kMaxLineText) {
    return refuse(TooLong(N_("the answers line"), size));
  }
  lines += text::kLineEnd;
  return std::nullopt;
}

std::optional<std::string> ImportedTopicName(std::string_view utf8, std::string& name) {
  name.clear();
  if (utf8.empty()) return std::string(platform::Tr("not taken: the topic has no name"));
  // The name in the message with its control characters written as "\x1B", never as they are.
  std::string shown;
  for (const char c : utf8) {
    // The cast matters where char is signed: the bytes of a non-ASCII letter would be negative
    // there, and would pass for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
      shown += code;
    } else {
      shown += c;
    }
  }
  // The refusal set for topics lets ';' through, as a name is not split into answers. On failure
  // the name is left empty, as it was cleared above.
  if (auto reason =
          AppendConverted(name, utf8, platform::Fill(platform::Tr("the topic name '{0}'"), {shown}),
                          kRefusedInTopics)) {
    return reason;
  }
  return std::nullopt;
}

std::optional<std::string> FindAppendPoint(std::string_view bytes, AppendPoint& point) {
  // Reset first, so that a refusal leaves zero bytes to keep and not the values of an earlier
  // call.
  point = AppendPoint{};
  const std::string_view readable = text::ReadableText(bytes);
  if (!bank::TopicNameOf(readable.substr(0, text::LineTextEnd(readable, 0)))) {
    return std::string(platform::Tr("not a topic (its first line is not a header line)"));
  }
  // Counts the bytes from the byte 26 to the file's end, that byte included. A short tail is
  // dropped by leaving it out of point.keep; a longer one may hold records, so the file is
  // refused.
  if (const std::size_t behind = bytes.size() - readable.size(); behind > text::kAppendTail) {
    return platform::Fill(
        platform::TrN("a byte 26 stands {0} byte before the file's end, and readers stop there: "
                      "what follows it would be lost (check shows it)",
                      "a byte 26 stands {0} bytes before the file's end, and readers stop there: "
                      "what follows it would be lost (check shows it)",
                      behind),
        {std::to_string(behind)});
  }
  // The header line is taken off before the division. With three lines to a record, 7 lines are a
  // header and two whole records, while 6 leave a record one line short.
  const std::size_t lines = text::CountLines(readable);
  if ((lines - 1) % bank::kLinesPerRecord != 0) {
    return std::string(
        platform::Tr("its last record is cut short, and the records added behind it would be "
                     "read out of step (check shows it)"));
  }
  point.keep = readable.size();
  // A last line that ends in a lone CR counts as ended too, so no further line end is asked for.
  point.lineEnd = !readable.ends_with('\r') && !readable.ends_with(text::kLineEnd);
  return std::nullopt;
}

}  // namespace qelm::exchange
