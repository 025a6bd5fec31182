#include "bank/same_question.h"

#include <algorithm>

#include "bank/topic_format.h"

namespace qelm::bank {

namespace {

constexpr unsigned char kBlank = ' ';

constexpr std::array<unsigned char, 256> MakeFoldedBytes() {
  std::array<unsigned char, 256> fold{};
  for (std::size_t b = 0; b < 256; ++b) fold[b] = static_cast<unsigned char>(b);
  for (unsigned char c = 'A'; c <= 'Z'; ++c) fold[c] = static_cast<unsigned char>(c - 'A' + 'a');
  for (std::size_t b = 0x80; b < 0x90; ++b) fold[b] = static_cast<unsigned char>(b + 0x20);  // А-П
  for (std::size_t b = 0x90; b < 0xA0; ++b) fold[b] = static_cast<unsigned char>(b + 0x50);  // Р-Я
  fold[0xF0] = 0xA5;  // Ё as е
  fold[0xF1] = 0xA5;  // ё as е
  fold[0xF2] = 0xF3;  // Є
  fold[0xF4] = 0xF5;  // Ї
  fold[0xF6] = 0xF7;  // Ў
  fold['\t'] = kBlank;
  fold[0xFF] = kBlank;  // the no-break space
  return fold;
}

std::string_view TrimBlanks(std::string_view folded) {
  while (!folded.empty() && folded.front() == kBlank) folded.remove_prefix(1);
  while (!folded.empty() && folded.back() == kBlank) folded.remove_suffix(1);
  return folded;
}

void AppendSized(std::string& key, std::string_view part) {
  // The size in front of each part keeps "ab" + "c" apart from "a" + "bc".
  const std::size_t n = part.size();
  for (int shift = 0; shift < 32; shift += 8) key += static_cast<char>((n >> shift) & 0xFF);
  key += part;
}

}  // namespace

const std::array<unsigned char, 256> kFoldedBytes = MakeFoldedBytes();

std::size_t AppendFoldedText(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* to = out.data() + start;
  bool blank = false;
  for (const char c : text) {
    const unsigned char f = kFoldedBytes[static_cast<unsigned char>(c)];
    if (f == kBlank && blank) continue;
    blank = f == kBlank;
    *to++ = static_cast<char>(f);
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out.size() - start;
}

std::string FoldText(std::string_view text) {
  std::string folded;
  AppendFoldedText(folded, text);
  return folded;
}

std::string FoldTextMapped(std::string_view text, std::vector<std::size_t>& starts,
                           std::vector<std::size_t>& ends) {
  std::string folded;
  starts.clear();
  ends.clear();
  for (std::size_t k = 0; k < text.size(); ++k) {
    const unsigned char f = kFoldedBytes[static_cast<unsigned char>(text[k])];
    if (f == kBlank && !folded.empty() && folded.back() == static_cast<char>(kBlank)) {
      ends.back() = k + 1;  // the run of blanks grows
      continue;
    }
    folded += static_cast<char>(f);
    starts.push_back(k);
    ends.push_back(k + 1);
  }
  return folded;
}

void FoldQuestionParts(std::string_view question, std::string_view answersLine, std::string& folded,
                       std::vector<std::string_view>& parts) {
  folded.clear();
  thread_local std::vector<std::string_view> accepted;
  thread_local std::vector<std::pair<std::size_t, std::size_t>> spans;
  AcceptedAnswers(answersLine, accepted);
  spans.clear();
  const auto take = [&](std::string_view text) {
    const std::size_t start = folded.size();
    AppendFoldedText(folded, text);
    const std::string_view part = TrimBlanks(std::string_view(folded).substr(start));
    spans.emplace_back(static_cast<std::size_t>(part.data() - folded.data()), part.size());
  };
  take(question);
  for (const std::string_view answer : accepted) take(answer);
  parts.clear();
  for (const auto& [start, size] : spans)
    parts.push_back(std::string_view(folded).substr(start, size));
}

void QuestionKey(std::string_view question, std::string_view answersLine, std::string& key) {
  thread_local std::string folded;
  thread_local std::vector<std::string_view> parts;
  FoldQuestionParts(question, answersLine, folded, parts);
  key.clear();
  AppendSized(key, parts[0]);
  // The answers as a set: in any order, each once.
  std::sort(parts.begin() + 1, parts.end());
  const auto end = std::unique(parts.begin() + 1, parts.end());
  for (auto it = parts.begin() + 1; it != end; ++it) AppendSized(key, *it);
}

std::string QuestionKey(std::string_view question, std::string_view answersLine) {
  std::string key;
  QuestionKey(question, answersLine, key);
  return key;
}

bool SameQuestion(std::string_view question1, std::string_view answersLine1,
                  std::string_view question2, std::string_view answersLine2) {
  return QuestionKey(question1, answersLine1) == QuestionKey(question2, answersLine2);
}

}  // namespace qelm::bank
