// GIFT written: the category lines and the short-answer questions (cli/gift.h). Apart from the
// reader, so that a program that only writes GIFT links nothing of the reading.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "exchange/exchange_cp866.h"
#include "exchange/gift.h"

namespace qelm::exchange {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kPlainTag = "[plain]";

// --- Writing ---

// What the writer does with each byte of a text.
constexpr std::uint8_t kCopy = 0;
constexpr std::uint8_t kEscape = 1;
constexpr std::uint8_t kLineBreak = 2;
constexpr std::uint8_t kMultibyte = 3;
constexpr std::uint8_t kControl = 4;

constexpr std::array<std::uint8_t, 256> Classes(bool answer) {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t b = 0; b < 0x20; ++b) classes[b] = kControl;
  classes[0x7F] = kControl;
  for (std::size_t b = 0x80; b < 0x100; ++b) classes[b] = kMultibyte;
  for (const char c : std::string_view("\\~=#{}:"))
    classes[static_cast<unsigned char>(c)] = kEscape;
  if (answer) classes['*'] = kEscape;
  classes['\r'] = classes['\n'] = kLineBreak;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kTextClasses = Classes(false);
constexpr std::array<std::uint8_t, 256> kAnswerClasses = Classes(true);

// What the writer writes for one character, given in UTF-8: the character, the character behind
// a backslash, or nothing when it cannot be written (a line break, a control character, what is
// not UTF-8).
constexpr WrittenGlyph GiftCharacter(std::string_view c, bool answer) {
  WrittenGlyph written;
  switch ((answer ? kAnswerClasses : kTextClasses)[static_cast<unsigned char>(c[0])]) {
    case kLineBreak:
    case kControl:
      return written;
    case kMultibyte:
      if (Utf8SequenceLength(c, 0) != c.size()) return written;
      break;
    case kEscape:
      written.bytes[written.size++] = '\\';
      break;
    case kCopy:
      break;
  }
  for (const char b : c) written.bytes[written.size++] = b;
  return written;
}

// The same for each byte of a topic's text in code page 866.
constexpr WrittenGlyphs kCp866Text =
    MakeWrittenGlyphs([](std::string_view c) { return GiftCharacter(c, false); });
constexpr WrittenGlyphs kCp866Answer =
    MakeWrittenGlyphs([](std::string_view c) { return GiftCharacter(c, true); });

// Appends text with a backslash before each character that GIFT escapes. The reason when the
// text cannot be written; out then holds part of it.
std::optional<std::string> AppendEscaped(std::string& out, Utf8Text utf8, bool answer,
                                         std::string_view what) {
  const std::string_view text = utf8.bytes;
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
        if (len == 0) return Reason(N_("{0} is not UTF-8 text"), what);
        i += len;
        continue;
      }
      case kLineBreak:
        return Reason(N_("{0} holds a line break"), what);
      case kControl:
        return ControlCharacterReason(what, text[i]);
      default: {
        out.append(text.data() + run, i - run);
        const WrittenGlyph escaped = GiftCharacter(text.substr(i, 1), answer);
        out.append(escaped.bytes, escaped.size);
        run = ++i;
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
  return std::nullopt;
}

std::optional<std::string> AppendEscaped(std::string& out, Cp866Text text, bool answer,
                                         std::string_view what) {
  const std::size_t k = AppendWrittenGlyphs(out, text.bytes, answer ? kCp866Answer : kCp866Text);
  if (k == npos) return std::nullopt;
  // Refused for the reason that the character gives in UTF-8.
  std::string ignored;
  return AppendEscaped(ignored, Utf8Text{ExchangeGlyph(text.bytes[k])}, answer, what);
}

template <class Text>
std::optional<std::string> AppendQuestion(std::string& out, std::string_view title, Text text,
                                          std::span<const std::string_view> answers) {
  if (TrimExchangeSpace(text.bytes).empty()) return platform::Tr("no question text");
  if (answers.empty()) return platform::Tr("no answer");
  for (const std::string_view answer : answers) {
    if (TrimExchangeSpace(answer).empty()) return platform::Tr("an empty answer");
    if (answer.find("->") != npos) {
      return platform::Tr("an answer containing '->', which GIFT reads as a matching question");
    }
  }
  const std::size_t start = out.size();
  const auto refuse = [&](std::string reason) {
    out.resize(start);
    return std::optional<std::string>(std::move(reason));
  };
  if (!title.empty()) {
    out += "::";
    if (auto refused = AppendEscaped(out, Text{title}, false, N_("the title"))) {
      return refuse(*refused);
    }
    out += "::";
  }
  // Every question text is marked plain, as the bank's texts are: no reader takes it for HTML,
  // a format tag, a comment or the byte-order mark of the file.
  out += kPlainTag;
  if (auto refused = AppendEscaped(out, text, false, N_("the question"))) return refuse(*refused);
  out += '{';
  for (std::size_t k = 0; k < answers.size(); ++k) {
    out += k == 0 ? "=%100%" : " =%100%";
    // An answer that begins with a format tag is marked plain, for the tag to stay its own.
    if (FormatTagLength(TrimExchangeSpace(answers[k])) > 0) out += kPlainTag;
    if (auto refused = AppendEscaped(out, Text{answers[k]}, true, N_("an answer"))) {
      return refuse(*refused);
    }
  }
  out += "}\n\n";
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
    return Reason(N_("{0} is not UTF-8 text"), N_("the topic name"));
  }
  if (path.find_first_of("\r\n") != npos) {
    out.resize(start);
    return Reason(N_("{0} holds a line break"), N_("the topic name"));
  }
  if (const std::size_t control = FindControlCharacter(path); control != npos) {
    out.resize(start);
    return ControlCharacterReason(N_("the topic name"), path[control]);
  }
  out += path;
  out += "\n\n";
  return std::nullopt;
}

std::optional<std::string> AppendGiftQuestion(std::string& out, std::string_view title,
                                              std::string_view text,
                                              std::span<const std::string_view> answers) {
  return AppendQuestion(out, title, Utf8Text{text}, answers);
}

std::optional<std::string> AppendGiftQuestionCp866(std::string& out, std::string_view title,
                                                   std::string_view text,
                                                   std::span<const std::string_view> answers) {
  return AppendQuestion(out, title, Cp866Text{text}, answers);
}

}  // namespace qelm::exchange
