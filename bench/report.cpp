/*
 * Collects measured figures in the order they are added and writes them as a padded table and as
 * one JSON object. A caller adds a figure, then fills in its reference, target and verdict through
 * the reference it gets back, all before Print or Json reads them. NaN stands for a value that
 * could not be taken: the statistics return it for no samples, the table shows it as "-" and the
 * JSON as null. The statistics take raw samples in any order.
 */
#include "report.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace qelm::bench {

namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  // JSON has no way to write NaN or infinity.
  if (!std::isfinite(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Width on the screen of UTF-8 text: one column per character.
std::size_t Columns(const std::string& text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted, so a two-byte Cyrillic letter
  // adds one.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Pads by columns, where printf's own width would count bytes and misalign non-ASCII text. Text
// too wide is kept whole and pushes the rest of its row right.
std::string Pad(const std::string& text, std::size_t width) {
  const std::size_t w = Columns(text);
  return w >= width ? text : text + std::string(width - w, ' ');
}

}  // namespace

double Median(std::vector<double> values) {
  return Percentile(std::move(values), 50);
}

// Takes a copy because it sorts.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  // The median of an even count is the mean of the middle two, not the nearest rank: 1, 2, 3, 4
  // give 2.5.
  if (p == 50 && values.size() % 2 == 0) {
    const std::size_t k = values.size() / 2;
    return (values[k - 1] + values[k]) / 2;
  }
  // For 12 values and p = 90 the rank is ceil(10.8) = 11, the eleventh smallest. The clamp lifts
  // the rank 0 of p = 0 to 1, so that k - 1 cannot wrap round.
  const double rank = std::ceil(p / 100 * static_cast<double>(values.size()));
  const std::size_t k = static_cast<std::size_t>(std::clamp(rank, 1.0, double(values.size())));
  return values[k - 1];
}

double Maximum(const std::vector<double>& values) {
  return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}

// Runs of 9, 10 and 12 give (12 - 9) / 10, that is 30. Fewer than two runs cannot disagree and
// give 0.
double SpreadPercent(const std::vector<double>& values) {
  if (values.size() < 2) return 0;
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  const double median = Median(values);
  return median == 0 ? 0 : (*hi - *lo) / median * 100;
}

std::string Format(double value) {
  if (!std::isfinite(value)) return "-";
  char text[32];
  const double a = std::fabs(value);
  // Whole numbers of any size go without decimals: 5 shows as "5", but 12.34 as "12.3" and 0.0123
  // as "0.012".
  if (a >= 100 || a == std::floor(a)) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else if (a >= 10) {
    std::snprintf(text, sizeof text, "%.1f", value);
  } else if (a >= 0.1) {
    std::snprintf(text, sizeof text, "%.2f", value);
  } else {
    std::snprintf(text, sizeof text, "%.3f", value);
  }
  return text;
}

Machine DescribeMachine() {
  Machine m;
  m.cpus = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos)
        m.cpuModel = line.substr(line.find_first_not_of(" \t", colon + 1));
      break;
    }
  }
  utsname u{};
  if (uname(&u) == 0) m.kernel = std::string(u.sysname) + " " + u.release;
  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  m.date = date;
  return m;
}

// f.value must be set before the call, as the verdict is reached here. Equality passes: 20 against
// a reference of 10 with times 2. A NaN on either side makes the comparison false, a miss.
void Against(Figure& f, double reference, std::string referenceWhat, int times) {
  f.reference = reference;
  f.referenceWhat = std::move(referenceWhat);
  f.target = "<= " + std::to_string(times) + "x";
  f.pass = f.value <= times * reference;
}

Figure& Report::Add(Figure figure) {
  figures_.push_back(std::move(figure));
  // Stays valid through later calls, since push_back on a deque does not move its elements; a
  // vector could leave a caller's earlier reference dangling.
  return figures_.back();
}

Figure& Report::Add(std::string key, std::string what, double value, std::string unit) {
  Figure f;
  f.key = std::move(key);
  f.what = std::move(what);
  f.value = value;
  f.unit = std::move(unit);
  return Add(std::move(f));
}

int Report::Passed() const {
  return static_cast<int>(std::count_if(figures_.begin(), figures_.end(),
                                        [](const Figure& f) { return f.pass == true; }));
}

int Report::Missed() const {
  // Compares with false rather than testing !f.pass, because an empty verdict must not count as
  // missed. Passed and missed can therefore add up to less than the number of figures.
  return static_cast<int>(std::count_if(figures_.begin(), figures_.end(),
                                        [](const Figure& f) { return f.pass == false; }));
}

void Report::Print(const Machine& machine) const {
  std::printf("\nqelm-edit benchmark, %s, %d CPUs (%s), %s\n\n", machine.date.c_str(), machine.cpus,
              machine.cpuModel.c_str(), machine.kernel.c_str());
  const std::size_t wWhat = 48, wValue = 14, wRef = 26, wRatio = 8, wTarget = 23;
  std::printf("%s%s%s%s%s%s\n", Pad("measure", wWhat).c_str(), Pad("value", wValue).c_str(),
              Pad("reference", wRef).c_str(), Pad("ratio", wRatio).c_str(),
              Pad("target", wTarget).c_str(), "result");
  // The 6 is the length of "result", the last heading, which is not padded.
  std::printf("%s\n", std::string(wWhat + wValue + wRef + wRatio + wTarget + 6, '-').c_str());
  for (const Figure& f : figures_) {
    std::string ref, ratio;
    if (f.reference) {
      ref = Format(*f.reference) + " " + f.unit + " " + f.referenceWhat;
      if (f.ratio && *f.reference != 0) ratio = Format(f.value / *f.reference) + "x";
    }
    // The first test asks whether there is a verdict at all, the second what it is.
    const char* result = !f.pass ? "" : *f.pass ? "PASS" : "MISS";
    std::printf("%s%s%s%s%s%s\n", Pad(f.what, wWhat).c_str(),
                Pad(Format(f.value) + " " + f.unit, wValue).c_str(), Pad(ref, wRef).c_str(),
                Pad(ratio, wRatio).c_str(), Pad(f.target, wTarget).c_str(), result);
    if (!f.note.empty()) std::printf("    %s\n", f.note.c_str());
  }
  std::printf("\n%d targets met, %d missed\n\n%s\n", Passed(), Missed(), Json(machine).c_str());
}

// Absent references, targets and verdicts are left out rather than written as null; notes appear
// only in the table. Keys are not checked for duplicates, so each figure needs its own.
std::string Report::Json(const Machine& machine) const {
  std::string out = "{\"date\":" + JsonString(machine.date) +
                    ",\"cpus\":" + std::to_string(machine.cpus) +
                    ",\"cpu\":" + JsonString(machine.cpuModel) +
                    ",\"kernel\":" + JsonString(machine.kernel) + ",\"figures\":{";
  bool first = true;
  for (const Figure& f : figures_) {
    if (!first) out += ',';
    first = false;
    out += JsonString(f.key) + ":{\"value\":" + JsonNumber(f.value) +
           ",\"unit\":" + JsonString(f.unit);
    if (f.reference) {
      out += ",\"reference\":" + JsonNumber(*f.reference);
      if (f.ratio && *f.reference != 0) out += ",\"ratio\":" + JsonNumber(f.value / *f.reference);
    }
    if (!f.target.empty()) out += ",\"target\":" + JsonString(f.target);
    if (f.pass) out += std::string(",\"pass\":") + (*f.pass ? "true" : "false");
    out += '}';
  }
  out +=
      "},\"passed\":" + std::to_string(Passed()) + ",\"missed\":" + std::to_string(Missed()) + '}';
  return out;
}

}  // namespace qelm::bench
