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

// What the writer does with each byte of a text.
constexpr std::uint8_t kCopy = 0;
constexpr std::uint8_t kEntity = 1;  // & < > " '
constexpr std::uint8_t kStar = 2;    // a wildcard in answers
constexpr std::uint8_t kLineBreak = 3;
constexpr std::uint8_t kControl = 4;
constexpr std::uint8_t kMultibyte = 5;

constexpr std::array<std::uint8_t, 256> Classes(bool answer) {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t b = 0; b < 0x20; ++b) classes[b] = kControl;
  classes['\t'] = kCopy;
  classes['\r'] = classes['\n'] = kLineBreak;
  for (const char c : std::string_view("&<>\"'")) classes[static_cast<unsigned char>(c)] = kEntity;
  if (answer) classes['*'] = kStar;
  for (std::size_t b = 0x80; b < 0x100; ++b) classes[b] = kMultibyte;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kTextClasses = Classes(false);
constexpr std::array<std::uint8_t, 256> kAnswerClasses = Classes(true);

// The entity of a character that XML writes as one.
constexpr std::string_view EntityOf(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return "&apos;";
  }
}

// U+FFFE and U+FFFF (EF BF BE, EF BF BF), in the 3-byte sequence at s[i].
constexpr bool IsNoncharacter(std::string_view s, std::size_t i) {
  return s[i] == '\xEF' && s[i + 1] == '\xBF' && (s[i + 2] == '\xBE' || s[i + 2] == '\xBF');
}

constexpr std::string_view kEscapedStar = "\\*";

// What the writer writes for one character, given in UTF-8: the character, its entity, "\*", or
// nothing when it cannot be written (a control character, a line break, a noncharacter, what is
// not UTF-8).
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
    case kEntity:
      bytes = EntityOf(c[0]);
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

// Appends text with its special characters as entities, and in answers "*" as "\*". The reason
// when XML cannot carry the text; out then holds part of it.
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
    const char c = text[i];
    switch (classes[bytes[i]]) {
      case kMultibyte: {
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len == 0) return std::string(what) + " is not UTF-8 text";
        if (len == 3 && IsNoncharacter(text, i)) {
          return std::string(what) +
                 " holds a noncharacter (U+FFFE or U+FFFF), which XML cannot carry";
        }
        i += len;
        continue;
      }
      case kLineBreak:
        return std::string(what) + " holds a line break";
      case kControl: {
        char hex[3];
        const char* digits = "0123456789abcdef";
        hex[0] = digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        hex[1] = digits[static_cast<unsigned char>(c) & 0xF];
        hex[2] = 0;
        return std::string(what) + " holds the control character U+00" + hex +
               ", which XML cannot carry";
      }
      default: {  // an entity, or the wildcard
        flush();
        const WrittenGlyph escaped = XmlCharacter(text.substr(i, 1), answer);
        out.append(escaped.bytes, escaped.size);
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

template <class Text>
std::optional<std::string> AppendQuestion(std::string& out, std::string_view title, Text text,
                                          std::span<const std::string_view> answers) {
  if (IsBlankText(text.bytes)) return "no question text";
  if (answers.empty()) return "no answer";
  for (const std::string_view answer : answers) {
    if (IsBlankText(answer)) return "an empty answer";
  }
  const std::size_t start = out.size();
  const auto refuse = [&](std::string reason) {
    out.resize(start);
    return std::optional<std::string>(std::move(reason));
  };
  out += "  <question type=\"shortanswer\">\n    <name>\n      <text>";
  if (auto refused = AppendEscaped(out, Text{title}, false, "the title")) {
    return refuse(*refused);
  }
  out += "</text>\n    </name>\n    <questiontext format=\"plain_text\">\n      <text>";
  if (auto refused = AppendEscaped(out, text, false, "the question")) return refuse(*refused);
  out += "</text>\n    </questiontext>\n    <usecase>0</usecase>\n";
  for (const std::string_view answer : answers) {
    out += "    <answer fraction=\"100\" format=\"plain_text\">\n      <text>";
    if (auto refused = AppendEscaped(out, Text{answer}, true, "an answer")) {
      return refuse(*refused);
    }
    out += "</text>\n    </answer>\n";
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
  out += "  <question type=\"category\">\n    <category>\n      <text>";
  std::string path;
  AppendCategoryPath(path, topicName);
  if (auto refused = AppendEscaped(out, Utf8Text{path}, false, "the topic name")) {
    out.resize(start);
    return refused;
  }
  out += "</text>\n    </category>\n  </question>\n";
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
