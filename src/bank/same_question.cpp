#include "bank/same_question.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

namespace {

// Eight bytes at a time, read and written as the machine's words: the first byte of a text is
// the word's lowest.
static_assert(std::endian::native == std::endian::little, "the fold reads words as little-endian");

// Each byte of x that is 0 marked by its top bit, exactly (no carry from byte to byte).
constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t ZeroBytes(std::uint64_t x) {
  return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}
constexpr std::uint64_t BytesOf(std::uint64_t w, unsigned char mask, unsigned char value) {
  return ZeroBytes((w & (kEachByte * mask)) ^ (kEachByte * value));
}
// The bytes that folding changes otherwise than the capitals below, and a few more: 0xF0 to
// 0xF7 (Ё, Є, Ї, Ў and their small letters), the tab and the no-break space.
constexpr std::uint64_t RareBytes(std::uint64_t w) {
  return BytesOf(w, 0xF8, 0xF0) | BytesOf(w, 0xFF, '\t') | BytesOf(w, 0xFF, 0xFF);
}
// The capitals folded eight at a time: A to Z and А to П take 0x20, Р to Я take 0x50
// (kFoldedBytes).
constexpr std::uint64_t FoldCapitals(std::uint64_t w) {
  const std::uint64_t low = w & kLow7;
  const std::uint64_t latin =
      ((low + kEachByte * (0x80 - 'A')) & ~(low + kEachByte * (0x80 - 'Z' - 1)) & ~w & ~kLow7);
  const std::uint64_t first = BytesOf(w, 0xF0, 0x80), second = BytesOf(w, 0xF0, 0x90);
  return w + ((latin | first) >> 7) * 0x20 + (second >> 7) * 0x50;
}
// Sixteen bytes at a time, as a vector of the compiler's (SSE2 on x86-64), where a text is long
// enough: every blank as ' ' and the capitals folded at once, unless a rare byte or two blanks
// side by side stand among them.
constexpr std::size_t kBlock = 16;
using Block = unsigned char __attribute__((vector_size(kBlock)));
constexpr std::uint64_t kFirstByte = 0x80u;
constexpr std::size_t kFoldSlack = 8;
constexpr int kLastByteShift = 63;

// Writes text folded at `to` and returns the end of what it wrote; it may write up to
// kFoldSlack bytes past that end, and needs room for text.size() + kFoldSlack bytes. Sixteen
// bytes (a Block, while sixteen are left), then eight, without a rare byte and without two blanks
// side by side are folded at once (the last few as eight, the rest zeros, which folding leaves
// as they are); the others byte by byte.
char* FoldInto(char* to, std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* table = kFoldedBytes.data();
  const std::size_t n = text.size();
  bool blank = false;  // the last byte written is a blank
  const auto foldByte = [&](unsigned char c) {
    const unsigned char f = table[c];
    const bool isBlank = f == kBlank;
    *to = static_cast<char>(f);
    to += !(isBlank && blank);  // a blank behind a blank is written over
    blank = isBlank;
  };
  std::size_t k = 0;
  for (; k + kBlock <= n; k += kBlock) {
    Block v;
    std::memcpy(&v, in + k, kBlock);
    const auto blanks = reinterpret_cast<Block>((v == kBlank) | (v == '\t') | (v == 0xFF));
    const auto rare = reinterpret_cast<Block>((v & 0xF8) == 0xF0);
    std::uint64_t b[2], r[2];
    std::memcpy(b, &blanks, kBlock);
    std::memcpy(r, &rare, kBlock);
    const std::uint64_t runs = (b[0] & (b[0] >> 8)) | (b[1] & (b[1] >> 8)) |
                               ((b[0] >> kLastByteShift) & b[1]) | (blank ? b[0] : 0);
    if (((r[0] | r[1]) & kEachByte) != 0 || (runs & kEachByte) != 0) {
      for (std::size_t j = k; j < k + kBlock; ++j) foldByte(in[j]);
      continue;
    }
    const auto latin = reinterpret_cast<Block>(static_cast<Block>(v - 'A') < 26);
    const auto first = reinterpret_cast<Block>((v & 0xF0) == 0x80);
    const auto second = reinterpret_cast<Block>((v & 0xF0) == 0x90);
    v = (v & ~blanks) | (blanks & kBlank);
    v += ((latin | first) & 0x20) | (second & 0x50);
    std::memcpy(to, &v, kBlock);
    to += kBlock;
    blank = (b[1] >> kLastByteShift) != 0;
  }
  for (; k < n; k += 8) {
    const std::size_t m = std::min<std::size_t>(8, n - k);
    // A short last piece has zeros behind it: no zero byte is one to change. (Its bytes are read
    // as the eight that end the text, where there are eight.)
    std::uint64_t w = 0;
    if (m == 8) {
      std::memcpy(&w, in + k, 8);
    } else if (n >= 8) {
      std::memcpy(&w, in + n - 8, 8);
      w >>= 8 * (8 - m);
    } else {
      for (std::size_t j = 0; j < m; ++j) w |= std::uint64_t{in[k + j]} << (8 * j);
    }
    const std::uint64_t blanks = BytesOf(w, 0xFF, kBlank);
    if ((RareBytes(w) | (blanks & (blanks >> 8))) == 0 && !(blank && (blanks & kFirstByte))) {
      w = FoldCapitals(w);
      std::memcpy(to, &w, 8);
      to += m;
      blank = m == 8 ? (blanks >> kLastByteShift) != 0 : in[k + m - 1] == kBlank;
      continue;
    }
    for (std::size_t j = k; j < k + m; ++j) foldByte(in[j]);
  }
  return to;
}

}  // namespace

std::size_t AppendFoldedText(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + text.size() + kFoldSlack);
  const char* end = FoldInto(out.data() + start, text);
  out.resize(static_cast<std::size_t>(end - out.data()));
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
  // Room for all of it at once, so that the parts' views stay where they point.
  if (folded.size() < question.size() + answersLine.size() + 2 * kFoldSlack) {
    folded.resize(question.size() + answersLine.size() + 2 * kFoldSlack);
  }
  parts.clear();
  char* const questionStart = folded.data();
  char* const answersStart = FoldInto(questionStart, question);
  parts.push_back(TrimBlanks(
      std::string_view(questionStart, static_cast<std::size_t>(answersStart - questionStart))));
  // The answers line is folded whole: its separators stay where they are, one for one, so that
  // its pieces are those of the line itself, which tell the ones left out (AcceptedAnswers).
  const std::string_view answers(
      answersStart, static_cast<std::size_t>(FoldInto(answersStart, answersLine) - answersStart));
  std::size_t rawFrom = 0, from = 0;
  for (;;) {
    const std::size_t rawEnd =
        std::min(answersLine.find(kAnswerSeparator, rawFrom), answersLine.size());
    const std::size_t end = std::min(answers.find(kAnswerSeparator, from), answers.size());
    const std::string_view raw = answersLine.substr(rawFrom, rawEnd - rawFrom);
    if (!raw.empty() && raw != kNoExtraAnswers)
      parts.push_back(TrimBlanks(answers.substr(from, end - from)));
    if (rawEnd == answersLine.size()) break;
    rawFrom = rawEnd + 1;
    from = end + 1;
  }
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
