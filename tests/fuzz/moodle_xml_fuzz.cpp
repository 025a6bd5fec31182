// Feeds the Moodle XML reader arbitrary bytes. Checked (exchange_checks.h): nothing crashes or
// hangs; every question read has a text and answers; an error leaves nothing taken; what the
// writers write of the questions, those that they take, reads back the same; the writers given
// the input itself as a text refuse it exactly when their format cannot carry it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange/moodle_xml.h"
#include "exchange_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const qelm::exchange::ExchangeRead read = qelm::exchange::ReadMoodleXml(in);
  qelm::fuzz::CheckRead(read, true);
  qelm::fuzz::CheckRoundTrips(read, false);
  qelm::fuzz::CheckWriters(in.substr(0, 4096));
  return 0;
}
