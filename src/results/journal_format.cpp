#include "results/journal_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bank/parse_integer.h"
#include "platform/text_lines.h"

namespace qelm::results {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::size_t kPrefixSize = kTopicPrefix.size();
constexpr char kPrefixFirst = kTopicPrefix.front();

static_assert(kTopicPrefix.find(kCr) == std::string_view::npos &&
                  kTopicPrefix.find(kLf) == std::string_view::npos,
              "the prefix lies within one line");
static_assert(kTopicPrefix.find(kPrefixFirst, 1) == std::string_view::npos,
              "the prefix's first byte stands in it once");

bool Matches(const char* at, std::size_t size, std::size_t prefixFrom) {
  return std::memcmp(at, kTopicPrefix.data() + prefixFrom, size) == 0;
}

// The whole prefix at `at`, compared as two words: the first eight bytes and the last two.
static_assert(kPrefixSize == 10);
bool IsPrefixAt(const char* at) {
  std::uint64_t head = 0, wantedHead = 0;
  std::uint16_t tail = 0, wantedTail = 0;
  std::memcpy(&head, at, 8);
  std::memcpy(&tail, at + 8, 2);
  std::memcpy(&wantedHead, kTopicPrefix.data(), 8);
  std::memcpy(&wantedTail, kTopicPrefix.data() + 8, 2);
  return head == wantedHead && tail == wantedTail;
}

// Calls found(at) for every place of c in data[0, size), in order. The bytes are looked at 32
// at a time where the processor compares 16 at once; else, and for the last few, through memchr.
template <typename Found>
void ForEachPlaceOf(char c, const char* data, std::size_t size, Found&& found) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  const auto placesIn16 = [&wanted](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
  };
  for (; i + 32 <= size; i += 32) {
    for (std::uint32_t places = placesIn16(data + i) | placesIn16(data + i + 16) << 16; places != 0;
         places &= places - 1) {
      found(i + static_cast<std::size_t>(std::countr_zero(places)));
    }
  }
#endif
  while (i < size) {
    const void* hit = std::memchr(data + i, c, size - i);
    if (hit == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    found(at);
    i = at + 1;
  }
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::string> JournalPath(std::string_view typed) {
  if (typed.size() < 5) return std::nullopt;
  for (const std::size_t k : {0u, 1u, 3u, 4u}) {
    if (!IsDigit(typed[k])) return std::nullopt;
  }
  std::string path(kJournalFolder);
  path += '/';
  path += typed.substr(0, 2);
  path += typed.substr(3, 2);
  path += ".txt";
  return path;
}

// Every CR ends a line, and an LF directly behind it belongs to that line end: a byte starts a
// line when a CR stands before it, or a CR and an LF. The prefix holds neither, and its first
// byte only once, so the places of that byte are looked at one by one, each on its own: a line
// that matches holds no other place of it, and a partial match at the end of a piece is the
// last place there.
void RecordCounter::Add(std::string_view piece) {
  const char* const data = piece.data();
  const std::size_t size = piece.size();
  if (size == 0) return;

  if (matched_ > 0) {  // a line that began in an earlier piece goes on matching
    const std::size_t need = kPrefixSize - matched_;
    const std::size_t have = need < size ? need : size;
    if (!Matches(data, have, matched_)) {
      matched_ = 0;
    } else if (have == need) {
      ++count_;
      matched_ = 0;
    } else {
      matched_ += have;  // the whole piece matched, and more is needed
      return;            // next_ stays Inside
    }
  }

  // Whether the byte at `at`, which is no LF, starts a line.
  const auto startsLine = [&](std::size_t at) {
    if (at >= 2) return data[at - 1] == kCr || (data[at - 1] == kLf && data[at - 2] == kCr);
    if (at == 1) return data[0] == kCr || (data[0] == kLf && next_ == Next::AfterCr);
    return next_ != Next::Inside;
  };
  ForEachPlaceOf(kPrefixFirst, data, size, [&](std::size_t at) {
    if (!startsLine(at)) return;
    const std::size_t rest = size - at;
    if (rest >= kPrefixSize) {
      if (IsPrefixAt(data + at)) ++count_;
    } else if (Matches(data + at, rest, 0)) {
      matched_ = rest;  // the piece's last place of the byte: the rest is the prefix's own
    }
  });

  // Where the next piece begins.
  const char last = data[size - 1];
  if (last == kCr) {
    next_ = Next::AfterCr;
  } else if (last == kLf && (size >= 2 ? data[size - 2] == kCr : next_ == Next::AfterCr)) {
    next_ = Next::LineStart;
  } else {
    next_ = Next::Inside;
  }
}

std::uint64_t CountRecordLines(std::string_view readable) {
  RecordCounter counter;
  counter.Add(readable);
  return counter.Count();
}

Count CountOfLine(std::string_view line) {
  const bank::ParsedInteger n = bank::ParseInteger(text::KeptText(line));
  // value is 0 when it is no number
  return Count{static_cast<std::uint16_t>(n.value), n.ok, n.value >= 0 && n.value <= 0xFFFF,
               n.value};
}

std::string_view TopicOf(std::string_view firstLine) {
  if (firstLine.size() <= kPrefixSize) return {};
  return text::KeptText(firstLine.substr(kPrefixSize));
}

std::optional<std::uint32_t> Percentage(std::uint16_t part, std::uint16_t total) {
  if (total == 0) return std::nullopt;
  return (200u * std::uint32_t{part} + total) / (2u * std::uint32_t{total});
}

ResultRecord RecordOfLines(const std::array<std::string_view, kRecordLines>& lines) {
  const auto line = [&lines](RecordLine which) { return lines[static_cast<std::size_t>(which)]; };
  ResultRecord r;
  r.prefixed = CountsAsRecord(line(RecordLine::Topic));
  r.topic = TopicOf(line(RecordLine::Topic));
  r.person = text::KeptText(line(RecordLine::Person));
  r.start = text::KeptText(line(RecordLine::Start));
  r.total = CountOfLine(line(RecordLine::Total));
  r.correct = CountOfLine(line(RecordLine::Correct));
  r.wrong = CountOfLine(line(RecordLine::Wrong));
  r.mark = text::KeptText(line(RecordLine::Mark));
  return r;
}

namespace {

// The count of that line that is more than the questions: the correct answers, the wrong ones,
// or (as Wrong) both together; nothing when there is none, or a count is no number.
std::optional<RecordLine> TooManyAnswers(const ResultRecord& r) {
  if (!r.total.isNumber) return std::nullopt;
  const std::uint32_t total = r.total.value;
  if (r.correct.isNumber && r.correct.value > total) return RecordLine::Correct;
  if (r.wrong.isNumber && r.wrong.value > total) return RecordLine::Wrong;
  if (r.correct.isNumber && r.wrong.isNumber &&
      std::uint32_t{r.correct.value} + r.wrong.value > total) {
    return RecordLine::Wrong;
  }
  return std::nullopt;
}

}  // namespace

bool CountsCanBeRight(const ResultRecord& record) {
  return record.total.inRange && record.correct.inRange && record.wrong.inRange &&
         !TooManyAnswers(record);
}

std::optional<std::uint32_t> RoundedShare(const ResultRecord& record) {
  if (!record.total.isNumber || !record.correct.isNumber || !CountsCanBeRight(record)) {
    return std::nullopt;
  }
  return Percentage(record.correct.value, record.total.value);
}

std::optional<double> Share(const ResultRecord& record) {
  if (!record.total.isNumber || !record.correct.isNumber || record.total.value == 0 ||
      !CountsCanBeRight(record)) {
    return std::nullopt;
  }
  return 100.0 * record.correct.value / record.total.value;
}

JournalText ReadJournalText(std::string_view readable) {
  JournalText journal;
  ReadJournalText(readable, journal);
  return journal;
}

void ReadJournalText(std::string_view readable, JournalText& journal) {
  using Kind = JournalProblem::Kind;
  journal.date = {};
  journal.records.clear();
  journal.problems.clear();
  text::LineReader reader(readable);
  text::Line line;
  const auto noteLineFeed = [&journal](const text::Line& l, std::size_t record) {
    if (l.text.find(kLf) != std::string_view::npos) {
      journal.problems.push_back({Kind::LoneLineFeed, l.number, record, RecordLine::Topic, {}});
    }
  };
  if (!reader.Next(line)) return;
  journal.date = text::KeptText(line.text);
  noteLineFeed(line, 0);

  std::array<std::string_view, kRecordLines> lines{};
  std::array<std::size_t, kRecordLines> numbers{};
  std::size_t held = 0;
  const auto takeRecord = [&] {
    ResultRecord r = RecordOfLines(lines);
    r.number = journal.records.size() + 1;
    r.line = numbers[0];
    r.lines = held;
    if (held < kRecordLines) {  // what else it lacks does not matter then
      journal.problems.push_back(
          {Kind::CutShort, r.line, r.number, static_cast<RecordLine>(held), {}});
    } else {
      if (!r.prefixed) {
        journal.problems.push_back(
            {Kind::NoPrefix, r.line, r.number, RecordLine::Topic, text::KeptText(lines[0])});
      }
      const std::pair<RecordLine, Count> counts[] = {{RecordLine::Total, r.total},
                                                     {RecordLine::Correct, r.correct},
                                                     {RecordLine::Wrong, r.wrong}};
      for (const auto& [field, count] : counts) {
        const auto k = static_cast<std::size_t>(field);
        if (!count.isNumber) {
          journal.problems.push_back(
              {Kind::NoNumber, numbers[k], r.number, field, text::KeptText(lines[k])});
        } else if (!count.inRange) {
          journal.problems.push_back(
              {Kind::OutOfRange, numbers[k], r.number, field, text::KeptText(lines[k])});
        }
      }
      if (r.total.inRange && r.correct.inRange && r.wrong.inRange) {
        if (const std::optional<RecordLine> field = TooManyAnswers(r)) {
          journal.problems.push_back(
              {Kind::TooMany, numbers[static_cast<std::size_t>(*field)], r.number, *field, {}});
        }
      }
    }
    journal.records.push_back(r);
    lines = {};
    held = 0;
  };
  while (reader.Next(line)) {
    lines[held] = line.text;
    numbers[held] = line.number;
    ++held;
    noteLineFeed(line, journal.records.size() + 1);
    if (held == kRecordLines) takeRecord();
  }
  if (held > 0) takeRecord();
  // A record's problems are noted once it is whole, a lone LF as its line is read.
  std::stable_sort(
      journal.problems.begin(), journal.problems.end(),
      [](const JournalProblem& a, const JournalProblem& b) { return a.line < b.line; });
}

}  // namespace qelm::results
