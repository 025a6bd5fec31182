// Feeds the key decoder arbitrary bytes in arbitrary chunks at arbitrary moments.
//
// The input is read as a chain of chunks: a control byte, then the bytes of the chunk. The
// control byte gives the chunk's length (low 4 bits, plus one), how far the clock moves before
// it (bits 4-6) and whether time is let pass with a Tick first (bit 7).
//
// Checked: nothing crashes; the buffer of an unfinished sequence stays bounded; the deadline
// agrees with the partial state; once time has settled everything, a typed "a" comes out as
// exactly that key, so no sequence can leave anything behind; and fed all at one moment, the
// events do not depend on how the bytes were cut into chunks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

using qelm::platform::InputEvent;
using qelm::platform::KeyDecoder;

constexpr std::int64_t kSteps[8] = {0, 1, 10, 24, 25, 60, 100, 1000};

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckState(const KeyDecoder& d, std::int64_t now) {
  Check(d.PartialBytes() <= KeyDecoder::kMaxSequenceBytes);
  const int wait = d.MsUntilDeadline(now);
  Check(d.HasPartial() ? wait >= 0 && wait <= KeyDecoder::kStaleSequenceMs : wait == -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  KeyDecoder timed;
  std::vector<InputEvent> events;
  std::string payload;  // the chunk bytes without the control bytes
  std::vector<std::size_t> cuts;
  std::int64_t now = 0;
  for (std::size_t i = 0; i < input.size();) {
    const auto control = static_cast<std::uint8_t>(input[i++]);
    const std::string_view chunk = input.substr(i, (control & 15) + 1u);
    i += chunk.size();
    now += kSteps[(control >> 4) & 7];
    if (control & 128) {
      timed.Tick(now, events);
      CheckState(timed, now);
    }
    timed.Feed(chunk, now, events);
    CheckState(timed, now);
    payload += chunk;
    cuts.push_back(payload.size());
  }

  now += 1000000;
  timed.Tick(now, events);
  Check(!timed.HasPartial() && timed.MsUntilDeadline(now) == -1);
  events.clear();
  timed.Feed("a", now, events);
  timed.Tick(now + 1000000, events);
  Check(events.size() == 1 && events.back() == InputEvent::KeyCode('a'));

  // The same bytes at one moment: in one piece, in the chunks above, byte by byte.
  std::vector<InputEvent> whole, chunked, single;
  KeyDecoder a, b, c;
  a.Feed(payload, 0, whole);
  std::size_t from = 0;
  for (const std::size_t to : cuts) {
    b.Feed(std::string_view(payload).substr(from, to - from), 0, chunked);
    from = to;
  }
  for (const char ch : payload) c.Feed(std::string_view(&ch, 1), 0, single);
  Check(whole == chunked && whole == single);
  Check(a.PartialBytes() == b.PartialBytes() && a.PartialBytes() == c.PartialBytes());
  return 0;
}
