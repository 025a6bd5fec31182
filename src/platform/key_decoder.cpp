#include "platform/key_decoder.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "platform/cp866.h"

namespace qelm::platform {

namespace {

constexpr unsigned char kEsc = 0x1B;

// Scan codes of the extended keys.
constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79,
                       kPgUp = 73, kPgDn = 81, kIns = 82, kDel = 83, kF1 = 59, kF11 = 133,
                       kF12 = 134;

// What an older mouse report says of the buttons beyond its event, for the decoder to weigh
// against the reports before it.
enum class ShortButton : std::uint8_t {
  None,        // no older mouse report
  Move,        // a move or the wheel: the report says all there is
  LeftPress,   // the left button went down
  OtherPress,  // another button went down
  Release,     // a button went up, which one is not said
};

// What the bytes at the front of the buffer amount to: `used` bytes are done with (0: they are
// the start of something that needs more), giving `event` when they mean one.
struct Step {
  std::size_t used = 0;
  std::optional<InputEvent> event;
  bool tooLong = false;  // an unfinished sequence past the length limit
  ShortButton shortButton = ShortButton::None;
  // A typed character's code page bytes, each of them a key (in place of event).
  std::string_view typed{};
};

unsigned char At(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

bool IsParameterOrIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;
}
bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

// The byte length of a UTF-8 character from its lead byte; 0 for a byte that cannot lead one.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The bytes the UTF-8 character at s[i] spans, 0 while it is cut off. A broken one spans its
// lead byte and the continuation bytes that do follow it; `whole` tells the two apart.
std::size_t Utf8Extent(std::string_view s, std::size_t i, bool& whole) {
  whole = false;
  const std::size_t len = Utf8Length(At(s, i));
  if (len == 0) return 1;
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return 0;
    if ((At(s, i + k) & 0xC0) != 0x80) return k;
  }
  whole = true;
  return len;
}

// A character typed or pasted: its byte, or the plain form of a typographic character that the
// code page lacks (… types three full stops). Anything else types nothing and is answered with
// a beep: a character that the code page lacks, the glyph of a control byte (never typed text),
// bytes that are no UTF-8.
Step TypedCharacter(std::string_view s) {
  bool whole = false;
  const std::size_t n = Utf8Extent(s, 0, whole);
  if (n == 0) return {};
  Step step{n, std::nullopt};
  char32_t c = 0;
  std::string_view bytes;
  if (whole && cp866::DecodeUtf8(s, 0, c) == n) bytes = cp866::BytesFor(c);
  if (bytes.empty() || static_cast<unsigned char>(bytes[0]) < 0x20) {
    step.event = InputEvent::UnmappedCharacter();
  } else {
    step.typed = bytes;
  }
  return step;
}

Step ControlOrPrintable(unsigned char c) {
  switch (c) {
    case 0:
      return {1, std::nullopt};
    case 3:
      return {1, InputEvent::BreakKey()};
    case '\r':
    case '\n':
      return {1, InputEvent::KeyCode(13)};
    case 8:
    case 127:
      return {1, InputEvent::KeyCode(8)};
    default:
      return {1, InputEvent::KeyCode(c)};
  }
}

// Numbers of a parameter string such as "1;5"; an empty one counts as 0. False when the string
// holds anything but digits and ';' (private markers, intermediates).
bool ParseNumbers(std::string_view params, std::vector<unsigned>& numbers) {
  numbers.assign(1, 0);
  for (const char ch : params) {
    if (ch == ';') {
      numbers.push_back(0);
    } else if (ch >= '0' && ch <= '9') {
      numbers.back() = std::min(numbers.back() * 10 + static_cast<unsigned>(ch - '0'), 65535u);
    } else {
      return false;
    }
  }
  return true;
}

std::optional<std::uint8_t> TildeKey(unsigned n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kIns;
    case 3:
      return kDel;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPgUp;
    case 6:
      return kPgDn;
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return static_cast<std::uint8_t>(kF1 + (n - 11));
  if (n >= 17 && n <= 21) return static_cast<std::uint8_t>(kF1 + 5 + (n - 17));
  return std::nullopt;
}

std::optional<std::uint8_t> LetterKey(unsigned char finalByte) {
  switch (finalByte) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(kF1 + (finalByte - 'P'));
    default:
      return std::nullopt;
  }
}

// The extended form of a report: ESC [ < button ; column ; row, then M (press, motion) or m
// (release).
std::optional<InputEvent> ExtendedMouse(std::string_view params, unsigned char finalByte) {
  std::vector<unsigned> n;
  if (!ParseNumbers(params.substr(1), n) || n.size() != 3) return std::nullopt;
  const unsigned b = n[0];
  const bool left = (b & 3) == 0 && (b & (64 | 128)) == 0;  // 64, 128: wheel and extra buttons
  MouseReport m{static_cast<std::uint16_t>(n[1]), static_cast<std::uint16_t>(n[2]),
                LeftButton::Unchanged};
  if (left) m.left = finalByte == 'M' ? LeftButton::Pressed : LeftButton::Released;
  return InputEvent::MouseMoved(m);
}

// The older form of a report: ESC [ M and three raw bytes, each 32 above its value. A move
// (bit 5) tells which button is held, 3 for none; a press names its button but a release does
// not, so what a release means is left to ResolveShortButton.
Step ShortMouse(std::string_view s) {
  const int b = At(s, 3) - 32;
  const auto cell = [&](std::size_t i) {
    return static_cast<std::uint16_t>(std::max(At(s, i) - 32, 0));
  };
  MouseReport m{cell(4), cell(5), LeftButton::Unchanged};
  Step step{6, std::nullopt};
  step.shortButton = ShortButton::Move;
  if ((b & 64) != 0) {
    // the wheel and the extra buttons: no release ever follows them
  } else if ((b & 32) != 0) {
    if ((b & 3) == 0) m.left = LeftButton::Pressed;
    if ((b & 3) == 3) m.left = LeftButton::Released;
  } else if ((b & 3) == 0) {
    m.left = LeftButton::Pressed;
    step.shortButton = ShortButton::LeftPress;
  } else {
    step.shortButton = (b & 3) == 3 ? ShortButton::Release : ShortButton::OtherPress;
  }
  step.event = InputEvent::MouseMoved(m);
  return step;
}

// A whole sequence: its introducer ('[' or 'O'), parameter and intermediate bytes, final byte.
std::optional<InputEvent> Interpret(unsigned char intro, std::string_view params,
                                    unsigned char finalByte) {
  if (intro == '[' && !params.empty() && params[0] == '<' &&
      (finalByte == 'M' || finalByte == 'm')) {
    return ExtendedMouse(params, finalByte);
  }
  std::vector<unsigned> n;
  if (!ParseNumbers(params, n)) return std::nullopt;
  if (intro == '[' && finalByte == '~') {
    if (params.empty() || params[0] == ';') return std::nullopt;
    if (const auto key = TildeKey(n[0])) return InputEvent::ExtendedKey(*key);
    return std::nullopt;
  }
  // A letter key carries no parameters, or 1 and the modifiers (behind ESC O the modifiers
  // alone). Anything else is no key: ESC [ 12 ; 40 R, for one, reports a cursor position.
  if (n.size() > 2 || (intro == '[' && n[0] > 1)) return std::nullopt;
  if (intro == 'O' && finalByte == 'M') return InputEvent::KeyCode(13);  // keypad Enter
  if (const auto key = LetterKey(finalByte)) return InputEvent::ExtendedKey(*key);
  return std::nullopt;
}

// Parameter and intermediate bytes from s[start] up to a final byte. An ESC aborts the
// sequence and starts the next; any other byte ends it and is swallowed with it.
Step ControlSequence(std::string_view s, std::size_t start) {
  for (std::size_t i = start; i < s.size(); ++i) {
    const unsigned char c = At(s, i);
    if (c == kEsc) return {i, std::nullopt};
    if (IsParameterOrIntermediate(c)) continue;
    if (IsFinal(c)) return {i + 1, Interpret(At(s, 1), s.substr(start, i - start), c)};
    return {i + 1, std::nullopt};
  }
  if (s.size() >= KeyDecoder::kMaxSequenceBytes) return {s.size(), std::nullopt, true};
  return {};
}

// s starts with ESC [.
Step Csi(std::string_view s) {
  if (s.size() < 3) return {};
  if (At(s, 2) == 'M') {  // the older mouse report
    if (s.size() < 6) return {};
    return ShortMouse(s);
  }
  if (At(s, 2) == '[') {  // function keys of the Linux console: ESC [ [ A to E
    if (s.size() < 4) return {};
    const unsigned char c = At(s, 3);
    if (c == kEsc) return {3, std::nullopt};
    if (c >= 'A' && c <= 'E') return {4, InputEvent::ExtendedKey(kF1 + (c - 'A'))};
    return {4, std::nullopt};
  }
  return ControlSequence(s, 2);
}

Step Escape(std::string_view s) {
  if (s.size() < 2) return {};
  const unsigned char c = At(s, 1);
  if (c == kEsc) return {1, InputEvent::KeyCode(27)};
  if (c == '[') return Csi(s);
  if (c == 'O') return ControlSequence(s, 2);
  // Alt and a key: both swallowed, a whole UTF-8 character included.
  if (c >= 0x80) {
    bool whole = false;
    const std::size_t n = Utf8Extent(s, 1, whole);
    if (n == 0) return {};
    return {1 + n, std::nullopt};
  }
  return {2, std::nullopt};
}

// Weighs an older report against the reports before it: a release is the left button's only
// when no other button went down since the left one's press.
void ResolveShortButton(ShortButton what, bool& leftHeld, bool& otherSince, LeftButton& left) {
  switch (what) {
    case ShortButton::None:
      break;
    case ShortButton::Move:
      // A move names the button held: with none, the left one is up for certain.
      if (left == LeftButton::Released) leftHeld = otherSince = false;
      if (left == LeftButton::Pressed && !leftHeld) leftHeld = true;
      break;
    case ShortButton::LeftPress:
      leftHeld = true;
      otherSince = false;
      break;
    case ShortButton::OtherPress:
      otherSince = leftHeld;
      break;
    case ShortButton::Release:
      if (leftHeld && !otherSince) {
        left = LeftButton::Released;
        leftHeld = false;
      }
      break;
  }
}

Step Decode(std::string_view s) {
  const unsigned char c = At(s, 0);
  if (c == kEsc) return Escape(s);
  if (c >= 0x80) return TypedCharacter(s);
  return ControlOrPrintable(c);
}

}  // namespace

void KeyDecoder::FeedAfterQuiet(std::string_view bytes, std::int64_t quietUntilMs,
                                std::int64_t nowMs, std::vector<InputEvent>& out) {
  Settle(quietUntilMs, out);
  if (bytes.empty()) return;
  if (lastWasCr_ && quietUntilMs - crMs_ >= kLoneEscMs) lastWasCr_ = false;
  mouseBytes_ = 0;
  for (const char ch : bytes) {
    lastByteMs_ = nowMs;
    const auto c = static_cast<unsigned char>(ch);
    if (discarding_) {
      if (IsParameterOrIntermediate(c)) continue;
      discarding_ = false;
      if (c != kEsc) continue;  // the final byte, or a byte that breaks the sequence off
    }
    pending_.push_back(ch);
    Drain(out);
  }
  // Mouse reports are no backlog: a read of nothing else neither adds to one nor keeps one going
  // (a moving mouse sends a report every few milliseconds). The bytes of a report cut off at the
  // end of a read do count, as anything that waits for the rest of it.
  const std::size_t keyBytes = bytes.size() - std::min(bytes.size(), mouseBytes_);
  if (keyBytes == 0) return;
  // The bytes may have come as early as quietUntilMs: a reader that has not seen the input
  // empty since its last read may have left them waiting right behind that read.
  if (quietUntilMs - lastReadMs_ > kBurstGapMs) burstBytes_ = 0;
  burstBytes_ = std::min(burstBytes_ + keyBytes, kBacklogBytes + 1);
  lastReadMs_ = nowMs;
  escEndsBacklog_ = burstBytes_ > kBacklogBytes;
}

void KeyDecoder::Drain(std::vector<InputEvent>& out) {
  while (!pending_.empty()) {
    if (lastWasCr_ && pending_[0] == '\n') {
      pending_.erase(0, 1);
      lastWasCr_ = false;
      continue;
    }
    const Step step = Decode(pending_);
    if (step.tooLong) {
      pending_.clear();
      discarding_ = true;
      lastWasCr_ = false;
      return;
    }
    if (step.used == 0) return;
    lastWasCr_ = step.used == 1 && pending_[0] == '\r';
    if (lastWasCr_) crMs_ = lastByteMs_;
    if (step.event) {
      if (step.event->kind == InputEvent::Kind::Mouse) mouseBytes_ += step.used;
      out.push_back(*step.event);
      ResolveShortButton(step.shortButton, shortLeftHeld_, shortOtherSince_, out.back().mouse.left);
    }
    for (const char b : step.typed) {
      out.push_back(InputEvent::KeyCode(static_cast<std::uint8_t>(b)));
    }
    pending_.erase(0, step.used);
  }
}

bool KeyDecoder::LoneEsc() const {
  return pending_.size() == 1 && static_cast<unsigned char>(pending_[0]) == kEsc;
}

std::int64_t KeyDecoder::DeadlineMs() const {
  if (!LoneEsc()) return lastByteMs_ + kStaleSequenceMs;
  return lastByteMs_ + (escEndsBacklog_ ? kBacklogEscMs : kLoneEscMs);
}

void KeyDecoder::Settle(std::int64_t nowMs, std::vector<InputEvent>& out) {
  if (!HasPartial() || nowMs < DeadlineMs()) return;
  if (LoneEsc()) out.push_back(InputEvent::KeyCode(27));
  pending_.clear();
  discarding_ = false;
  lastWasCr_ = false;
}

void KeyDecoder::Tick(std::int64_t nowMs, std::vector<InputEvent>& out) {
  Settle(nowMs, out);
}

int KeyDecoder::MsUntilDeadline(std::int64_t nowMs) const {
  if (!HasPartial()) return -1;
  return static_cast<int>(std::clamp<std::int64_t>(DeadlineMs() - nowMs, 0, INT_MAX));
}

}  // namespace qelm::platform
