#include "exchange/text_form.h"

#include <algorithm>
#include <cstring>

#include "platform/cp866.h"
#include "platform/text_lines.h"

namespace qelm::exchange {

void AppendTextFormPiece(std::string& out, TextFormState& state, std::string_view text) {
  if (text.empty()) return;
  // The runs of bytes between CRs go through the code page's glyphs into a buffer on the stack,
  // each CR (with an LF behind it) as an LF; the buffer is appended to out before a write that
  // might not fit.
  using cp866::Utf8Glyph;
  constexpr std::size_t kRun = 4096;  // the most bytes of a run written at once
  char buffer[cp866::GlyphRoom<Utf8Glyph>(4 * kRun)];
  char* const full = buffer + sizeof buffer - cp866::GlyphRoom<Utf8Glyph>(kRun);
  char* end = buffer;
  const auto makeRoom = [&] {
    if (end <= full) return;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
    end = buffer;
  };
  out.reserve(out.size() + 2 * text.size());
  const bool afterCr = state.afterCr;
  std::size_t k = 0;
  if (afterCr && text::EndsAfterCr(text[0])) k = 1;  // the LF of a CR LF cut by the pieces
  while (k < text.size()) {
    const void* cr = std::memchr(text.data() + k, '\r', text.size() - k);
    const std::size_t runEnd =
        cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data())
                      : text.size();
    while (k < runEnd) {
      const std::size_t n = std::min(runEnd - k, kRun);
      makeRoom();
      end = cp866::WriteGlyphs(end, text.substr(k, n), cp866::kUtf8Glyphs).end;
      k += n;
    }
    if (k == text.size()) break;
    makeRoom();
    *end++ = '\n';
    ++k;
    if (k < text.size() && text::EndsAfterCr(text[k])) ++k;
  }
  out.append(buffer, static_cast<std::size_t>(end - buffer));
  // What the piece's last bytes leave open.
  const char last = text.back();
  const bool endsCrLf =
      text::EndsAfterCr(last) && (text.size() >= 2 ? text[text.size() - 2] == '\r' : afterCr);
  state.lineOpen = !(last == '\r' || endsCrLf);
  state.afterCr = last == '\r';
}

void FinishTextForm(std::string& out, const TextFormState& state) {
  if (state.lineOpen) out += '\n';
}

void AppendTextForm(std::string& out, std::string_view bytes) {
  TextFormState state;
  AppendTextFormPiece(out, state, text::ReadableText(bytes));
  FinishTextForm(out, state);
}

}  // namespace qelm::exchange
