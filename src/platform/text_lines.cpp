#include "platform/text_lines.h"

#include <cstring>

namespace qelm::text {

std::string_view ReadableText(std::string_view bytes) {
  const void* mark = std::memchr(bytes.data(), kEndOfText, bytes.size());
  if (mark == nullptr) return bytes;
  return bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(mark) - bytes.data()));
}

std::size_t LineTextEnd(std::string_view text, std::size_t from) {
  if (from >= text.size()) return text.size();
  const void* cr = std::memchr(text.data() + from, '\r', text.size() - from);
  return cr == nullptr ? text.size()
                       : static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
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
    line.ending = LineEnding::Cr;
    pos_ = end + 1;
  }
  return true;
}

}  // namespace qelm::text
