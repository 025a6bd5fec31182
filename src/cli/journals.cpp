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
#include "toolkit/messages.h"
#include "toolkit/table.h"

namespace qelm::cli {

namespace {

namespace fsys = platform::fsys;
using results::JournalProblem;

constexpr std::string_view kExtension = ".txt";
// How much of a line a message quotes.
constexpr std::size_t kQuotedWidth = 40;

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int DaysIn(int month) {
  constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1];
}

// DD and MM, two digits each.
std::optional<Day> DayOfDigits(std::string_view dd, std::string_view mm) {
  if (dd.size() != 2 || mm.size() != 2 || !AllDigits(dd) || !AllDigits(mm)) return std::nullopt;
  const Day d{(dd[0] - '0') * 10 + (dd[1] - '0'), (mm[0] - '0') * 10 + (mm[1] - '0')};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysIn(d.month)) return std::nullopt;
  return d;
}

bool Earlier(const Day& a, const Day& b) {
  return a.month != b.month ? a.month < b.month : a.day < b.day;
}

std::string Quoted(std::string_view cp866Line) {
  return "\"" + FitText(cp866::ToUtf8(cp866Line), kQuotedWidth) + "\"";
}

std::string_view CountName(results::RecordLine field) {
  switch (field) {
    case results::RecordLine::Total:
      return "number of questions";
    case results::RecordLine::Correct:
      return "number of correct answers";
    default:
      return "number of wrong answers";
  }
}

// "9 correct answers of 3 questions", "2 correct and 3 wrong answers of 4 questions".
std::string TooManyText(const results::ResultRecord& r, results::RecordLine field) {
  const auto count = [](const results::Count& c) { return std::to_string(c.value); };
  const std::string questions = " of " + Questions(r.total.value);
  if (field == results::RecordLine::Correct)
    return count(r.correct) + " correct answers" + questions;
  if (r.wrong.value > r.total.value) return count(r.wrong) + " wrong answers" + questions;
  return count(r.correct) + " correct and " + count(r.wrong) + " wrong answers" + questions;
}

const results::Count& CountOf(const results::ResultRecord& r, results::RecordLine field) {
  return field == results::RecordLine::Total     ? r.total
         : field == results::RecordLine::Correct ? r.correct
                                                 : r.wrong;
}

void ReportProblem(Output& err, const std::string& path, const results::JournalText& journal,
                   const JournalProblem& p) {
  constexpr std::string_view kNoShare = ": no share for this quiz, and the means leave it out";
  const std::string record = "record " + std::to_string(p.record);
  switch (p.kind) {
    case JournalProblem::Kind::CutShort:
      ReportLine(err, path, static_cast<long long>(p.line), 0, Severity::Error,
                 record + " is cut short: the journal ends after " +
                     std::to_string(static_cast<int>(p.field)) + " of its 7 lines; left out");
      break;
    case JournalProblem::Kind::NoNumber:
      ReportLine(
          err, path, static_cast<long long>(p.line), 0, Severity::Error,
          record + ": the " + std::string(CountName(p.field)) + " is no number: " + Quoted(p.text));
      break;
    case JournalProblem::Kind::NoPrefix:
      ReportLine(err, path, static_cast<long long>(p.line), 0, Severity::Warning,
                 record + " does not begin with \"Name tem: \" (" + Quoted(p.text) +
                     "): its lines may be out of step");
      break;
    case JournalProblem::Kind::OutOfRange:
      ReportLine(err, path, static_cast<long long>(p.line), 0, Severity::Warning,
                 record + ": the " + std::string(CountName(p.field)) + " " + Quoted(p.text) +
                     " lies outside 0 to 65535 (the quiz program reads " +
                     std::to_string(CountOf(journal.records[p.record - 1], p.field).value) +
                     ") and cannot be right" + std::string(kNoShare));
      break;
    case JournalProblem::Kind::TooMany:
      ReportLine(err, path, static_cast<long long>(p.line), 0, Severity::Warning,
                 record + ": " + TooManyText(journal.records[p.record - 1], p.field) +
                     " cannot be right" + std::string(kNoShare));
      break;
    case JournalProblem::Kind::LoneLineFeed:
      ReportLine(err, path, static_cast<long long>(p.line), 0, Severity::Warning,
                 "an LF without a CR before it: the quiz program reads what follows it as the "
                 "same line");
      break;
  }
}

// Every journal in user/ by its day, in calendar order; the other entries named on err.
int ListJournals(std::vector<Day>& days, Output& err) {
  const std::string folder(results::kJournalFolder);
  DIR* dir = fsys::OpenDir(folder.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) {
      ReportFile(err, folder, "no journal folder here: no quiz results to read");
      return kProblems;
    }
    ReportFile(err, folder, ErrnoText(errno));
    return kFailure;
  }
  int status = kSuccess;
  std::vector<std::string> others;
  for (;;) {
    const dirent* entry = fsys::ReadDir(dir);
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
      others.emplace_back(name);
    }
  }
  fsys::CloseDir(dir);
  std::sort(others.begin(), others.end());
  for (const std::string& name : others) {
    ReportFile(err, folder + "/" + cp866::ToUtf8(name),
               "not a journal (its name is no day DDMM.txt); left out");
    status = std::max(status, kProblems);
  }
  std::sort(days.begin(), days.end(), Earlier);
  return status;
}

}  // namespace

std::optional<Day> ParseDay(std::string_view text) {
  if (text.size() == 5 && text[2] == '.') return DayOfDigits(text.substr(0, 2), text.substr(3));
  if (text.size() == 4) return DayOfDigits(text.substr(0, 2), text.substr(2));
  return std::nullopt;
}

std::optional<Day> DayOfFileName(std::string_view name) {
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

bool ParseDays(const std::vector<std::string>& operands, std::string_view command, Output& err,
               std::vector<Day>& days) {
  days.clear();
  for (const std::string& operand : operands) {
    const std::optional<Day> day = ParseDay(operand);
    if (!day) {
      UsageError(err, command,
                 "'" + operand + "' is no date: a DATE is a day of the year as DD.MM or DDMM");
      return false;
    }
    if (std::find(days.begin(), days.end(), *day) == days.end()) days.push_back(*day);
  }
  return true;
}

bool ParseOutputForm(const ParsedOptions& parsed, std::string_view fallback,
                     std::string_view command, Output& err, OutputForm& form) {
  const std::string name = parsed.Value("format", fallback);  // one of them, by the parse
  form.format = name == "table" ? Format::Table : name == "csv" ? Format::Csv : Format::Json;
  for (const char* csvOnly : {"bom", "raw"}) {
    if (parsed.Has(csvOnly) && form.format != Format::Csv) {
      UsageError(err, command, "option '--" + std::string(csvOnly) + "' is for CSV alone");
      return false;
    }
  }
  form.byteOrderMark = parsed.Has("bom");
  form.csvText = parsed.Has("raw") ? CsvText::Raw : CsvText::Guarded;
  return true;
}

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
    if (code == ENOENT && !days.empty()) {
      ReportFile(err, journal.path, "no journal: no quizzes on " + DayText(day));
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
    each(journal);
  }
  return status;
}

}  // namespace qelm::cli
