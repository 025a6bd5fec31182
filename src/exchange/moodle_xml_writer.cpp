// Moodle XML written: the quiz's start and end, the category questions and the shortanswer
// questions (cli/moodle_xml.h). Apart from the reader, so that a program that only writes XML
// links nothing of the parser.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "exchange/exchange_cp866.h"
#include "exchange/moodle_xml.h"

namespace qelm::exchange {

namespace {

bool IsBlankText(std::string_view s) {
  return TrimExchangeSpace(s).empty();
}

constexpr std::string_view kCdataEnd = "]]>";

// What the writer does with each byte of a text, written inside a CDATA section.
constexpr std::uint8_t kCopy = 0;
constexpr std::uint8_t kStar = 1;  // a wildcard in answers
constexpr std::uint8_t kLineBreak = 2;
constexpr std::uint8_t kControl = 3;
constexpr std::uint8_t kMultibyte = 4;

constexpr std::array<std::uint8_t, 256> Classes(bool answer) {
  std::array<std::uint8_t, 256> classes{};
  classes.fill(kCopy);
  for (std::size_t b = 0; b < 0x20; ++b) classes[b] = kControl;
  classes[0x7F] = kControl;
  classes['\r'] = classes['\n'] = kLineBreak;
  if (answer) classes['*'] = kStar;
  for (std::size_t b = 0x80; b < 0x100; ++b) classes[b] = kMultibyte;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kTextClasses = Classes(false);
constexpr std::array<std::uint8_t, 256> kAnswerClasses = Classes(true);

// U+FFFE and U+FFFF (EF BF BE, EF BF BF), in the 3-byte sequence at s[i].
constexpr bool IsNoncharacter(std::string_view s, std::size_t i) {
  return s[i] == '\xEF' && s[i + 1] == '\xBF' && (s[i + 2] == '\xBE' || s[i + 2] == '\xBF');
}

constexpr std::string_view kEscapedStar = "\\*";

// What the writer writes for one character, given in UTF-8: the character, "\*", or nothing when
// it cannot be written (a control character, a line break, a noncharacter, what is not UTF-8).
constexpr WrittenGlyph XmlCharacter(std::string_view c, bool answer) {
  WrittenGlyph written;
  std::string_view bytes = c;
  switch ((answer ? kAnswerClasses : kTextClasses)[static_cast<unsigned char>(c[0])]) {
    case kLineBreak:
    case kControl:
      return written;
    case kMultibyte:
      if (Utf8SequenceLength(c, 0) != c.size() || (c.size() == 3 && IsNoncharacter(c, 0))) {
        return written;
      }
      break;
    case kStar:
      bytes = kEscapedStar;
      break;
    default:
      break;
  }
  for (const char b : bytes) written.bytes[written.size++] = b;
  return written;
}

// The same for each byte of a topic's text in code page 866.
constexpr WrittenGlyphs kCp866Text =
    MakeWrittenGlyphs([](std::string_view c) { return XmlCharacter(c, false); });
constexpr WrittenGlyphs kCp866Answer =
    MakeWrittenGlyphs([](std::string_view c) { return XmlCharacter(c, true); });

// Appends text as it stands, and in answers "*" as "\*". The reason when XML cannot carry the
// text; out then holds part of it.
std::optional<std::string> AppendEscaped(std::string& out, Utf8Text utf8, bool answer,
                                         std::string_view what) {
  const std::string_view text = utf8.bytes;
  const std::array<std::uint8_t, 256>& classes = answer ? kAnswerClasses : kTextClasses;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  const auto flush = [&] { out.append(text.data() + run, i - run); };
  while (i < n) {
    i = SkipCopiedText(bytes, n, i, classes);  // plain characters and Cyrillic at once
    if (i == n) break;
    switch (classes[bytes[i]]) {
      case kMultibyte: {
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len == 0) return Reason(N_("{0} is not UTF-8 text"), what);
        if (len == 3 && IsNoncharacter(text, i)) {
          return Reason(N_("{0} holds a noncharacter (U+FFFE or U+FFFF), which XML cannot carry"),
                        what);
        }
        i += len;
        continue;
      }
      case kLineBreak:
        return Reason(N_("{0} holds a line break"), what);
      case kControl:
        return ControlCharacterReason(what, text[i]);
      default: {  // the wildcard
        flush();
        out += kEscapedStar;
      }
    }
    run = ++i;
  }
  flush();
  return std::nullopt;
}

std::optional<std::string> AppendEscaped(std::string& out, Cp866Text text, bool answer,
                                         std::string_view what) {
  const std::size_t k = AppendWrittenGlyphs(out, text.bytes, answer ? kCp866Answer : kCp866Text);
  if (k == std::string_view::npos) return std::nullopt;
  // Refused for the reason that the character gives in UTF-8.
  std::string ignored;
  return AppendEscaped(ignored, Utf8Text{ExchangeGlyph(text.bytes[k])}, answer, what);
}

// Appends "<text>", the text in a CDATA section, and "</text>": its characters as they stand,
// which every XML reader hands over in one piece, blanks and all. A "]]>" in it ends one section
// and begins the next between its "]]" and its ">".
template <class Text>
std::optional<std::string> AppendText(std::string& out, Text text, bool answer,
                                      std::string_view what) {
  out += "<text><![CDATA[";
  const std::size_t from = out.size();
  if (auto refused = AppendEscaped(out, text, answer, what)) return refused;
  // ASCII stands for itself in the code page too: the text has "]]>" where its output has.
  if (text.bytes.find(kCdataEnd) != std::string_view::npos) {
    std::string split;
    std::size_t at = from;
    for (std::size_t end; (end = out.find(kCdataEnd, at)) != std::string::npos; at = end + 2) {
      split.append(out, at, end + 2 - at);
      split += "]]><![CDATA[";
    }
    split.append(out, at);
    out.resize(from);
    out += split;
  }
  out += "]]></text>";
  return std::nullopt;
}

template <class Text>
std::optional<std::string> AppendQuestion(std::string& out, std::string_view title, Text text,
                                          std::span<const std::string_view> answers) {
  if (IsBlankText(text.bytes)) return platform::Tr("no question text");
  if (answers.empty()) return platform::Tr("no answer");
  for (const std::string_view answer : answers) {
    if (IsBlankText(answer)) return platform::Tr("an empty answer");
  }
  const std::size_t start = out.size();
  const auto refuse = [&](std::string reason) {
    out.resize(start);
    return std::optional<std::string>(std::move(reason));
  };
  out += "  <question type=\"shortanswer\">\n    <name>\n      ";
  if (auto refused = AppendText(out, Text{title}, false, N_("the title"))) return refuse(*refused);
  out += "\n    </name>\n    <questiontext format=\"plain_text\">\n      ";
  if (auto refused = AppendText(out, text, false, N_("the question"))) return refuse(*refused);
  out += "\n    </questiontext>\n    <usecase>0</usecase>\n";
  for (const std::string_view answer : answers) {
    out += "    <answer fraction=\"100\" format=\"plain_text\">\n      ";
    if (auto refused = AppendText(out, Text{answer}, true, N_("an answer")))
      return refuse(*refused);
    out += "\n    </answer>\n";
  }
  out += "  </question>\n";
  return std::nullopt;
}

}  // namespace

void AppendMoodleXmlStart(std::string& out) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n";
}

void AppendMoodleXmlEnd(std::string& out) {
  out += "</quiz>\n";
}

std::optional<std::string> AppendMoodleXmlCategory(std::string& out, std::string_view topicName) {
  const std::size_t start = out.size();
  out += "  <question type=\"category\">\n    <category>\n      ";
  std::string path;
  AppendCategoryPath(path, topicName);
  if (auto refused = AppendText(out, Utf8Text{path}, false, N_("the topic name"))) {
    out.resize(start);
    return refused;
  }
  out += "\n    </category>\n  </question>\n";
  return std::nullopt;
}

std::optional<std::string> AppendMoodleXmlQuestion(std::string& out, std::string_view title,
                                                   std::string_view text,
                                                   std::span<const std::string_view> answers) {
  return AppendQuestion(out, title, Utf8Text{text}, answers);
}

std::optional<std::string> AppendMoodleXmlQuestionCp866(std::string& out, std::string_view title,
                                                        std::string_view text,
                                                        std::span<const std::string_view> answers) {
  return AppendQuestion(out, title, Cp866Text{text}, answers);
}

}  // namespace qelm::exchange
