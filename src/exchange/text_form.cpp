#include "exchange/text_form.h"

#include <cstring>

#include "platform/cp866.h"
#include "platform/text_lines.h"

namespace qelm::exchange {

void AppendTextFormPiece(std::string& out, TextFormState& state, std::string_view text) {
  if (text.empty()) return;
  // Converted through a buffer on the stack: each glyph is stored whole (its bytes and its size
  // behind them) and the end moved on by its size.
  constexpr std::size_t kBuffer = 16 * 1024;
  char buffer[kBuffer];
  char* end = buffer;
  out.reserve(out.size() + 2 * text.size());
  const bool afterCr = state.afterCr;
  std::size_t k = 0;
  if (afterCr && text::EndsAfterCr(text[0])) k = 1;  // the LF of a CR LF cut by the pieces
  for (; k < text.size(); ++k) {
    const char ch = text[k];
    if (ch == '\r') {
      *end++ = '\n';
      if (k + 1 < text.size() && text::EndsAfterCr(text[k + 1])) ++k;
    } else {
      const cp866::Utf8Glyph& g = cp866::kUtf8Glyphs[static_cast<unsigned char>(ch)];
      std::memcpy(end, &g, sizeof g);
      end += g.size;
    }
    if (end > buffer + kBuffer - sizeof(cp866::Utf8Glyph)) {
      out.append(buffer, static_cast<std::size_t>(end - buffer));
      end = buffer;
    }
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
