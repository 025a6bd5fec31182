#include "toolkit/table.h"

#include <algorithm>

namespace qelm::toolkit {

namespace {

constexpr std::string_view kEllipsis = "…";
constexpr std::size_t kGap = 2;
// A column that may be cut keeps at least this many cells (or its natural width, if less).
constexpr std::size_t kLeastCut = 4;

bool IsContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The byte length of the first `cells` characters of a text.
std::size_t BytesOf(std::string_view utf8, std::size_t cells) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < utf8.size(); ++i) {
    if (IsContinuation(utf8[i])) continue;
    if (n++ == cells) break;
  }
  return i;
}

void Pad(std::string& line, std::size_t cells) {
  line.append(cells, ' ');
}

// A cell's text fitted to its column: a cut word ends in the ellipsis, not a blank and then the
// ellipsis.
std::string FitCell(std::string_view utf8, std::size_t width) {
  std::string cell = FitText(utf8, width);
  if (cell.size() == utf8.size()) return cell;
  cell.erase(cell.size() - kEllipsis.size());
  while (!cell.empty() && cell.back() == ' ') cell.pop_back();
  cell += kEllipsis;
  return cell;
}

}  // namespace

std::size_t TextWidth(std::string_view utf8) {
  std::size_t n = 0;
  for (const char byte : utf8) n += IsContinuation(byte) ? 0 : 1;
  return n;
}

std::string FitText(std::string_view utf8, std::size_t width) {
  if (TextWidth(utf8) <= width) return std::string(utf8);
  if (width == 0) return {};
  std::string cut(utf8.substr(0, BytesOf(utf8, width - 1)));
  cut += kEllipsis;
  return cut;
}

std::vector<std::size_t> FitColumns(const std::vector<TableColumn>& columns,
                                    const std::vector<TableRow>& rows, std::size_t width) {
  std::vector<std::size_t> widths;
  for (const TableColumn& c : columns) widths.push_back(TextWidth(c.heading));
  for (const TableRow& row : rows) {
    for (std::size_t k = 0; k < row.size() && k < widths.size(); ++k) {
      widths[k] = std::max(widths[k], TextWidth(row[k]));
    }
  }
  if (width == 0 || widths.empty()) return widths;
  std::size_t total = kGap * (widths.size() - 1);
  for (const std::size_t w : widths) total += w;
  // A column is cut no narrower than its heading, nor than a few cells.
  std::vector<std::size_t> least(widths.size());
  for (std::size_t k = 0; k < widths.size(); ++k) {
    const std::size_t floor = std::max(kLeastCut, TextWidth(columns[k].heading));
    least[k] = columns[k].cutOrder > 0 ? std::min(widths[k], floor) : widths[k];
  }
  // Narrow, one cell at a time, the column that gives next: of the lowest order that can still
  // give, the widest; a column that is given whole is left out when its order comes.
  const auto canGive = [&](std::size_t k) {
    return columns[k].cutOrder > 0 && widths[k] != kLeftOut &&
           (columns[k].dropped || widths[k] > least[k]);
  };
  const auto givesBefore = [&](std::size_t a, std::size_t b) {
    if (columns[a].cutOrder != columns[b].cutOrder)
      return columns[a].cutOrder < columns[b].cutOrder;
    if (columns[a].dropped != columns[b].dropped) return !columns[a].dropped;
    return columns[a].dropped ? a > b : widths[a] > widths[b];
  };
  const std::vector<std::size_t> natural = widths;
  std::size_t shown = widths.size();
  while (total > width) {
    std::size_t next = widths.size();
    for (std::size_t k = 0; k < widths.size(); ++k) {
      if (canGive(k) && (next == widths.size() || givesBefore(k, next))) next = k;
    }
    if (next == widths.size()) break;
    if (columns[next].dropped) {
      total -= widths[next] + (--shown > 0 ? kGap : 0);
      widths[next] = kLeftOut;
    } else {
      --widths[next];
      --total;
    }
  }
  // What a column left out freed goes back to the cut ones, the last to give first.
  while (total < width) {
    std::size_t next = widths.size();
    for (std::size_t k = 0; k < widths.size(); ++k) {
      if (widths[k] == kLeftOut || widths[k] >= natural[k]) continue;
      if (next == widths.size() || columns[k].cutOrder > columns[next].cutOrder) next = k;
    }
    if (next == widths.size()) break;
    ++widths[next];
    ++total;
  }
  return widths;
}

void WriteTable(Output& out, const std::vector<TableColumn>& columns,
                const std::vector<TableRow>& rows, std::size_t width) {
  const std::vector<std::size_t> widths = FitColumns(columns, rows, width);
  std::string line;
  const auto writeRow = [&](auto cellOf) {
    line.clear();
    // The last column shown that holds a text: no blanks are written behind it.
    std::size_t last = columns.size();
    while (last > 0 && (widths[last - 1] == kLeftOut || cellOf(last - 1).empty())) --last;
    bool first = true;
    for (std::size_t k = 0; k < last; ++k) {
      if (widths[k] == kLeftOut) continue;
      if (!first) Pad(line, kGap);
      first = false;
      const std::string cell = FitCell(cellOf(k), widths[k]);
      const std::size_t blanks = widths[k] - TextWidth(cell);
      if (columns[k].align == Align::Right) Pad(line, blanks);
      line += cell;
      if (columns[k].align == Align::Left && k + 1 < last) Pad(line, blanks);
    }
    if (width > 0) line = FitText(line, width);
    line += '\n';
    out << line;
  };
  writeRow([&](std::size_t k) { return std::string_view(columns[k].heading); });
  for (const TableRow& row : rows) {
    writeRow([&](std::size_t k) { return k < row.size() ? std::string_view(row[k]) : ""; });
  }
}

}  // namespace qelm::toolkit
