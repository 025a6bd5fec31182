/*
 * Splits text held in memory into lines and scans it for control bytes, giving back indexes,
 * counts or views into the caller's bytes rather than copies. CountLines and LineReader::Next both
 * find a line's end through LineTextEnd and step over it by the same rule, so their counts agree.
 * Neither looks for a byte 26, so the text must have gone through ReadableText first.
 */
#include "platform/text_lines.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelm::text {

std::string_view ReadableText(std::string_view bytes) {
  const void* mark = std::memchr(bytes.data(), kEndOfText, bytes.size());
  if (mark == nullptr) return bytes;
  return bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(mark) - bytes.data()));
}

std::size_t LineTextEnd(std::string_view text, std::size_t from) {
  // Without this, a start beyond the end would wrap the unsigned length given to memchr.
  if (from >= text.size()) return text.size();
  const void* cr = std::memchr(text.data() + from, '\r', text.size() - from);
  return cr == nullptr ? text.size()
                       : static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
}

std::size_t CountLines(std::string_view readable) {
  std::size_t lines = 0;
  for (std::size_t from = 0; from < readable.size();) {
    const std::size_t end = LineTextEnd(readable, from);
    ++lines;
    if (end == readable.size()) break;
    from = end + 1;
    // For "a\r\n", end is 1 and from becomes 2, then 3, the size: one line.
    if (from < readable.size() && EndsAfterCr(readable[from])) ++from;
  }
  return lines;
}

std::size_t FindControlByte(std::string_view text, std::size_t from) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: max(b, 31) == 31 exactly for the bytes below 32.
  const __m128i below32 = _mm_set1_epi8(31), del = _mm_set1_epi8(127);
  for (; from + 16 <= text.size(); from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    // The maximum is unsigned, so bytes from 128 up are not taken for negative numbers below 32.
    const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(v, below32), below32);
    const int mask = _mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, del)));
    // Bit k stands for byte from + k, so the lowest set bit is the first hit.
    if (mask != 0)
      return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#else
  // Eight bytes at a time, while none of them is below 32 or is 127.
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  for (; from + 8 <= text.size(); from += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + from, 8);
    const std::uint64_t x = w ^ (127 * kOnes);
    // A borrow may also flag the byte above a real hit, so this tells only that the word holds
    // one; the loop below finds where.
    if ((((w - 32 * kOnes) & ~w) | ((x - kOnes) & ~x)) & kHighs) break;
  }
#endif
  for (; from < text.size(); ++from) {
    const auto b = static_cast<unsigned char>(text[from]);
    if (b < 32 || b == 127) break;
  }
  return from;
}

LineEndCounts CountLineEnds(std::string_view text) {
  LineEndCounts counts;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Each of sixteen byte lanes counts its matches by subtracting the all-ones of a match; the
  // lanes are summed before any of them can overflow.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  const auto sum = [&](__m128i lanes) {
    // Adds each group of eight lanes into one half, at most 8 * 255 = 2040.
    const __m128i halves = _mm_sad_epu8(lanes, zero);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si32(halves)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
  };
  while (i + 16 <= text.size()) {
    __m128i crLanes = zero, lfLanes = zero;
    // A lane grows by at most 1 a round, so 255 rounds just fit a byte.
    for (int round = 0; round < 255 && i + 16 <= text.size(); ++round, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      crLanes = _mm_sub_epi8(crLanes, _mm_cmpeq_epi8(v, cr));
      lfLanes = _mm_sub_epi8(lfLanes, _mm_cmpeq_epi8(v, lf));
    }
    counts.crs += sum(crLanes);
    counts.lfs += sum(lfLanes);
  }
#endif
  for (; i < text.size(); ++i) {
    counts.crs += text[i] == '\r' ? 1 : 0;
    counts.lfs += text[i] == '\n' ? 1 : 0;
  }
  return counts;
}

bool LineReader::Next(Line& line) {
  if (pos_ >= text_.size()) return false;
  const std::size_t end = LineTextEnd(text_, pos_);
  line.text = text_.substr(pos_, end - pos_);
  line.offset = pos_;
  line.number = ++number_;
  if (end == text_.size()) {
    line.ending = LineEnding::None;
    pos_ = end;
  } else if (end + 1 < text_.size() && EndsAfterCr(text_[end + 1])) {
    line.ending = LineEnding::CrLf;
    pos_ = end + 2;
  } else {
    // In "a\r\rb" the second CR therefore ends an empty line of its own.
    line.ending = LineEnding::Cr;
    pos_ = end + 1;
  }
  return true;
}

}  // namespace qelm::text
