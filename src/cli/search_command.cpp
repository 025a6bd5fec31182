// search: the questions that hold a text, across the bank's topics, one line each as grep and
// compilers write a place: "tems/102.tem:7: 3: <question> | <answers>".
//
// Matching folds as "the same question" folds (bank/same_question.h), unless --exact. A topic is
// mapped and looked through in parts of 2 MiB, several at once, each in pieces that stay in the
// caches: folded byte for byte (blanks kept, so that every offset is the file's own) and
// searched for the folded text, or, where runs of blanks stand in a piece, for the longest part
// of the text without blanks, which every match holds as it stands. Only the records where it
// stands are then taken apart and matched as the rule says.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bank/same_question.h"
#include "bank/topic_directory.h"
#include "bank/topic_format.h"
#include "cli/commands.h"
#include "cli/mapped_topic.h"
#include "cli/topics.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"
#include "toolkit/parallel.h"
#include "toolkit/text_utf8.h"

namespace qelm::cli {

namespace {

constexpr std::string_view kCommand = "search";

// Where the text is looked for.
enum class Where { Questions, Answers, Both };

// The marks grep puts on a terminal by default (GREP_COLORS' ms, fn, ln and se).
constexpr std::string_view kMatchColour = "\33[01;31m\33[K";
constexpr std::string_view kFileColour = "\33[35m\33[K";
constexpr std::string_view kLineColour = "\33[32m\33[K";
constexpr std::string_view kSeparatorColour = "\33[36m\33[K";
constexpr std::string_view kColourEnd = "\33[m\33[K";

// Between the question and its answers, and between the answers, on a line found.
constexpr std::string_view kAnswersAfter = " | ";
constexpr std::string_view kBetweenAnswers = "; ";

struct Search {
  std::string text;  // code page 866; folded unless exact
  std::string part;  // the longest part of text without a blank (all of it when exact)
  bool exact = false;
  Where where = Where::Questions;
  bool colour = false;
};

// A match in a text: its bytes from first to last (not included).
struct Span {
  std::size_t first, last;
};

// The matches of the search's text in a text, none overlapping another.
void FindMatches(const Search& s, std::string_view text, std::vector<Span>& spans) {
  spans.clear();
  if (s.exact) {
    for (std::size_t at = text.find(s.text); at != std::string_view::npos;
         at = text.find(s.text, at + s.text.size())) {
      spans.push_back({at, at + s.text.size()});
    }
    return;
  }
  thread_local std::vector<std::size_t> starts, ends;
  const std::string folded = bank::FoldTextMapped(text, starts, ends);
  for (std::size_t at = folded.find(s.text); at != std::string::npos;
       at = folded.find(s.text, at + s.text.size())) {
    spans.push_back({starts[at], ends[at + s.text.size() - 1]});
  }
}

void AppendColoured(std::string& out, bool colour, std::string_view colourOn,
                    std::string_view utf8) {
  if (colour) out += colourOn;
  out += utf8;
  if (colour) out += kColourEnd;
}

// A text in UTF-8, its matches marked.
void AppendMarked(std::string& out, const Search& s, std::string_view text,
                  const std::vector<Span>& spans) {
  std::size_t from = 0;
  for (const Span& span : spans) {
    AppendAsUtf8(out, text.substr(from, span.first - from));
    if (s.colour) out += kMatchColour;
    AppendAsUtf8(out, text.substr(span.first, span.last - span.first));
    if (s.colour) out += kColourEnd;
    from = span.last;
  }
  AppendAsUtf8(out, text.substr(from));
}

// What one topic file gave.
struct TopicFound {
  int error = 0;
  std::size_t records = 0;  // the records found
  std::string lines;        // their lines, ready for standard output
};

// One record matched as the rule says; its line added when it holds a match. line: the editor's
// number of its question line; number: the record's number as the screens number it.
void MatchRecord(const Search& s, std::string_view path, std::size_t line, std::size_t number,
                 std::string_view question, std::optional<std::string_view> answersLine,
                 TopicFound& found) {
  thread_local std::vector<Span> questionSpans;
  thread_local std::vector<std::vector<Span>> answerSpans;
  thread_local std::vector<std::string_view> answers;
  questionSpans.clear();
  if (s.where != Where::Answers) FindMatches(s, question, questionSpans);
  bool any = !questionSpans.empty();
  answers.clear();
  if (answersLine) bank::AcceptedAnswers(*answersLine, answers);
  if (answerSpans.size() < answers.size()) answerSpans.resize(answers.size());
  for (std::size_t k = 0; k < answers.size(); ++k) {
    answerSpans[k].clear();
    if (s.where != Where::Questions) FindMatches(s, answers[k], answerSpans[k]);
    any = any || !answerSpans[k].empty();
  }
  if (!any) return;
  ++found.records;
  std::string& out = found.lines;
  AppendColoured(out, s.colour, kFileColour, path);
  AppendColoured(out, s.colour, kSeparatorColour, ":");
  AppendColoured(out, s.colour, kLineColour, std::to_string(line));
  AppendColoured(out, s.colour, kSeparatorColour, ":");
  out += ' ';
  out += std::to_string(number);
  out += ": ";
  AppendMarked(out, s, question, questionSpans);
  for (std::size_t k = 0; k < answers.size(); ++k) {
    out += k == 0 ? kAnswersAfter : kBetweenAnswers;
    AppendMarked(out, s, answers[k], answerSpans[k]);
  }
  out += '\n';
}

// Every record of a topic matched (for a text that is all blanks, which has no part to look for).
void MatchEveryRecord(const Search& s, std::string_view path, std::string_view readable,
                      TopicFound& found) {
  const bank::TopicText topic = bank::ReadTopicText(readable);
  // Line numbers as an editor counts them: by LF.
  std::size_t line = 1;
  const char* counted = readable.data();
  for (std::size_t k = 0; k < topic.records.size(); ++k) {
    const bank::TopicRecord& r = topic.records[k];
    if (r.lines < 2) continue;
    line += text::CountLineEnds(
                std::string_view(counted, static_cast<std::size_t>(r.question.data() - counted)))
                .lfs;
    counted = r.question.data();
    MatchRecord(s, path, line, k + 1, r.question,
                r.lines == 3 ? std::optional<std::string_view>(r.answers) : std::nullopt, found);
  }
}

// Where the line after the one whose text ends at `end` (its CR, or the text's end) starts.
std::size_t NextLineStart(std::string_view text, std::size_t end) {
  if (end >= text.size()) return text.size();
  return end + 1 + (end + 1 < text.size() && text::EndsAfterCr(text[end + 1]) ? 1 : 0);
}

// Where the line before the one that starts at `start` (> 0) starts.
std::size_t PreviousLineStart(std::string_view text, std::size_t start) {
  std::size_t end = start - 1;  // the CR, or the LF behind it
  if (text[end] == '\n' && end > 0 && text[end - 1] == '\r') --end;
  const void* cr = end == 0 ? nullptr : memrchr(text.data(), '\r', end);
  return cr == nullptr ? 0 : NextLineStart(text, static_cast<const char*>(cr) - text.data());
}

// Where the line that holds `at` starts.
std::size_t LineStartOf(std::string_view text, std::size_t at) {
  const void* cr = at == 0 ? nullptr : memrchr(text.data(), '\r', at);
  return cr == nullptr ? 0 : NextLineStart(text, static_cast<const char*>(cr) - text.data());
}

// Whether two blanks stand side by side in a folded text: eight bytes at a time (the first the
// word's lowest), each blank marked by the top bit of its byte (exactly, with no carry from byte
// to byte).
bool HasBlankRun(std::string_view t) {
  static_assert(std::endian::native == std::endian::little, "words are read as little-endian");
  constexpr std::uint64_t kBlanks = 0x2020202020202020u, kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  const auto blanks = [&](std::uint64_t w) {
    const std::uint64_t x = w ^ kBlanks;  // a blank gives a zero byte
    return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
  };
  std::uint64_t last = 0;  // the previous word's last byte was a blank
  std::size_t k = 0;
  for (; k + 8 <= t.size(); k += 8) {
    std::uint64_t w;
    std::memcpy(&w, t.data() + k, 8);
    const std::uint64_t m = blanks(w);
    if ((m & (m >> 8)) != 0 || (last & m & 0x80u) != 0) return true;
    last = m >> 56;
  }
  for (; k < t.size(); ++k) {
    const bool blank = t[k] == ' ';
    if (blank && (last & 0x80u) != 0) return true;
    last = blank ? 0x80u : 0;
  }
  return false;
}

// The folded bytes are looked through in pieces of this size, which stay in the caches.
constexpr std::size_t kChunk = 64 * 1024;
// A topic is searched in parts of about this size, several at once.
constexpr std::size_t kPart = 2 * 1024 * 1024;

// A part of a topic's readable text: the records whose question lines start in [begin, end).
struct TopicPart {
  std::size_t file = 0;
  std::size_t begin = 0, end = 0;
};

// Searches the records of a part of a topic's readable text.
void SearchPart(const Search& s, std::string_view path, std::string_view readable,
                std::size_t begin, std::size_t end, TopicFound& found) {
  if (s.part.empty()) {
    if (begin == 0) MatchEveryRecord(s, path, readable, found);
    return;
  }
  // A match of a record whose question starts in the part may stand on its answers line, which
  // ends at the second line end from `end` on at the latest.
  std::size_t searchEnd = text::LineTextEnd(readable, end);
  if (searchEnd < readable.size()) searchEnd = text::LineTextEnd(readable, searchEnd + 1);
  thread_local std::string folded;
  // A line start whose line's number from 0 (as a reader counts lines) and LFs before it are
  // known, once the first hit needs them; the search goes on from `from`. Line ends are the same
  // bytes folded or not: the lines are counted in the text itself.
  bool located = false;
  std::size_t cursor = 0, index = 0, lfs = 0, from = begin;
  const std::size_t longest = std::max(s.text.size(), s.part.size());
  for (std::size_t chunk = begin; chunk < searchEnd && from < searchEnd; chunk += kChunk) {
    // The chunk and, behind it, what a match that starts in it may reach.
    const std::size_t chunkEnd = std::min(readable.size(), chunk + kChunk + longest - 1);
    std::string_view hay = readable.substr(chunk, chunkEnd - chunk);
    if (!s.exact) {
      // Byte for byte, so that offsets stay the text's own; the blanks stay as they are.
      folded.resize(hay.size());
      const auto* in = reinterpret_cast<const unsigned char*>(hay.data());
      auto* out = reinterpret_cast<unsigned char*>(folded.data());
      const unsigned char* table = bank::kFoldedBytes.data();
      for (std::size_t k = 0, n = hay.size(); k < n; ++k) out[k] = table[in[k]];
      hay = folded;
    }
    // Where no run of blanks stands, every match stands in hay as the folded text itself.
    std::string_view part = s.part;
    if (s.exact || !HasBlankRun(hay)) part = s.text;
    while (from < chunkEnd) {
      const std::size_t start = std::max(from, chunk) - chunk;
      const void* hit = memmem(hay.data() + start, hay.size() - start, part.data(), part.size());
      if (hit == nullptr) break;
      const std::size_t at =
          chunk + static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data());
      if (at >= chunk + kChunk || at >= searchEnd) break;  // the next chunk's, or past the part
      // The start of the hit's line, counting the lines on the way.
      if (!located) {
        cursor = LineStartOf(readable, at);
        const text::LineEndCounts counts = text::CountLineEnds(readable.substr(0, cursor));
        index = counts.crs;
        lfs = counts.lfs;
        located = true;
      } else if (const void* cr = memrchr(readable.data() + cursor, '\r', at - cursor)) {
        const std::size_t lineStart = NextLineStart(
            readable, static_cast<std::size_t>(static_cast<const char*>(cr) - readable.data()));
        const text::LineEndCounts counts =
            text::CountLineEnds(readable.substr(cursor, lineStart - cursor));
        index += counts.crs;
        lfs += counts.lfs;
        cursor = lineStart;
      }
      from = text::LineTextEnd(readable, cursor);  // the next hit lies on a later line
      if (index == 0) continue;                    // the header line
      const std::size_t role = (index - 1) % bank::kLinesPerRecord;  // marker, question, answers
      if (role == 0 || (role == 1 && s.where == Where::Answers) ||
          (role == 2 && s.where == Where::Questions)) {
        continue;
      }
      std::size_t questionStart = cursor, questionLine = lfs + 1;
      if (role == 2) {
        questionStart = PreviousLineStart(readable, cursor);
        questionLine -=
            text::CountLineEnds(readable.substr(questionStart, cursor - questionStart)).lfs;
      }
      if (questionStart < begin || questionStart >= end) continue;  // another part's record
      const std::size_t questionEnd = text::LineTextEnd(readable, questionStart);
      const std::string_view question = readable.substr(questionStart, questionEnd - questionStart);
      std::optional<std::string_view> answers;
      const std::size_t answersStart = NextLineStart(readable, questionEnd);
      if (answersStart < readable.size()) {
        answers =
            readable.substr(answersStart, text::LineTextEnd(readable, answersStart) - answersStart);
      }
      MatchRecord(s, path, questionLine, (index - 1) / bank::kLinesPerRecord + 1, question, answers,
                  found);
      // The record's answers line is done too.
      if (role == 1 && answers) from = text::LineTextEnd(readable, answersStart);
    }
  }
}

// The longest part of a folded text between its blanks.
std::string LongestPart(std::string_view text) {
  std::string_view longest;
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t end = std::min(text.find(' ', from), text.size());
    if (end - from > longest.size()) longest = text.substr(from, end - from);
    from = end + 1;
  }
  return std::string(longest);
}

// Whether the matches are to be marked: --color=always, or auto on a terminal without NO_COLOR.
bool UseColour(std::string_view choice, const Output& out) {
  if (choice == "always") return true;
  if (choice == "never") return false;
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return out.IsTerminal() && (noColour == nullptr || *noColour == '\0') &&
         !(term != nullptr && std::string_view(term) == "dumb");
}

}  // namespace

// A bare --color is --color=auto, as grep takes it, and --answers and --all exclude each other
// (the command table).
int SearchCommand(const Arguments& options, Output& out, Output& err) {
  const std::string colour = options.Value("color", "auto");
  if (options.operands.empty()) return UsageError(err, kCommand, Tr("search needs a TEXT"));
  Search s;
  s.exact = options.Has("exact");
  s.where = options.Has("all")       ? Where::Both
            : options.Has("answers") ? Where::Answers
                                     : Where::Questions;
  s.colour = UseColour(colour, out);
  const std::string& text = options.operands.front();
  const cp866::EncodedText encoded = cp866::EncodeText(text);
  if (text.empty()) return UsageError(err, kCommand, Tr("the TEXT to search for is empty"));
  if (text.find_first_of("\r\n") != std::string::npos) {
    return UsageError(err, kCommand,
                      Tr("the TEXT to search for must be one line: it holds a line end"));
  }
  if (!encoded.problems.empty()) {
    Report(err, Fill(Tr("'{0}': code page 866 lacks a character of it, so no topic can hold it"),
                     {text}));
    return kProblems;
  }
  s.text = s.exact ? encoded.bytes : bank::FoldText(encoded.bytes);
  s.part = s.exact ? s.text : LongestPart(s.text);

  const std::vector<std::string> topics(options.operands.begin() + 1, options.operands.end());
  // The topic directory is needed for every topic the screens list, and for a number or a name.
  bool needEntries = topics.empty();
  for (const std::string& topic : topics) needEntries = needEntries || NeedsTopicDirectory(topic);
  if (needEntries && !HasTopicDirectory(kCommand, err)) return kFailure;
  std::vector<bank::CatalogueEntry> entries;
  std::vector<std::string> paths;
  if (const int status = ResolveTopicPaths(kCommand, topics, topics.empty(), entries, paths, err)) {
    return status;
  }

  // Each topic mapped, then searched in parts, several at once; what they find comes out in
  // the order of the topics and of their parts.
  std::vector<MappedTopic> mapped(paths.size());
  std::vector<std::string_view> readable(paths.size());
  std::vector<TopicPart> parts;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    MapTopic(paths[k], mapped[k]);
    readable[k] = text::ReadableText(mapped[k].bytes);
    const std::size_t size = readable[k].size();
    std::size_t begin = 0;
    do {
      const std::size_t end = std::min(size, begin + kPart);
      parts.push_back({k, begin, end});
      begin = end;
    } while (begin < size);
  }
  std::size_t records = 0;
  bool failed = false;
  std::vector<bool> named(paths.size());
  RunInOrder<TopicFound>(
      parts.size(),
      [&](std::size_t k) {
        const TopicPart& p = parts[k];
        TopicFound found;
        found.error = mapped[p.file].error;
        if (found.error == 0) {
          SearchPart(s, paths[p.file], readable[p.file], p.begin, p.end, found);
        }
        return found;
      },
      [&](std::size_t k, const TopicFound& found) {
        const std::size_t file = parts[k].file;
        // A file cut short meanwhile by a writer that takes no lock is named once, and what
        // was read of it from then on is left out.
        const int error = found.error != 0       ? found.error
                          : WasCut(mapped[file]) ? platform::fsys::kCutWhileRead
                                                 : 0;
        if (error != 0) {
          if (!named[file]) ReportFile(err, paths[file], ErrnoText(error));
          named[file] = true;
          failed = true;
          return;
        }
        out << found.lines;
        records += found.records;
      });
  if (failed) return kFailure;
  return records > 0 ? kSuccess : kProblems;
}

}  // namespace qelm::cli
