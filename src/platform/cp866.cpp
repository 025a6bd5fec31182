#include "platform/cp866.h"

#include <array>
#include <cstring>

namespace qelm::cp866 {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string ToUtf8(std::string_view cp866Text) {
  std::string out;
  AppendUtf8Text(out, cp866Text);
  return out;
}

void AppendUtf8Text(std::string& out, std::string_view cp866Text) {
  AppendGlyphs(out, cp866Text, kUtf8Glyphs);
}

std::string FromUtf8(std::string_view utf8Text) {
  std::string out;
  for (std::size_t i = 0; i < utf8Text.size();) {
    char32_t c = 0;
    const std::size_t len = DecodeUtf8(utf8Text, i, c);
    if (len == 0) {
      ++i;
      continue;
    }
    const int b = FromUnicode(c);
    if (b >= 0) out += static_cast<char>(b);
    i += len;
  }
  return out;
}

namespace {

// The length of a UTF-8 form from its lead byte, by the byte's pattern alone (overlong and
// out-of-range leads included, so that their continuation bytes go with them); 1 for a byte
// that leads none.
std::size_t LeadLength(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

EncodedCharacter EncodeCharacter(std::string_view utf8, std::size_t offset) {
  EncodedCharacter e;
  const auto lead = static_cast<unsigned char>(utf8[offset]);
  if (lead < 0x80) {
    e.character = lead;
    e.length = 1;
    e.bytes = BytesFor(lead);
    return e;
  }
  char32_t c = 0;
  const std::size_t length = DecodeUtf8(utf8, offset, c);
  if (length == 0) {
    // The lead byte and the continuation bytes that do follow it, up to its length.
    const std::size_t want = LeadLength(lead);
    e.length = 1;
    while (e.length < want && offset + e.length < utf8.size() &&
           (static_cast<unsigned char>(utf8[offset + e.length]) & 0xC0) == 0x80) {
      ++e.length;
    }
    e.kind = CharacterKind::InvalidUtf8;
    return e;
  }
  e.character = c;
  e.length = length;
  e.bytes = BytesFor(c);
  if (e.bytes.empty()) {
    e.kind = CharacterKind::NotInCodePage;
  } else if (FromGlyph(c) < 0) {
    e.kind = CharacterKind::Equivalent;
  }
  return e;
}

EncodedText EncodeText(std::string_view utf8, std::string_view refused) {
  EncodedText out;
  AppendEncodedText(out.bytes, out.problems, utf8, refused);
  return out;
}

bool AppendEncodedText(std::string& out, std::vector<EncodingProblem>& problems,
                       std::string_view utf8, std::string_view refused) {
  problems.clear();
  std::array<bool, 256> isRefused{};
  for (const char c : refused) isRefused[static_cast<unsigned char>(c)] = true;
  const std::size_t start = out.size();
  out.resize(start + utf8.size());  // never more bytes than UTF-8 has, but for the equivalents
  char* to = out.data() + start;
  std::size_t index = 0;
  for (std::size_t offset = 0; offset < utf8.size(); ++index) {
    // The printable ASCII and the Cyrillic letters А to я at once; everything else by
    // EncodeCharacter.
    const auto lead = static_cast<unsigned char>(utf8[offset]);
    if (lead >= 0x20 && lead < 0x7F && !isRefused[lead]) {
      *to++ = static_cast<char>(lead);
      ++offset;
      continue;
    }
    if ((lead == 0xD0 || lead == 0xD1) && offset + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[offset + 1]);
      int byte = -1;
      if (lead == 0xD0 && next >= 0x90 && next <= 0xBF) byte = 0x80 + (next - 0x90);  // А to п
      if (lead == 0xD1 && next >= 0x80 && next <= 0x8F) byte = 0xE0 + (next - 0x80);  // р to я
      if (byte >= 0 && !isRefused[static_cast<std::size_t>(byte)]) {
        *to++ = static_cast<char>(byte);
        offset += 2;
        continue;
      }
    }
    const EncodedCharacter e = EncodeCharacter(utf8, offset);
    CharacterKind kind = e.kind;
    for (const char b : e.bytes) {
      if (isRefused[static_cast<unsigned char>(b)]) kind = CharacterKind::RefusedByte;
    }
    if (kind == CharacterKind::Own || kind == CharacterKind::Equivalent) {
      if (e.bytes.size() > e.length) {  // no character gives more bytes than its UTF-8 has
        const std::size_t at = static_cast<std::size_t>(to - out.data());
        out.resize(out.size() + e.bytes.size() - e.length);
        to = out.data() + at;
      }
      std::memcpy(to, e.bytes.data(), e.bytes.size());
      to += e.bytes.size();
    } else {
      problems.push_back({kind, index, offset, e.character});
    }
    offset += e.length;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return problems.empty();
}

}  // namespace qelm::cp866
