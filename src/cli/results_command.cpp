// results: every quiz of the journals as one row, as an aligned table, CSV or JSON.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/journals.h"
#include "results/journal_format.h"
#include "toolkit/csv.h"
#include "toolkit/i18n.h"
#include "toolkit/json.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"
#include "toolkit/table.h"
#include "toolkit/text_utf8.h"

namespace qelm::cli {

namespace {

using results::ResultRecord;

constexpr std::string_view kCommand = "results";

// The fields of a row, in their order: their names head the table's columns and the CSV, and
// name the members of the JSON objects.
enum class Field { Date, File, Record, Topic, Person, Start, Total, Correct, Wrong, Share, Mark };
constexpr std::size_t kFields = 11;
constexpr std::string_view kNames[kFields] = {"date",   "file",  "record", "topic",
                                              "person", "start", "total",  "correct",
                                              "wrong",  "share", "mark"};

bool IsNumberField(std::size_t k) {
  return k == static_cast<std::size_t>(Field::Record) ||
         (k >= static_cast<std::size_t>(Field::Total) &&
          k <= static_cast<std::size_t>(Field::Share));
}

// A field's value: a text in code page 866, or a number; a number the journal does not give (a
// count that is no number, or the share of a quiz without questions) is empty.
struct Value {
  std::string_view text;
  std::optional<std::uint64_t> number;
};

std::optional<std::uint64_t> CountValue(const results::Count& count) {
  if (!count.isNumber) return std::nullopt;
  return count.value;
}

Value ValueOf(const Journal& journal, const ResultRecord& r, std::size_t k) {
  switch (static_cast<Field>(k)) {
    case Field::Date:
      return {journal.text.date, {}};
    case Field::File:
      return {journal.path, {}};  // made of ASCII alone: the same in either code
    case Field::Record:
      return {{}, r.number};
    case Field::Topic:
      return {r.topic, {}};
    case Field::Person:
      return {r.person, {}};
    case Field::Start:
      return {r.start, {}};
    case Field::Total:
      return {{}, CountValue(r.total)};
    case Field::Correct:
      return {{}, CountValue(r.correct)};
    case Field::Wrong:
      return {{}, CountValue(r.wrong)};
    case Field::Share:
      return {{}, results::RoundedShare(r)};
    case Field::Mark:
      break;
  }
  return {r.mark, {}};
}

void AppendNumber(std::string& out, std::uint64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// --- CSV, written row by row into a buffer of the largest row's size ---

// A text of a row is a journal's line as a reader keeps it, or the journal's name.
constexpr std::size_t kLongestText = 255;
constexpr std::size_t kLongestNumber = 20;
// Each text in quotes with its formula guard and every character a doubled quote at worst, each
// number, the commas, the record end, and the spare byte that converting may write.
constexpr std::size_t kLongestCsvRow =
    kFields * (3 + 2 * kMostUtf8Bytes * kLongestText + kLongestNumber) + kFields +
    kCsvRecordEnd.size() + 1;

// A text field of CSV from code page 866, guarded against being taken for a formula unless it
// is to be raw. The glyphs of the code page hold no comma and no double quote but those bytes
// themselves, nor any CR or LF, and the TAB goes as itself: a text without those two bytes
// needs no quotes and goes straight in as UTF-8.
char* WriteCsvText(char* to, std::string_view cp866Text, CsvText mode) {
  bool special = false;  // looked at without a branch, which compilers vectorise
  for (const char c : cp866Text) special |= (c == ',') | (c == '"');
  const bool guard = mode == CsvText::Guarded && StartsLikeFormula(cp866Text);
  if (!special) {
    if (guard) *to++ = kFormulaGuard;
    return WriteDataAsUtf8(to, cp866Text);
  }
  *to++ = '"';
  if (guard) *to++ = kFormulaGuard;
  for (std::size_t k = 0; k < cp866Text.size(); ++k) {
    if (cp866Text[k] == '"') *to++ = '"';
    to = WriteDataAsUtf8(to, cp866Text.substr(k, 1));
  }
  *to++ = '"';
  return to;
}

void AppendCsvHeading(std::string& line) {
  for (std::size_t k = 0; k < kFields; ++k) {
    if (k > 0) line += ',';
    line += kNames[k];
  }
  line += kCsvRecordEnd;
}

// Writes the row into row, of kLongestCsvRow bytes; returns its length.
std::size_t WriteCsvRow(char* row, const Journal& journal, const ResultRecord& r, CsvText mode) {
  char* to = row;
  for (std::size_t k = 0; k < kFields; ++k) {
    if (k > 0) *to++ = ',';
    const Value v = ValueOf(journal, r, k);
    if (!IsNumberField(k)) {
      to = WriteCsvText(to, v.text.substr(0, kLongestText), mode);
    } else if (v.number) {
      to = std::to_chars(to, to + kLongestNumber, *v.number).ptr;
    }
  }
  for (const char c : kCsvRecordEnd) *to++ = c;
  return static_cast<std::size_t>(to - row);
}

void AppendJsonObject(std::string& line, const Journal& journal, const ResultRecord& r,
                      std::string& scratch) {
  line += '{';
  for (std::size_t k = 0; k < kFields; ++k) {
    if (k > 0) line += ", ";
    line += '"';
    line += kNames[k];
    line += "\": ";
    const Value v = ValueOf(journal, r, k);
    if (!IsNumberField(k)) {
      scratch.clear();
      AppendDataAsUtf8(scratch, v.text);
      AppendJsonString(line, scratch);
    } else if (v.number) {
      AppendNumber(line, *v.number);
    } else {
      line += "null";
    }
  }
  line += '}';
}

// The cells of the table: texts in UTF-8, shares with their per cent sign.
TableRow TableCells(const Journal& journal, const ResultRecord& r) {
  TableRow row(kFields);
  for (std::size_t k = 0; k < kFields; ++k) {
    const Value v = ValueOf(journal, r, k);
    if (!IsNumberField(k)) {
      AppendAsUtf8(row[k], v.text);
    } else if (v.number) {
      AppendNumber(row[k], *v.number);
      if (static_cast<Field>(k) == Field::Share) row[k] += '%';
    }
  }
  return row;
}

// The table's headings, no wider than they must be; the fields' names elsewhere.
// TRANSLATORS: the results table's headings, short: total is the number of questions, right and
// wrong those of correct and wrong answers, share the correct answers' share of the questions.
constexpr const char* kTableHeadings[kFields] = {
    N_("date"),  N_("file"),  "#",         N_("topic"), N_("person"), N_("start"),
    N_("total"), N_("right"), N_("wrong"), N_("share"), N_("mark")};

// Whether every row holds the same in column k.
bool SameOnEveryRow(const std::vector<TableRow>& rows, std::size_t k) {
  for (const TableRow& row : rows) {
    if (row[k] != rows.front()[k]) return false;
  }
  return true;
}

void WriteResultsTable(Output& out, std::vector<TableRow>& rows) {
  // What a teacher reads first (the date, the person, the topic, the share and the mark) keeps
  // its width while the others give: too wide a table leaves out the file, the start time, the
  // record's number and the counts of wrong answers, of correct answers and of questions, in
  // this order; then it cuts the topic and the person, then the mark; never the date or the
  // share. On a terminal a file that is the same on every row is left out.
  const bool terminal = out.IsTerminal();
  std::vector<TableColumn> columns;
  std::vector<std::size_t> fields;
  for (std::size_t k = 0; k < kFields; ++k) {
    const Field field = static_cast<Field>(k);
    if (field == Field::File && terminal && SameOnEveryRow(rows, k)) continue;
    fields.push_back(k);
    TableColumn c{Tr(kTableHeadings[k]), IsNumberField(k) ? Align::Right : Align::Left};
    switch (field) {
      case Field::Date:
      case Field::Share:
        c.cutOrder = 0;
        break;
      case Field::Topic:
      case Field::Person:
        c.cutOrder = 7;
        break;
      case Field::Mark:
        c.cutOrder = 8;
        break;
      default:  // given whole: the file 1, the start 2, ..., the questions 6
        c.dropped = true;
        c.cutOrder = field == Field::File      ? 1
                     : field == Field::Start   ? 2
                     : field == Field::Record  ? 3
                     : field == Field::Wrong   ? 4
                     : field == Field::Correct ? 5
                                               : 6;
    }
    columns.push_back(c);
  }
  if (fields.size() < kFields) {
    for (TableRow& row : rows) {
      TableRow shown;
      for (const std::size_t k : fields) shown.push_back(std::move(row[k]));
      row = std::move(shown);
    }
  }
  WriteTable(out, columns, rows, terminal ? static_cast<std::size_t>(out.Columns()) : 0);
}

}  // namespace

int ResultsCommand(const Arguments& parsed, Output& out, Output& err) {
  OutputForm form;
  if (!ParseOutputForm(parsed, out.IsTerminal() ? "table" : "csv", kCommand, err, form)) {
    return kFailure;
  }
  const Format format = form.format;
  const CsvText csvText = form.csvText;
  std::vector<Day> days;
  if (!ParseDays(parsed.operands, kCommand, err, days)) return kFailure;

  std::string line, scratch;
  std::vector<char> csvRow(kLongestCsvRow);  // written over row after row
  if (format == Format::Csv) {
    if (form.byteOrderMark) line += kUtf8ByteOrderMark;
    AppendCsvHeading(line);
    out << line;
  } else if (format == Format::Json) {
    out << "[";
  }
  std::vector<TableRow> rows;
  bool first = true;
  const int status = ReadJournals(days, err, [&](const Journal& journal) {
    for (const ResultRecord& r : journal.text.records) {
      if (!IsWhole(r)) continue;
      line.clear();
      switch (format) {
        case Format::Table:
          rows.push_back(TableCells(journal, r));
          continue;
        case Format::Csv:
          out << std::string_view(csvRow.data(), WriteCsvRow(csvRow.data(), journal, r, csvText));
          continue;
        case Format::Json:
          line += first ? "\n  " : ",\n  ";
          AppendJsonObject(line, journal, r, scratch);
          break;
      }
      first = false;
      out << line;
    }
  });

  if (format == Format::Table) {
    WriteResultsTable(out, rows);
  } else if (format == Format::Json) {
    out << (first ? "]\n" : "\n]\n");
  }
  return status;
}

}  // namespace qelm::cli
