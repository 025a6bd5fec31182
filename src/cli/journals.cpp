/*
 * Turns command-line operands into days, finds and reads the journal file of each day, and hands
 * the parsed text to a callback, while anything odd is reported on err. ParseDays fills the list
 * that ReadJournals takes; an empty list makes it scan the folder through ListJournals instead.
 * File names and operands pass through the same digit check, so both accept the same days.
 * Problems found by the journal parser are worded by ReportProblem before the callback sees the
 * journal. Trouble with one file does not stop the others: the returned status carries it to the
 * end.
 */
#include "cli/journals.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "cli/commands.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"
#include "toolkit/table.h"

namespace qelm::cli {

namespace {

namespace fsys = platform::fsys;
using results::JournalProblem;

// DayOfFileName and JournalPathOf both use this, so a name accepted in the folder scan leads back
// to the same path.
constexpr std::string_view kExtension = ".txt";
// How much of a line a message quotes.
constexpr std::size_t kQuotedWidth = 40;

// True for empty text as well, so callers check the length first.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A Day holds no year, so February gets 29 days and 29.02 is accepted for any year. The month must
// already be within 1 to 12, as it indexes the array.
int DaysIn(int month) {
  constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1];
}

// DD and MM, two digits each.
std::optional<Day> DayOfDigits(std::string_view dd, std::string_view mm) {
  // The sizes are tested first because the next line reads two characters of each part.
  if (dd.size() != 2 || mm.size() != 2 || !AllDigits(dd) || !AllDigits(mm)) return std::nullopt;
  const Day d{(dd[0] - '0') * 10 + (dd[1] - '0'), (mm[0] - '0') * 10 + (mm[1] - '0')};
  // The month is tested before DaysIn uses it. "31" and "02" give day 31 of month 2, and 31 > 29
  // refuses it.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysIn(d.month)) return std::nullopt;
  return d;
}

// Compares the month before the day, so 31.01 comes before 01.02, which sorting by the DDMM file
// names would turn round.
bool Earlier(const Day& a, const Day& b) {
  return a.month != b.month ? a.month < b.month : a.day < b.day;
}

// Converts to UTF-8 before fitting, so the width applies to the text as shown and not to the CP866
// bytes.
std::string Quoted(std::string_view cp866Line) {
  return Fill(Tr("\"{0}\""), {FitText(cp866::ToUtf8(cp866Line), kQuotedWidth)});
}

// A count's name, as the subject of a sentence.
const char* CountName(results::RecordLine field) {
  switch (field) {
    case results::RecordLine::Total:
      return Tr("the number of questions");
    case results::RecordLine::Correct:
      return Tr("the number of correct answers");
    default:
      return Tr("the number of wrong answers");
  }
}

// "more correct answers (9) than questions (3)".
std::string TooManyText(const results::ResultRecord& r, results::RecordLine field) {
  const auto count = [](const results::Count& c) { return std::to_string(c.value); };
  if (field == results::RecordLine::Correct) {
    return Fill(Tr("more correct answers ({0}) than questions ({1})"),
                {count(r.correct), count(r.total)});
  }
  if (r.wrong.value > r.total.value) {
    return Fill(Tr("more wrong answers ({0}) than questions ({1})"),
                {count(r.wrong), count(r.total)});
  }
  return Fill(Tr("more correct and wrong answers ({0} and {1}) than questions ({2})"),
              {count(r.correct), count(r.wrong), count(r.total)});
}

// Returns a reference into the record, so the record must outlive its use. Any field but Total and
// Correct yields the wrong count.
const results::Count& CountOf(const results::ResultRecord& r, results::RecordLine field) {
  return field == results::RecordLine::Total     ? r.total
         : field == results::RecordLine::Correct ? r.correct
                                                 : r.wrong;
}

// Record numbers in p start at 1, hence the "- 1" when indexing journal.records. Only OutOfRange
// and TooMany look a record up, so for these two the record must be present in the journal.
void ReportProblem(Output& err, const std::string& path, const results::JournalText& journal,
                   const JournalProblem& p) {
  const std::string record = std::to_string(p.record);
  const auto line = static_cast<long long>(p.line);
  switch (p.kind) {
    case JournalProblem::Kind::CutShort:
      ReportLine(err, path, line, 0, Severity::Error,
                 Fill(Tr("record {0} is cut short: the journal ends after {1} of its 7 lines; "
                         "left out"),
                      {record, std::to_string(static_cast<int>(p.field))}));
      break;
    case JournalProblem::Kind::NoNumber:
      ReportLine(err, path, line, 0, Severity::Error,
                 Fill(Tr("record {0}: {1} is not a number: {2}"),
                      {record, CountName(p.field), Quoted(p.text)}));
      break;
    case JournalProblem::Kind::NoPrefix:
      ReportLine(err, path, line, 0, Severity::Warning,
                 Fill(Tr("record {0} does not begin with \"Name tem: \" ({1}): its lines may be "
                         "out of step"),
                      {record, Quoted(p.text)}));
      break;
    case JournalProblem::Kind::OutOfRange:
      ReportLine(
          err, path, line, 0, Severity::Warning,
          Fill(Tr("record {0}: {1} {2} lies outside 0 to 65535 (the quiz program reads {3}) and "
                  "cannot be right: no share for this quiz, and the means leave it out"),
               {record, CountName(p.field), Quoted(p.text),
                std::to_string(CountOf(journal.records[p.record - 1], p.field).value)}));
      break;
    case JournalProblem::Kind::TooMany:
      ReportLine(err, path, line, 0, Severity::Warning,
                 Fill(Tr("record {0}: {1}: no share for this quiz, and the means leave it out"),
                      {record, TooManyText(journal.records[p.record - 1], p.field)}));
      break;
    case JournalProblem::Kind::LoneLineFeed:
      ReportLine(err, path, line, 0, Severity::Warning,
                 Tr("an LF without a CR before it: the quiz program reads what follows it as the "
                    "same line"));
      break;
  }
}

// Every journal in user/ by its day, in calendar order; the other entries named on err.
int ListJournals(std::vector<Day>& days, Output& err) {
  const std::string folder(results::kJournalFolder);
  DIR* dir = fsys::OpenDir(folder.c_str());
  if (dir == nullptr) {
    // A missing folder counts as a problem, any other error as a failure. In both cases days is
    // left as it was.
    if (errno == ENOENT) {
      ReportFile(err, folder, Tr("no journal folder here: no quiz results to read"));
      return kProblems;
    }
    ReportFile(err, folder, ErrnoText(errno));
    return kFailure;
  }
  int status = kSuccess;
  std::vector<std::string> others;
  for (;;) {
    const dirent* entry = fsys::ReadDir(dir);
    // Null means either the end of the folder or a read error, and errno tells them apart. Days
    // found before an error are kept and still returned.
    if (entry == nullptr) {
      if (errno != 0) {
        ReportFile(err, folder, ErrnoText(errno));
        status = kFailure;
      }
      break;
    }
    const std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;  // hidden, and the folder's own entries
    if (const std::optional<Day> day = DayOfFileName(name)) {
      days.push_back(*day);
    } else {
      // Stored as a copy, since name only points into the entry, which does not outlast the
      // reading.
      others.emplace_back(name);
    }
  }
  fsys::CloseDir(dir);
  // The folder gives its entries in no fixed order; sorting keeps the messages the same from run
  // to run.
  std::sort(others.begin(), others.end());
  for (const std::string& name : others) {
    ReportFile(err, folder + "/" + cp866::ToUtf8(name),
               Tr("not a journal (its name is not a day, DDMM.txt); left out"));
    // Taking the maximum relies on the status codes growing with severity, so that a failure is
    // not lowered to a problem.
    status = std::max(status, kProblems);
  }
  std::sort(days.begin(), days.end(), Earlier);
  return status;
}

}  // namespace

// Accepts "31.01" and "3101"; "1.2" fails on its length, as leading zeros are required.
std::optional<Day> ParseDay(std::string_view text) {
  if (text.size() == 5 && text[2] == '.') return DayOfDigits(text.substr(0, 2), text.substr(3));
  if (text.size() == 4) return DayOfDigits(text.substr(0, 2), text.substr(2));
  return std::nullopt;
}

std::optional<Day> DayOfFileName(std::string_view name) {
  // The exact length keeps the substr calls in range and refuses names such as "3101a.txt". The
  // extension is matched by case, so "3101.TXT" is no journal.
  if (name.size() != 4 + kExtension.size() || !name.ends_with(kExtension)) return std::nullopt;
  return DayOfDigits(name.substr(0, 2), name.substr(2, 2));
}

std::string DayText(Day day) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d.%02d", day.day, day.month);
  return text;
}

std::string JournalPathOf(Day day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d", day.day, day.month);
  return std::string(results::kJournalFolder) + "/" + text + std::string(kExtension);
}

// Keeps the order of the operands and drops repeats, so "31.01 3101" gives one day. No operands
// give true and an empty list, which ReadJournals takes as every journal. On false, days may hold
// the operands before the bad one.
bool ParseDays(const std::vector<std::string>& operands, std::string_view command, Output& err,
               std::vector<Day>& days) {
  days.clear();
  for (const std::string& operand : operands) {
    const std::optional<Day> day = ParseDay(operand);
    if (!day) {
      UsageError(
          err, command,
          Fill(Tr("'{0}' is not a date: a DATE is a day of the year as DD.MM or DDMM"), {operand}));
      return false;
    }
    if (std::find(days.begin(), days.end(), *day) == days.end()) days.push_back(*day);
  }
  return true;
}

bool ParseOutputForm(const ParsedOptions& parsed, std::string_view fallback,
                     std::string_view command, Output& err, OutputForm& form) {
  const std::string name = parsed.Value("format", fallback);  // one of them, by the parse
  // Any name other than "table" and "csv" becomes Json, so a format added to the parser needs a
  // case here too. It is set before the loop, which depends on it, and so stays changed even when
  // false is returned.
  form.format = name == "table" ? Format::Table : name == "csv" ? Format::Csv : Format::Json;
  for (const char* csvOnly : {"bom", "raw"}) {
    if (parsed.Has(csvOnly) && form.format != Format::Csv) {
      UsageError(err, command,
                 Fill(Tr("option '{0}' is for CSV only"), {"--" + std::string(csvOnly)}));
      return false;
    }
  }
  form.byteOrderMark = parsed.Has("bom");
  form.csvText = parsed.Has("raw") ? CsvText::Raw : CsvText::Guarded;
  return true;
}

// The same Journal object is refilled for each day, so the callback must copy whatever it wants to
// keep after it returns.
int ReadJournals(const std::vector<Day>& days, Output& err,
                 const std::function<void(const Journal&)>& each) {
  std::vector<Day> all;
  int status = kSuccess;
  if (days.empty()) status = ListJournals(all, err);
  const std::vector<Day>& wanted = days.empty() ? all : days;

  std::string bytes;
  Journal journal;
  for (const Day day : wanted) {
    journal.day = day;
    journal.path = JournalPathOf(day);
    const int code = platform::ReadWholeFile(journal.path, bytes);
    // Only a day asked for by name gets this milder message. A journal that vanishes between the
    // folder scan and the read falls through to the failure below.
    if (code == ENOENT && !days.empty()) {
      ReportFile(err, journal.path,
                 Fill(Tr("no quizzes were taken on {0}: there is no journal"), {DayText(day)}));
      status = std::max(status, kProblems);
      continue;
    }
    if (code != 0) {
      ReportFile(err, journal.path, ErrnoText(code));
      status = kFailure;
      continue;
    }
    results::ReadJournalText(text::ReadableText(bytes), journal.text);
    for (const JournalProblem& p : journal.text.problems) {
      ReportProblem(err, journal.path, journal.text, p);
    }
    if (!journal.text.problems.empty()) status = std::max(status, kProblems);
    // Called even when the journal has problems; files that could not be read never get here.
    each(journal);
  }
  return status;
}

}  // namespace qelm::cli
