// import: the short-answer questions of GIFT and Moodle XML files added to the bank's topics.
//
// Everything is read and sorted out first: the files (all of them, or nothing is written), the
// topics the questions go to, and their records. Then each topic is written once, by the
// all-or-nothing rewrite: an existing topic with its readable content and the new records behind
// it, a new topic made whole under a hidden name and put in place under a free number.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bank/history.h"
#include "bank/same_question.h"
#include "bank/topic_directory.h"
#include "bank/topic_format.h"
#include "bank/write_lock.h"
#include "cli/commands.h"
#include "cli/topics.h"
#include "cli/write_lock.h"
#include "exchange/exchange.h"
#include "exchange/gift.h"
#include "exchange/import_bound.h"
#include "exchange/import_records.h"
#include "exchange/moodle_xml.h"
#include "platform/bank_lock.h"
#include "platform/fsys.h"
#include "platform/rewrite.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"
#include "toolkit/parallel.h"
#include "toolkit/text_utf8.h"

namespace qelm::cli {

// The interchange formats this command reads and writes.
using namespace qelm::exchange;

namespace {

namespace fsys = platform::fsys;

constexpr std::string_view kCommand = "import";
constexpr std::string_view kStandardInput = "-";
// How messages name standard input.
constexpr std::string_view kStandardInputName = "<stdin>";

enum class Format { Gift, Xml };

// A file to import: Moodle XML read whole; GIFT open, to be read in pieces as it is taken apart.
struct Source {
  std::string name;            // as messages name it: the FILE given, or "<stdin>"
  std::string bytes;           // Moodle XML
  bool standardInput = false;  // read from standard input
  std::unique_ptr<platform::ReadOnlyFile> file;  // else GIFT's file
  int Fd() const { return standardInput ? STDIN_FILENO : file->fd; }
  Format format = Format::Gift;
  std::string topicName;  // UTF-8: the file's name without its folder and extension; "" for stdin
};

// A question taken: where it came from, and its record (its three lines, each ended by CR LF).
struct Taken {
  std::size_t source = 0;
  long line = 0;
  std::string_view record;
};

// A topic that questions go to.
struct Destination {
  bool isNew = false;
  std::string path;  // the topic file; of a new topic, once it is made
  std::string name;  // the topic's name (code page 866): what a new topic's header line holds
  // The records to add, in order: runs of them as they stand in the pieces' records.
  std::vector<std::string_view> records;
  std::vector<Taken> taken;
  std::size_t held = 0;  // questions left out: the topic holds them already
};

// Where the questions of a category, a file or --into go: a destination, or why nowhere.
struct Route {
  std::size_t destination = 0;
  std::optional<std::string> refusal;
};

struct Import {
  std::vector<bank::CatalogueEntry> entries;
  // The entries with the new topics planned so far, each under the number it would take.
  std::vector<bank::CatalogueEntry> planned;
  std::vector<Source> sources;
  std::vector<Destination> destinations;
  // The records made of the questions, piece by piece; the destinations' records point into them
  // (a deque: its strings never move).
  std::deque<std::string> records;
  std::map<std::string, Route, std::less<>> byName;           // by the UTF-8 name asked for
  std::map<std::pair<dev_t, ino_t>, std::size_t> byFile;      // existing topics, by their file
  std::map<std::string, std::size_t, std::less<>> newByName;  // new topics, by their cut name
  std::optional<Route> into;                                  // --into TOPIC
  long notTaken = 0;
  bool dryRun = false;
  bool duplicates = false;  // --duplicates: questions a topic holds already are added too
};

bool EndsWithNoCase(std::string_view s, std::string_view lowerSuffix) {
  if (s.size() < lowerSuffix.size()) return false;
  s.remove_prefix(s.size() - lowerSuffix.size());
  for (std::size_t k = 0; k < s.size(); ++k) {
    const char c = s[k] >= 'A' && s[k] <= 'Z' ? static_cast<char>(s[k] - 'A' + 'a') : s[k];
    if (c != lowerSuffix[k]) return false;
  }
  return true;
}

// "physics" of "lessons/physics.gift"; "a.b" of "a.b.xml"; ".gift" of ".gift".
std::string FileTopicName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return std::string(base);
}

std::string Utf8Of(std::string_view cp866Text) {
  std::string out;
  AppendAsUtf8(out, cp866Text);
  return out;
}

// After a failure before anything was written: says so, and gives the status.
int NothingChanged(Output& err) {
  Report(err, Tr("nothing was changed"));
  return kFailure;
}

// The destination of an existing topic file, one for each file however it is reached.
std::size_t ExistingDestination(Import& im, const std::string& path, std::string_view name) {
  struct stat st {};
  if (fsys::Stat(path.c_str(), &st) == 0) {
    const auto it = im.byFile.find({st.st_dev, st.st_ino});
    if (it != im.byFile.end()) return it->second;
    im.byFile[{st.st_dev, st.st_ino}] = im.destinations.size();
  }
  Destination d;
  d.path = path;
  d.name = name;
  im.destinations.push_back(std::move(d));
  return im.destinations.size() - 1;
}

// The numbers a new topic may take, those the screens would list it under (bank/'s rule for a new
// topic), in the order they are tried: first those whose names the listing puts behind every
// entry, so that the topics there keep the numbers the screens give them; then the others, from
// the lowest.
std::vector<int> FreeNumbers(const std::vector<bank::CatalogueEntry>& entries) {
  std::vector<int> behind, before;
  for (const int k : bank::NewTopicNumbers(entries)) {
    const bool last = entries.empty() || bank::NumberedTopicFileName(k) > entries.back().file;
    (last ? behind : before).push_back(k);
  }
  behind.insert(behind.end(), before.begin(), before.end());
  return behind;
}

// Where the questions for the topic of a name go (a category's, or a file's): the one topic of
// the screens' list with that name, else a new topic of that name, cut as the add screen cuts
// one. A name that the code page cannot hold, several topics of the name, or a folder too full
// for a new topic to be listed: nowhere.
const Route& RouteByName(Import& im, const std::string& utf8) {
  if (const auto it = im.byName.find(utf8); it != im.byName.end()) return it->second;
  Route& route = im.byName[utf8];
  std::string name;
  if (auto reason = ImportedTopicName(utf8, name)) {
    route.refusal = std::move(reason);
    return route;
  }
  const std::string_view whole = text::KeptText(name);
  const std::string_view cut = std::string_view(name).substr(0, bank::kMaxNewTopicName);
  std::vector<const bank::CatalogueEntry*> matches;
  for (const std::string_view wanted : {whole, cut}) {
    for (const bank::CatalogueEntry& e : im.entries) {
      if (e.number > 0 && e.name == wanted) matches.push_back(&e);
    }
    if (!matches.empty() || cut == whole) break;
  }
  if (matches.size() > 1) {
    std::string files = bank::TopicPath(matches[0]->file);
    for (std::size_t k = 1; k < matches.size(); ++k) {
      const std::string file = bank::TopicPath(matches[k]->file);
      files =
          k + 1 == matches.size() ? Fill(Tr("{0} and {1}"), {files, file}) : files + ", " + file;
    }
    route.refusal = Fill(
        TrN("not taken: {0} topic is named '{1}' ({2}): which one is meant?",
            "not taken: {0} topics are named '{1}' ({2}): which one is meant?", matches.size()),
        {std::to_string(matches.size()), Utf8Of(whole), files});
    return route;
  }
  if (matches.size() == 1) {
    route.destination =
        ExistingDestination(im, bank::TopicPath(matches[0]->file), matches[0]->name);
    return route;
  }
  if (const auto it = im.newByName.find(cut); it != im.newByName.end()) {
    route.destination = it->second;
    return route;
  }
  const std::vector<int> free = FreeNumbers(im.planned);
  if (free.empty()) {
    route.refusal =
        Fill(Tr("not taken: no topic is named '{0}', and the screens would list no new one: it "
                "would stand behind the {1} entries of tems/ they look at (with the new topics of "
                "this import), or push one of their {2} topics out"),
             {Utf8Of(cut), std::to_string(bank::kMaxTopics),
              std::to_string(bank::NumberedTopicCount(im.planned))});
    return route;
  }
  Destination d;
  d.isNew = true;
  d.name = cut;
  bank::AddNewTopicEntry(im.planned, bank::NumberedTopicFileName(free.front()));
  route.destination = im.destinations.size();
  im.newByName.emplace(std::string(cut), route.destination);
  im.destinations.push_back(std::move(d));
  return route;
}

// --into TOPIC: an existing topic file, looked at now. False after a usage error or a failure,
// which is reported.
bool RouteInto(Import& im, const std::string& argument, Output& err, int& status) {
  TopicArgument topic;
  std::string error;
  if (!ResolveTopicArgument(argument, im.entries, topic, error)) {
    status = UsageError(err, kCommand, error);
    return false;
  }
  std::string start;
  if (const int code = platform::ReadFileStart(topic.path, bank::kHeaderReadBytes, start)) {
    ReportFile(err, topic.path, ErrnoText(code));
    status = NothingChanged(err);
    return false;
  }
  const std::optional<std::string_view> name = bank::CatalogueTopicName(start);
  if (!name) {
    ReportFile(err, topic.path, Tr("not a topic (its first line is not a header line)"));
    status = NothingChanged(err);
    return false;
  }
  im.into = Route{ExistingDestination(im, topic.path, *name), std::nullopt};
  return true;
}

void NotTaken(Import& im, Output& err, const Source& source, long line, std::string_view reason) {
  ReportLine(err, source.name, line, 0, Severity::Error, reason);
  ++im.notTaken;
}

// --- Reading ---

// The message for a run longer than the bound.
std::string TooLongText(const RunBound& bound) {
  return bound.xml ? Fill(Tr("more than {0} bytes without a '<': no text the bank can hold is so "
                             "long"),
                          {std::to_string(kLongestXmlRun)})
                   : Fill(Tr("a line longer than {0} bytes: no text the bank can hold is so long"),
                          {std::to_string(kLongestGiftLine)});
}

// The code of a read refused for a run longer than the bound.
constexpr int kTooLong = -1;

// Reads what the descriptor gives, at most `most` bytes more, behind the bytes already in
// `bytes`, refusing a run longer than the bound (exchange/import_bound.h) as soon as it comes;
// end: the input has ended. 0, kTooLong or an errno.
int ReadOn(int fd, std::size_t most, RunBound& bound, std::string& bytes, bool& end) {
  constexpr std::size_t kReadPiece = 1 << 20;
  end = false;
  for (std::size_t got = 0; got < most;) {
    const std::size_t size = bytes.size();
    const std::size_t want = std::min(kReadPiece, most - got);
    bytes.resize(size + want);
    const ssize_t n = fsys::Read(fd, bytes.data() + size, want);
    const int code = n < 0 ? errno : 0;
    bytes.resize(size + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (code != 0) return code;
    if (n == 0) {
      end = true;
      return 0;
    }
    if (PassesBound(bound, std::string_view(bytes).substr(size))) return kTooLong;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

// Opens a source (path; empty for standard input). Moodle XML is read whole, in pieces, refused
// as soon as it holds a run longer than the bound; GIFT stays open, to be read as it is taken
// apart. False, with the message given, when it cannot be opened or read, or is refused.
bool ReadSource(Source& source, std::string_view path, Output& err) {
  int code = 0;
  source.standardInput = path.empty();
  if (!source.standardInput) {
    source.file = std::make_unique<platform::ReadOnlyFile>();
    code = platform::OpenReadOnly(path, *source.file);
  }
  RunBound bound;
  bound.xml = true;
  if (code == 0 && source.format == Format::Xml) {
    bool end = false;
    while (code == 0 && !end) {
      code = ReadOn(source.Fd(), std::numeric_limits<std::size_t>::max(), bound, source.bytes, end);
    }
    source.file.reset();
  }
  if (code == kTooLong) {
    ReportFile(err, source.name, TooLongText(bound));
  } else if (code != 0) {
    ReportFile(err, source.name, ErrnoText(code));
  }
  return code == 0;
}

// A GIFT file is read in pieces of about this size, on several threads at once; each piece's
// questions are made into records there too.
constexpr std::size_t kPieceSize = 256 * 1024;

// What a question gave, kept while its piece's questions are read: where it starts, its
// category, and its record as it stands in its piece's records, or why it has none.
struct Made {
  long line = 0;
  std::size_t category = 0;  // into ReadPiece::categories
  std::size_t offset = 0, size = 0;
  std::optional<std::size_t> reason;  // into ReadPiece::reasons, when it is not taken
};

// A piece of a file read, its questions made into records one by one as they are read.
struct ReadPiece {
  GiftPiece read;  // its problems, and how it stands to the pieces before (Moodle XML: none)
  std::vector<Made> made;
  std::vector<std::string> categories;  // one for each run of questions of the same category
  std::vector<std::string> reasons;
  std::string records;
};

ReadPiece ReadAndMake(std::string_view bytes, Format format, bool atFileStart) {
  ReadPiece piece;
  piece.records.reserve(bytes.size());
  const GiftQuestionTaker take = [&piece](const ExchangeQuestion& q) {
    Made& made = piece.made.emplace_back();
    made.line = q.line;
    if (piece.categories.empty() || piece.categories.back() != q.category) {
      piece.categories.push_back(q.category);
    }
    made.category = piece.categories.size() - 1;
    made.offset = piece.records.size();
    if (std::optional<std::string> reason = AppendImportedRecord(piece.records, q)) {
      made.reason = piece.reasons.size();
      piece.reasons.push_back(std::move(*reason));
    }
    made.size = piece.records.size() - made.offset;
  };
  if (format == Format::Xml) {
    piece.read.read = ReadMoodleXml(bytes);
    for (const ExchangeQuestion& q : piece.read.read.questions) take(q);
    piece.read.read.questions.clear();
  } else {
    piece.read = ReadGiftPiece(bytes, atFileStart, &take);
  }
  return piece;
}

// Where a question goes: its category's topic, else --into's, else its file's.
const Route& RouteOf(Import& im, const Source& source, const std::string& category) {
  static const Route kNoTopic{
      0, Tr("not taken: the question has no category, and standard input names no topic: give "
            "--into TOPIC")};
  if (!category.empty()) return RouteByName(im, category);
  if (im.into) return *im.into;
  if (!source.topicName.empty()) return RouteByName(im, source.topicName);
  return kNoTopic;
}

// Takes the questions of one piece into their topics' records; start is what stood before it in
// its file. The reader's problems are reported among them, in the order of their lines.
void TakePiece(Import& im, std::size_t sourceIndex, ReadPiece& piece, const GiftPieces& start,
               Output& err) {
  const Source& source = im.sources[sourceIndex];
  const std::vector<ExchangeProblem>& problems = piece.read.read.problems;
  const std::string& records = im.records.emplace_back(std::move(piece.records));
  std::size_t p = 0;
  const auto reportProblemsUpTo = [&](long line) {
    for (; p < problems.size() && problems[p].line <= line; ++p) {
      const ExchangeProblem& problem = problems[p];
      ReportLine(err, source.name, problem.line, problem.column,
                 problem.warning ? Severity::Warning : Severity::Error, problem.reason);
      if (!problem.warning) ++im.notTaken;
    }
  };
  const std::string* lastCategory = nullptr;  // questions in a row share their category
  const Route* route = nullptr;
  for (std::size_t k = 0; k < piece.made.size(); ++k) {
    const Made& made = piece.made[k];
    const long line = made.line + start.lines;
    reportProblemsUpTo(line - 1);
    const std::string& category =
        k < piece.read.inheriting ? start.category : piece.categories[made.category];
    if (lastCategory == nullptr || *lastCategory != category) {
      route = &RouteOf(im, source, category);
      lastCategory = &category;
    }
    if (route->refusal) {
      NotTaken(im, err, source, line, *route->refusal);
    } else if (made.reason) {
      NotTaken(im, err, source, line, piece.reasons[*made.reason]);
    } else {
      Destination& d = im.destinations[route->destination];
      const std::string_view record = std::string_view(records).substr(made.offset, made.size);
      d.taken.push_back({sourceIndex, line, record});
      // A record right behind the last one added joins its run.
      if (!d.records.empty() &&
          d.records.back().data() + d.records.back().size() == record.data()) {
        d.records.back() =
            std::string_view(d.records.back().data(), d.records.back().size() + record.size());
      } else {
        d.records.push_back(record);
      }
    }
  }
  reportProblemsUpTo(std::numeric_limits<long>::max());
}

// GIFT is read this much at a time, and cut into pieces where a blank line ends; what follows the
// last cut waits for the next read (up to kLongestGiftQuestion bytes of it).
constexpr std::size_t kGiftBlock = 16 * kPieceSize;

// Reads one source and sorts its questions out into their topics' records. Each piece is read
// on one of several threads; a GIFT file a block of pieces at a time, so that what is held of it
// is its records and problems, never more than a few blocks of its text. Text that is not UTF-8
// anywhere in it gives that one error, and nothing of the file is taken. False, with the message
// given, when the file cannot be read to its end or is refused.
bool TakeQuestions(Import& im, std::size_t sourceIndex, Output& err) {
  Source& source = im.sources[sourceIndex];
  std::vector<ReadPiece> pieces;
  // The first `count` pieces of bytes, which end at ends.
  const auto readPieces = [&](std::string_view bytes, const std::vector<std::size_t>& ends,
                              std::size_t count, bool fileStart) {
    const std::size_t first = pieces.size();
    pieces.resize(first + count);
    RunInOrder<ReadPiece>(
        count,
        [&](std::size_t k) {
          const std::size_t from = k == 0 ? 0 : ends[k - 1];
          return ReadAndMake(bytes.substr(from, ends[k] - from), source.format,
                             fileStart && k == 0);
        },
        [&](std::size_t k, ReadPiece& piece) { pieces[first + k] = std::move(piece); });
  };
  if (source.format == Format::Xml) {
    readPieces(source.bytes, {source.bytes.size()}, 1, true);
    source.bytes = std::string();
  } else {
    std::string window;
    RunBound bound;
    bool end = false, fileStart = true;
    int code = 0;
    while (!end && code == 0) {
      code = ReadOn(source.Fd(), kGiftBlock, bound, window, end);
      if (code != 0) break;
      const std::vector<std::size_t> ends = GiftPieceEnds(window, kPieceSize);
      if (ends.size() == 1 && window.size() > kLongestGiftQuestion) {
        code = kTooLong;
        break;
      }
      const std::size_t count = end ? ends.size() : ends.size() - 1;  // the last one may go on
      if (count == 0) continue;
      readPieces(window, ends, count, fileStart);
      fileStart = false;
      window.erase(0, ends[count - 1]);
    }
    source.file.reset();
    if (code == kTooLong) {
      ReportFile(err, source.name,
                 window.size() > kLongestGiftQuestion
                     ? Fill(Tr("more than {0} bytes without a blank line: no question the bank "
                               "can hold is so long"),
                            {std::to_string(kLongestGiftQuestion)})
                     : TooLongText(bound));
      return false;
    }
    if (code != 0) {
      ReportFile(err, source.name, ErrnoText(code));
      return false;
    }
  }
  const auto notUtf8 =
      std::find_if(pieces.begin(), pieces.end(), [](const ReadPiece& p) { return p.read.notUtf8; });
  const ReadPiece* bad = notUtf8 == pieces.end() ? nullptr : &*notUtf8;
  GiftPieces before;
  for (ReadPiece& piece : pieces) {
    GiftPieces start;
    if (source.format == Format::Gift) start = PlaceGiftPiece(before, piece.read);
    if (bad == nullptr || bad == &piece) TakePiece(im, sourceIndex, piece, start, err);
    if (bad == &piece) break;
  }
  return true;
}

// --- Writing ---

struct Written {
  std::string path;
  std::size_t questions = 0;
  bool isNew = false;
};

// A failure while a topic is written: what failed, and the topics written in full (before it, or
// the one whose new content had taken its place when it came); nothing else was changed.
int ReportFailure(Output& err, const platform::RewriteFailure& failure, std::string_view path,
                  const std::vector<Written>& written) {
  const std::string_view step = platform::StepText(failure.step);
  const std::string what =
      step.empty() ? ErrnoText(failure.err)
                   : Fill(Tr("{0}: {1}"), {Tr(std::string(step).c_str()), ErrnoText(failure.err)});
  ReportFile(err, failure.path.empty() ? path : std::string_view(failure.path), what);
  if (written.empty()) return NothingChanged(err);
  std::string list;
  for (std::size_t k = 0; k < written.size(); ++k) {
    if (k > 0) list += ", ";
    list += Fill(written[k].isNew ? Tr("{0} ({1}, a new topic)") : "{0} ({1})",
                 {written[k].path, Questions(written[k].questions)});
  }
  Report(err, Fill(Tr("written in full: {0}; nothing else was changed"), {list}));
  return kFailure;
}

// None of a topic's questions are taken, for a reason of the topic's (named with its file).
void RefuseAll(Import& im, const Destination& d, std::string_view reason, Output& err) {
  const std::string why = d.path.empty() ? Fill(Tr("not taken: {0}"), {reason})
                                         : Fill(Tr("not taken: {0}: {1}"), {d.path, reason});
  for (const Taken& t : d.taken) NotTaken(im, err, im.sources[t.source], t.line, why);
}

// Written; every question held already, nothing written; its questions not taken; a failure
// before its new content took its place, or after.
enum class Outcome { Written, AllHeld, Refused, Failed, FailedInPlace };

// The question and the answers line of a record as the import makes it (three lines, each ended
// by CR LF).
std::pair<std::string_view, std::string_view> QuestionAndAnswers(std::string_view record) {
  const std::size_t questionStart = bank::kQuestionMarker.size() + text::kLineEnd.size();
  const std::size_t questionEnd = text::LineTextEnd(record, questionStart);
  const std::size_t answersStart = questionEnd + text::kLineEnd.size();
  return {record.substr(questionStart, questionEnd - questionStart),
          record.substr(answersStart, text::LineTextEnd(record, answersStart) - answersStart)};
}

// Leaves out of a topic's questions those that its readable text holds already (the same
// question, bank/same_question.h), so that an import run again adds nothing twice. Counted in
// d.held.
void LeaveOutHeld(Destination& d, std::string_view readable) {
  const bank::TopicText topic = bank::ReadTopicText(readable);
  std::unordered_set<std::string> held;
  std::string key;
  for (const bank::TopicRecord& r : topic.records) {
    if (r.lines < bank::kLinesPerRecord) continue;
    bank::QuestionKey(r.question, r.answers, key);
    held.insert(key);
  }
  if (held.empty()) return;
  std::vector<Taken> kept;
  d.records.clear();
  for (const Taken& t : d.taken) {
    const auto [question, answers] = QuestionAndAnswers(t.record);
    bank::QuestionKey(question, answers, key);
    if (held.count(key) != 0) {
      ++d.held;
      continue;
    }
    // A record right behind the last one kept joins its run.
    if (!d.records.empty() &&
        d.records.back().data() + d.records.back().size() == t.record.data()) {
      d.records.back() =
          std::string_view(d.records.back().data(), d.records.back().size() + t.record.size());
    } else {
      d.records.push_back(t.record);
    }
    kept.push_back(t);
  }
  d.taken = std::move(kept);
}

// The history's record of a topic's share of the import, made before it is written: the files its
// questions came from, and how many it gains. 0 or the errno, with failure telling the file.
int RecordShare(const Import& im, const Destination& d, const std::string& path,
                const std::optional<std::string>& before, const std::string& after,
                platform::RewriteFailure& failure, long long* number = nullptr) {
  std::vector<std::string> files;
  for (const Taken& t : d.taken) {
    const std::string& name = im.sources[t.source].name;
    if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
  }
  bank::history::Summary summary{std::string(bank::history::kSummaryImport),
                                 {path, std::to_string(d.taken.size()), before ? "0" : "1"}};
  summary.args.insert(summary.args.end(), files.begin(), files.end());
  return bank::history::RecordFile(bank::history::kByImport, std::move(summary),
                                   bank::history::DescribeFileChange(path, before, after, true),
                                   failure, number);
}

// Whether a rewrite's failure came once the new content had taken the file's name.
bool InPlace(const platform::RewriteFailure& failure) {
  return failure.step == platform::RewriteStep::SyncFolder ||
         failure.step == platform::RewriteStep::CloseFolder ||
         failure.step == platform::RewriteStep::RemoveTempName;
}

// Adds the records to an existing topic, whose rewrite r was begun: its readable content and the
// records behind it (nothing in a dry run).
Outcome AddToTopic(Import& im, Destination& d, platform::Rewrite& r, Output& err,
                   platform::RewriteFailure& failure) {
  // The file as it is now, that of the rewrite (links followed).
  const std::string& path = im.dryRun ? d.path : r.target;
  std::string bytes;
  if (const int code = platform::ReadWholeFile(path, bytes); code != 0) {
    failure = platform::RewriteFailure{code, platform::RewriteStep::None, path};
    return Outcome::Failed;
  }
  AppendPoint point;
  if (const std::optional<std::string> reason = FindAppendPoint(bytes, point)) {
    platform::AbortRewrite(r);
    RefuseAll(im, d, *reason, err);
    return Outcome::Refused;
  }
  if (!im.duplicates) LeaveOutHeld(d, text::ReadableText(bytes));
  if (d.taken.empty()) {
    platform::AbortRewrite(r);
    return Outcome::AllHeld;
  }
  if (im.dryRun) return Outcome::Written;
  {
    std::string after = bytes.substr(0, point.keep);
    if (point.lineEnd) after += text::kLineEnd;
    for (const std::string_view run : d.records) after += run;
    if (RecordShare(im, d, d.path, bytes, after, failure) != 0) return Outcome::Failed;
    bytes = std::string();
    platform::WriteRewrite(r, after);
  }
  if (platform::CommitRewrite(r) != 0) {
    failure = r.failure;
    return InPlace(failure) ? Outcome::FailedInPlace : Outcome::Failed;
  }
  return Outcome::Written;
}

// Makes a new topic: its whole content under a hidden name in the topic folder, then put in place
// under the first of the free numbers that nothing has taken meanwhile.
Outcome MakeTopic(Import& im, Destination& d, std::vector<int>& free, Output& err,
                  platform::RewriteFailure& failure) {
  if (free.empty()) {
    RefuseAll(im, d,
              Fill(Tr("no number from {0} to {1} is free for the new topic '{2}' where the "
                      "screens would list it"),
                   {std::to_string(bank::kFirstTopicNumber), std::to_string(bank::kLastTopicNumber),
                    Utf8Of(d.name)}),
              err);
    return Outcome::Refused;
  }
  if (im.dryRun) {
    d.path = Tr("a new topic");
    return Outcome::Written;
  }
  platform::Rewrite r;
  std::string content = bank::HeaderLine(d.name) + std::string(text::kLineEnd);
  for (const std::string_view run : d.records) content += run;
  if (platform::BeginNewFileIn(r, bank::kTopicDirectory, bank::NumberedTopicFileName(free.front()),
                               bank::NewBankFileMode()) == 0) {
    bank::GiveBankGroup(r.fd);
    platform::WriteRewrite(r, content);
  }
  while (r.failure.err == 0) {
    if (free.empty()) {
      platform::AbortRewrite(r);
      RefuseAll(im, d, Tr("every number for a new topic was taken meanwhile"), err);
      return Outcome::Refused;
    }
    const std::string name = bank::NumberedTopicFileName(free.front());
    free.erase(free.begin());
    // Recorded under the name it is to take; a name taken meanwhile takes the record back.
    long long number = 0;
    if (RecordShare(im, d, bank::TopicPath(name), std::nullopt, content, failure, &number) != 0) {
      platform::AbortRewrite(r);
      return Outcome::Failed;
    }
    const int code = platform::CommitNewFileAs(r, name);
    if (code == EEXIST) bank::history::Forget(number);
    if (code == 0) {
      d.path = bank::TopicPath(name);
      return Outcome::Written;
    }
    if (code != EEXIST) {
      if (!InPlace(r.failure)) break;
      d.path = bank::TopicPath(name);
      failure = r.failure;
      return Outcome::FailedInPlace;
    }
  }
  failure = r.failure;
  return Outcome::Failed;
}

// The lines of a dry run for a topic: what would be added, question by question.
void ShowPlanned(const Import& im, const Destination& d, Output& out) {
  for (const Taken& t : d.taken) {
    const std::size_t from = bank::kQuestionMarker.size() + text::kLineEnd.size();
    const std::string_view question =
        t.record.substr(from, text::LineTextEnd(t.record, from) - from);
    out << "    " << QuotedFileName(im.sources[t.source].name) << ':'
        << static_cast<long long>(t.line) << ": " << Utf8Of(question) << '\n';
  }
}

// --- The command ---

// The files' format that the options name, when they name one; false after a usage error, whose
// status is in status.
bool ImportFormatOf(const Arguments& options, std::optional<Format>& format, Output& err,
                    int& status) {
  if (options.Has("format")) format = options.Value("format") == "xml" ? Format::Xml : Format::Gift;
  if (options.operands.empty()) {
    status = UsageError(err, kCommand, Tr("import needs a FILE"));
    return false;
  }
  return true;
}

// Every file is read before anything is written: one that cannot be read changes nothing.
// False when one cannot be read (it is named).
bool ReadSources(Import& im, const std::vector<std::string>& operands,
                 const std::optional<Format>& format, Output& err) {
  bool unreadable = false;
  for (const std::string& operand : operands) {
    Source source;
    const bool standardInput = operand == kStandardInput;
    source.name = standardInput ? kStandardInputName : operand;
    source.format = format ? *format : EndsWithNoCase(operand, ".xml") ? Format::Xml : Format::Gift;
    if (!standardInput) source.topicName = FileTopicName(operand);
    if (!ReadSource(source, standardInput ? std::string_view() : operand, err)) unreadable = true;
    im.sources.push_back(std::move(source));
  }
  if (unreadable) return false;
  for (const Source& source : im.sources) {
    std::string why;
    if (source.format == Format::Xml && !MoodleXmlReadable(why)) {
      Report(err, Fill(Tr("cannot read Moodle XML: {0}"), {why}));
      return false;
    }
  }
  return true;
}

// New topics are made in the topic folder, which the program never makes itself. False when
// they are wanted and it is missing (it is named).
bool TopicFolderForNewTopics(const Import& im, Output& err) {
  const bool anyNew = std::any_of(im.destinations.begin(), im.destinations.end(),
                                  [](const Destination& d) { return d.isNew && !d.taken.empty(); });
  if (!anyNew) return true;
  struct stat st {};
  int folder = 0;
  if (fsys::Stat(std::string(bank::kTopicDirectory).c_str(), &st) != 0) {
    folder = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    folder = ENOTDIR;
  }
  if (folder == 0) return true;
  ReportFile(err, bank::kTopicDirectory,
             Fill(Tr("{0} (the folder where new topics are made)"), {ErrnoText(folder)}));
  return false;
}

// Whether a GIFT source is standard input that is no regular file (a pipe, a terminal).
bool ReadsAStream(const Import& im) {
  for (const Source& source : im.sources) {
    struct stat st {};
    if (source.standardInput && source.format == Format::Gift &&
        (fsys::Fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode))) {
      return true;
    }
  }
  return false;
}

bool SameEntries(const std::vector<bank::CatalogueEntry>& a,
                 const std::vector<bank::CatalogueEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const bank::CatalogueEntry& x, const bank::CatalogueEntry& y) {
                      return x.file == y.file && x.error == y.error && x.topic == y.topic &&
                             x.name == y.name && x.number == y.number;
                    });
}

// Takes the lock once a stream has been read, and looks at the topic folder again: where the
// questions go was settled by the folder as it was, which another writer may have changed
// meanwhile. False after a message when it cannot be taken or the folder changed.
bool FolderAsItWas(const Import& im, platform::BankLock& lock, Output& err) {
  if (!LockForCommand(lock, err)) return false;
  std::vector<bank::CatalogueEntry> now;
  if (const int code = bank::ReadTopicDirectory(now); code != 0) {
    ReportFile(err, bank::kTopicDirectory, ErrnoText(code));
    return false;
  }
  if (SameEntries(now, im.entries)) return true;
  ReportFile(err, bank::kTopicDirectory,
             Tr("another writer changed the topics while standard input was read, so where its "
                "questions go may have changed; run the import again (what a topic holds "
                "already is not added twice)"));
  return false;
}

// Each topic written once, and what was added said; the status of the command.
int WriteTopics(Import& im, Output& out, Output& err) {
  // The rewrites of the existing topics are begun before any is written, so that a topic that
  // cannot be written (the user's permissions, several links, no regular file) changes nothing.
  std::vector<std::unique_ptr<platform::Rewrite>> rewrites(im.destinations.size());
  std::vector<Written> written;
  for (std::size_t k = 0; k < im.destinations.size() && !im.dryRun; ++k) {
    const Destination& d = im.destinations[k];
    if (d.isNew || d.taken.empty()) continue;
    rewrites[k] = std::make_unique<platform::Rewrite>();
    if (platform::BeginRewrite(*rewrites[k], d.path) != 0) {
      return ReportFailure(err, rewrites[k]->failure, d.path, written);
    }
  }

  // The topic folder's listing with the new topics made so far: where the next one may go.
  std::vector<bank::CatalogueEntry> listing = im.entries;
  std::size_t added = 0, topics = 0, newTopics = 0, held = 0;
  for (std::size_t k = 0; k < im.destinations.size(); ++k) {
    Destination& d = im.destinations[k];
    if (d.taken.empty()) continue;
    platform::Rewrite dry;
    platform::RewriteFailure failure;
    std::vector<int> free = d.isNew ? FreeNumbers(listing) : std::vector<int>();
    const std::string first = free.empty() ? "" : bank::NumberedTopicFileName(free.front());
    const Outcome outcome = d.isNew
                                ? MakeTopic(im, d, free, err, failure)
                                : AddToTopic(im, d, rewrites[k] ? *rewrites[k] : dry, err, failure);
    if (d.isNew && outcome == Outcome::Written) {
      bank::AddNewTopicEntry(listing,
                             im.dryRun ? first : d.path.substr(bank::kTopicDirectory.size() + 1));
    }
    if (outcome == Outcome::FailedInPlace) written.push_back({d.path, d.taken.size(), d.isNew});
    if (outcome == Outcome::Failed || outcome == Outcome::FailedInPlace) {
      return ReportFailure(err, failure, d.path, written);
    }
    if (outcome == Outcome::Refused) continue;
    held += d.held;
    if (outcome == Outcome::AllHeld) {
      const char* form =
          d.held == 1
              ? (im.dryRun ? Tr("{0}: no questions would be added: the topic holds the question "
                                "already ({2})")
                           : Tr("{0}: no questions added: the topic holds the question already "
                                "({2})"))
              : (im.dryRun ? TrN("{0}: no questions would be added: the topic holds all {1} "
                                 "question already ({2})",
                                 "{0}: no questions would be added: the topic holds all {1} "
                                 "questions already ({2})",
                                 d.held)
                           : TrN("{0}: no questions added: the topic holds all {1} question "
                                 "already ({2})",
                                 "{0}: no questions added: the topic holds all {1} questions "
                                 "already ({2})",
                                 d.held));
      out << Fill(form, {d.path, std::to_string(d.held), Utf8Of(d.name)}) << '\n';
      continue;
    }
    written.push_back({d.path, d.taken.size(), d.isNew});
    added += d.taken.size();
    ++topics;
    newTopics += d.isNew ? 1 : 0;
    const std::size_t n = d.taken.size();
    std::string line = Fill(
        im.dryRun ? TrN("{0}: {1} question would be added", "{0}: {1} questions would be added", n)
        : d.isNew ? TrN("{0}: {1} question added, a new topic",
                        "{0}: {1} questions added, a new topic", n)
                  : TrN("{0}: {1} question added", "{0}: {1} questions added", n),
        {QuotedFileName(d.path), std::to_string(n)});
    // TRANSLATORS: what an import adds, and how many of its questions the topic held already.
    if (d.held > 0) line = Fill(Tr("{0}, {1} held already"), {line, std::to_string(d.held)});
    out << line << " (" << Utf8Of(d.name) << ")\n";
    if (im.dryRun) ShowPlanned(im, d, out);
  }
  // "3 questions added to 2 topics (1 new), 4 questions held already, 1 not taken".
  const std::string toTopics =
      Fill(TrN("to {0} topic", "to {0} topics", topics), {std::to_string(topics)});
  std::string summary =
      Fill(im.dryRun ? TrN("dry run: {0} question would be added {1}",
                           "dry run: {0} questions would be added {1}", added)
                     : TrN("{0} question added {1}", "{0} questions added {1}", added),
           {std::to_string(added), toTopics});
  if (newTopics > 0) summary = Fill(Tr("{0} ({1} new)"), {summary, std::to_string(newTopics)});
  if (held > 0) summary = Fill(Tr("{0}, {1} held already"), {summary, Questions(held)});
  if (im.notTaken > 0) {
    summary = Fill(Tr("{0}, {1} not taken"), {summary, std::to_string(im.notTaken)});
  }
  if (im.dryRun) summary = Fill(Tr("{0}; nothing was written"), {summary});
  out << summary << '\n';
  return im.notTaken > 0 ? kProblems : kSuccess;
}

}  // namespace

int ImportCommand(const Arguments& options, Output& out, Output& err) {
  std::optional<Format> format;
  int status = kSuccess;
  if (!ImportFormatOf(options, format, err, status)) return status;
  Import im;
  im.dryRun = options.Has("dry-run");
  im.duplicates = options.Has("duplicates");
  if (!ReadSources(im, options.operands, format, err)) return NothingChanged(err);

  // From the look at the topics to the last topic written, the bank is this import's alone (a
  // dry run writes nothing and takes no lock): the topics it finds by name, the questions they
  // hold, the numbers it gives new ones and the count of entries are those that the writes meet.
  // GIFT is read while its questions are taken; from a pipe or a terminal that may take as long
  // as its writer likes, so then the lock is taken only afterwards, and the topic folder must
  // still be as it was looked at.
  const bool streamed = ReadsAStream(im);
  platform::BankLock lock;
  if (!im.dryRun && !streamed && !LockForCommand(lock, err)) return NothingChanged(err);
  if (const int code = bank::ReadTopicDirectory(im.entries); code != 0) {
    ReportFile(err, bank::kTopicDirectory, ErrnoText(code));
    return NothingChanged(err);
  }
  im.planned = im.entries;
  if (options.Has("into") && !RouteInto(im, options.Value("into"), err, status)) return status;
  for (std::size_t k = 0; k < im.sources.size(); ++k) {
    if (!TakeQuestions(im, k, err)) return NothingChanged(err);
  }
  if (!im.dryRun && streamed && !FolderAsItWas(im, lock, err)) return NothingChanged(err);
  if (!TopicFolderForNewTopics(im, err)) return NothingChanged(err);
  return WriteTopics(im, out, err);
}

}  // namespace qelm::cli
