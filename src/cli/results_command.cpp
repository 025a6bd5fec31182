// results: every quiz of the journals as one row, as an aligned table, CSV or JSON.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/csv.h"
#include "cli/journals.h"
#include "cli/json.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/table.h"
#include "cli/text_utf8.h"
#include "results/journal_format.h"

namespace qelm::cli {

namespace {

using results::ResultRecord;

constexpr std::string_view kCommand = "results";

enum class Format { Table, Csv, Json };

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

// A text field of CSV from code page 866: a text that needs no quotes (its bytes in the two
// codes alike) goes straight in as UTF-8.
void AppendCsvText(std::string& out, std::string_view cp866Text, std::string& scratch) {
  bool special = false;  // looked at without a branch, which compilers vectorise
  for (const char c : cp866Text) special |= (c == ',') | (c == '"') | (c == '\r') | (c == '\n');
  if (!special) {
    AppendAsUtf8(out, cp866Text);
    return;
  }
  scratch.clear();
  AppendAsUtf8(scratch, cp866Text);
  AppendCsvField(out, scratch);
}

void AppendCsvHeading(std::string& line) {
  for (std::size_t k = 0; k < kFields; ++k) {
    if (k > 0) line += ',';
    line += kNames[k];
  }
  line += kCsvRecordEnd;
}

void AppendCsvRow(std::string& line, const Journal& journal, const ResultRecord& r,
                  std::string& scratch) {
  for (std::size_t k = 0; k < kFields; ++k) {
    if (k > 0) line += ',';
    const Value v = ValueOf(journal, r, k);
    if (!IsNumberField(k)) {
      AppendCsvText(line, v.text, scratch);
    } else if (v.number) {
      AppendNumber(line, *v.number);
    }
  }
  line += kCsvRecordEnd;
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
      AppendAsUtf8(scratch, v.text);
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

void WriteResultsTable(Output& out, const std::vector<TableRow>& rows) {
  // Too wide a table gives first the file's name, then the date line and the start time, then
  // the topic, the person and the mark.
  std::vector<TableColumn> columns;
  for (std::size_t k = 0; k < kFields; ++k) {
    const Field field = static_cast<Field>(k);
    const int cutOrder = IsNumberField(k)        ? 0
                         : field == Field::File  ? 1
                         : field == Field::Date  ? 2
                         : field == Field::Start ? 3
                                                 : 4;
    columns.push_back({kNames[k], cutOrder > 0 ? Align::Left : Align::Right, cutOrder});
  }
  WriteTable(out, columns, rows, out.IsTerminal() ? static_cast<std::size_t>(out.Columns()) : 0);
}

}  // namespace

int ResultsCommand(const Arguments& args, Output& out, Output& err) {
  ParsedOptions parsed;
  std::string error;
  if (!ParseOptions(args, {{"format", true}, {"bom", false}}, parsed, error)) {
    return UsageError(err, kCommand, error);
  }
  const std::string formatName = parsed.Value("format", out.IsTerminal() ? "table" : "csv");
  if (!CheckChoice("format", formatName, {"table", "csv", "json"}, error)) {
    return UsageError(err, kCommand, error);
  }
  const Format format = formatName == "table" ? Format::Table
                        : formatName == "csv" ? Format::Csv
                                              : Format::Json;
  if (parsed.Has("bom") && format != Format::Csv) {
    return UsageError(err, kCommand, "option '--bom' is for CSV alone");
  }
  std::vector<Day> days;
  if (!ParseDays(parsed.operands, kCommand, err, days)) return kFailure;

  std::string line, scratch;
  if (format == Format::Csv) {
    if (parsed.Has("bom")) line += kUtf8ByteOrderMark;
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
          AppendCsvRow(line, journal, r, scratch);
          break;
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
