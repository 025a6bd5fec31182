// The results journals the commands read: the days named on the command line, or every journal
// in user/ in calendar order, each read whole by the reading rules and taken apart by the
// journal's record layout, with its problems reported.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/journal_format.h"
#include "toolkit/csv.h"
#include "toolkit/options.h"
#include "toolkit/output.h"

namespace qelm::cli {

using namespace qelm::toolkit;

// A day of the year, as a journal's name holds it.
struct Day {
  int day = 0;
  int month = 0;
  friend bool operator==(const Day&, const Day&) = default;
};

// A DATE of the command line, DD.MM or DDMM, when it is a day of the calendar (29.02 too: the
// journals' names hold no year).
std::optional<Day> ParseDay(std::string_view text);
// The day of a journal's file name, DDMM.txt.
std::optional<Day> DayOfFileName(std::string_view name);
std::string DayText(Day day);        // DD.MM
std::string JournalPathOf(Day day);  // user/DDMM.txt

// The DATE operands of a command; false, after a usage error on err, when one is no date.
bool ParseDays(const std::vector<std::string>& operands, std::string_view command, Output& err,
               std::vector<Day>& days);

// How a command of the journals writes what it found: --format table|csv|json, and for CSV
// --bom (the byte-order mark in front) and --raw (text cells without the formula guard).
enum class Format { Table, Csv, Json };
struct OutputForm {
  Format format = Format::Table;
  bool byteOrderMark = false;
  CsvText csvText = CsvText::Guarded;
};
// The form that the options --format table|csv|json, --bom and --raw ask for (the command's
// table declares them), `fallback` without --format. False after a usage error on err.
bool ParseOutputForm(const ParsedOptions& parsed, std::string_view fallback,
                     std::string_view command, Output& err, OutputForm& form);

struct Journal {
  Day day;
  std::string path;           // user/DDMM.txt
  results::JournalText text;  // valid while `each` runs
};

// Whether a record is whole, all seven of its lines in the journal: the rows and the summaries
// are made of these; a record cut short is reported and left out.
constexpr bool IsWhole(const results::ResultRecord& record) {
  return record.lines == results::kRecordLines;
}

// Reads the journals of the days, in their order and each once, or, without a day, every
// journal in user/ in calendar order from January, and hands each to `each`. Reported on err,
// and the status they give (the worst of them is returned; kSuccess when there is none):
//   a journal's problems, with its file and line (kProblems);
//   a day without a journal, no user/ folder, and an entry of user/ whose name is no day,
//   which is left out (kProblems);
//   a journal or folder that cannot be read (kFailure); the others are read all the same.
int ReadJournals(const std::vector<Day>& days, Output& err,
                 const std::function<void(const Journal&)>& each);

}  // namespace qelm::cli
