// Code page 866 texts written through a writer's table (cli/exchange_cp866.h).
#include "exchange/exchange_cp866.h"

namespace qelm::exchange {

std::size_t AppendWrittenGlyphs(std::string& out, std::string_view cp866Text,
                                const WrittenGlyphs& table) {
  // Written into a buffer of the thread's, kept from text to text, with room for the longest
  // character of each byte and for the eight bytes that each step stores; then appended at once.
  thread_local std::string written;
  const std::size_t room = sizeof(WrittenGlyph) * (cp866Text.size() + 1);
  if (written.size() < room) written.resize(room);
  char* const start = written.data();
  char* end = start;
  for (std::size_t k = 0; k < cp866Text.size(); ++k) {
    const WrittenGlyph& g = table[static_cast<unsigned char>(cp866Text[k])];
    if (g.size == 0) {
      out.append(start, static_cast<std::size_t>(end - start));
      return k;
    }
    std::memcpy(end, &g, sizeof g);
    end += g.size;
  }
  out.append(start, static_cast<std::size_t>(end - start));
  return std::string_view::npos;
}

}  // namespace qelm::exchange
