// The figures of one run of the benchmark: each beside its reference and its target, printed as
// a table and as one JSON line.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace qelm::bench {

// Statistics over repeated measurements.
double Median(std::vector<double> values);
double Percentile(std::vector<double> values, double p);  // p in [0, 100], nearest rank
double Maximum(const std::vector<double>& values);
// (max - min) / median of the runs, in per cent: how much the runs disagree.
double SpreadPercent(const std::vector<double>& values);

struct Figure {
  std::string key;   // the JSON name
  std::string what;  // the table's words
  double value = 0;
  std::string unit;
  std::optional<double> reference;  // measured in the same run
  std::string referenceWhat;
  bool ratio = true;         // show value / reference (else the difference is what counts)
  std::string target;        // in words
  std::optional<bool> pass;  // nothing: no target of its own
  std::string note;
};

// Sets the figure's reference, measured in the same run, and its target: at most `times` the
// reference.
void Against(Figure& f, double reference, std::string referenceWhat, int times);

struct Machine {
  int cpus = 0;
  std::string cpuModel;
  std::string kernel;
  std::string date;  // UTC, ISO 8601
};
Machine DescribeMachine();

class Report {
 public:
  Figure& Add(Figure figure);
  Figure& Add(std::string key, std::string what, double value, std::string unit);
  void Print(const Machine& machine) const;  // the table, then the JSON line
  std::string Json(const Machine& machine) const;
  int Passed() const;
  int Missed() const;

 private:
  std::deque<Figure> figures_;  // a figure added keeps its place
};

// A number as the table shows it: up to three significant decimals, no exponent.
std::string Format(double value);

}  // namespace qelm::bench
