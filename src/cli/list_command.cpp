// list: one line per entry of tems/, in listing order, with the number the screens give it.
#include <cerrno>
#include <string>
#include <vector>

#include "bank/topic_directory.h"
#include "bank/topic_format.h"
#include "cli/commands.h"
#include "cli/topics.h"
#include "exchange/foreign_encoding.h"
#include "platform/cp866.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"
#include "toolkit/i18n.h"
#include "toolkit/json.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"
#include "toolkit/table.h"

namespace qelm::cli {

namespace {

// Builds a Row for each catalogue entry and prints the rows as a table or as JSON. ListCommand
// reads the directory and the active topic first, then each topic file to count its questions and
// guess its encoding; the two writers work from the finished rows and read no file. A Row points
// into ListCommand's vector of entries, which must outlive the rows and not grow meanwhile. A file
// that cannot be read still gets its row, with error set.
struct Row {
  const bank::CatalogueEntry* entry = nullptr;
  std::string path;
  int error = 0;              // reading the file failed
  std::size_t questions = 0;  // valid for a readable topic
  bool active = false;
  // The encoding the topic is most likely in; code page 866 is the bank's.
  exchange::TopicEncoding encoding = exchange::TopicEncoding::Cp866;
};

bool WrongEncoding(const Row& r) {
  return r.encoding != exchange::TopicEncoding::Cp866;
}

std::string NumberText(const Row& r) {
  return r.entry->number > 0 ? std::to_string(r.entry->number) : "-";
}

// A topic without questions gives "0"; the dash is for entries that have no count at all.
std::string QuestionsText(const Row& r) {
  return r.entry->topic && r.error == 0 ? std::to_string(r.questions) : "-";
}

// The last column: the topic name, or what the entry is instead.
std::string TopicText(const Row& r) {
  // The error is looked at first, so that a file that could not be read is not described as one
  // without a header line.
  if (r.error != 0) return Fill(Tr("(cannot be read: {0})"), {ErrnoText(r.error)});
  if (!r.entry->topic) return Tr("(not a topic: the first line is not a header line)");
  std::string text = exchange::ShownText(r.entry->name, r.encoding);
  if (WrongEncoding(r)) {
    text += "  ";
    text += Fill(Tr("(in {0}, not code page 866: see check)"), {EncodingName(r.encoding)});
  }
  if (!r.entry->examined) {
    text += "  ";
    text += Fill(Tr("(never shown: the screens look at the first {0} entries only)"),
                 {std::to_string(bank::kMaxTopics)});
  }
  return text;
}

// Aligned columns; on a terminal fitted into its width, the topics' names cut first.
void WriteListTable(Output& out, const std::vector<Row>& rows) {
  const std::vector<TableColumn> columns = {{"", Align::Left, 0},
                                            {"#", Align::Right, 0},
                                            {Tr("FILE"), Align::Left, 2},
                                            {Tr("QUESTIONS"), Align::Right, 0},
                                            {Tr("TOPIC"), Align::Left, 1}};
  std::vector<TableRow> cells;
  for (const Row& r : rows) {
    cells.push_back({r.active ? "*" : "", NumberText(r), QuotedFileName(r.entry->file),
                     QuestionsText(r), TopicText(r)});
  }
  WriteTable(out, columns, cells, out.IsTerminal() ? static_cast<std::size_t>(out.Columns()) : 0);
}

void WriteJson(Output& out, const std::vector<Row>& rows) {
  out << "[";
  bool first = true;
  for (const Row& r : rows) {
    std::string o = first ? "\n  {" : ",\n  {";
    first = false;
    const bool topic = r.entry->topic && r.error == 0;
    // The parentheses are needed, since + binds tighter than ?:. An entry without a number gets
    // null here and false for "shown" below, both from the same test.
    o += "\"number\": " + (r.entry->number > 0 ? std::to_string(r.entry->number) : "null");
    o += ", \"file\": ";
    AppendJsonString(o, r.entry->file);
    o += ", \"topic\": ";
    o += topic ? "true" : "false";
    o += ", \"name\": ";
    if (topic) {
      AppendJsonString(o, exchange::ShownText(r.entry->name, r.encoding));
    } else {
      o += "null";
    }
    // The key is written only for a topic in another encoding; for a topic, its absence means code
    // page 866.
    if (topic && WrongEncoding(r)) {
      o += ", \"encoding\": ";
      AppendJsonString(o, EncodingOption(r.encoding));
    }
    o += ", \"questions\": " + (topic ? std::to_string(r.questions) : "null");
    o += ", \"shown\": ";
    o += r.entry->number > 0 ? "true" : "false";
    o += ", \"active\": ";
    o += r.active ? "true" : "false";
    if (r.error != 0) {
      o += ", \"error\": ";
      AppendJsonString(o, ErrnoText(r.error));
    }
    o += "}";
    out << o;
  }
  // Each row opens with its own line break, so no rows give "[]", and otherwise the closing
  // bracket stands on a line of its own.
  out << (first ? "]\n" : "\n]\n");
}

}  // namespace

int ListCommand(const Arguments& args, Output& out, Output& err) {
  const std::string format = args.Value("format", "table");
  if (!args.operands.empty()) {
    return UsageError(err, "list",
                      Fill(Tr("list takes no arguments, but was given '{0}'"), {args.operands[0]}));
  }

  if (!HasTopicDirectory("list", err)) return kProblems;
  std::vector<bank::CatalogueEntry> entries;
  if (const int code = bank::ReadTopicDirectory(entries); code != 0) {
    ReportFile(err, bank::kTopicDirectory, ErrnoText(code));
    return kFailure;
  }
  int status = kSuccess;
  const ActiveTopic active = ReadActiveTopic();
  // No active topic file is an ordinary state and goes unreported. Another error fails the
  // command, yet the list is still written, with no row marked active.
  if (active.error != 0 && active.error != ENOENT) {
    ReportFile(err, kActiveTopicFile, ErrnoText(active.error));
    status = kFailure;
  }

  std::vector<Row> rows;
  std::string bytes;
  for (const bank::CatalogueEntry& entry : entries) {
    Row r;
    // The loop variable is a reference, so this is the address of the element in entries; the
    // address of a copy would dangle after the turn.
    r.entry = &entry;
    r.path = bank::TopicPath(entry.file);
    r.error = entry.error;
    if (r.error == 0 && entry.topic) {
      r.error = platform::ReadWholeFile(r.path, bytes);
      // After a failed read these two values mean nothing; the writers test error before they use
      // either.
      r.questions = bank::CountRecords(text::ReadableText(bytes));
      r.encoding = exchange::GuessEncoding(bytes);
    }
    r.active = active.error == 0 && entry.file == active.fileName;
    if (r.error != 0) {
      ReportFile(err, r.path, ErrnoText(r.error));
      status = kFailure;
    }
    rows.push_back(std::move(r));
  }
  // An empty folder gives this message in table form, but "[]" and no message in JSON, so that the
  // output still parses.
  if (entries.empty() && format == "table") {
    ReportFile(err, bank::kTopicDirectory, Tr("no topic files here"));
  }
  if (format == "json") {
    WriteJson(out, rows);
  } else if (!rows.empty()) {
    WriteListTable(out, rows);
  }
  return status;
}

}  // namespace qelm::cli
