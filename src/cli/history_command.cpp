// history [TOPIC] [--format table|json], history --diff CHANGE, history --drop all|DATE,
// history --keep CHANGES --keep-bytes SIZE: the bank's changes as the history recorded them
// (bank/history.h), what one of them did, and the history's upkeep.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "bank/history.h"
#include "bank/topic_directory.h"
#include "cli/commands.h"
#include "cli/history_undo.h"
#include "cli/topics.h"
#include "cli/write_lock.h"
#include "exchange/text_form.h"
#include "platform/bank_lock.h"
#include "toolkit/i18n.h"
#include "toolkit/json.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"
#include "toolkit/table.h"

namespace qelm::cli {

namespace history = bank::history;

namespace {

constexpr std::string_view kCommand = "history";

// The topic as `list` names it in its `file`: the name in tems/; activtem and other paths as
// they are.
std::string TopicOf(const history::FileChange& f) {
  const std::string prefix = std::string(bank::kTopicDirectory) + "/";
  return f.path.starts_with(prefix) ? f.path.substr(prefix.size()) : f.path;
}

// Joins the files' names with ", " in the order the change holds them; a change with no files
// gives an empty string. Both the table and the JSON take their topic field from here.
std::string TopicsOf(const history::Change& c) {
  std::string text;
  for (const history::FileChange& f : c.files) text += (text.empty() ? "" : ", ") + TopicOf(f);
  return text;
}

// Sums over every file of the change and counts records, not text lines. The listing calls this on
// changes read with headOnly true, so it needs the added vectors to have their right sizes even
// then.
std::size_t Added(const history::Change& c) {
  std::size_t n = 0;
  for (const history::FileChange& f : c.files) n += f.added.size();
  return n;
}

std::size_t Removed(const history::Change& c) {
  std::size_t n = 0;
  for (const history::FileChange& f : c.files) n += f.removed.size();
  return n;
}

void WriteHistoryTable(Output& out, const std::vector<history::Change>& changes) {
  const std::vector<TableColumn> columns = {
      {"#", Align::Right, 0},         {Tr("WHEN"), Align::Left, 0},
      {Tr("BY"), Align::Left, 2},     {Tr("TOPIC"), Align::Left, 3},
      {Tr("ADDED"), Align::Right, 0}, {Tr("REMOVED"), Align::Right, 0},
      {Tr("SUMMARY"), Align::Left, 1}};
  std::vector<TableRow> rows;
  for (const history::Change& c : changes) {
    // Keeps the date and the time down to the seconds, the first 19 characters:
    // "2024-05-01T10:20:30+0200" is shown as "2024-05-01 10:20:30". The JSON form gives the stored
    // text uncut.
    std::string when = c.when.substr(0, 19);
    std::replace(when.begin(), when.end(), 'T', ' ');
    rows.push_back({std::to_string(c.number), when, c.by, TopicsOf(c), std::to_string(Added(c)),
                    std::to_string(Removed(c)), history::SummaryText(c.summary)});
  }
  WriteTable(out, columns, rows, out.IsTerminal() ? static_cast<std::size_t>(out.Columns()) : 0);
}

// Builds the whole array in one string and writes it at once. The separator goes before each
// object, so no comma follows the last one, and an empty list comes out as "[]" on one line.
void WriteHistoryJson(Output& out, const std::vector<history::Change>& changes) {
  std::string o = "[";
  bool first = true;
  for (const history::Change& c : changes) {
    o += first ? "\n  {" : ",\n  {";
    first = false;
    o += "\"number\": " + std::to_string(c.number) + ", \"when\": ";
    AppendJsonString(o, c.when);
    o += ", \"by\": ";
    AppendJsonString(o, c.by);
    o += ", \"topic\": ";
    AppendJsonString(o, TopicsOf(c));
    o += ", \"added\": " + std::to_string(Added(c)) +
         ", \"removed\": " + std::to_string(Removed(c)) + ", \"summary\": ";
    AppendJsonString(o, history::SummaryText(c.summary));
    o += "}";
  }
  o += first ? "]\n" : "\n]\n";
  out << o;
}

// --- The diff ---

std::vector<std::string> TextLines(std::string_view bytes) {
  std::string text;
  exchange::AppendTextForm(text, bytes);
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// Flattens records into one list of lines, since a hunk counts and prints lines while the history
// keeps whole records.
std::vector<std::string> TextLinesOf(const std::vector<std::string>& records) {
  std::vector<std::string> lines;
  for (const std::string& r : records) {
    for (std::string& line : TextLines(r)) lines.push_back(std::move(line));
  }
  return lines;
}

// One side of a hunk header, as "start,count". Start 5 with 3 lines gives "5,3"; start 1 with
// none, as for a file that did not exist, gives "0,0".
std::string Range(std::size_t start, std::size_t count) {
  // A side with no line names the line before the hunk, as diff does.
  return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
}

void WriteHunk(std::string& o, std::size_t oldStart, std::size_t newStart,
               const std::vector<std::string>& before, const std::vector<std::string>& removed,
               const std::vector<std::string>& added, const std::vector<std::string>& after) {
  const std::size_t context = before.size() + after.size();
  o += "@@ -" + Range(oldStart, context + removed.size()) + " +" +
       Range(newStart, context + added.size()) + " @@\n";
  for (const std::string& l : before) o += " " + l + "\n";
  for (const std::string& l : removed) o += "-" + l + "\n";
  for (const std::string& l : added) o += "+" + l + "\n";
  for (const std::string& l : after) o += " " + l + "\n";
}

std::vector<std::string> Lines(const std::optional<std::string>& record) {
  return record ? TextLines(*record) : std::vector<std::string>{};
}

// Gives each file its two name lines, with /dev/null for a side where it did not exist, then its
// hunks. A topic has at most two: one for its header line and one for its records.
void WriteDiff(Output& out, const history::Change& c) {
  std::string o;
  for (const history::FileChange& f : c.files) {
    o += "--- " + (f.before.exists ? "a/" + f.path : std::string("/dev/null")) + "\n";
    o += "+++ " + (f.after.exists ? "b/" + f.path : std::string("/dev/null")) + "\n";
    // A file that is no topic has no records to compare, so it is shown as one hunk that removes
    // all its old lines and adds all its new ones, without context.
    if (!f.topic) {
      const std::vector<std::string> old =
          f.before.exists ? TextLines(f.oldBytes) : std::vector<std::string>{};
      const std::vector<std::string> now =
          f.after.exists ? TextLines(f.newBytes) : std::vector<std::string>{};
      WriteHunk(o, 1, 1, {}, old, now, {});
      continue;
    }
    const std::vector<std::string> oldHeader = TextLines(f.headerBefore);
    const std::vector<std::string> newHeader = TextLines(f.headerAfter);
    if (oldHeader != newHeader) WriteHunk(o, 1, 1, {}, oldHeader, newHeader, {});
    // When only the header changed there is no record hunk to write; going on would print one with
    // nothing removed or added.
    if (f.removed.empty() && f.added.empty()) continue;
    // The records of the change, with those beside them as context; the header line is line 1.
    const std::vector<std::string> before = Lines(f.neighbourBefore);
    const std::size_t start = 2 + bank::kLinesPerRecord * f.at - before.size();
    WriteHunk(o, start, start, before, TextLinesOf(f.removed), TextLinesOf(f.added),
              Lines(f.neighbourAfter));
  }
  out << o;
}

// --- The upkeep ---

// The start of the day DATE (YYYY-MM-DD) in local time, in seconds since 1970.
bool StartOfDay(std::string_view date, std::int64_t& time) {
  int year = 0, month = 0, day = 0;
  char rest = 0;
  const std::string text(date);
  // The length must be exactly 10, and the final %c must match nothing: a character left after the
  // day makes sscanf return 4, which is refused.
  if (text.size() != 10 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3 || month < 1 ||
      month > 12 || day < 1 || day > 31) {
    return false;
  }
  tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  // A negative value lets mktime find out whether summer time holds on that day.
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  // mktime carries a day the month lacks into the next month instead of failing: 2023-02-30
  // becomes 2 March, so the changed tm_mday shows that the date does not exist.
  if (t == static_cast<time_t>(-1) || local.tm_mday != day) return false;
  time = static_cast<std::int64_t>(t);
  return true;
}

// A size: digits, with K, M or G behind them for KiB, MiB, GiB.
bool ParseSize(std::string_view text, long long& bytes) {
  long long unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'M' || text.back() == 'G')) {
    unit = text.back() == 'K' ? 1ll << 10 : text.back() == 'M' ? 1ll << 20 : 1ll << 30;
    text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 12 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  bytes = std::stoll(std::string(text)) * unit;
  return bytes > 0;
}

// An empty bound stands for "all"; a date drops the changes made before its first moment, so those
// of that day stay. The argument is checked before the lock is asked for, so a mistyped date never
// waits on another writer.
int Drop(const std::string& what, Output& err) {
  std::optional<std::int64_t> before;
  if (what != "all") {
    std::int64_t time = 0;
    if (!StartOfDay(what, time)) {
      return UsageError(err, kCommand,
                        Fill(Tr("--drop takes 'all' or a date YYYY-MM-DD, not '{0}'"), {what}));
    }
    before = time;
  }
  platform::BankLock lock;
  if (!LockForCommand(lock, err)) return kFailure;
  long long dropped = 0;
  if (const int code = history::Drop(before, dropped)) {
    ReportFile(err, history::kFolder, ErrnoText(code));
    return kFailure;
  }
  ReportFile(err, history::kFolder,
             Fill(before ? TrN("{0} change dropped (those made before {1})",
                               "{0} changes dropped (those made before {1})", dropped)
                         : TrN("{0} change dropped", "{0} changes dropped", dropped),
                  {std::to_string(dropped), what}));
  return kSuccess;
}

// Starts from the bound in force, so an option that is not given keeps its present value and both
// are written back together. A bad value returns before anything is written.
int SetBound(const ParsedOptions& options, Output& err) {
  history::Bound bound;
  if (const int code = history::ReadBound(bound)) {
    ReportFile(err, std::string(history::kFolder) + "/" + std::string(history::kBoundFile),
               ErrnoText(code));
    return kFailure;
  }
  if (options.Has("keep")) {
    const std::string value = options.Value("keep");
    long long n = 0;
    // ParseSize would also take "10K", so the last character must be a digit here. It runs first
    // and refuses empty text, which makes value.back() valid.
    if (!ParseSize(value, n) || !std::isdigit(static_cast<unsigned char>(value.back()))) {
      return UsageError(err, kCommand,
                        Fill(Tr("--keep takes a number of changes, not '{0}'"), {value}));
    }
    bound.changes = n;
  }
  if (options.Has("keep-bytes")) {
    const std::string value = options.Value("keep-bytes");
    if (!ParseSize(value, bound.bytes)) {
      return UsageError(
          err, kCommand,
          Fill(Tr("--keep-bytes takes a size (bytes, or with K, M or G), not '{0}'"), {value}));
    }
  }
  platform::BankLock lock;
  if (!LockForCommand(lock, err)) return kFailure;
  platform::RewriteFailure failure;
  // The order matters: Prune runs only when the new bound has been written.
  if (history::WriteBound(bound, failure) != 0 || history::Prune(bound) != 0) {
    ReportRewriteFailure(err, failure);
    return kFailure;
  }
  ReportFile(err, history::kFolder,
             Fill(TrN("keeps the last {0} change, at most {1} bytes of them",
                      "keeps the last {0} changes, at most {1} bytes of them", bound.changes),
                  {std::to_string(bound.changes), std::to_string(bound.bytes)}));
  return kSuccess;
}

}  // namespace

// The upkeep options are looked at first, then --diff, and the listing is what remains; when
// several are given, the first in that order decides and the others are ignored.
int HistoryCommand(const Arguments& options, Output& out, Output& err) {
  std::string error;
  if (options.Has("drop")) return Drop(options.Value("drop"), err);
  if (options.Has("keep") || options.Has("keep-bytes")) return SetBound(options, err);
  if (options.Has("diff")) {
    long long number = 0;
    if (!ParseChangeNumber(options.Value("diff"), number, error)) {
      return UsageError(err, kCommand, error);
    }
    history::Change change;
    // The diff prints the records themselves, so the whole change is read, while the listing below
    // reads with headOnly true.
    if (!ReadChange(number, false, change, err)) return kFailure;
    WriteDiff(out, change);
    return kSuccess;
  }
  const std::string format = options.Value("format", "table");
  if (options.operands.size() > 1) return UsageError(err, kCommand, Tr("history takes one TOPIC"));
  std::optional<std::string> topic;
  if (!options.operands.empty()) {
    const std::string& argument = options.operands.front();
    // The active topic's file is matched by its name as given, without going through the lookup of
    // topics.
    if (argument == kActiveTopicFile) {
      topic = argument;
    } else {
      std::vector<bank::CatalogueEntry> topics;
      std::vector<std::string> paths;
      if (const int status = ResolveTopicPaths(kCommand, {argument}, false, topics, paths, err)) {
        return status;
      }
      // Brought to the form in which the history names files, because the filter below compares it
      // with f.path for exact equality.
      topic = history::BankPath(paths.front());
    }
  }

  std::vector<history::Entry> entries;
  if (const int code = history::ListRecords(entries)) {
    ReportFile(err, history::kFolder, ErrnoText(code));
    return kFailure;
  }
  int status = kSuccess;
  std::vector<history::Change> changes;
  // Lists the entries in the reverse of the order ListRecords gives. A record that cannot be read
  // is reported and skipped: the others are still shown, but the command ends with kFailure.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    history::Change c;
    if (const int code = history::ReadRecord(it->number, true, c)) {
      ReportFile(err, history::RecordPath(it->number), ErrnoText(code));
      status = kFailure;
      continue;
    }
    // A change that touched several files is listed when any one of them is the topic, and its row
    // then still names and counts all of them.
    if (topic && std::none_of(c.files.begin(), c.files.end(),
                              [&](const history::FileChange& f) { return f.path == *topic; })) {
      continue;
    }
    changes.push_back(std::move(c));
  }
  // JSON always gets an array, even an empty one, so a program reading it has something to parse;
  // the table form leaves the output empty and says so on err.
  if (format == "json") {
    WriteHistoryJson(out, changes);
  } else if (!changes.empty()) {
    WriteHistoryTable(out, changes);
  } else {
    ReportFile(err, history::kFolder, Tr("no change recorded"));
  }
  return status;
}

}  // namespace qelm::cli
