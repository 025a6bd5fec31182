#include "exchange/edited_text.h"

#include <algorithm>
#include <cstdio>

#include "bank/topic_format.h"
#include "platform/cp866.h"
#include "platform/i18n.h"
#include "platform/text_lines.h"

namespace qelm::exchange {

namespace {

// The bytes that would break a topic file's lines, or end it for its readers.
constexpr std::string_view kRefused = "\n\r\x1A";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct TextLine {
  std::string_view text;
  std::size_t number = 0;
};

// The lines of the text: each ends at an LF, a CR directly before it going with it; a last line
// without an LF counts too, an empty text has none.
std::vector<TextLine> SplitLines(std::string_view utf8) {
  std::vector<TextLine> lines;
  std::size_t from = 0;
  while (from < utf8.size()) {
    std::size_t end = utf8.find('\n', from);
    const std::size_t next = end == std::string_view::npos ? utf8.size() : end + 1;
    if (end == std::string_view::npos) {
      end = utf8.size();
    } else if (end > from && utf8[end - 1] == '\r') {
      --end;
    }
    lines.push_back({utf8.substr(from, end - from), lines.size() + 1});
    from = next;
  }
  return lines;
}

std::string CodePoint(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// A character for a message: itself in quotes and its code point, or its code point alone when
// it does not show (a control character).
std::string Shown(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return CodePoint(c);
  std::string shown;
  cp866::AppendUtf8(shown, c);
  // TRANSLATORS: a character and its code: "'€' (U+20AC)".
  return platform::Fill(platform::Tr("'{0}' ({1})"), {shown, CodePoint(c)});
}

std::string RefusedText(char32_t c) {
  const std::string_view bytes = cp866::BytesFor(c);
  const char byte = bytes.empty() ? 0 : bytes[bytes.find_first_of(kRefused)];
  if (byte == text::kEndOfText) {
    return platform::Fill(
        platform::Tr("{0} would give byte 26, the end-of-file mark: readers would stop there"),
        {Shown(c)});
  }
  return platform::Fill(platform::Tr("{0} would give byte {1}, which would break the line in two"),
                        {Shown(c), byte == '\n' ? "10" : "13"});
}

void AddError(std::vector<TextError>& errors, std::size_t line, std::size_t column,
              std::string message) {
  errors.push_back({line, column, std::move(message)});
}

// The code page 866 bytes of a line, each character that has none named in errors.
std::string EncodeLine(const TextLine& line, std::vector<TextError>& errors) {
  cp866::EncodedText encoded = cp866::EncodeText(line.text, kRefused);
  for (const cp866::EncodingProblem& p : encoded.problems) {
    const std::size_t column = p.index + 1;
    switch (p.kind) {
      case cp866::CharacterKind::NotInCodePage:
        AddError(errors, line.number, column,
                 platform::Fill(platform::Tr("{0} is not in code page 866"), {Shown(p.character)}));
        break;
      case cp866::CharacterKind::InvalidUtf8:
        AddError(errors, line.number, column, platform::Tr("bytes that are not a UTF-8 character"));
        break;
      case cp866::CharacterKind::RefusedByte:
        AddError(errors, line.number, column, RefusedText(p.character));
        break;
      case cp866::CharacterKind::Own:
      case cp866::CharacterKind::Equivalent:
        break;
    }
  }
  if (encoded.bytes.size() > text::kMaxLineText) {
    // The character that holds the first byte past the limit.
    std::size_t bytes = 0;
    std::size_t column = 0;
    for (std::size_t offset = 0; offset < line.text.size() && bytes <= text::kMaxLineText;) {
      const cp866::EncodedCharacter e = cp866::EncodeCharacter(line.text, offset);
      bytes += e.bytes.size();
      offset += e.length;
      ++column;
    }
    AddError(
        errors, line.number, column,
        platform::Fill(platform::TrN("the line is {0} character long in code page 866; "
                                     "readers keep only the first {1}",
                                     "the line is {0} characters long in code page 866; "
                                     "readers keep only the first {1}",
                                     encoded.bytes.size()),
                       {std::to_string(encoded.bytes.size()), std::to_string(text::kMaxLineText)}));
  }
  return std::move(encoded.bytes);
}

void CheckHeader(const TextLine& line, std::vector<TextError>& errors) {
  const std::string_view prefix = bank::kTopicHeaderPrefix;
  if (line.text.starts_with(prefix)) return;
  if (line.text.starts_with(kByteOrderMark)) {
    AddError(errors, line.number, 1,
             platform::Tr("a byte-order mark before the header line: save the text without one"));
    return;
  }
  std::size_t same = 0;
  while (same < line.text.size() && same < prefix.size() && line.text[same] == prefix[same]) {
    ++same;
  }
  AddError(errors, line.number, same + 1,
           platform::Tr("the first line must be the header line: \"Name tem: \" and the topic "
                        "name"));
}

enum class Due { Marker, Question, Answers };

}  // namespace

EditedTopic ReadEditedText(std::string_view utf8) {
  EditedTopic topic;
  const std::vector<TextLine> lines = SplitLines(utf8);
  if (lines.empty()) {
    AddError(topic.errors, 1, 0,
             platform::Tr("the text is empty: the first line must be the header line, \"Name "
                          "tem: \" and the topic name"));
    return topic;
  }
  auto take = [&](const TextLine& line) {
    topic.bytes += EncodeLine(line, topic.errors);
    topic.bytes += text::kLineEnd;
  };
  std::size_t first = 1;  // the first line after the header line
  if (lines.front().text == bank::kQuestionMarker) {
    // The header line is missing: the questions are read from the first line on, so that they
    // are not named as misplaced one by one.
    AddError(topic.errors, 1, 0,
             platform::Tr("the header line is missing: the first line must be \"Name tem: \" and "
                          "the topic name"));
    first = 0;
  } else {
    CheckHeader(lines.front(), topic.errors);
    take(lines.front());
  }

  Due due = Due::Marker;
  std::size_t recordLine = 0;  // where the question under way began
  bool straying = false;       // lines stand where a marker is due; the first one is named
  for (std::size_t k = first; k < lines.size(); ++k) {
    const TextLine& line = lines[k];
    switch (due) {
      case Due::Marker:
        if (line.text.empty()) break;  // between questions, or at the end
        if (line.text != bank::kQuestionMarker) {
          if (!straying) {
            AddError(topic.errors, line.number, 0,
                     platform::Tr("\"@New Vopros@\" expected: a question is three lines, "
                                  "\"@New Vopros@\", the question and the answers line"));
          }
          straying = true;
          break;
        }
        straying = false;
        recordLine = line.number;
        take(line);
        due = Due::Question;
        break;
      case Due::Question:
        take(line);
        due = Due::Answers;
        break;
      case Due::Answers:
        take(line);
        due = Due::Marker;
        ++topic.questions;
        break;
    }
  }
  if (due == Due::Question) {
    AddError(topic.errors, recordLine, 0,
             platform::Tr("the text ends after this \"@New Vopros@\": the question and its "
                          "answers line are missing"));
  } else if (due == Due::Answers) {
    AddError(topic.errors, recordLine, 0,
             platform::Tr("the text ends before this question's answers line"));
  }
  std::stable_sort(topic.errors.begin(), topic.errors.end(),
                   [](const TextError& a, const TextError& b) {
                     return a.line != b.line ? a.line < b.line : a.column < b.column;
                   });
  if (!topic.errors.empty()) {
    topic.bytes.clear();
    topic.questions = 0;
  }
  return topic;
}

}  // namespace qelm::exchange
