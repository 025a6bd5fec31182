// Moodle XML written: the quiz's start and end, the category questions and the shortanswer
// questions (cli/moodle_xml.h). Apart from the reader, so that a program that only writes XML
// links nothing of the parser.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/moodle_xml.h"

namespace qelm::cli {

namespace {

// Appends the pieces of a quiz to the caller's string: the start, then categories and questions in
// the caller's order, then the end. Variable text goes in through AppendEscaped, which sorts bytes
// by a class table built at compile time, copies plain runs whole and replaces or refuses the
// rest. The category and question functions return nothing on success, or the reason for a refusal
// after cutting the string back to its former length, so the caller can leave that piece out and
// go on.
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

// The order of the assignments matters: the bytes below 0x20 become controls first, then tab, CR
// and LF get classes of their own. Bytes not named here keep the array's zero, which is kCopy.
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

// Appends text with its special characters as entities, and in answers "*" as "\*". The reason
// when XML cannot carry the text; out then holds part of it.
std::optional<std::string> AppendEscaped(std::string& out, std::string_view text, bool answer,
                                         std::string_view what) {
  const std::array<std::uint8_t, 256>& classes = answer ? kAnswerClasses : kTextClasses;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  // The text from run up to i is examined but not yet appended. For "a<b" the scan stops at 1, "a"
  // is flushed, "&lt;" follows, run and i become 2, and the last flush adds "b".
  const auto flush = [&] { out.append(text.data() + run, i - run); };
  while (i < n) {
    i = SkipCopiedText(bytes, n, i, classes);  // plain characters and Cyrillic at once
    if (i == n) break;
    const char c = text[i];
    switch (classes[bytes[i]]) {
      case kMultibyte: {
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len == 0) return std::string(what) + " is not UTF-8 text";
        // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
        if (len == 3 && c == '\xEF' && text[i + 1] == '\xBF' &&
            (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
          return std::string(what) +
                 " holds a noncharacter (U+FFFE or U+FFFF), which XML cannot carry";
        }
        // The sequence stays in the pending run; continue passes over run = ++i below, which would
        // drop it.
        i += len;
        continue;
      }
      case kLineBreak:
        return std::string(what) + " holds a line break";
      // Tab does not get here, as its class is kCopy. The digits are the two halves of the byte:
      // 0x1B is reported as U+001b.
      case kControl: {
        char hex[3];
        const char* digits = "0123456789abcdef";
        hex[0] = digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        hex[1] = digits[static_cast<unsigned char>(c) & 0xF];
        hex[2] = 0;
        return std::string(what) + " holds the control character U+00" + hex +
               ", which XML cannot carry";
      }
      case kStar:
        flush();
        out += "\\*";
        break;
      default:
        flush();
        switch (c) {
          case '&':
            out += "&amp;";
            break;
          case '<':
            out += "&lt;";
            break;
          case '>':
            out += "&gt;";
            break;
          case '"':
            out += "&quot;";
            break;
          default:
            out += "&apos;";
        }
    }
    run = ++i;
  }
  flush();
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
  // The path is put together apart from out, because AppendEscaped has to see all of it.
  std::string path;
  AppendCategoryPath(path, topicName);
  if (auto refused = AppendEscaped(out, path, false, "the topic name")) {
    out.resize(start);
    return refused;
  }
  out += "</text>\n    </category>\n  </question>\n";
  return std::nullopt;
}

std::optional<std::string> AppendMoodleXmlQuestion(std::string& out, std::string_view title,
                                                   std::string_view text,
                                                   std::span<const std::string_view> answers) {
  // These checks come before anything is appended, so they need no cutting back. One blank answer
  // refuses the whole question; a blank title is let through.
  if (IsBlankText(text)) return "no question text";
  if (answers.empty()) return "no answer";
  for (const std::string_view answer : answers) {
    if (IsBlankText(answer)) return "an empty answer";
  }
  const std::size_t start = out.size();
  // A refusal can come late: when the third answer holds a line break, the title, the question and
  // two answers are already in out, and resize removes them all.
  const auto refuse = [&](std::string reason) {
    out.resize(start);
    return std::optional<std::string>(std::move(reason));
  };
  out += "  <question type=\"shortanswer\">\n    <name>\n      <text>";
  if (auto refused = AppendEscaped(out, title, false, "the title")) return refuse(*refused);
  out += "</text>\n    </name>\n    <questiontext format=\"plain_text\">\n      <text>";
  if (auto refused = AppendEscaped(out, text, false, "the question")) return refuse(*refused);
  // With usecase 0 Moodle compares answers without regard to case.
  out += "</text>\n    </questiontext>\n    <usecase>0</usecase>\n";
  for (const std::string_view answer : answers) {
    // Each answer carries the full mark, so a match with one of them is enough.
    out += "    <answer fraction=\"100\" format=\"plain_text\">\n      <text>";
    // Answers alone use the table with the star; in a title or a question "*" is copied as it is.
    if (auto refused = AppendEscaped(out, answer, true, "an answer")) return refuse(*refused);
    out += "</text>\n    </answer>\n";
  }
  out += "  </question>\n";
  return std::nullopt;
}

}  // namespace qelm::cli
