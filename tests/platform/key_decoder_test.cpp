#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qelm::platform {
namespace {

using Events = std::vector<InputEvent>;

InputEvent K(int c) {
  return InputEvent::KeyCode(static_cast<std::uint8_t>(c));
}
InputEvent X(int c) {
  return InputEvent::ExtendedKey(static_cast<std::uint8_t>(c));
}
InputEvent M(int column, int row, LeftButton left) {
  return InputEvent::MouseMoved(
      {static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row), left});
}
const InputEvent kBreak = InputEvent::BreakKey();
const InputEvent kNone = InputEvent::UnmappedCharacter();  // a typed character that gives no key
constexpr auto kDown = LeftButton::Pressed;
constexpr auto kUp = LeftButton::Released;
constexpr auto kSame = LeftButton::Unchanged;

// Events as readable text, so that a failure shows what came out.
std::string Show(const Events& events) {
  std::string s;
  for (const InputEvent& e : events) {
    if (!s.empty()) s += ' ';
    switch (e.kind) {
      case InputEvent::Kind::Key:
        s += (e.extended ? "x" : "k") + std::to_string(e.code);
        break;
      case InputEvent::Kind::Mouse:
        s += "m(" + std::to_string(e.mouse.column) + "," + std::to_string(e.mouse.row) + "," +
             "=v^"[static_cast<int>(e.mouse.left)] + ")";
        break;
      case InputEvent::Kind::Break:
        s += "break";
        break;
      case InputEvent::Kind::Quit:
        s += "quit" + std::to_string(e.status);
        break;
      case InputEvent::Kind::Unmapped:
        s += "unmapped";
        break;
    }
  }
  return s;
}

struct Case {
  std::string bytes;
  Events want;
  // How many of the last wanted events only time brings (a lone Esc at the end).
  std::size_t byTick = 0;
};

// Bytes all arriving at once, then a Tick long after.
const Case kCases[] = {
    // Plain keys and control bytes.
    {"a Z~", {K('a'), K(' '), K('Z'), K('~')}},
    {"\r", {K(13)}},
    {"\n", {K(13)}},
    {"\r\n", {K(13)}},
    {"\r\r\n\n", {K(13), K(13), K(13)}},
    {"\r\x1b[A\n", {K(13), X(72), K(13)}},
    {"\x7f\x08\t", {K(8), K(8), K(9)}},
    {"\x03", {kBreak}},
    {"\x01\x1a\x1c", {K(1), K(26), K(28)}},
    {std::string("\0a\0", 3), {K('a')}},
    // UTF-8 to code page 866.
    {"Ж", {K(0x86)}},
    {"жёЯ", {K(0xA6), K(0xF1), K(0x9F)}},
    {"─█", {K(0xC4), K(0xDB)}},
    {"a€b\U0001F600c", {K('a'), kNone, K('b'), kNone, K('c')}},  // characters the code page lacks
    {"\xff\xc0\xafq", {kNone, kNone, kNone, K('q')}},  // bytes that are no UTF-8, an overlong form
    {"\xed\xa0\x80q", {kNone, K('q')}},                // a surrogate
    {"\xd0q\x96r", {kNone, K('q'), kNone, K('r')}},    // a cut-off character, a stray continuation
    {"\xd0", {}},                                      // cut off for good
    // Typographic characters that the code page lacks type their plain form.
    {"«a» „b“ ”", {K('"'), K('a'), K('"'), K(' '), K('"'), K('b'), K('"'), K(' '), K('"')}},
    {"‘’‚—–‒−", {K('\''), K('\''), K('\''), K('-'), K('-'), K('-'), K('-')}},
    {"x…", {K('x'), K('.'), K('.'), K('.')}},
    // The glyphs of the control bytes are never typed text; byte 127's glyph and the no-break
    // space are.
    {"☺◙♪→", {kNone, kNone, kNone, kNone}},
    {"⌂\u00A0", {K(127), K(255)}},
    // Esc and Alt.
    {"\x1b", {K(27)}, 1},
    {"\x1b\x1b", {K(27), K(27)}, 1},
    {"\x1b\x1b[B", {K(27), X(80)}},
    {"\x1bxa", {K('a')}},
    {"\x1bЖa", {K('a')}},
    {"\x1b\x7f\x1b\ra", {K('a')}},
    // Cursor and editing keys, both introducers, with and without modifiers.
    {"\x1b[A\x1b[B\x1b[D\x1b[C", {X(72), X(80), X(75), X(77)}},
    {"\x1bOA\x1bOB\x1bOD\x1bOC", {X(72), X(80), X(75), X(77)}},
    {"\x1b[1;5A\x1b[1;2B\x1bO5D", {X(72), X(80), X(75)}},
    {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1;3H", {X(71), X(79), X(71), X(79), X(71)}},
    {"\x1b[1~\x1b[7~\x1b[4~\x1b[8~", {X(71), X(71), X(79), X(79)}},
    {"\x1b[2~\x1b[3~\x1b[3;5~\x1b[5~\x1b[5;3~\x1b[6~", {X(82), X(83), X(83), X(73), X(73), X(81)}},
    {"\x1bOM", {K(13)}},
    // Function keys.
    {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[1;2P\x1b[1;5S", {X(59), X(60), X(61), X(62), X(59), X(62)}},
    {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {X(59), X(60), X(61), X(62), X(63)}},
    {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21;2~", {X(64), X(65), X(66), X(67), X(68)}},
    {"\x1b[23~\x1b[24~", {X(133), X(134)}},
    {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {X(59), X(60), X(61), X(62), X(63)}},
    // Sequences not understood are swallowed whole; what follows still decodes.
    {"\x1b[Za", {K('a')}},
    {"\x1b[200~b\x1b[201~", {K('b')}},
    {"\x1b[?1;2c\x1b[>0;95;0cd", {K('d')}},
    {"\x1b[9~\x1b[16~\x1b[~\x1b[;5~e", {K('e')}},
    {"\x1b[2 q\x1b[1:5Af", {K('f')}},
    {"\x1b[12;40R\x1b[2A\x1bOxg", {K('g')}},
    {"\x1b[[Zh\x1b[[", {K('h')}},
    {"\x1b[1", {}},
    // An Esc inside a sequence starts the next one; another stray byte is swallowed with it.
    {"\x1b[1\x1b[A", {X(72)}},
    {"\x1bO\x1b[B\x1b[[\x1bOC", {X(80), X(77)}},
    {"\x1b[\x1b", {K(27)}, 1},
    {"\x1b[1\rp\x1bO\x03q\x1b[5\xd0\x96r", {K('p'), K('q'), kNone, K('r')}},
    // Mouse reports, the extended form.
    {"\x1b[<0;10;5M\x1b[<0;12;6m", {M(10, 5, kDown), M(12, 6, kUp)}},
    {"\x1b[<32;11;5M", {M(11, 5, kDown)}},                          // drag
    {"\x1b[<4;3;4M\x1b[<16;3;4m", {M(3, 4, kDown), M(3, 4, kUp)}},  // modifiers
    {"\x1b[<2;3;4M\x1b[<1;3;4m\x1b[<35;7;8M", {M(3, 4, kSame), M(3, 4, kSame), M(7, 8, kSame)}},
    {"\x1b[<64;3;4M\x1b[<65;3;4M", {M(3, 4, kSame), M(3, 4, kSame)}},  // wheel
    {"\x1b[<0;200;100M", {M(200, 100, kDown)}},                        // not clamped
    {"\x1b[<0;1M\x1b[<0;1;2;3Mi", {K('i')}},                           // malformed
    // Mouse reports, the older form: three raw bytes.
    {"\x1b[M !!\x1b[M#*%", {M(1, 1, kDown), M(10, 5, kUp)}},
    {"\x1b[M\"*%\x1b[M`*%\x1b[M@*%", {M(10, 5, kSame), M(10, 5, kSame), M(10, 5, kDown)}},
    {"\x1b[M \xff\x1b", {M(223, 0, kDown)}},  // raw bytes: no UTF-8, no Esc; below 33 is 0
    // That form names no button on a release: a release ends the left press only when no other
    // button was pressed since. A move with no button held ("C": none, and the move bit) ends it.
    {"\x1b[M !!\x1b[M\"!!\x1b[M#!!\x1b[M#!!",
     {M(1, 1, kDown), M(1, 1, kSame), M(1, 1, kSame), M(1, 1, kSame)}},
    {"\x1b[M !!\x1b[M!!!\x1b[M#!!\x1b[MC\"!",
     {M(1, 1, kDown), M(1, 1, kSame), M(1, 1, kSame), M(2, 1, kUp)}},
    {"\x1b[M\"!!\x1b[M !!\x1b[M#!!", {M(1, 1, kSame), M(1, 1, kDown), M(1, 1, kUp)}},
    {"\x1b[M#!!\x1b[M !!\x1b[M#!!\x1b[M#!!",
     {M(1, 1, kSame), M(1, 1, kDown), M(1, 1, kUp), M(1, 1, kSame)}},
    {"\x1b[M !!\x1b[Ma!!\x1b[M#!!", {M(1, 1, kDown), M(1, 1, kSame), M(1, 1, kUp)}},  // a wheel
};

void PrintTo(const Case& c, std::ostream* os) {
  for (const char ch : c.bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 32 && b < 127) {
      *os << ch;
    } else {
      *os << "\\x"
          << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
    }
  }
}

class KeyDecoderTable : public testing::TestWithParam<Case> {};

// Feeds the bytes in the given chunks, all at one moment; returns the events before the Tick
// and appends those it brings to `all`.
Events FeedChunks(const std::vector<std::string>& chunks, Events& all) {
  KeyDecoder d;
  for (const std::string& c : chunks) d.Feed(c, 1000, all);
  const Events beforeTick = all;
  d.Tick(1000 + KeyDecoder::kStaleSequenceMs, all);
  EXPECT_FALSE(d.HasPartial());
  return beforeTick;
}

TEST_P(KeyDecoderTable, DecodesInAnySplit) {
  const Case& c = GetParam();
  const std::string& bytes = c.bytes;
  const Events early(c.want.begin(), c.want.end() - static_cast<std::ptrdiff_t>(c.byTick));

  std::vector<std::vector<std::string>> splits;
  splits.push_back({bytes});
  for (std::size_t k = 1; k < bytes.size(); ++k) {
    splits.push_back({bytes.substr(0, k), bytes.substr(k)});
  }
  std::vector<std::string> single;
  for (const char ch : bytes) single.emplace_back(1, ch);
  splits.push_back(single);

  for (const auto& chunks : splits) {
    Events all;
    const Events before = FeedChunks(chunks, all);
    const std::string where =
        "first chunk " + std::to_string(chunks[0].size()) + " of " + std::to_string(chunks.size());
    EXPECT_EQ(Show(before), Show(early)) << where;
    EXPECT_EQ(Show(all), Show(c.want)) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, KeyDecoderTable, testing::ValuesIn(kCases));

std::string Repeat(std::string_view bytes, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += bytes;
  return out;
}

// One read at a moment, or with no bytes a Tick.
struct At {
  std::int64_t ms;
  std::string bytes;
};

struct TimedCase {
  const char* name;
  std::vector<At> steps;
  Events want;
};

Events Times(int n, const InputEvent& e) {
  return Events(static_cast<std::size_t>(n), e);
}
Events operator+(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void PrintTo(const TimedCase& c, std::ostream* os) {
  *os << c.name;
}

// 100 Down keys: 300 bytes, more than a backlog needs.
const std::string kDowns = Repeat("\x1b[B", 100);
static_assert(300u > KeyDecoder::kBacklogBytes);

// A move of the mouse with no button held: 12 bytes.
const std::string kMotion = "\x1b[<35;30;10M";
const InputEvent kMoved = M(30, 10, kSame);

// A mouse moving fast, a report every 2 ms, and with keyEvery a Down key typed behind every
// keyEvery-th report; then an Esc typed 2 ms after the last report, and a `j` 50 ms after it.
std::vector<At> EscAfterMouseMovement(int reports, int keyEvery) {
  std::vector<At> steps;
  std::int64_t ms = 0;
  for (int k = 1; k <= reports; ++k, ms += 2) {
    steps.push_back({ms, kMotion});
    if (keyEvery > 0 && k % keyEvery == 0) steps.push_back({ms, "\x1b[B"});
  }
  steps.push_back({ms, "\x1b"});
  steps.push_back({ms + 50, "j"});
  return steps;
}
Events MovedThenEscAndJ(int reports, int keyEvery) {
  Events want;
  for (int k = 1; k <= reports; ++k) {
    want.push_back(kMoved);
    if (keyEvery > 0 && k % keyEvery == 0) want.push_back(X(80));
  }
  return want + Events{K(27), K('j')};
}

const TimedCase kTimedCases[] = {
    // The Esc key alone, or at the end of a short read, acts after the short wait.
    {"a lone Esc", {{0, "\x1b"}, {KeyDecoder::kLoneEscMs, "[B"}}, {K(27), K('['), K('B')}},
    {"Esc ending a short read",
     {{0, "ab\x1b"}, {KeyDecoder::kLoneEscMs, "[B"}},
     {K('a'), K('b'), K(27), K('['), K('B')}},
    // An Esc that ends a backlog waits longer for the rest of its sequence, however the backlog
    // was cut into reads that came one right behind the other.
    {"a sequence cut at the end of a backlog",
     {{0, kDowns + "\x1b"}, {KeyDecoder::kBacklogEscMs - 1, "[B"}},
     Times(101, X(80))},
    {"a backlog in several reads",
     {{0, kDowns.substr(0, 150)},
      {KeyDecoder::kBurstGapMs, kDowns.substr(150) + "\x1b"},
      {KeyDecoder::kBurstGapMs + KeyDecoder::kBacklogEscMs - 1, "[B"}},
     Times(101, X(80))},
    {"an Esc at the end of a backlog, nothing behind it",
     {{0, kDowns + "\x1b"}, {KeyDecoder::kBacklogEscMs, ""}, {KeyDecoder::kBacklogEscMs, "[B"}},
     Times(100, X(80)) + Events{K(27), K('['), K('B')}},
    {"a short read after a pause is no backlog",
     {{0, kDowns}, {KeyDecoder::kBurstGapMs + 1, "\x1b"}, {KeyDecoder::kBurstGapMs + 26, "[B"}},
     Times(100, X(80)) + Events{K(27), K('['), K('B')}},
    {"a backlog long past",
     {{0, kDowns + "\x1b[B"}, {1000, "\x1b"}, {1000 + KeyDecoder::kLoneEscMs, "[B"}},
     Times(101, X(80)) + Events{K(27), K('['), K('B')}},
    // Mouse reports are no backlog: an Esc and a key 50 ms later are two keys after a fast
    // mouse movement as at any other time, also when the Esc came in one read with reports.
    {"an Esc after fast mouse movement", EscAfterMouseMovement(40, 0), MovedThenEscAndJ(40, 0)},
    // 100 Down keys 10 ms apart: the reports between them do not make them one burst.
    {"an Esc after keys typed while the mouse moved", EscAfterMouseMovement(500, 5),
     MovedThenEscAndJ(500, 5)},
    {"mouse reports and an Esc in one read",
     {{0, Repeat(kMotion, 40) + "\x1b"}, {50, "j"}},
     Times(40, kMoved) + Events{K(27), K('j')}},
    // A backlog of keys stays one with mouse reports among its reads.
    {"a backlog with a mouse report inside",
     {{0, kDowns.substr(0, 150)},
      {1, kMotion},
      {2, kDowns.substr(150) + "\x1b"},
      {2 + KeyDecoder::kBacklogEscMs - 1, "[B"}},
     Times(50, X(80)) + Events{kMoved} + Times(51, X(80))},
    // CR LF is one Enter only when the LF comes with its CR; Ctrl-J (LF) typed later is Enter.
    {"CR LF in two reads at once", {{0, "\r"}, {0, "\n"}}, {K(13)}},
    {"LF just behind its CR", {{0, "\r"}, {KeyDecoder::kLoneEscMs - 1, "\n"}}, {K(13)}},
    {"Ctrl-J after Enter", {{0, "\r"}, {KeyDecoder::kLoneEscMs, "\n"}}, {K(13), K(13)}},
    {"Ctrl-J long after Enter",
     {{0, "x\r"}, {5000, "\n"}, {5001, "\n"}},
     {K('x'), K(13), K(13), K(13)}},
};

class KeyDecoderTimed : public testing::TestWithParam<TimedCase> {};

TEST_P(KeyDecoderTimed, DecodesByTheTimeTheBytesCame) {
  const TimedCase& c = GetParam();
  KeyDecoder d;
  Events out;
  for (const At& step : c.steps) {
    if (step.bytes.empty()) {
      d.Tick(step.ms, out);
    } else {
      d.Feed(step.bytes, step.ms, out);
    }
  }
  d.Tick(c.steps.back().ms + 10 * KeyDecoder::kStaleSequenceMs, out);
  EXPECT_EQ(Show(out), Show(c.want));
}

INSTANTIATE_TEST_SUITE_P(Timings, KeyDecoderTimed, testing::ValuesIn(kTimedCases));

TEST(KeyDecoder, LoneEscSettlesAfterItsTimeOnly) {
  KeyDecoder d;
  Events out;
  EXPECT_EQ(d.MsUntilDeadline(0), -1);
  d.Feed("\x1b", 100, out);
  EXPECT_EQ(d.MsUntilDeadline(100), KeyDecoder::kLoneEscMs);
  d.Tick(100 + KeyDecoder::kLoneEscMs - 1, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.MsUntilDeadline(100 + KeyDecoder::kLoneEscMs - 1), 1);
  d.Tick(100 + KeyDecoder::kLoneEscMs, out);
  EXPECT_EQ(Show(out), Show({K(27)}));
  EXPECT_EQ(d.MsUntilDeadline(200), -1);
}

TEST(KeyDecoder, EscThenAKeyLaterAreTwoKeys) {
  KeyDecoder d;
  Events out;
  d.Feed("\x1b", 0, out);
  d.Feed("[A", KeyDecoder::kLoneEscMs, out);  // too late to belong to the Esc
  EXPECT_EQ(Show(out), Show({K(27), K('['), K('A')}));

  out.clear();
  d.Feed("\x1b", 1000, out);
  d.Feed("[A", 1000 + KeyDecoder::kLoneEscMs - 1, out);
  EXPECT_EQ(Show(out), Show({X(72)}));
}

// A reader busy with the keys of what it read reads the rest late: what it finds then may have
// come right behind, in time for the Esc before it and in the same backlog.
TEST(KeyDecoder, BytesReadLateAreTakenAsComingAsEarlyAsTheyMay) {
  KeyDecoder d;
  Events out;
  // A backlog read in two pieces, the second 50 ms later, the input not seen empty in between:
  // still one backlog, whose last Esc waits the longer time for the rest of its sequence.
  d.FeedAfterQuiet(kDowns.substr(0, 150), 0, 0, out);
  d.FeedAfterQuiet(kDowns.substr(150) + "\x1b", 0, 50, out);
  d.Feed("[B", 50 + KeyDecoder::kBacklogEscMs - 1, out);
  EXPECT_EQ(Show(out), Show(Times(101, X(80))));

  // An Esc whose time ran out while nobody looked: the bytes found behind it belong to it.
  out.clear();
  d.Feed("\x1b", 1000, out);
  d.FeedAfterQuiet("[A", 1000, 1000 + 10 * KeyDecoder::kLoneEscMs, out);
  EXPECT_EQ(Show(out), Show({X(72)}));
  // Seen alone until its time ran out, it is the Esc key.
  out.clear();
  d.Feed("\x1b", 2000, out);
  d.FeedAfterQuiet("[A", 2000 + KeyDecoder::kLoneEscMs, 2100, out);
  EXPECT_EQ(Show(out), Show({K(27), K('['), K('A')}));
}

TEST(KeyDecoder, StalePartialIsDropped) {
  KeyDecoder d;
  Events out;
  d.Feed("\x1b[1;", 0, out);
  d.Feed("5", 10, out);  // the wait counts from the last byte
  EXPECT_EQ(d.MsUntilDeadline(10), KeyDecoder::kStaleSequenceMs);
  d.Tick(10 + KeyDecoder::kStaleSequenceMs - 1, out);
  EXPECT_TRUE(d.HasPartial());
  d.Tick(10 + KeyDecoder::kStaleSequenceMs, out);
  EXPECT_FALSE(d.HasPartial());
  EXPECT_EQ(d.MsUntilDeadline(500), -1);
  d.Feed("a", 500, out);
  EXPECT_EQ(Show(out), Show({K('a')}));

  // Noticed at Feed time as well: the cut-off character is dropped, and the continuation byte
  // then stands alone: no UTF-8, which gives no key.
  out.clear();
  d.Feed("\xd0", 1000, out);
  d.Feed("\x96x", 1000 + KeyDecoder::kStaleSequenceMs, out);
  EXPECT_EQ(Show(out), Show({kNone, K('x')}));
}

TEST(KeyDecoder, OverlongSequenceIsReadAwayWhole) {
  KeyDecoder d;
  Events out;
  d.Feed("\x1b[", 0, out);
  for (int i = 0; i < 1000; ++i) {
    d.Feed("1;", 0, out);
    ASSERT_LE(d.PartialBytes(), KeyDecoder::kMaxSequenceBytes);
  }
  EXPECT_TRUE(d.HasPartial());
  d.Feed("Ab\x1b[", 0, out);
  for (int i = 0; i < 100; ++i) d.Feed("2", 0, out);
  d.Feed("\x1b[Bc", 0, out);  // an Esc ends the discarding and starts a new sequence
  EXPECT_EQ(Show(out), Show({K('b'), X(80), K('c')}));
}

}  // namespace
}  // namespace qelm::platform
