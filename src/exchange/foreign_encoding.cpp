// Encodings told and converted (exchange/foreign_encoding.h).
#include "exchange/foreign_encoding.h"

#include <array>
#include <cstdio>

#include "exchange/exchange.h"
#include "platform/cp866.h"

namespace qelm::exchange {

namespace {

// The characters of bytes 128 to 255 (0: none).
constexpr std::array<char32_t, 128> kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// Indexed by byte minus 128, like the table above. The letters do not follow the alphabet: 0xC1
// gives U+0430, 0xC2 U+0431, but 0xC3 U+0446. No entry is 0, so each high byte is some character
// here, whereas Windows-1251 has a gap at 0x98.
constexpr std::array<char32_t, 128> kKoi8R = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580,
    0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451,
    0x2553, 0x2554, 0x2555, 0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x00A9, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441,
    0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};

// Works for the single-byte encodings alone. Utf8 would fall into the default and be read as code
// page 866, so callers decode UTF-8 themselves before coming here. A result of 0 for a high byte
// means the encoding has no such character.
char32_t CharacterOf(unsigned char b, TopicEncoding encoding) {
  if (b < 0x80) return b;
  switch (encoding) {
    case TopicEncoding::Cp1251:
      return kCp1251[b - 0x80];
    case TopicEncoding::Koi8R:
      return kKoi8R[b - 0x80];
    default:
      return cp866::kGlyphs[b];
  }
}

// How often each Russian letter stands in text, in tenths of a per mille: а to я, then ё.
constexpr std::array<int, 33> kLetterFrequency = {
    801, 159, 454, 170, 298, 845, 94,  165, 735, 121, 349, 440, 321, 670, 1097, 281, 473,
    547, 626, 262, 26,  97,  48,  144, 73,  36,  4,   190, 174, 32,  64,  201,  4,
};

// Capitals are moved onto the small letters by their fixed distance: U+041E becomes U+043E, index
// 14, which gives 1097. Ё lies outside both runs and needs its own test. Anything but a Russian
// letter weighs 0, so pseudographics and signs add nothing to a score.
int FrequencyOf(char32_t c) {
  if (c >= U'А' && c <= U'Я') c += U'а' - U'А';
  if (c >= U'а' && c <= U'я') return kLetterFrequency[c - U'а'];
  if (c == U'ё' || c == U'Ё') return kLetterFrequency[32];
  return 0;
}

// Code page 866 must stay first: GuessEncoding takes index 0 as the score the others have to beat.
// Its array of scores and its loops count on three entries.
constexpr TopicEncoding kScored[] = {TopicEncoding::Cp866, TopicEncoding::Cp1251,
                                     TopicEncoding::Koi8R};

// Whether valid UTF-8 holds a Cyrillic letter (U+0400 to U+04FF: lead byte D0 to D3).
bool HasCyrillicUtf8(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0xD0 && b <= 0xD3 && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      return true;
    }
  }
  return false;
}

// At least four hexadecimal digits, more when the character needs them: U+0451, U+1F600.
std::string CodeOf(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

}  // namespace

std::string_view EncodingName(TopicEncoding encoding) {
  switch (encoding) {
    case TopicEncoding::Utf8:
      return "UTF-8";
    case TopicEncoding::Cp1251:
      return "Windows-1251";
    case TopicEncoding::Koi8R:
      return "KOI8-R";
    default:
      return "code page 866";
  }
}

std::string_view EncodingOption(TopicEncoding encoding) {
  switch (encoding) {
    case TopicEncoding::Utf8:
      return "utf-8";
    case TopicEncoding::Cp1251:
      return "cp1251";
    case TopicEncoding::Koi8R:
      return "koi8-r";
    default:
      return "cp866";
  }
}

// Takes the names EncodingOption gives, and a few spellings more, but not "cp866". The comparison
// is exact, case included, and encoding is left as it was when the result is false.
bool ForeignEncodingOf(std::string_view option, TopicEncoding& encoding) {
  if (option == "utf-8" || option == "utf8") {
    encoding = TopicEncoding::Utf8;
  } else if (option == "cp1251" || option == "windows-1251") {
    encoding = TopicEncoding::Cp1251;
  } else if (option == "koi8-r" || option == "koi8r") {
    encoding = TopicEncoding::Koi8R;
  } else {
    return false;
  }
  return true;
}

TopicEncoding GuessEncoding(std::string_view bytes) {
  std::string_view sample = bytes.substr(0, kEncodingSample);
  // A sample cut from a longer file may end inside a character.
  if (bytes.size() > sample.size()) {
    // Drops the whole run of high bytes at the end, back to the last ASCII byte, since half a
    // character left there would make valid UTF-8 fail the test below.
    while (!sample.empty() && static_cast<unsigned char>(sample.back()) >= 0x80) {
      sample.remove_suffix(1);
    }
  }
  std::size_t high = 0;
  std::array<std::size_t, 128> counts{};
  for (const char c : sample) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      ++high;
      // Counted by byte value, so that scoring looks up 128 values per encoding however long the
      // sample is.
      ++counts[b - 0x80];
    }
  }
  if (high == 0) return TopicEncoding::Cp866;
  // Comes before the test for too few bytes: a single Cyrillic letter, two bytes long, is enough
  // to settle on UTF-8. Valid UTF-8 without such a letter goes on to the scoring.
  if (FindInvalidUtf8(sample) == std::string_view::npos && HasCyrillicUtf8(sample)) {
    return TopicEncoding::Utf8;
  }
  constexpr std::size_t kFewest = 8;
  if (high < kFewest) return TopicEncoding::Cp866;
  std::array<long long, 3> scores{};
  for (std::size_t e = 0; e < 3; ++e) {
    for (std::size_t b = 0; b < 128; ++b) {
      // Eight bytes 0xEE, for example, are "ю" in code page 866 (8 * 64 = 512), "о" in
      // Windows-1251 (8 * 1097 = 8776) and "Н" in KOI8-R (8 * 670 = 5360), so Windows-1251 leads.
      scores[e] += static_cast<long long>(counts[b]) *
                   FrequencyOf(CharacterOf(static_cast<unsigned char>(b + 0x80), kScored[e]));
    }
  }
  std::size_t best = 0;
  for (std::size_t e = 1; e < 3; ++e) {
    if (scores[e] > scores[best]) best = e;
  }
  // Another encoding only when its letters are clearly the likelier text.
  return best != 0 && scores[best] > 2 * scores[0] ? kScored[best] : TopicEncoding::Cp866;
}

std::string ShownText(std::string_view bytes, TopicEncoding encoding) {
  if (encoding == TopicEncoding::Cp866) return cp866::ToUtf8(bytes);
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    char32_t c = 0;
    std::size_t length = 1;
    // Tested before any decoding, so that a line break or another control byte comes out as a
    // visible glyph and not as itself.
    if (b < 0x20 || b == 0x7F) {
      cp866::AppendGlyphUtf8(out, b);
      ++i;
      continue;
    }
    if (encoding == TopicEncoding::Utf8) {
      length = cp866::DecodeUtf8(bytes, i, c);
      // Stepping over one byte keeps the loop moving and tries the next byte as a new start; each
      // byte that fails gives its own U+FFFD.
      if (length == 0) length = 1, c = U'\uFFFD';
    } else {
      c = CharacterOf(b, encoding);
      if (c == 0) c = U'\uFFFD';
    }
    cp866::AppendUtf8(out, c);
    i += length;
  }
  return out;
}

bool ConvertToCp866(std::string_view bytes, TopicEncoding from, std::string& out,
                    std::vector<ConversionProblem>& problems) {
  // Both are emptied first, so a caller may reuse them; bytes must therefore not be a view of out.
  out.clear();
  problems.clear();
  out.reserve(bytes.size());
  std::size_t line = 1, column = 1;
  std::size_t i = 0;
  // Skipped before counting starts, so the first character after the mark is at column 1.
  if (from == TopicEncoding::Utf8 && bytes.starts_with("\xEF\xBB\xBF")) i = 3;
  // Takes line and column as they stand at the call, so it must be called before column moves on.
  const auto problem = [&](std::string what) {
    problems.push_back({line, column, std::move(what)});
  };
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // ASCII is the same in every encoding here. Only LF starts a new line; a CR counts as one more
    // column.
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      if (b == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
      continue;
    }
    char32_t c = 0;
    std::size_t length = 1;
    if (from == TopicEncoding::Utf8) {
      length = cp866::DecodeUtf8(bytes, i, c);
      // Not the end of the work: the loop goes on past a problem, so that one run reports them
      // all.
      if (length == 0) {
        problem(platform::Tr("bytes that are not a UTF-8 character"));
        ++i, ++column;
        continue;
      }
    } else {
      c = CharacterOf(b, from);
      if (c == 0) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", b);
        problem(platform::Fill(platform::Tr("the byte {0}, which is not a character of {1}"),
                               {code, EncodingName(from)}));
        ++i, ++column;
        continue;
      }
    }
    const std::string_view written = cp866::BytesFor(c);
    const auto character = [c] {  // for a problem's words alone
      std::string shown;
      cp866::AppendUtf8(shown, c);
      return shown;
    };
    if (written.empty()) {
      problem(platform::Fill(platform::Tr("'{0}' ({1}), which code page 866 lacks"),
                             {character(), CodeOf(c)}));
    } else if (written.size() == 1 &&
               (written[0] == '\n' || written[0] == '\r' || written[0] == '\x1A')) {
      // Real ASCII bytes 10, 13 and 26 were copied above; here another character would turn into
      // one of them. Byte 26 ends a text file for DOS programs.
      problem(platform::Fill(
          platform::Tr("'{0}' ({1}), which would be byte {2} and break the file's lines"),
          {character(), CodeOf(c), std::to_string(static_cast<unsigned char>(written[0]))}));
    } else {
      out += written;
    }
    // A two-byte UTF-8 letter moves i by 2 but column by 1.
    i += length;
    ++column;
  }
  // After a problem out lacks the characters refused, so it is usable only when this is true.
  return problems.empty();
}

}  // namespace qelm::exchange
