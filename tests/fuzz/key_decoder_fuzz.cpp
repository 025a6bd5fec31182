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
//
// The same input is then read as keys and whole escape sequences (see CheckTokens): every key
// comes out as itself and no byte of a sequence comes out as a key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/key_decoder.h"

namespace {

using qelm::platform::InputEvent;
using qelm::platform::KeyDecoder;

constexpr std::int64_t kSteps[8] = {0, 1, 10, 24, 25, 60, 100, 1000};

using qelm::fuzz::Check;

void CheckState(const KeyDecoder& d, std::int64_t now) {
  Check(d.PartialBytes() <= KeyDecoder::kMaxSequenceBytes, "a bounded partial sequence");
  const int wait = d.MsUntilDeadline(now);
  constexpr int kLongest = std::max(KeyDecoder::kStaleSequenceMs, KeyDecoder::kBacklogEscMs);
  Check(d.HasPartial() ? wait >= 0 && wait <= kLongest : wait == -1,
        "the deadline agrees with the partial state");
}

// --- Keys and sequences as a terminal sends them ---
//
// The same input read a second way, as a chain of tokens: keys typed one after the other and
// whole escape sequences of the shapes terminals send (ECMA-48 control sequences, SS3
// sequences, the short mouse report, the Linux console's function keys, Alt and a key, the
// Esc key itself). The bytes of a token arrive close together (a sequence is never cut by
// time); between tokens any time may pass. Every typed key must come out as itself, in order,
// and a sequence must give at most one event that is no typed key: none of its bytes may leak
// as a key. The Esc key needs time behind it: the short wait, or the long one when it ends a
// backlog (more than kBacklogBytes in reads no more than kBurstGapMs apart). A Ctrl-J (LF) is
// an Enter of its own unless it comes right behind a CR, less than kLoneEscMs later.

// What a token must give.
enum class Gives {
  Key,       // exactly `want`
  OneOther,  // exactly one event that is no typed key (an extended key or a mouse report)
  AtMostOneOther,
};

struct Token {
  std::string bytes;
  Gives gives = Gives::Key;
  InputEvent want{};
  bool escKey = false;  // the Esc key: time must pass behind it
  bool ctrlJ = false;   // a lone LF: it must not come right behind a CR
};

bool IsTypedKey(const InputEvent& e) {
  return (e.kind == InputEvent::Kind::Key && !e.extended) || e.kind == InputEvent::Kind::Break;
}

// A Cyrillic letter of code page 866 (index 0 to 65) as UTF-8, and its code.
Token CyrillicLetter(std::uint8_t index) {
  const unsigned i = index % 66u;
  char32_t c;
  std::uint8_t code;
  if (i < 64) {
    c = 0x410 + i;  // А to я
    code = static_cast<std::uint8_t>(i < 48 ? 0x80 + i : 0xE0 + (i - 48));
  } else {
    c = i == 64 ? 0x401 : 0x451;  // Ё, ё
    code = i == 64 ? 0xF0 : 0xF1;
  }
  Token t;
  t.bytes += static_cast<char>(0xC0 | (c >> 6));
  t.bytes += static_cast<char>(0x80 | (c & 0x3F));
  t.want = InputEvent::KeyCode(code);
  return t;
}

Token NextToken(qelm::fuzz::InputReader& in, std::uint8_t kind) {
  Token t;
  const std::string esc = "\x1b";
  switch (kind & 7) {
    case 0: {  // a printable character
      const char c = static_cast<char>(0x20 + in.Byte() % 95);
      t.bytes = c;
      t.want = InputEvent::KeyCode(static_cast<std::uint8_t>(c));
      break;
    }
    case 1: {  // Enter (CR, CR LF), Tab, Backspace (BS, DEL), Ctrl-C, Ctrl-J
      static const struct {
        const char* bytes;
        InputEvent want;
      } kControls[] = {{"\r", InputEvent::KeyCode(13)},  {"\r\n", InputEvent::KeyCode(13)},
                       {"\t", InputEvent::KeyCode(9)},   {"\b", InputEvent::KeyCode(8)},
                       {"\x7f", InputEvent::KeyCode(8)}, {"\x03", InputEvent::BreakKey()},
                       {"\n", InputEvent::KeyCode(13)}};
      const auto& k = kControls[in.Byte() % std::size(kControls)];
      t.bytes = k.bytes;
      t.want = k.want;
      t.ctrlJ = t.bytes == "\n";
      break;
    }
    case 2:
      t = CyrillicLetter(in.Byte());
      break;
    case 3:
      t.bytes = esc;
      t.want = InputEvent::KeyCode(27);
      t.escKey = true;
      break;
    case 4: {  // ESC [ parameters intermediates final
      const std::uint8_t shape = in.Byte();
      // Now and then longer than the decoder keeps.
      const std::size_t params = shape & 0x80 ? 50 + shape % 40 : shape % 6;
      std::string body;
      for (std::size_t k = 0; k < params; ++k) body += static_cast<char>(0x30 + in.Byte() % 16);
      if (shape & 0x40) body += static_cast<char>(0x20 + in.Byte() % 16);
      const char final = static_cast<char>(0x40 + in.Byte() % 63);
      t.gives = Gives::AtMostOneOther;
      if (body.empty() && final == 'M') {  // that is the short mouse report
        body = "M";
        for (int k = 0; k < 3; ++k) body += static_cast<char>(0x20 + in.Byte() % 224);
        t.gives = Gives::OneOther;
      } else if (body.empty() && final == '[') {  // the Linux console's F1 to F5
        body = "[";
        body += static_cast<char>('A' + in.Byte() % 5);
        t.gives = Gives::OneOther;
      } else {
        body += final;
      }
      t.bytes = esc + "[" + body;
      break;
    }
    case 5: {  // the short mouse report: ESC [ M and three bytes
      t.bytes = esc + "[M";
      for (int k = 0; k < 3; ++k) t.bytes += static_cast<char>(0x20 + in.Byte() % 224);
      t.gives = Gives::OneOther;
      break;
    }
    case 6: {  // ESC O parameters final; ESC O M is the keypad's Enter
      const std::uint8_t shape = in.Byte();
      std::string params;
      for (int k = 0; k < shape % 3; ++k) params += static_cast<char>(0x30 + in.Byte() % 16);
      const char final = static_cast<char>(0x40 + in.Byte() % 63);
      if (final == 'M') {
        t.bytes = esc + "OM";
        t.want = InputEvent::KeyCode(13);
      } else {
        t.bytes = esc + "O" + params + final;
        t.gives = Gives::AtMostOneOther;
      }
      break;
    }
    default: {  // Alt and a key: nothing
      const std::uint8_t b = in.Byte();
      if (b & 0x80) {
        t.bytes = esc + CyrillicLetter(b).bytes;
      } else {
        char c = static_cast<char>(0x20 + b % 96);  // up to DEL
        if (c == '[' || c == 'O') c = 'a';
        t.bytes = esc + c;
      }
      t.gives = Gives::AtMostOneOther;
      break;
    }
  }
  return t;
}

void CheckTokens(std::string_view input) {
  qelm::fuzz::InputReader in{input};
  std::vector<Token> tokens;
  KeyDecoder d;
  std::vector<InputEvent> events;
  std::string chunk;  // bytes that arrive together
  std::int64_t now = 0;
  std::size_t burst = 0;  // bytes of the reads that came one right behind the other
  std::int64_t lastRead = 0;
  const auto flush = [&] {
    if (!chunk.empty()) {
      if (now - lastRead > KeyDecoder::kBurstGapMs) burst = 0;
      burst += chunk.size();
      lastRead = now;
    }
    d.Feed(chunk, now, events);
    chunk.clear();
  };
  bool escBehind = false;  // the last token was the Esc key
  bool crBehind = false;   // the last byte was a CR
  while (!in.rest.empty()) {
    const std::uint8_t control = in.Byte();
    Token t = NextToken(in, control);
    std::int64_t gap = kSteps[(control >> 3) & 7];
    if (escBehind) {
      flush();
      gap += burst > KeyDecoder::kBacklogBytes ? KeyDecoder::kBacklogEscMs : KeyDecoder::kLoneEscMs;
    }
    if (t.ctrlJ && crBehind) gap = std::max<std::int64_t>(gap, KeyDecoder::kLoneEscMs);
    if (gap > 0) {
      flush();
      now += gap;
    }
    if (control & 0x40) {  // byte by byte, a little time between the bytes
      const std::int64_t within = control & 0x80 ? KeyDecoder::kLoneEscMs - 1 : 1;
      for (std::size_t k = 0; k < t.bytes.size(); ++k) {
        if (k > 0) now += within;
        chunk += t.bytes[k];
        flush();
      }
    } else {
      chunk += t.bytes;
    }
    escBehind = t.escKey;
    crBehind = t.bytes.back() == '\r';
    tokens.push_back(std::move(t));
  }
  flush();
  d.Tick(now + 1000000, events);

  // Between two typed keys, the sequences there give as many other events as they may.
  std::size_t next = 0;
  std::size_t least = 0, most = 0;
  const auto takeOthers = [&] {
    std::size_t others = 0;
    while (next < events.size() && !IsTypedKey(events[next])) {
      ++next;
      ++others;
    }
    Check(others >= least && others <= most, "a sequence gives at most one event, no key");
    least = most = 0;
  };
  for (const Token& t : tokens) {
    if (t.gives == Gives::Key) {
      takeOthers();
      Check(next < events.size() && events[next] == t.want, "a typed key comes out as itself");
      ++next;
    } else {
      ++most;
      if (t.gives == Gives::OneOther) ++least;
    }
  }
  takeOthers();
  Check(next == events.size(), "no event but those of the tokens");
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
  Check(!timed.HasPartial() && timed.MsUntilDeadline(now) == -1, "time settles everything");
  events.clear();
  timed.Feed("a", now, events);
  timed.Tick(now + 1000000, events);
  Check(events.size() == 1 && events.back() == InputEvent::KeyCode('a'),
        "a plain key after it all");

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
  Check(whole == chunked && whole == single, "the same events however the bytes are cut");
  Check(a.PartialBytes() == b.PartialBytes() && a.PartialBytes() == c.PartialBytes(),
        "the same partial state however the bytes are cut");
  CheckTokens(input);
  return 0;
}
