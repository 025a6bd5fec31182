// Code page 866, the single-byte text of every screen and file of the program.
//
// Source literals are written in UTF-8 and turned into code page 866 bytes at compile time:
//   WriteText(" Существующие темы: "_cp);
// so that the length in bytes of a literal is its width on the screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qelm {

namespace cp866 {

// The Unicode character that each byte shows as on the screen. Bytes below 32 and 127 show as
// the glyphs of a text-mode screen, so that no control byte ever reaches the terminal raw.
inline constexpr std::array<char32_t, 256> kGlyphs = {
    U' ',
    U'\u263A',
    U'\u263B',
    U'\u2665',
    U'\u2666',
    U'\u2663',
    U'\u2660',
    U'\u2022',
    U'\u25D8',
    U'\u25CB',
    U'\u25D9',
    U'\u2642',
    U'\u2640',
    U'\u266A',
    U'\u266B',
    U'\u263C',
    U'\u25BA',
    U'\u25C4',
    U'\u2195',
    U'\u203C',
    U'\u00B6',
    U'\u00A7',
    U'\u25AC',
    U'\u21A8',
    U'\u2191',
    U'\u2193',
    U'\u2192',
    U'\u2190',
    U'\u221F',
    U'\u2194',
    U'\u25B2',
    U'\u25BC',
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'\u2302',
    // 0x80: А to Я
    U'А',
    U'Б',
    U'В',
    U'Г',
    U'Д',
    U'Е',
    U'Ж',
    U'З',
    U'И',
    U'Й',
    U'К',
    U'Л',
    U'М',
    U'Н',
    U'О',
    U'П',
    U'Р',
    U'С',
    U'Т',
    U'У',
    U'Ф',
    U'Х',
    U'Ц',
    U'Ч',
    U'Ш',
    U'Щ',
    U'Ъ',
    U'Ы',
    U'Ь',
    U'Э',
    U'Ю',
    U'Я',
    // 0xA0: а to п
    U'а',
    U'б',
    U'в',
    U'г',
    U'д',
    U'е',
    U'ж',
    U'з',
    U'и',
    U'й',
    U'к',
    U'л',
    U'м',
    U'н',
    U'о',
    U'п',
    // 0xB0: shades and box drawing
    U'░',
    U'▒',
    U'▓',
    U'│',
    U'┤',
    U'╡',
    U'╢',
    U'╖',
    U'╕',
    U'╣',
    U'║',
    U'╗',
    U'╝',
    U'╜',
    U'╛',
    U'┐',
    U'└',
    U'┴',
    U'┬',
    U'├',
    U'─',
    U'┼',
    U'╞',
    U'╟',
    U'╚',
    U'╔',
    U'╩',
    U'╦',
    U'╠',
    U'═',
    U'╬',
    U'╧',
    U'╨',
    U'╤',
    U'╥',
    U'╙',
    U'╘',
    U'╒',
    U'╓',
    U'╫',
    U'╪',
    U'┘',
    U'┌',
    U'█',
    U'▄',
    U'▌',
    U'▐',
    U'▀',
    // 0xE0: р to я
    U'р',
    U'с',
    U'т',
    U'у',
    U'ф',
    U'х',
    U'ц',
    U'ч',
    U'ш',
    U'щ',
    U'ъ',
    U'ы',
    U'ь',
    U'э',
    U'ю',
    U'я',
    // 0xF0
    U'Ё',
    U'ё',
    U'Є',
    U'є',
    U'Ї',
    U'ї',
    U'Ў',
    U'ў',
    U'°',
    U'∙',
    U'·',
    U'√',
    U'№',
    U'¤',
    U'■',
    U'\u00A0',
};

// The code page 866 byte of a Unicode character, or -1 when the code page lacks it. Characters
// below 128 are themselves; the glyphs of the control bytes do not map back to them.
constexpr int FromUnicode(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= U'А' && c <= U'п') return static_cast<int>(c - U'А') + 0x80;
  if (c >= U'р' && c <= U'я') return static_cast<int>(c - U'р') + 0xE0;
  for (int b = 0xB0; b < 0x100; ++b) {
    if (kGlyphs[static_cast<std::size_t>(b)] == c) return b;
  }
  return -1;
}

// The length of the UTF-8 form that starts at s[i], from 1 to 4, or 0 when it is not valid (cut
// short, overlong, a surrogate, past U+10FFFF, a stray continuation byte). The one test of
// UTF-8 of the program: whatever decodes or checks UTF-8 goes through it.
constexpr std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  const std::size_t left = s.size() - i;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const auto tail = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) return left >= 2 && tail(at(1)) ? 2 : 0;
  if (b0 < 0xF0) {
    if (left < 3 || !tail(at(1)) || !tail(at(2))) return 0;
    if (b0 == 0xE0 && at(1) < 0xA0) return 0;   // overlong
    if (b0 == 0xED && at(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (b0 > 0xF4 || left < 4 || !tail(at(1)) || !tail(at(2)) || !tail(at(3))) return 0;
  if (b0 == 0xF0 && at(1) < 0x90) return 0;   // overlong
  if (b0 == 0xF4 && at(1) >= 0x90) return 0;  // past U+10FFFF
  return 4;
}

// Decodes one UTF-8 character at s[i]; returns its length in bytes (0 when it is not valid
// UTF-8, or is cut off) and stores the character.
constexpr std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& out) {
  const std::size_t len = Utf8SequenceLength(s, i);
  if (len == 0) return 0;
  constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<unsigned char>(s[i]) & kLeadBits[len];
  for (std::size_t k = 1; k < len; ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  out = c;
  return len;
}

// A UTF-8 source literal converted to code page 866 while compiling.
template <std::size_t N>
struct Literal {
  char bytes[N]{};
  std::size_t size = 0;
  consteval Literal(const char (&utf8)[N]) {
    const std::string_view s(utf8, N - 1);
    for (std::size_t i = 0; i < s.size();) {
      char32_t c = 0;
      const std::size_t len = DecodeUtf8(s, i, c);
      if (len == 0) throw "invalid UTF-8 in a code page 866 literal";
      const int b = FromUnicode(c);
      if (b < 0) throw "character missing from code page 866";
      bytes[size++] = static_cast<char>(b);
      i += len;
    }
  }
};

// Each byte's screen glyph in UTF-8: one to three bytes, and how many.
struct Utf8Glyph {
  char bytes[3];
  std::uint8_t size;
  static constexpr bool kMayRefuse = false;  // every byte has a glyph
};
constexpr std::array<Utf8Glyph, 256> MakeUtf8Glyphs() {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t b = 0; b < 256; ++b) {
    const char32_t c = kGlyphs[b];
    Utf8Glyph& g = table[b];
    if (c < 0x80) {
      g = {{static_cast<char>(c), 0, 0}, 1};
    } else if (c < 0x800) {
      g = {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}, 2};
    } else {
      g = {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))},
           3};
    }
  }
  return table;
}
inline constexpr std::array<Utf8Glyph, 256> kUtf8Glyphs = MakeUtf8Glyphs();

// --- The one loop from code page text to UTF-8 ---
//
// A text goes through a table of one entry for each byte: the screen glyphs above, or a table of
// a caller's own (the interchange formats' characters, or what a writer writes for each). An
// entry is its bytes, then their number in its last byte; writing a byte stores the whole entry
// at the end of what is written so far and moves the end on by the entry's size. So a text of
// n bytes needs room for GlyphRoom<Entry>(n) bytes: the most bytes of an entry for each byte, and
// one spare byte behind them, which the last store may reach.
template <class Entry>
constexpr std::size_t kMostGlyphBytes = sizeof(Entry) - 1;
template <class Entry>
constexpr std::size_t GlyphRoom(std::size_t n) {
  return kMostGlyphBytes<Entry> * n + 1;
}
template <class Entry>
using GlyphTable = std::array<Entry, 256>;

// What writing a text through a table did: the end of what it wrote, and the offset of the first
// byte whose entry is empty (size 0: a byte the table refuses, where the writing stopped), npos
// when there was none. Only tables whose Entry::kMayRefuse is true have empty entries.
struct GlyphsWritten {
  char* end;
  std::size_t refused;
};

// Writes text through table at `to`, which has room for GlyphRoom<Entry>(text.size()) bytes.
template <class Entry>
inline GlyphsWritten WriteGlyphs(char* to, std::string_view text, const GlyphTable<Entry>& table) {
  static_assert(sizeof(Entry) >= 2 && offsetof(Entry, size) == sizeof(Entry) - 1);
  for (std::size_t k = 0; k < text.size(); ++k) {
    const Entry& g = table[static_cast<unsigned char>(text[k])];
    if constexpr (Entry::kMayRefuse) {
      if (g.size == 0) return {to, k};
    }
    std::memcpy(to, &g, sizeof g);
    to += g.size;
  }
  return {to, std::string_view::npos};
}

// Appends text written through table to out, a piece at a time through a buffer on the stack.
// The offset of the first byte the table refuses (out then holds what comes before it), npos when
// all is written.
template <class Entry>
std::size_t AppendGlyphs(std::string& out, std::string_view text, const GlyphTable<Entry>& table) {
  constexpr std::size_t kPiece = 2048;
  char buffer[GlyphRoom<Entry>(kPiece)];
  for (std::size_t from = 0; from < text.size(); from += kPiece) {
    const GlyphsWritten w = WriteGlyphs(buffer, text.substr(from, kPiece), table);
    out.append(buffer, static_cast<std::size_t>(w.end - buffer));
    if (w.refused != std::string_view::npos) return from + w.refused;
  }
  return std::string_view::npos;
}

// Runtime conversions, for the terminal and for tests.
std::string ToUtf8(std::string_view cp866Text);  // every byte as its screen glyph
void AppendUtf8Text(std::string& out, std::string_view cp866Text);  // the same, appended
std::string FromUtf8(std::string_view utf8Text);  // characters the code page lacks are dropped
inline void AppendGlyphUtf8(std::string& out, std::uint8_t byte) {  // one byte's glyph
  const Utf8Glyph& g = kUtf8Glyphs[byte];
  out.append(g.bytes, g.size);
}
void AppendUtf8(std::string& out, char32_t c);  // any character, up to U+10FFFF

// --- Text from outside: the keyboard, a paste, a UTF-8 file ---

// The byte whose screen glyph is c, the glyphs of the control bytes included (☺ gives 1, ◙ 10,
// ⌂ 127, the no-break space 255); a blank gives 32, not the 0 that shows as one too. -1 when no
// byte shows as c. Control characters show as no byte: U+000A gives -1.
constexpr int FromGlyph(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  if (c >= U'А' && c <= U'п') return static_cast<int>(c - U'А') + 0x80;
  if (c >= U'р' && c <= U'я') return static_cast<int>(c - U'р') + 0xE0;
  if (c < 0x80) return -1;
  for (int b = 1; b < 0x100; ++b) {
    if (b == 0x20) b = 0x7F;  // the printable ASCII and the letters are above
    if (b == 0x80) b = 0xB0;
    if (b == 0xE0) b = 0xF0;
    if (kGlyphs[static_cast<std::size_t>(b)] == c) return b;
  }
  return -1;
}

// The one table of typographic characters that the code page lacks and the plain text that
// stands for each of them, wherever text comes in.
struct TypographicPair {
  char32_t character;
  std::string_view plain;
};
inline constexpr TypographicPair kTypographicEquivalents[] = {
    // Guillemets and the other double quotation marks.
    {U'«', "\""},
    {U'»', "\""},
    {U'„', "\""},
    {U'“', "\""},
    {U'”', "\""},
    // Single quotation marks.
    {U'‘', "'"},
    {U'’', "'"},
    {U'‚', "'"},
    // Em dash, en dash, figure dash, minus sign.
    {U'—', "-"},
    {U'–', "-"},
    {U'‒', "-"},
    {U'−', "-"},
    // The ellipsis: three full stops.
    {U'…', "..."},
};

// The plain form of a typographic character that the code page lacks; empty for any other.
constexpr std::string_view TypographicEquivalent(char32_t c) {
  for (const TypographicPair& pair : kTypographicEquivalents) {
    if (pair.character == c) return pair.plain;
  }
  return {};
}

// Every byte once, so that a byte can be handed out as a one-byte string_view.
inline constexpr std::array<char, 256> kEveryByte = [] {
  std::array<char, 256> bytes{};
  for (std::size_t b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
  return bytes;
}();

// The code page bytes that stand for a character: characters below 128 their own byte, control
// characters included; any other its glyph's byte (FromGlyph), or its typographic equivalent.
// Empty when the code page has neither.
constexpr std::string_view BytesFor(char32_t c) {
  const int b = c < 0x80 ? static_cast<int>(c) : FromGlyph(c);
  if (b >= 0) return std::string_view(kEveryByte.data() + b, 1);
  return TypographicEquivalent(c);
}

// What one character of a UTF-8 text gives.
enum class CharacterKind : std::uint8_t {
  Own,            // a character of the code page: its byte
  Equivalent,     // a typographic character that the code page lacks: its plain form
  NotInCodePage,  // a character with neither
  InvalidUtf8,    // bytes that are no UTF-8 character (a broken, cut-off or overlong form, a
                  // surrogate): a lead byte and the continuation bytes behind it, or one stray byte
  RefusedByte,    // (EncodeText only) a character whose bytes the caller refuses
};

struct EncodedCharacter {
  CharacterKind kind = CharacterKind::Own;
  char32_t character = 0;  // 0 for invalid UTF-8
  std::size_t length = 0;  // the UTF-8 bytes it spans, at least 1
  std::string_view bytes;  // its code page bytes; empty for the two problems
};

// The character that starts at utf8[offset], offset < utf8.size().
EncodedCharacter EncodeCharacter(std::string_view utf8, std::size_t offset);

struct EncodingProblem {
  CharacterKind kind;  // NotInCodePage, InvalidUtf8 or RefusedByte
  std::size_t index;   // the character's number in the text, counted from 0
  std::size_t offset;  // its first byte in the UTF-8 text
  char32_t character;  // 0 for invalid UTF-8
};

struct EncodedText {
  std::string bytes;  // the code page bytes of every character without a problem, in order
  std::vector<EncodingProblem> problems;
};

// A whole UTF-8 text in code page 866, with each character that cannot be taken: one the code
// page lacks, invalid UTF-8, and one whose bytes hold any of refused (the caller's choice, such
// as the line ends and the end-of-file byte "\n\r\x1A").
EncodedText EncodeText(std::string_view utf8, std::string_view refused = {});
// The same, appended to out, for many texts in turn: the code page bytes of every character
// without a problem go to out, the problems to problems (which is cleared first). True when
// every character was taken.
bool AppendEncodedText(std::string& out, std::vector<EncodingProblem>& problems,
                       std::string_view utf8, std::string_view refused = {});

}  // namespace cp866

template <cp866::Literal L>
constexpr std::string_view operator""_cp() {
  return {L.bytes, L.size};
}

}  // namespace qelm
