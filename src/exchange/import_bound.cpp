#include "exchange/import_bound.h"

#include <string.h>  // memrchr

#include <algorithm>
#include <cstring>

namespace qelm::exchange {

namespace {

// The offset of the first byte of text that ends a run, and the offset of the last one; npos
// for both when none does. Found from each end of the piece, which in a file of short runs is a
// look at a few bytes.
struct RunEnds {
  std::size_t first = std::string_view::npos;
  std::size_t last = std::string_view::npos;
};

void Take(RunEnds& ends, std::string_view text, char c) {
  const void* first = std::memchr(text.data(), c, text.size());
  if (first == nullptr) return;
  const void* last = ::memrchr(text.data(), c, text.size());
  const auto offset = [&](const void* at) {
    return static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
  };
  ends.first = std::min(ends.first, offset(first));
  ends.last =
      ends.last == std::string_view::npos ? offset(last) : std::max(ends.last, offset(last));
}

// The same for a piece of at most kBoundPiece bytes.
bool PassesBoundIn(RunBound& bound, std::string_view piece) {
  // A run that lies within the piece is shorter than the piece, so never longer than the
  // bound: only the run under way, with the bytes up to the piece's first run end, and the run
  // left open at its end can pass it.
  static_assert(kBoundPiece <= kLongestGiftLine && kBoundPiece <= kLongestXmlRun);
  const std::size_t limit = bound.xml ? kLongestXmlRun : kLongestGiftLine;
  RunEnds ends;
  if (bound.xml) {
    Take(ends, piece, '<');
  } else {
    Take(ends, piece, '\n');
    Take(ends, piece, '\r');
  }
  if (ends.first == std::string_view::npos) {
    bound.open += piece.size();
    return bound.open > limit;
  }
  if (bound.open + ends.first > limit) return true;
  bound.open = piece.size() - ends.last - 1;
  return false;
}

}  // namespace

bool PassesBound(RunBound& bound, std::string_view piece) {
  for (std::size_t at = 0; at < piece.size(); at += kBoundPiece) {
    if (PassesBoundIn(bound, piece.substr(at, kBoundPiece))) return true;
  }
  return false;
}

}  // namespace qelm::exchange
