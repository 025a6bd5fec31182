// Feeds the GIFT reader arbitrary text. Checked (exchange_checks.h): nothing crashes or hangs;
// every question read has a text and answers; what the GIFT writer writes of them, which must
// take them all, and what the Moodle XML writer takes of them read back the same; the writers
// given the input itself as a text refuse it exactly when their format cannot carry it; read in
// pieces of several sizes and placed in order, the input gives what it gives read whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange/gift.h"
#include "exchange_checks.h"
#include "fuzz_support.h"

namespace {

using qelm::fuzz::Check;

bool Same(const qelm::exchange::ExchangeRead& a, const qelm::exchange::ExchangeRead& b) {
  if (a.questions.size() != b.questions.size() || a.problems.size() != b.problems.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.questions.size(); ++k) {
    const qelm::exchange::ExchangeQuestion &x = a.questions[k], &y = b.questions[k];
    if (x.line != y.line || x.category != y.category || x.title != y.title || x.text != y.text ||
        x.answers != y.answers) {
      return false;
    }
  }
  for (std::size_t k = 0; k < a.problems.size(); ++k) {
    const qelm::exchange::ExchangeProblem &x = a.problems[k], &y = b.problems[k];
    if (x.line != y.line || x.column != y.column || x.reason != y.reason || x.error != y.error) {
      return false;
    }
  }
  return true;
}

void CheckPieces(std::string_view in, const qelm::exchange::ExchangeRead& whole, std::size_t size) {
  qelm::exchange::ExchangeRead joined;
  qelm::exchange::GiftPieces before;
  std::size_t from = 0;
  for (const std::size_t end : qelm::exchange::GiftPieceEnds(in, size)) {
    Check(end > from || in.empty(), "pieces: an empty piece");
    qelm::exchange::GiftPiece piece =
        qelm::exchange::ReadGiftPiece(in.substr(from, end - from), from == 0);
    qelm::exchange::PlaceGiftPiece(before, piece);
    if (piece.notUtf8) {
      joined = std::move(piece.read);
      break;
    }
    for (auto& q : piece.read.questions) joined.questions.push_back(std::move(q));
    for (auto& p : piece.read.problems) joined.problems.push_back(std::move(p));
    from = end;
  }
  Check(Same(joined, whole), "pieces: read otherwise than the whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const qelm::exchange::ExchangeRead read = qelm::exchange::ReadGift(in);
  qelm::fuzz::CheckRead(read, false);
  qelm::fuzz::CheckRoundTrips(read, true);
  qelm::fuzz::CheckWriters(in.substr(0, 4096));
  for (const std::size_t size : {std::size_t{1}, std::size_t{16}, in.size() / 3 + 1}) {
    CheckPieces(in, read, size);
  }
  return 0;
}
