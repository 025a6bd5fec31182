// summary: the quizzes of the journals added up by topic, person or day: how many, the mean and
// the median of their shares correct, and the distribution of the marks, drawn as bars on a
// terminal.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/parse_integer.h"
#include "cli/commands.h"
#include "cli/journals.h"
#include "platform/cp866.h"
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

constexpr std::string_view kCommand = "summary";
// An empty mark, topic or person: translated in the table, as it stands in CSV's column names.
constexpr const char* kEmptyText = N_("(empty)");
// The blocks of a bar: a full cell, then the cells filled from the left by one eighth to seven.
constexpr std::string_view kFullBlock = "█";
constexpr std::string_view kPartBlocks[8] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
constexpr std::size_t kIndent = 2;
constexpr std::size_t kGap = 2;

enum class Grouping { Topic, Person, Day };
constexpr std::string_view kGroupingNames[] = {"topic", "person", "day"};

// The marks every summary shows, with a count of 0 (an empty bar) where no quiz got one.
constexpr std::string_view kUsualMarks[] = {"5", "4", "3", "2"};

struct Group {
  std::string label;  // UTF-8, for the table
  std::string key;    // code page 866: the topic, the person, or the day DD.MM
  std::string date;   // code page 866: the journal's date line, for a day
  std::uint64_t quizzes = 0;
  std::vector<double> shares;                  // of the quizzes that have one
  std::map<std::string, std::uint64_t> marks;  // by the mark's code page 866 text
};

// Marks that are numbers first, the highest first, then the others in the order of their bytes.
bool MarkFirst(const std::string& a, const std::string& b) {
  const bank::ParsedInteger x = bank::ParseInteger(a);
  const bank::ParsedInteger y = bank::ParseInteger(b);
  if (x.ok != y.ok) return x.ok;
  if (x.ok && x.value != y.value) return x.value > y.value;
  return a < b;
}

// The marks of the group, 2 to 5 among them, in their order, with their counts.
std::vector<std::pair<std::string, std::uint64_t>> MarksOf(const Group& g) {
  std::map<std::string, std::uint64_t> all = g.marks;
  for (const std::string_view mark : kUsualMarks) all.try_emplace(std::string(mark), 0);
  std::vector<std::pair<std::string, std::uint64_t>> marks(all.begin(), all.end());
  std::sort(marks.begin(), marks.end(),
            [](const auto& a, const auto& b) { return MarkFirst(a.first, b.first); });
  return marks;
}

// A share (never below 0) with one decimal, a half going up as in the viewer's shares: 72.25
// gives 72.3. Rounded by hand: the maths library would be one more to load at every start.
std::string OneDecimal(double value) {
  const auto tenths = static_cast<long long>(value * 10 + 0.5);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string TextOrEmpty(std::string_view cp866Text) {
  return cp866Text.empty() ? std::string(Tr(kEmptyText)) : cp866::ToUtf8(cp866Text);
}

// "Физика: 3 quizzes, mean 72.5%, median 75.0%"
std::string GroupLine(const Group& g) {
  const std::string quizzes =
      Fill(TrN("{0} quiz", "{0} quizzes", g.quizzes), {std::to_string(g.quizzes)});
  if (g.shares.empty()) {
    return Fill(
        g.quizzes == 1 ? Tr("{0}: {1}, without a share") : Tr("{0}: {1}, none with a share"),
        {g.label, quizzes});
  }
  const std::string mean = OneDecimal(Mean(g.shares)), median = OneDecimal(Median(g.shares));
  const std::uint64_t without = g.quizzes - g.shares.size();
  if (without == 0)
    return Fill(Tr("{0}: {1}, mean {2}%, median {3}%"), {g.label, quizzes, mean, median});
  // TRANSLATORS: "Физика: 5 quizzes (2 without a share), mean 72.5%, median 75.0%".
  return Fill(Tr("{0}: {1} ({2} without a share), mean {3}%, median {4}%"),
              {g.label, quizzes, std::to_string(without), mean, median});
}

// A bar of count against the largest count, the largest as wide as `cells`; at least an eighth
// of a cell for a count above 0, nothing for 0.
std::string Bar(std::uint64_t count, std::uint64_t largest, std::size_t cells) {
  if (largest == 0) return {};
  std::uint64_t eighths = (count * cells * 8 + largest / 2) / largest;
  if (eighths == 0 && count > 0) eighths = 1;
  std::string bar;
  for (std::uint64_t k = 0; k < eighths / 8; ++k) bar += kFullBlock;
  bar += kPartBlocks[eighths % 8];
  return bar;
}

// The table: each group's line and its marks, the bars of every group drawn to one scale (the
// largest count of the whole summary as wide as the room left), on a terminal alone.
void WriteGroups(Output& out, const std::vector<const Group*>& groups, bool terminal,
                 std::size_t columns) {
  std::size_t markWidth = 0, countWidth = 0;
  std::uint64_t largest = 0;
  std::vector<std::vector<std::pair<std::string, std::uint64_t>>> marks;
  for (const Group* g : groups) {
    marks.push_back(MarksOf(*g));
    for (const auto& [mark, count] : marks.back()) {
      markWidth = std::max(markWidth, TextWidth(TextOrEmpty(mark)));
      countWidth = std::max(countWidth, std::to_string(count).size());
      largest = std::max(largest, count);
    }
  }
  if (terminal) markWidth = std::min(markWidth, std::max<std::size_t>(columns / 3, 1));
  const std::size_t used = kIndent + markWidth + kGap + countWidth + kGap;
  const std::size_t barCells = terminal && columns > used ? columns - used : 0;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    if (k > 0) out << '\n';
    out << (terminal ? FitText(GroupLine(*groups[k]), columns) : GroupLine(*groups[k])) << '\n';
    for (const auto& [mark, count] : marks[k]) {
      std::string line(kIndent, ' ');
      const std::string text = FitText(TextOrEmpty(mark), markWidth);
      line += text;
      line.append(markWidth - TextWidth(text) + kGap, ' ');
      const std::string digits = std::to_string(count);
      line.append(countWidth - digits.size(), ' ');
      line += digits;
      const std::string bar = barCells > 0 ? Bar(count, largest, barCells) : std::string();
      if (!bar.empty()) line.append(kGap, ' ').append(bar);
      out << line << '\n';
    }
  }
}

std::string Utf8Data(std::string_view cp866Text) {
  std::string utf8;
  AppendDataAsUtf8(utf8, cp866Text);
  return utf8;
}

// The fields of a group for CSV and JSON, marks apart: the key (and the date of a day), the
// quizzes, how many have a share, the mean and the median (empty without a share).
struct Fields {
  std::vector<std::pair<std::string_view, std::string>> texts;
  std::uint64_t quizzes = 0, shares = 0;
  std::string mean, median;  // "" without a share
};

Fields FieldsOf(const Group& g, Grouping grouping) {
  Fields f;
  f.texts.emplace_back(kGroupingNames[static_cast<int>(grouping)], Utf8Data(g.key));
  if (grouping == Grouping::Day) f.texts.emplace_back("date", Utf8Data(g.date));
  f.quizzes = g.quizzes;
  f.shares = g.shares.size();
  if (!g.shares.empty()) {
    f.mean = OneDecimal(Mean(g.shares));
    f.median = OneDecimal(Median(g.shares));
  }
  return f;
}

// CSV: a heading row, then a row per group; a column for each mark that any group has, 2 to 5
// always, named "mark 5" and so on.
void WriteCsv(Output& out, const std::vector<const Group*>& groups, Grouping grouping,
              const OutputForm& form) {
  std::vector<std::string> marks;  // every group's marks, in their order
  for (const Group* g : groups) {
    for (const auto& [mark, count] : MarksOf(*g)) marks.push_back(mark);
  }
  for (const std::string_view mark : kUsualMarks) marks.emplace_back(mark);
  std::sort(marks.begin(), marks.end(), MarkFirst);
  marks.erase(std::unique(marks.begin(), marks.end()), marks.end());

  std::string line;
  if (form.byteOrderMark) line += kUtf8ByteOrderMark;
  const Group none;
  for (const auto& [name, text] : FieldsOf(none, grouping).texts) line.append(name) += ',';
  line += "quizzes,shares,mean,median";
  for (const std::string& mark : marks) {
    line += ',';
    AppendCsvField(line, "mark " + (mark.empty() ? std::string(kEmptyText) : Utf8Data(mark)),
                   form.csvText);
  }
  line += kCsvRecordEnd;
  out << line;
  for (const Group* g : groups) {
    line.clear();
    const Fields f = FieldsOf(*g, grouping);
    for (const auto& [name, text] : f.texts) {
      AppendCsvField(line, text, form.csvText);
      line += ',';
    }
    line +=
        std::to_string(f.quizzes) + ',' + std::to_string(f.shares) + ',' + f.mean + ',' + f.median;
    for (const std::string& mark : marks) {
      const auto it = g->marks.find(mark);
      line += ',' + std::to_string(it == g->marks.end() ? 0 : it->second);
    }
    line += kCsvRecordEnd;
    out << line;
  }
}

// JSON: an array of an object per group; "marks" holds 2 to 5 and the group's other marks.
void WriteJson(Output& out, const std::vector<const Group*>& groups, Grouping grouping) {
  std::string line = "[";
  for (std::size_t k = 0; k < groups.size(); ++k) {
    line += k == 0 ? "\n  {" : ",\n  {";
    const Fields f = FieldsOf(*groups[k], grouping);
    for (const auto& [name, text] : f.texts) {
      AppendJsonString(line, name);
      line += ": ";
      AppendJsonString(line, text);
      line += ", ";
    }
    line += "\"quizzes\": " + std::to_string(f.quizzes) +
            ", \"shares\": " + std::to_string(f.shares) +
            ", \"mean\": " + (f.mean.empty() ? "null" : f.mean) +
            ", \"median\": " + (f.median.empty() ? "null" : f.median) + ", \"marks\": {";
    bool first = true;
    for (const auto& [mark, count] : MarksOf(*groups[k])) {
      if (!first) line += ", ";
      first = false;
      AppendJsonString(line, Utf8Data(mark));
      line += ": " + std::to_string(count);
    }
    line += "}}";
    out << line;
    line.clear();
  }
  out << (groups.empty() ? "[]\n" : "\n]\n");
}

}  // namespace

int SummaryCommand(const Arguments& parsed, Output& out, Output& err) {
  const std::string by = parsed.Value("by", "topic");
  const Grouping grouping = by == "topic"    ? Grouping::Topic
                            : by == "person" ? Grouping::Person
                                             : Grouping::Day;
  OutputForm form;
  if (!ParseOutputForm(parsed, "table", kCommand, err, form)) return kFailure;
  std::vector<Day> days;
  if (!ParseDays(parsed.operands, kCommand, err, days)) return kFailure;

  // The groups in their order: topics and persons by the bytes of their names, days as the
  // journals come, in calendar order.
  std::map<std::string, Group> named;
  std::vector<Group> byDay;
  const int status = ReadJournals(days, err, [&](const Journal& journal) {
    Group* dayGroup = nullptr;
    for (const ResultRecord& r : journal.text.records) {
      if (!IsWhole(r)) continue;
      Group* g = nullptr;
      if (grouping == Grouping::Day) {
        if (dayGroup == nullptr) {
          dayGroup = &byDay.emplace_back();
          dayGroup->key = DayText(journal.day);
          dayGroup->date = journal.text.date;
          dayGroup->label = dayGroup->key;
          if (!journal.text.date.empty()) {
            dayGroup->label += " (" + cp866::ToUtf8(journal.text.date) + ")";
          }
        }
        g = dayGroup;
      } else {
        const std::string_view key = grouping == Grouping::Topic ? r.topic : r.person;
        const auto [it, added] = named.try_emplace(std::string(key));
        if (added) {
          it->second.label = TextOrEmpty(key);
          it->second.key = key;
        }
        g = &it->second;
      }
      ++g->quizzes;
      if (const std::optional<double> share = results::Share(r)) g->shares.push_back(*share);
      ++g->marks[std::string(r.mark)];
    }
  });

  std::vector<const Group*> groups;
  if (grouping == Grouping::Day) {
    for (const Group& g : byDay) groups.push_back(&g);
  } else {
    for (const auto& [key, g] : named) groups.push_back(&g);
  }
  switch (form.format) {
    case Format::Table:
      WriteGroups(out, groups, out.IsTerminal(), static_cast<std::size_t>(out.Columns()));
      break;
    case Format::Csv:
      WriteCsv(out, groups, grouping, form);
      break;
    case Format::Json:
      WriteJson(out, groups, grouping);
      break;
  }
  return status;
}

}  // namespace qelm::cli
