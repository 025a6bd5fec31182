#include "cli/topic_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "bank/same_question.h"
#include "bank/topic_format.h"
#include "platform/cp866.h"
#include "platform/text_lines.h"
#include "toolkit/i18n.h"
#include "toolkit/parallel.h"

namespace qelm::cli {

namespace {

constexpr std::size_t kQuotedCharacters = 40;

// A text of the file in quotes, in UTF-8, cut when it is long.
std::string Quote(std::string_view text) {
  std::string quoted;
  cp866::AppendUtf8Text(quoted, text.substr(0, kQuotedCharacters));
  if (text.size() > kQuotedCharacters) quoted += "\u2026";
  // TRANSLATORS: the quotation marks around a text of a file in a message.
  return Fill(Tr("\"{0}\""), {quoted});
}

std::string ByteName(unsigned char b) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", b);
  return name;
}

// What a line is to its readers, for the words of a finding.
enum class Role : std::uint8_t { Header, Marker, Question, Answers };

// "the header line is 300 characters long: readers keep the first 255".
std::string LongLineText(Role role, std::size_t length) {
  const char* form = nullptr;
  switch (role) {
    case Role::Header:
      form = TrN("the header line is {0} character long: readers keep the first {1}",
                 "the header line is {0} characters long: readers keep the first {1}", length);
      break;
    case Role::Question:
      form = TrN("the question is {0} character long: readers keep the first {1}",
                 "the question is {0} characters long: readers keep the first {1}", length);
      break;
    case Role::Answers:
      form = TrN("the answers line is {0} character long: readers keep the first {1}",
                 "the answers line is {0} characters long: readers keep the first {1}", length);
      break;
    case Role::Marker:
      form = TrN("this line is {0} character long: readers keep the first {1}",
                 "this line is {0} characters long: readers keep the first {1}", length);
      break;
  }
  return Fill(form, {std::to_string(length), std::to_string(text::kMaxLineText)});
}

// "a control byte (0x01) in the question, shown as "☺"".
std::string ControlByteText(Role role, std::string_view byte, std::string_view glyph) {
  const char* form = nullptr;
  switch (role) {
    case Role::Header:
      form = Tr("a control byte ({0}) in the header line, shown as \"{1}\"");
      break;
    case Role::Question:
      form = Tr("a control byte ({0}) in the question, shown as \"{1}\"");
      break;
    case Role::Answers:
      form = Tr("a control byte ({0}) in the answers line, shown as \"{1}\"");
      break;
    case Role::Marker:
      form = Tr("a control byte ({0}) in this line, shown as \"{1}\"");
      break;
  }
  return Fill(form, {byte, glyph});
}

// What the next line must be.
// AfterMarkerAnswers: the answers line read "@New Vopros@"; the line after it tells whether it
// was an answers line (a marker line follows) or the next record's marker line (its question
// follows, and the record before has no answers line).
enum class Expect : std::uint8_t {
  Header,
  Marker,
  Question,
  Answers,
  AfterMarkerAnswers,
  NextMarker,
  Nothing
};

std::uint64_t Load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

std::uint64_t Mix(std::uint64_t h) {
  h *= 0xBF58476D1CE4E5B9u;
  return h ^ (h >> 31);
}

// A hash of a question's text: eight bytes at a time, in two lanes that do not wait for each
// other; a text's last bytes are read as the eight that end it.
std::uint64_t HashText(std::string_view t) {
  const std::size_t n = t.size();
  std::uint64_t a = 0x9E3779B97F4A7C15u ^ n, b = 0x94D049BB133111EBu;
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    a = Mix(a ^ Load8(t.data() + k));
    b = Mix(b ^ Load8(t.data() + k + 8));
  }
  if (k + 8 <= n) {
    a = Mix(a ^ Load8(t.data() + k));
    k += 8;
  }
  if (k < n) {
    std::uint64_t w = 0;
    if (n >= 8) {
      w = Load8(t.data() + n - 8);
    } else {
      for (std::size_t j = 0; j < n; ++j)
        w |= std::uint64_t{static_cast<unsigned char>(t[j])} << (8 * j);
    }
    b = Mix(b ^ w);
  }
  // Every bit of the text reaches every bit of the hash.
  std::uint64_t h = a ^ ((b << 29) | (b >> 35));
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53u;
  h ^= h >> 33;
  return h == 0 ? 1 : h;  // 0 marks an empty slot
}

// The hashes of the questions seen so far: open addressing, kept at most half full. Hashes come
// in batches, so that the slots of the next ones are fetched into the cache while the earlier
// ones are placed: a large topic's table is larger than the cache.
struct HashSet {
  std::vector<std::uint64_t> slots;
  std::size_t used = 0;
  std::vector<std::uint64_t> batch;
};

constexpr std::size_t kBatch = 1024;
constexpr std::size_t kFetchAhead = 16;

// False when the hash was in the table already; else it is placed.
bool PlaceHash(std::vector<std::uint64_t>& slots, std::uint64_t hash) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t k = hash & mask;; k = (k + 1) & mask) {
    if (slots[k] == hash) return false;
    if (slots[k] == 0) {
      slots[k] = hash;
      return true;
    }
  }
}

// Places the batch; the hashes that were there already go to repeated.
void PlaceBatch(HashSet& set, std::vector<std::uint64_t>& repeated) {
  if (set.slots.empty()) set.slots.resize(1024);
  if (2 * (set.used + set.batch.size()) > set.slots.size()) {
    std::size_t size = set.slots.size();
    while (2 * (set.used + set.batch.size()) > size) size *= 2;
    std::vector<std::uint64_t> grown(size);
    for (const std::uint64_t h : set.slots) {
      if (h != 0) PlaceHash(grown, h);
    }
    set.slots = std::move(grown);
  }
  const std::size_t mask = set.slots.size() - 1;
  const std::vector<std::uint64_t>& b = set.batch;
  for (std::size_t k = 0; k < b.size(); ++k) {
    if (k + kFetchAhead < b.size()) __builtin_prefetch(&set.slots[b[k + kFetchAhead] & mask]);
    if (PlaceHash(set.slots, b[k])) {
      ++set.used;
    } else {
      repeated.push_back(b[k]);
    }
  }
  set.batch.clear();
}

// The table sized for a file of expectedBytes.
void SizeQuestionTable(HashSet& set, std::uint64_t expectedBytes) {
  std::size_t slots = 1024;
  while (slots < 2 * expectedBytes / 128) slots *= 2;  // a record takes about 128 bytes
  set.slots.resize(slots);
  set.batch.reserve(kBatch);
}

}  // namespace

// One pass over a topic's readable text, a line at a time.
struct TopicChecker::State {
  TopicCheck result;
  // The second pass: the repeated hashes, and the questions' keys with them seen so far.
  bool secondPass = false;
  std::unordered_map<std::uint64_t, std::vector<std::pair<std::string, std::size_t>>> candidates;
  HashSet questions;
  // The record's question, kept until its answers line makes the question's key.
  std::string question;
  std::string folded;
  std::vector<std::string_view> parts;
  std::vector<std::uint64_t> answerHashes;

  // The text as fed.
  std::string sample;                // the file's first bytes, for its encoding (and one more)
  std::uint64_t fed = 0;             // bytes of readable text fed so far
  bool ended = false;                // a byte 26 came: the readable text is over
  std::uint64_t bytesAfterMark = 0;  // behind the first byte 26
  bool onlyMarksAfter = true;        // and all of them are bytes 26
  std::string carry;                 // the start of a line that the last piece cut
  std::uint64_t carryOffset = 0;

  // The line being looked at.
  std::string_view text;
  std::uint64_t offset = 0;
  text::LineEnding ending = text::LineEnding::None;
  std::size_t lineFeeds = 0;

  // Where the editor's lines stand: its line at the start of the line being looked at, and
  // where that line of the editor starts.
  std::size_t editorLine = 1;
  std::uint64_t editorLineStart = 0;

  // The records.
  std::size_t lines = 0;
  Expect expect = Expect::Header;
  std::size_t recordLine = 0;     // the editor's line of the last marker line
  std::size_t questionLine = 0;   // the editor's line of the last question
  bool questionLf = false;        // which held an LF alone
  std::size_t markerAnswers = 0;  // the editor's line of an answers line that reads the marker
  std::size_t outOfPlace = 0;     // lines since a marker line was missed
  std::size_t missedFinding = 0;  // the finding that names the missed marker line
  std::string missedWhat;         // what stood in its place, for the finding's words
  std::vector<std::pair<std::string_view, std::size_t>> answers;  // one answers line's pieces

  // Every question's hash collected, repeats too, for FindRepeatedHashes (TopicChecker::
  // KeepHashes, and every part of TopicParts), instead of placed in the table.
  bool collectHashes = false;
  std::vector<std::uint64_t> collected;
  // Whether the last line was a marker line where one was expected (TopicParts).
  bool tookMarker = false;
};

namespace {

using State = TopicChecker::State;

struct Place {
  std::size_t line = 0, column = 0;
};

// The editor's line and column of a place in the current line (or just behind it).
Place Locate(const State& s, std::size_t inLine) {
  const std::string_view before = s.text.substr(0, inLine);
  const std::size_t lastFeed = before.rfind('\n');
  if (lastFeed == std::string_view::npos) {
    return {s.editorLine, static_cast<std::size_t>(s.offset + inLine - s.editorLineStart + 1)};
  }
  const auto feeds = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  return {s.editorLine + feeds, inLine - lastFeed};
}

void Add(State& s, FindingKind kind, std::size_t inLine, std::string message) {
  if (s.secondPass) return;
  const Place p = Locate(s, inLine);
  s.result.findings.push_back(Finding{kind, p.line, p.column, std::move(message)});
}

void AddForLine(State& s, FindingKind kind, std::string message) {
  if (s.secondPass) return;
  s.result.findings.push_back(Finding{kind, s.editorLine, 0, std::move(message)});
}

// What every line is checked for: its end, its length, control bytes. clean: the line is known
// to hold no control byte.
void CheckLine(State& s, Role role, bool clean) {
  const std::string_view t = s.text;
  std::size_t firstFeed = t.size(), firstControl = t.size(), controls = 0;
  s.lineFeeds = 0;
  if (!clean) {
    for (std::size_t k = text::FindControlByte(t, 0); k < t.size();
         k = text::FindControlByte(t, k + 1)) {
      if (t[k] == '\n') {
        if (s.lineFeeds++ == 0) firstFeed = k;
      } else if (controls++ == 0) {
        firstControl = k;
      }
    }
  }
  if (s.secondPass) return;
  if (s.lineFeeds > 0) {
    Add(s, FindingKind::LfLineEnd, firstFeed,
        Tr("the line ends in LF alone, without CR: the quiz program and the screens read on to "
           "the next CR as one line"));
  } else if (t.size() > text::kMaxLineText) {
    // (Lines run together are one long line to readers too; their line end is what to mend.)
    Add(s, FindingKind::LongLine, text::kMaxLineText, LongLineText(role, t.size()));
  }
  if (s.ending == text::LineEnding::Cr) {
    Add(s, FindingKind::CrLineEnd, t.size(), Tr("the line ends in CR alone, without LF"));
  }
  if (controls > 0) {
    const auto b = static_cast<unsigned char>(t[firstControl]);
    std::string glyph;
    cp866::AppendGlyphUtf8(glyph, b);
    std::string message = ControlByteText(role, ByteName(b), glyph);
    if (controls > 1) {
      message = Fill(Tr("{0} ({1} more in the line)"), {message, std::to_string(controls - 1)});
    }
    Add(s, FindingKind::ControlByte, firstControl, std::move(message));
  }
}

void CheckHeader(State& s) {
  const std::optional<std::string_view> name = bank::TopicNameOf(s.text);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (!name && s.text.starts_with(kByteOrderMark) &&
      bank::TopicNameOf(s.text.substr(kByteOrderMark.size()))) {
    // A UTF-8 editor's mark in front of the header line: the encoding is what is wrong.
    s.result.encoding = exchange::TopicEncoding::Utf8;
    AddForLine(s, FindingKind::WrongEncoding,
               Tr("the file begins with a UTF-8 byte-order mark: it is in UTF-8, not in code page "
                  "866, and to the screens its first line is not a header line"));
    s.expect = Expect::Nothing;
    return;
  }
  if (!name) {
    AddForLine(s, FindingKind::NoHeader,
               Tr("the first line is not a header line: a topic file starts with \"Name tem: \" "
                  "and the topic name"));
    s.expect = Expect::Nothing;
    return;
  }
  s.result.topic = true;
  s.result.name = text::KeptText(*name);
  s.expect = Expect::Marker;
}

// The second pass compares the keys of the questions whose hashes came more than once.
void CompareCandidate(State& s, std::uint64_t hash) {
  const auto it = s.candidates.find(hash);
  if (it == s.candidates.end()) return;
  std::string key = bank::QuestionKey(s.question, s.text);
  for (const auto& [seen, line] : it->second) {
    if (seen == key) {
      s.result.findings.push_back(
          Finding{FindingKind::SameQuestion, s.questionLine, 0,
                  Fill(Tr("the same question as on line {0}"), {std::to_string(line)})});
      return;
    }
  }
  s.result.keys.push_back({hash, key, s.questionLine});
  it->second.emplace_back(std::move(key), s.questionLine);
}

// A record's question and answers line (the current line) make the question's key, kept as a
// hash: the folded question's, and those of its folded answers as a set (bank/same_question.h).
void TakeQuestionKey(State& s) {
  bank::FoldQuestionParts(s.question, s.text, s.folded, s.parts);
  std::uint64_t hash = HashText(s.parts[0]);
  s.answerHashes.clear();
  // A set: in any order, each once. The answers' hashes are added up, which takes no order; a
  // line holds a few answers, each compared with those before it.
  std::vector<std::uint64_t>& a = s.answerHashes;
  std::uint64_t sum = 0;
  for (std::size_t k = 1; k < s.parts.size(); ++k) {
    const std::uint64_t h = HashText(s.parts[k]);
    if (std::find(a.begin(), a.end(), h) != a.end()) continue;
    a.push_back(h);
    sum += Mix(h ^ 0x9E3779B97F4A7C15u);
  }
  hash = Mix(Mix(hash ^ sum) + a.size());
  if (hash == 0) hash = 1;  // 0 marks an empty slot
  if (s.secondPass) return CompareCandidate(s, hash);
  if (s.collectHashes) return s.collected.push_back(hash);
  s.questions.batch.push_back(hash);
  if (s.questions.batch.size() == kBatch) PlaceBatch(s.questions, s.result.repeatedQuestions);
}

bool HasEndBlanks(std::string_view text) {
  return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

bool AllBlanks(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

void CheckQuestion(State& s) {
  const std::string_view q = s.text;
  if (q == bank::kQuestionMarker) {
    AddForLine(s, FindingKind::MarkerText,
               Tr("the question reads \"@New Vopros@\": a reader that looks for marker lines takes "
                  "it for one"));
  }
  if (AllBlanks(q)) {
    AddForLine(s, FindingKind::EmptyQuestion, Tr("the question is empty"));
  } else if (HasEndBlanks(q)) {
    AddForLine(s, FindingKind::Blanks,
               Tr("blanks at the start or end of the question (GIFT and Moodle XML drop them)"));
  }
  s.question.assign(q);
}

// An answers line that reads "@New Vopros@", at the editor's line `line`.
void AnswersReadTheMarker(State& s, std::size_t line) {
  if (s.secondPass) return;
  s.result.findings.push_back(Finding{FindingKind::MarkerText, line, 0,
                                      Tr("the answers line reads \"@New Vopros@\": a reader "
                                         "that looks for marker lines takes it for one")});
}

void CheckAnswers(State& s) {
  TakeQuestionKey(s);
  if (s.secondPass) return;
  const std::string_view a = s.text;
  if (a.empty()) {
    AddForLine(s, FindingKind::EmptyCorrect,
               Tr("the answers line is empty: no correct answer, and no ';'"));
    return;
  }
  const bank::AnswerParts parts = bank::SplitAnswers(a);
  if (!parts.separated) {
    AddForLine(s, FindingKind::NoSeparator,
               Tr("the answers line has no ';' (the add screen always writes one): all of it is "
                  "the correct answer"));
  }
  s.answers.clear();
  if (parts.correct.empty()) {
    Add(s, FindingKind::EmptyCorrect, 0, Tr("the correct answer is empty"));
  } else {
    s.answers.emplace_back(parts.correct, 0);
  }
  if (parts.separated) {
    for (std::size_t from = parts.correct.size() + 1;;) {
      const std::size_t end = std::min(a.find(bank::kAnswerSeparator, from), a.size());
      if (end == from) {
        Add(s, FindingKind::EmptyPiece, from,
            end == a.size() ? Tr("an empty answer after the last ';'")
                            : Tr("an empty answer between two ';'"));
      } else {
        s.answers.emplace_back(a.substr(from, end - from), from);
      }
      if (end == a.size()) break;
      from = end + 1;
    }
  }
  for (std::size_t k = 0; k < s.answers.size(); ++k) {
    const auto [answer, at] = s.answers[k];
    if (AllBlanks(answer)) {
      Add(s, FindingKind::Blanks, at, Tr("an answer of blanks only"));
    } else if (HasEndBlanks(answer)) {
      Add(s, FindingKind::Blanks, at,
          Fill(Tr("blanks at the start or end of the answer {0}: the quiz program takes them for "
                  "part of it"),
               {Quote(answer)}));
    }
    if (answer == bank::kNoExtraAnswers && (at == 0 || s.answers.size() > 2)) {
      Add(s, FindingKind::Placeholder, at,
          Fill(Tr("\"{0}\", which the add screen writes when there are no further answers, "
                  "stands where an answer does: the quiz program accepts it"),
               {cp866::ToUtf8(bank::kNoExtraAnswers)}));
    }
    if (answer.find("->") != std::string_view::npos) {
      Add(s, FindingKind::Arrow, at + answer.find("->"),
          Fill(Tr("'->' in the answer {0}: GIFT would read it as a matching question, and export "
                  "leaves it out"),
               {Quote(answer)}));
    }
  }
  for (std::size_t k = 1; k < s.answers.size(); ++k) {
    for (std::size_t j = 0; j < k; ++j) {
      if (s.answers[j].first != s.answers[k].first) continue;
      Add(s, FindingKind::SameAnswer, s.answers[k].second,
          Fill(Tr("the answer {0} stands twice in the line (first at column {1})"),
               {Quote(s.answers[k].first), std::to_string(Locate(s, s.answers[j].second).column)}));
      break;
    }
  }
}

// Moves the editor's line on past the current line.
void Advance(State& s) {
  if (s.lineFeeds > 0) {
    s.editorLine += s.lineFeeds;
    s.editorLineStart = s.offset + s.text.rfind('\n') + 1;
  }
  if (s.ending == text::LineEnding::CrLf) {
    ++s.editorLine;
    s.editorLineStart = s.offset + s.text.size() + 2;
  }
}

// Looks at one line of the readable text. clean: it holds no control byte.
void TakeLine(State& s, std::string_view line, std::uint64_t offset, text::LineEnding ending,
              bool clean) {
  if (s.expect == Expect::Nothing) return;
  s.text = line;
  s.offset = offset;
  s.ending = ending;
  ++s.lines;
  const bool isMarker = line == bank::kQuestionMarker;
  s.tookMarker = false;
  switch (s.expect) {
    case Expect::Header:
      CheckHeader(s);
      if (s.expect == Expect::Nothing) return;
      CheckLine(s, Role::Header, clean);
      break;
    case Expect::Marker:
    case Expect::NextMarker:
      CheckLine(s, Role::Marker, clean);
      if (isMarker) {
        if (s.expect == Expect::NextMarker && !s.secondPass) {
          s.result.findings[s.missedFinding].message =
              Fill(s.outOfPlace % bank::kLinesPerRecord != 0
                       ? Tr("\"@New Vopros@\" expected here, not {0}; the next one stands on "
                            "line {1}: readers take every record from here on out of step")
                       : Tr("\"@New Vopros@\" expected here, not {0}; the next one stands on "
                            "line {1}"),
                   {s.missedWhat, std::to_string(s.editorLine)});
        }
        s.recordLine = s.editorLine;
        s.expect = Expect::Question;
        s.tookMarker = true;
      } else if (s.expect == Expect::Marker) {
        // TRANSLATORS: {0} is a quoted line of the file, or "an empty line".
        s.missedWhat = line.empty() ? std::string(Tr("an empty line")) : Quote(line);
        AddForLine(s, FindingKind::MarkerExpected,
                   Fill(Tr("\"@New Vopros@\" expected here, not {0}"), {s.missedWhat}));
        s.missedFinding = s.result.findings.size() - 1;
        s.outOfPlace = 1;
        s.expect = Expect::NextMarker;
      } else {
        ++s.outOfPlace;
      }
      break;
    case Expect::AfterMarkerAnswers:
      if (isMarker) {
        AnswersReadTheMarker(s, s.markerAnswers);
        CheckLine(s, Role::Marker, clean);
        s.recordLine = s.editorLine;
        s.expect = Expect::Question;
        break;
      }
      // The record had no answers line: the line that stood for it is the next marker line,
      // and this its question.
      if (!s.secondPass) {
        s.result.findings.push_back(Finding{
            FindingKind::NoAnswersLine, s.questionLine, 0,
            Fill(s.questionLf
                     ? Tr("the question on line {0} has no answers line (an LF alone joined it to "
                          "the question): the next record's \"@New Vopros@\" follows it, and "
                          "readers take every record from here on out of step")
                     : Tr("the question on line {0} has no answers line: the next record's "
                          "\"@New Vopros@\" follows it, and readers take every record from here "
                          "on out of step"),
                 {std::to_string(s.questionLine)})});
      }
      s.recordLine = s.markerAnswers;
      [[fallthrough]];
    case Expect::Question:
      CheckLine(s, Role::Question, clean);
      CheckQuestion(s);
      s.questionLine = s.editorLine;
      s.questionLf = s.lineFeeds > 0;
      s.expect = Expect::Answers;
      break;
    case Expect::Answers:
      CheckLine(s, Role::Answers, clean);
      if (isMarker) {
        s.markerAnswers = s.editorLine;
        s.expect = Expect::AfterMarkerAnswers;
        break;
      }
      CheckAnswers(s);
      s.expect = Expect::Marker;
      break;
    case Expect::Nothing:
      break;
  }
  Advance(s);
}

text::LineEnding EndingAt(std::string_view piece, std::size_t cr) {
  return text::EndsAfterCr(piece[cr + 1]) ? text::LineEnding::CrLf : text::LineEnding::Cr;
}

// Takes the lines of readable text that continues what was fed. A line whose end the piece does
// not show (no CR, or a CR as its last byte, whose LF may begin the next piece) is carried.
void TakeText(State& s, std::string_view piece) {
  if (piece.empty()) return;
  std::size_t pos = 0;
  if (!s.carry.empty()) {
    if (s.carry.back() == '\r') {
      const bool lf = !piece.empty() && text::EndsAfterCr(piece.front());
      s.carry.pop_back();
      TakeLine(s, s.carry, s.carryOffset, lf ? text::LineEnding::CrLf : text::LineEnding::Cr,
               false);
      pos = lf ? 1 : 0;
    } else {
      const std::size_t cr = text::LineTextEnd(piece, 0);
      if (cr + 1 >= piece.size()) {
        s.carry.append(piece);
        s.fed += piece.size();
        return;
      }
      s.carry.append(piece.substr(0, cr));
      const text::LineEnding ending = EndingAt(piece, cr);
      TakeLine(s, s.carry, s.carryOffset, ending, false);
      pos = cr + (ending == text::LineEnding::CrLf ? 2 : 1);
    }
    s.carry.clear();
  }
  while (pos < piece.size()) {
    // The first control byte is nearly always the line's CR: the line is then clean.
    std::size_t cr = text::FindControlByte(piece, pos);
    bool clean = true;
    if (cr < piece.size() && piece[cr] != '\r') {
      clean = false;
      cr = text::LineTextEnd(piece, cr);
    }
    if (cr + 1 >= piece.size()) {
      s.carry.assign(piece.substr(pos));
      s.carryOffset = s.fed + pos;
      break;
    }
    const text::LineEnding ending = EndingAt(piece, cr);
    TakeLine(s, piece.substr(pos, cr - pos), s.fed + pos, ending, clean);
    pos = cr + (ending == text::LineEnding::CrLf ? 2 : 1);
  }
  s.fed += piece.size();
}

}  // namespace

TopicChecker::TopicChecker(std::uint64_t expectedBytes) : state_(std::make_unique<State>()) {
  SizeQuestionTable(state_->questions, expectedBytes);
}

void TopicChecker::KeepHashes() {
  state_->collectHashes = true;
}

TopicChecker::TopicChecker(const std::vector<std::uint64_t>& repeatedQuestions)
    : state_(std::make_unique<State>()) {
  state_->secondPass = true;
  for (const std::uint64_t hash : repeatedQuestions) state_->candidates[hash];
}

TopicChecker::~TopicChecker() = default;

void TopicChecker::Feed(std::string_view piece) {
  State& s = *state_;
  if (!s.secondPass && s.sample.size() <= exchange::kEncodingSample) {
    s.sample.append(piece.substr(0, exchange::kEncodingSample + 1 - s.sample.size()));
  }
  if (!s.ended) {
    const void* mark = std::memchr(piece.data(), text::kEndOfText, piece.size());
    if (mark == nullptr) return TakeText(s, piece);
    const auto at = static_cast<std::size_t>(static_cast<const char*>(mark) - piece.data());
    TakeText(s, piece.substr(0, at));
    s.ended = true;
    piece.remove_prefix(at + 1);
  }
  s.bytesAfterMark += piece.size();
  s.onlyMarksAfter =
      s.onlyMarksAfter && piece.find_first_not_of(text::kEndOfText) == std::string_view::npos;
}

namespace {

// The last line, which its end (if any) has not yet brought.
void TakeLastLine(State& s) {
  if (!s.carry.empty()) {
    const bool cr = s.carry.back() == '\r';
    if (cr) s.carry.pop_back();
    TakeLine(s, s.carry, s.carryOffset, cr ? text::LineEnding::Cr : text::LineEnding::None, false);
    s.carry.clear();
  }
}

TopicCheck FinishCheck(State& s);

}  // namespace

TopicCheck TopicChecker::Finish() {
  State& s = *state_;
  TakeLastLine(s);
  return FinishCheck(s);
}

namespace {

// What the file gave, once every line is taken.
TopicCheck FinishCheck(State& s) {
  TopicCheck& r = s.result;
  if (s.secondPass) {
    std::erase_if(r.findings, [](const Finding& f) { return f.kind != FindingKind::SameQuestion; });
    return std::move(r);
  }
  if (s.lines == 0) {
    r.findings.push_back(
        Finding{FindingKind::NoHeader, 1, 0,
                !s.ended ? Tr("the file is empty: a topic file starts with its header line, "
                              "\"Name tem: \" and the topic name")
                         : Tr("nothing stands before the byte 26 (Ctrl-Z) at the file's start: a "
                              "topic file starts with its header line")});
    return std::move(r);
  }
  if (!r.topic) return std::move(r);
  if (s.collectHashes) {
    r.hashes = std::move(s.collected);
  } else {
    PlaceBatch(s.questions, r.repeatedQuestions);
  }
  r.encoding = exchange::GuessEncoding(s.sample);
  if (r.encoding != exchange::TopicEncoding::Cp866) {
    r.findings.push_back(
        Finding{FindingKind::WrongEncoding, 1, 0,
                Fill(Tr("the file is in {0}, not in code page 866: the screens "
                        "and the quiz program show its topic name \"{1}\" as "
                        "\"{2}\""),
                     {EncodingName(r.encoding), exchange::ShownText(r.name, r.encoding),
                      cp866::ToUtf8(r.name)})});
  }

  r.records = (s.lines - 1 + bank::kLinesPerRecord - 1) / bank::kLinesPerRecord;
  // Advance has moved the editor's line past the last line: the end of the text stands there.
  const Place end{s.editorLine, static_cast<std::size_t>(s.fed - s.editorLineStart + 1)};
  if (s.expect == Expect::NextMarker) {
    r.findings[s.missedFinding].message =
        Fill(Tr("\"@New Vopros@\" expected here, not {0}; none follows"), {s.missedWhat});
  }
  if (s.expect == Expect::AfterMarkerAnswers) AnswersReadTheMarker(s, s.markerAnswers);
  if (s.expect == Expect::Question || s.expect == Expect::Answers) {
    r.findings.push_back(Finding{
        FindingKind::CutShort, s.recordLine, 0,
        s.expect == Expect::Question
            ? Tr("the record is cut short: the file ends after its marker line")
            : Tr("the record is cut short: the file ends after its question, without an answers "
                 "line")});
  } else if (s.ending == text::LineEnding::None && s.lineFeeds == 0) {
    r.findings.push_back(Finding{FindingKind::NoFinalLineEnd, end.line, end.column,
                                 Tr("the last line has no line end (CR LF)")});
  }
  if (s.ended) {
    r.findings.push_back(Finding{
        FindingKind::EndMark, end.line, end.column,
        s.onlyMarksAfter
            ? std::string(Tr("a byte 26 (Ctrl-Z) ends the file: readers stop at it, and adding "
                             "a question drops it"))
            : Fill(TrN("a byte 26 (Ctrl-Z) before the end of the file: readers ignore the {0} "
                       "byte after it",
                       "a byte 26 (Ctrl-Z) before the end of the file: readers ignore the {0} "
                       "bytes after it",
                       s.bytesAfterMark),
                   {std::to_string(s.bytesAfterMark)})});
  }
  std::stable_sort(r.findings.begin(), r.findings.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  std::sort(r.repeatedQuestions.begin(), r.repeatedQuestions.end());
  r.repeatedQuestions.erase(std::unique(r.repeatedQuestions.begin(), r.repeatedQuestions.end()),
                            r.repeatedQuestions.end());
  return std::move(r);
}

}  // namespace

void AddRepeatedQuestions(TopicCheck& first, const TopicCheck& second) {
  first.findings.insert(first.findings.end(), second.findings.begin(), second.findings.end());
  std::stable_sort(first.findings.begin(), first.findings.end(),
                   [](const Finding& a, const Finding& b) {
                     return a.line != b.line ? a.line < b.line : a.column < b.column;
                   });
  first.repeatedQuestions.clear();
}

TopicCheck CheckTopic(std::string_view bytes) {
  TopicChecker checker(bytes.size());
  checker.Feed(bytes);
  TopicCheck result = checker.Finish();
  NameRepeatedQuestions(result, bytes);
  return result;
}

namespace {

// A marker line with the line ends on both sides: a part of a file starts behind one.
constexpr std::string_view kPartStart = "\r\n@New Vopros@\r\n";
static_assert(kPartStart.substr(2, kPartStart.size() - 4) == bank::kQuestionMarker);

// Whether a part's findings may be joined to those before it as they stand: none tells of
// records out of step, whose words name lines counted from the part's start.
bool InStep(const TopicCheck& part) {
  return std::none_of(part.findings.begin(), part.findings.end(), [](const Finding& f) {
    return f.kind == FindingKind::MarkerExpected || f.kind == FindingKind::NoAnswersLine;
  });
}

}  // namespace

TopicParts::TopicParts(std::string_view bytes, std::size_t partSize) : bytes_(bytes) {
  const std::size_t count = std::max<std::size_t>(1, (bytes_.size() + partSize - 1) / partSize);
  parts_.resize(count);
}

TopicParts::~TopicParts() = default;

std::size_t TopicParts::Count() const {
  return parts_.size();
}

std::size_t TopicParts::PartStart(std::size_t k) const {
  if (k == 0) return 0;
  if (k == parts_.size()) return bytes_.size();
  const std::size_t at = bytes_.find(kPartStart, k * (bytes_.size() / parts_.size()));
  return at == std::string_view::npos ? bytes_.size() : at + kPartStart.size();
}

void TopicParts::CheckPart(std::size_t k) {
  auto state = std::make_unique<State>();
  State& s = *state;
  const std::size_t start = PartStart(k), end = std::max(start, PartStart(k + 1));
  s.collectHashes = true;
  if (k > 0) {
    // As behind a marker line: the lines are counted from it (line 0) until the parts are
    // joined.
    s.expect = Expect::Question;
    s.fed = start;
    s.editorLine = 1;
    s.editorLineStart = start;
    s.recordLine = 0;
  }
  // The readable text ends at the first byte 26: a part that holds it is the last (the parts
  // behind it are left out when they are joined).
  std::string_view text = bytes_.substr(start, end - start);
  if (const void* mark =
          text.empty() ? nullptr : std::memchr(text.data(), text::kEndOfText, text.size())) {
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(mark) - text.data()));
    s.ended = true;
  }
  s.collected.reserve(text.size() / 64);  // a record takes about 128 bytes
  TakeText(s, text);
  if (s.ended || end == bytes_.size()) TakeLastLine(s);
  parts_[k] = std::move(state);
}

TopicCheck TopicParts::Finish() {
  State& f = *parts_[0];
  std::size_t hashes = 0;
  for (const auto& part : parts_) hashes += part->collected.size();
  f.collected.reserve(hashes);
  bool inStep = true;
  for (std::size_t k = 1; k < parts_.size() && !f.ended; ++k) {
    State& p = *parts_[k];
    if (p.lines == 0) {  // an empty part, or one that starts with the byte 26
      f.ended = p.ended;
      continue;
    }
    if (!f.tookMarker || !InStep(p.result)) {
      inStep = false;
      break;
    }
    // The part's lines follow the lines before it.
    const std::size_t shift = f.editorLine - 1;
    for (Finding& finding : p.result.findings) {
      finding.line += shift;
      f.result.findings.push_back(std::move(finding));
    }
    f.lines += p.lines;
    f.collected.insert(f.collected.end(), p.collected.begin(), p.collected.end());
    // Where the part ends.
    f.expect = p.expect;
    f.editorLine = p.editorLine + shift;
    f.editorLineStart = p.editorLineStart;
    f.recordLine = p.recordLine + shift;
    f.questionLine = p.questionLine + shift;
    f.questionLf = p.questionLf;
    f.markerAnswers = p.markerAnswers + shift;
    f.ending = p.ending;
    f.lineFeeds = p.lineFeeds;
    f.fed = p.fed;
    f.tookMarker = p.tookMarker;
    f.ended = p.ended;
  }
  TopicCheck result;
  if (!inStep) {
    // Records out of step: the file again in one pass.
    TopicChecker checker;
    checker.KeepHashes();
    checker.Feed(bytes_);
    result = checker.Finish();
  } else {
    f.sample.assign(bytes_.substr(0, exchange::kEncodingSample + 1));
    if (f.ended) {
      const std::string_view after = bytes_.substr(f.fed + 1);
      f.bytesAfterMark = after.size();
      f.onlyMarksAfter = after.find_first_not_of(text::kEndOfText) == std::string_view::npos;
    }
    result = FinishCheck(f);
  }
  parts_.clear();
  return result;
}

void NameRepeatedQuestions(TopicCheck& check, std::string_view bytes) {
  if (check.repeatedQuestions.empty()) return;
  TopicChecker second(check.repeatedQuestions);
  second.Feed(bytes);
  AddRepeatedQuestions(check, second.Finish());
}

Severity SeverityOf(FindingKind kind) {
  switch (kind) {
    case FindingKind::NoHeader:
    case FindingKind::MarkerExpected:
    case FindingKind::CutShort:
    case FindingKind::NoAnswersLine:
    case FindingKind::WrongEncoding:
    case FindingKind::LfLineEnd:
    case FindingKind::NoSuchTopic:
      return Severity::Error;
    default:
      return Severity::Warning;
  }
}

bool SpoilsTextRoundTrip(FindingKind kind) {
  switch (kind) {
    case FindingKind::NoFinalLineEnd:
    case FindingKind::CrLineEnd:
    case FindingKind::LongLine:
    case FindingKind::ControlByte:
    case FindingKind::EndMark:
      return true;
    default:
      return SeverityOf(kind) == Severity::Error;
  }
}

bool HasError(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return SeverityOf(f.kind) == Severity::Error; });
}

namespace {

// A hash in the table of FindRepeatedHashes: the first list it came from (kFlag: and others
// too), and the last (kFlag: more than once).
struct Slot {
  std::uint64_t hash = 0;  // 0: empty (no hash is 0)
  std::uint32_t first = 0, last = 0;
};
constexpr std::uint32_t kFlag = std::uint32_t{1} << 31;

}  // namespace

RepeatedHashes FindRepeatedHashes(const std::vector<const std::vector<std::uint64_t>*>& lists) {
  // The hashes are split by their top bits into ranges (each list on a thread of its own); then
  // each range of every list is looked at on its own, through a table of the range's hashes with
  // the first and the last list each came from, the lists in turn.
  constexpr int kRangeBits = 6;
  constexpr std::size_t kRanges = std::size_t{1} << kRangeBits;
  struct Split {
    std::vector<std::uint64_t> hashes;  // by range
    std::array<std::size_t, kRanges + 1> starts{};
  };
  const auto range = [](std::uint64_t h) {
    return static_cast<std::size_t>(h >> (64 - kRangeBits));
  };
  if (lists.size() >= kFlag) throw std::length_error("too many lists of hashes");
  std::vector<Split> split(lists.size());
  toolkit::RunEach(lists.size(), [&](std::size_t i) {
    Split& sp = split[i];
    const std::vector<std::uint64_t>& list = *lists[i];
    for (const std::uint64_t h : list) ++sp.starts[range(h) + 1];
    for (std::size_t r = 0; r < kRanges; ++r) sp.starts[r + 1] += sp.starts[r];
    sp.hashes.resize(list.size());
    std::array<std::size_t, kRanges> next{};
    std::copy(sp.starts.begin(), sp.starts.end() - 1, next.begin());
    for (const std::uint64_t h : list) sp.hashes[next[range(h)]++] = h;
  });

  struct Found {
    std::vector<std::pair<std::size_t, std::uint64_t>> repeated, shared;  // (list, hash)
  };
  RepeatedHashes found;
  found.repeated.resize(lists.size());
  found.shared.resize(lists.size());
  toolkit::RunInOrder<Found>(
      kRanges,
      [&](std::size_t r) {
        std::size_t count = 0;
        for (const Split& sp : split) count += sp.starts[r + 1] - sp.starts[r];
        std::size_t size = 16;
        while (size < 2 * count) size *= 2;
        // Each thread's table serves for its ranges in turn: fresh memory costs more than the
        // work in it.
        thread_local std::vector<Slot> slots;
        slots.assign(size, Slot{});
        Found range;
        for (std::size_t i = 0; i < split.size(); ++i) {
          const auto list = static_cast<std::uint32_t>(i);
          for (std::size_t k = split[i].starts[r]; k < split[i].starts[r + 1]; ++k) {
            const std::uint64_t h = split[i].hashes[k];
            // The top bits are the range's: the slot comes from the others.
            for (std::size_t at = h & (size - 1);; at = (at + 1) & (size - 1)) {
              Slot& slot = slots[at];
              if (slot.hash == 0) {
                slot = Slot{h, list, list};
                break;
              }
              if (slot.hash != h) continue;
              if ((slot.last & ~kFlag) == list) {
                if ((slot.last & kFlag) == 0) range.repeated.emplace_back(i, h);
                slot.last |= kFlag;
              } else {
                if ((slot.first & kFlag) == 0) range.shared.emplace_back(slot.first, h);
                slot.first |= kFlag;
                slot.last = list;
                range.shared.emplace_back(i, h);
              }
              break;
            }
          }
        }
        return range;
      },
      [&found](std::size_t, Found& range) {
        for (const auto& [list, hash] : range.repeated) found.repeated[list].push_back(hash);
        for (const auto& [list, hash] : range.shared) found.shared[list].push_back(hash);
      });
  for (std::vector<std::uint64_t>& repeated : found.repeated) {
    std::sort(repeated.begin(), repeated.end());
  }
  return found;
}

std::vector<Finding> CheckActiveTopicFile(std::string_view bytes,
                                          const std::vector<bank::CatalogueEntry>& entries) {
  const std::string_view readable = text::ReadableText(bytes);
  const std::string_view line = readable.substr(0, text::LineTextEnd(readable, 0));
  if (const std::size_t feed = line.find('\n'); feed != std::string_view::npos) {
    return {Finding{FindingKind::LfLineEnd, 1, feed + 1,
                    Tr("the line ends in LF alone, without CR: the quiz program reads on to the "
                       "next CR, and takes all of it for the topic's file name")}};
  }
  const std::string_view name = text::KeptText(line);
  if (name.empty()) {
    return {Finding{FindingKind::NoSuchTopic, 1, 0,
                    readable.empty() ? Tr("activtem is empty: it names no topic")
                                     : Tr("the first line is empty: it names no topic")}};
  }
  for (const bank::CatalogueEntry& entry : entries) {
    if (entry.file != name) continue;
    if (entry.topic) return {};
    return {Finding{FindingKind::NoSuchTopic, 1, 0,
                    Fill(entry.error != 0 ? Tr("names {0}, which cannot be read")
                                          : Tr("names {0}, which is not a topic: its first line "
                                               "is not a header line"),
                         {Quote(name)})}};
  }
  return {Finding{FindingKind::NoSuchTopic, 1, 0,
                  Fill(Tr("names {0}, which is not a topic file of tems/"), {Quote(name)})}};
}

}  // namespace qelm::cli
