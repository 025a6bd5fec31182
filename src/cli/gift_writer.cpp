// GIFT written: the category lines and the short-answer questions (cli/gift.h). Apart from the
// reader, so that a program that only writes GIFT links nothing of the reading.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/gift.h"

namespace qelm::cli {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// --- Writing ---

// What the writer does with each byte of a text.
constexpr std::uint8_t kCopy = 0;
constexpr std::uint8_t kEscape = 1;
constexpr std::uint8_t kLineBreak = 2;
constexpr std::uint8_t kMultibyte = 3;

constexpr std::array<std::uint8_t, 256> Classes(bool answer) {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t b = 0x80; b < 0x100; ++b) classes[b] = kMultibyte;
  for (const char c : std::string_view("\\~=#{}:"))
    classes[static_cast<unsigned char>(c)] = kEscape;
  if (answer) classes['*'] = kEscape;
  classes['\r'] = classes['\n'] = kLineBreak;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kTextClasses = Classes(false);
constexpr std::array<std::uint8_t, 256> kAnswerClasses = Classes(true);

// Appends text with a backslash before each character that GIFT escapes. The reason when the
// text cannot be written; out then holds part of it.
std::optional<std::string> AppendEscaped(std::string& out, std::string_view text, bool answer,
                                         std::string_view what) {
  const std::array<std::uint8_t, 256>& classes = answer ? kAnswerClasses : kTextClasses;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    i = SkipCopiedText(bytes, n, i, classes);  // plain characters and Cyrillic at once
    if (i == n) break;
    switch (classes[bytes[i]]) {
      case kMultibyte: {
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len == 0) return std::string(what) + " is not UTF-8 text";
        i += len;
        continue;
      }
      case kLineBreak:
        return std::string(what) + " holds a line break";
      default:
        out.append(text.data() + run, i - run);
        out += '\\';
        run = i++;
    }
  }
  out.append(text.data() + run, text.size() - run);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> AppendGiftCategory(std::string& out, std::string_view topicName) {
  const std::size_t start = out.size();
  out += "$CATEGORY: ";
  std::string path;
  AppendCategoryPath(path, topicName);
  // The category line is read as it stands: nothing but its line breaks and its UTF-8 to check.
  if (FindInvalidUtf8(path) != npos) {
    out.resize(start);
    return "the topic name is not UTF-8 text";
  }
  if (path.find_first_of("\r\n") != npos) {
    out.resize(start);
    return "the topic name holds a line break";
  }
  out += path;
  out += "\n\n";
  return std::nullopt;
}

std::optional<std::string> AppendGiftQuestion(std::string& out, std::string_view title,
                                              std::string_view text,
                                              std::span<const std::string_view> answers) {
  if (TrimExchangeSpace(text).empty()) return "no question text";
  if (answers.empty()) return "no answer";
  for (const std::string_view answer : answers) {
    if (TrimExchangeSpace(answer).empty()) return "an empty answer";
    if (answer.find("->") != npos) {
      return "an answer containing '->', which GIFT reads as a matching question";
    }
  }
  const std::size_t start = out.size();
  const auto refuse = [&](std::string reason) {
    out.resize(start);
    return std::optional<std::string>(std::move(reason));
  };
  if (!title.empty()) {
    out += "::";
    if (auto refused = AppendEscaped(out, title, false, "the title")) return refuse(*refused);
    out += "::";
  }
  // A text that would read as a format tag or, at the start of a line, as a comment or as the
  // byte-order mark of the file.
  const std::string_view lead =
      text.substr(std::min(text.size(), text.find_first_not_of(" \t\v\f")));
  if (lead.substr(0, 1) == "[" ||
      (title.empty() && (lead.substr(0, 2) == "//" || lead.substr(0, 3) == "\xEF\xBB\xBF"))) {
    out += "[plain]";
  }
  if (auto refused = AppendEscaped(out, text, false, "the question")) return refuse(*refused);
  out += '{';
  for (std::size_t k = 0; k < answers.size(); ++k) {
    out += k == 0 ? "=%100%" : " =%100%";
    if (auto refused = AppendEscaped(out, answers[k], true, "an answer")) return refuse(*refused);
  }
  out += "}\n\n";
  return std::nullopt;
}

}  // namespace qelm::cli
