// Feeds the GIFT reader arbitrary text. Checked (exchange_checks.h): nothing crashes or hangs;
// every question read has a text and answers; what the GIFT writer writes of them, which must
// take them all, and what the Moodle XML writer takes of them read back the same; the writers
// given the input itself as a text refuse it exactly when their format cannot carry it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/gift.h"
#include "exchange_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const qelm::cli::ExchangeRead read = qelm::cli::ReadGift(in);
  qelm::fuzz::CheckRead(read, false);
  qelm::fuzz::CheckRoundTrips(read, true);
  qelm::fuzz::CheckWriters(in.substr(0, 4096));
  return 0;
}
