#include "toolkit/text_utf8.h"

#include <cstdint>
#include <cstring>

#include "platform/cp866.h"

namespace qelm::toolkit {

char* WriteAsUtf8(char* to, std::string_view cp866Text) {
  // Every character is written as the four bytes of its entry in the code page's table of UTF-8
  // glyphs, of which its size is kept.
  for (const char ch : cp866Text) {
    const cp866::Utf8Glyph& g = cp866::kUtf8Glyphs[static_cast<std::uint8_t>(ch)];
    std::memcpy(to, &g, sizeof g);
    to += g.size;
  }
  return to;
}

char* WriteDataAsUtf8(char* to, std::string_view cp866Text) {
  bool tab = false;  // looked at without a branch, which compilers vectorise
  for (const char c : cp866Text) tab |= c == '\t';
  if (!tab) return WriteAsUtf8(to, cp866Text);
  for (std::size_t k = 0; k < cp866Text.size(); ++k) {
    if (cp866Text[k] == '\t') {
      *to++ = '\t';
    } else {
      to = WriteAsUtf8(to, cp866Text.substr(k, 1));
    }
  }
  return to;
}

void AppendDataAsUtf8(std::string& out, std::string_view cp866Text) {
  const std::size_t size = out.size();
  out.resize(size + kMostUtf8Bytes * cp866Text.size() + 1);
  char* end = WriteDataAsUtf8(out.data() + size, cp866Text);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendAsUtf8(std::string& out, std::string_view cp866Text) {
  cp866::AppendUtf8Text(out, cp866Text);
}

}  // namespace qelm::toolkit
