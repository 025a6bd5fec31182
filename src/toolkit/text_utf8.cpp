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

void AppendAsUtf8(std::string& out, std::string_view cp866Text) {
  cp866::AppendUtf8Text(out, cp866Text);
}

}  // namespace qelm::toolkit
