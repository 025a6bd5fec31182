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
#include "toolkit/messages.h"
#include "toolkit/options.h"
#include "toolkit/table.h"

namespace qelm::cli {

namespace {

using results::ResultRecord;

constexpr std::string_view kCommand = "summary";
constexpr std::string_view kEmptyText = "(empty)";
// The blocks of a bar: a full cell, then the cells filled from the left by one eighth to seven.
constexpr std::string_view kFullBlock = "█";
constexpr std::string_view kPartBlocks[8] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
constexpr std::size_t kIndent = 2;
constexpr std::size_t kGap = 2;

enum class Grouping { Topic, Person, Day };

struct Group {
  std::string label;  // UTF-8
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
  return cp866Text.empty() ? std::string(kEmptyText) : cp866::ToUtf8(cp866Text);
}

// "Физика: 3 quizzes, mean 72.5%, median 75.0%"
std::string GroupLine(const Group& g) {
  std::string line =
      g.label + ": " + std::to_string(g.quizzes) + (g.quizzes == 1 ? " quiz" : " quizzes");
  const std::uint64_t without = g.quizzes - g.shares.size();
  if (without > 0 && !g.shares.empty()) {
    line += " (" + std::to_string(without) + " without a share)";
  }
  if (g.shares.empty()) {
    line += ", no shares: no quiz with questions";
  } else {
    line +=
        ", mean " + OneDecimal(Mean(g.shares)) + "%, median " + OneDecimal(Median(g.shares)) + "%";
  }
  return line;
}

// A bar of count against the largest count, the largest as wide as `cells`; at least an eighth
// of a cell for a count above 0.
std::string Bar(std::uint64_t count, std::uint64_t largest, std::size_t cells) {
  std::uint64_t eighths = (count * cells * 8 + largest / 2) / largest;
  if (eighths == 0 && count > 0) eighths = 1;
  std::string bar;
  for (std::uint64_t k = 0; k < eighths / 8; ++k) bar += kFullBlock;
  bar += kPartBlocks[eighths % 8];
  return bar;
}

void WriteGroup(Output& out, const Group& g, bool terminal, std::size_t columns) {
  out << (terminal ? FitText(GroupLine(g), columns) : GroupLine(g)) << '\n';
  std::vector<std::pair<std::string, std::uint64_t>> marks(g.marks.begin(), g.marks.end());
  std::sort(marks.begin(), marks.end(),
            [](const auto& a, const auto& b) { return MarkFirst(a.first, b.first); });
  std::vector<std::string> texts;
  std::size_t markWidth = 0, countWidth = 0;
  std::uint64_t largest = 0;
  for (const auto& [mark, count] : marks) {
    texts.push_back(TextOrEmpty(mark));
    markWidth = std::max(markWidth, TextWidth(texts.back()));
    countWidth = std::max(countWidth, std::to_string(count).size());
    largest = std::max(largest, count);
  }
  if (terminal) markWidth = std::min(markWidth, std::max<std::size_t>(columns / 3, 1));
  const std::size_t used = kIndent + markWidth + kGap + countWidth + kGap;
  const std::size_t barCells = terminal && columns > used ? columns - used : 0;
  for (std::size_t k = 0; k < marks.size(); ++k) {
    std::string line(kIndent, ' ');
    const std::string text = FitText(texts[k], markWidth);
    line += text;
    line.append(markWidth - TextWidth(text) + kGap, ' ');
    const std::string count = std::to_string(marks[k].second);
    line.append(countWidth - count.size(), ' ');
    line += count;
    if (barCells > 0) {
      line.append(kGap, ' ');
      line += Bar(marks[k].second, largest, barCells);
    }
    out << line << '\n';
  }
}

}  // namespace

int SummaryCommand(const Arguments& parsed, Output& out, Output& err) {
  const std::string by = parsed.Value("by", "topic");
  const Grouping grouping = by == "topic"    ? Grouping::Topic
                            : by == "person" ? Grouping::Person
                                             : Grouping::Day;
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
          dayGroup->label = DayText(journal.day);
          if (!journal.text.date.empty()) {
            dayGroup->label += " (" + cp866::ToUtf8(journal.text.date) + ")";
          }
        }
        g = dayGroup;
      } else {
        const std::string_view key = grouping == Grouping::Topic ? r.topic : r.person;
        const auto [it, added] = named.try_emplace(std::string(key));
        if (added) it->second.label = TextOrEmpty(key);
        g = &it->second;
      }
      ++g->quizzes;
      if (const std::optional<double> share = results::Share(r)) g->shares.push_back(*share);
      ++g->marks[std::string(r.mark)];
    }
  });

  const bool terminal = out.IsTerminal();
  const auto columns = static_cast<std::size_t>(out.Columns());
  bool first = true;
  const auto write = [&](const Group& g) {
    if (!first) out << '\n';
    first = false;
    WriteGroup(out, g, terminal, columns);
  };
  if (grouping == Grouping::Day) {
    for (const Group& g : byDay) write(g);
  } else {
    for (const auto& [key, g] : named) write(g);
  }
  return status;
}

}  // namespace qelm::cli
