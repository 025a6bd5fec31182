/*
 * Turns a command's option table into parsed arguments, a usage line and help text. An option's
 * argument text decides whether it takes a value, which values are allowed and what the help
 * shows; it is split afresh on each call, and the views handed back point into the table's
 * strings. ParseOptions walks the arguments once, checking each value as it comes, and tests
 * exclusions only at the end, so they hold whatever order the options were given in.
 */
#include "toolkit/options.h"

#include <algorithm>

#include "toolkit/i18n.h"

namespace qelm::toolkit {

bool TakesValue(const OptionSpec& option) {
  return !option.argument.empty();
}

namespace {

// The alternatives of an option's value: "all" and "DATE" of "all|DATE".
std::vector<std::string_view> Alternatives(std::string_view argument) {
  std::vector<std::string_view> alternatives;
  for (std::size_t start = 0; start < argument.size();) {
    // With no further bar, find gives npos and min turns it into the end of the text. For
    // "all|DATE" the bars are at 3 and 8, giving "all" and "DATE"; start is then 9 and the loop
    // ends.
    const std::size_t bar = std::min(argument.find('|', start), argument.size());
    alternatives.push_back(argument.substr(start, bar - start));
    start = bar + 1;
  }
  return alternatives;
}

// The first letter alone decides, so a named value in the table must not start with a capital, or
// it would count as a placeholder and turn off the check of choices.
bool IsPlaceholder(std::string_view alternative) {
  return !alternative.empty() && alternative[0] >= 'A' && alternative[0] <= 'Z';
}

}  // namespace

std::vector<std::string_view> Choices(const OptionSpec& option) {
  std::vector<std::string_view> choices;
  for (const std::string_view a : Alternatives(option.argument)) {
    if (!IsPlaceholder(a)) choices.push_back(a);
  }
  return choices;
}

std::string_view Placeholder(const OptionSpec& option) {
  for (const std::string_view a : Alternatives(option.argument)) {
    if (IsPlaceholder(a)) return a;
  }
  return {};
}

std::string_view OperandName(const OperandSpec& operand) {
  std::string_view name = operand.usage;
  if (name.starts_with('[')) name.remove_prefix(1);
  // For "TOPIC...]" this stops at the first dot; a plain "FILE" has neither character, and substr
  // with npos keeps it whole.
  return name.substr(0, name.find_first_of(".]"));
}

std::string OptionLabel(const OptionSpec& option) {
  std::string label;
  if (option.letter != 0) label.append(1, '-').append(1, option.letter);
  if (!option.name.empty()) label.append(label.empty() ? "--" : ", --").append(option.name);
  if (!option.bare.empty()) {
    label.append("[=").append(option.argument).append("]");
  } else if (TakesValue(option)) {
    label.append(1, ' ').append(option.argument);
  }
  return label;
}

namespace {

void WriteRow(Output& to, std::string_view label, std::string_view help, std::size_t column) {
  std::string row = "  ";
  row += label;
  // Comparing before subtracting keeps the unsigned difference from wrapping. With column 20, a
  // row of 11 characters gets 9 blanks and one of 19 gets 2.
  row.append(row.size() + 2 > column ? 2 : column - row.size(), ' ');
  for (const char c : help) {
    row += c;
    if (c == '\n') row.append(column, ' ');
  }
  to << row << '\n';
}

}  // namespace

std::string UsageLine(std::string_view command, std::span<const OptionSpec> options,
                      std::span<const OperandSpec> operands) {
  std::string line(command);
  for (std::size_t k = 0; k < options.size(); ++k) {
    // A run of exclusive options shares one pair of brackets: the first opens it, later ones add "
    // | ", and it closes when the next option does not continue the run. The first option of a
    // table must therefore not set orPrevious.
    line.append(options[k].orPrevious ? " | " : " [").append(OptionLabel(options[k]));
    if (k + 1 == options.size() || !options[k + 1].orPrevious) line.append("]");
  }
  for (const OperandSpec& o : operands) line.append(1, ' ').append(o.usage);
  return line;
}

// Each help must end in a NUL, as a string literal does, because Tr gets only its pointer and no
// length.
void WriteOptionHelp(Output& to, std::span<const OptionSpec> options,
                     std::span<const OperandSpec> operands, std::size_t column) {
  // The helps are marked for the catalogue where the command tables give them (cli/cli.cpp).
  const auto help = [](std::string_view text) { return text.empty() ? "" : Tr(text.data()); };
  for (const OptionSpec& o : options) WriteRow(to, OptionLabel(o), help(o.help), column);
  for (const OperandSpec& o : operands) WriteRow(to, OperandName(o), help(o.help), column);
}

std::string ParsedOptions::Value(std::string_view name, std::string_view fallback) const {
  const auto it = values.find(name);
  return std::string(it != values.end() ? std::string_view(it->second) : fallback);
}

bool ParseOptions(const std::vector<std::string>& args, std::span<const OptionSpec> specs,
                  ParsedOptions& parsed, std::string& error) {
  // Drops whatever an earlier parse left. After a failure, parsed holds the arguments taken before
  // the bad one.
  parsed = ParsedOptions{};
  bool optionsEnded = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    // An empty argument and a lone "-" are too short to be options and count as operands.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] != '-') {
      error = Fill(Tr("unknown option '{0}'"), {arg});
      return false;
    }
    // Only the first '=' separates, so "--name=a=b" gives the value "a=b".
    const std::size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionSpec* option = nullptr;
    for (const OptionSpec& s : specs) {
      if (!s.name.empty() && s.name == name) option = &s;
    }
    if (option == nullptr) {
      error = Fill(Tr("unknown option '{0}'"), {"--" + name});
      return false;
    }
    std::string value;
    if (!TakesValue(*option)) {
      if (equals != std::string::npos) {
        error = Fill(Tr("option '{0}' takes no value"), {"--" + name});
        return false;
      }
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (!option->bare.empty()) {
      value = option->bare;
    } else if (k + 1 < args.size()) {
      // The next argument is taken as it stands, even if it starts with a dash, and the step past
      // it keeps it from being parsed again.
      value = args[++k];
    } else {
      error = Fill(Tr("option '{0}' needs a value"), {"--" + name});
      return false;
    }
    // Only a closed list is checked: "table|json" refuses other values, while "all|DATE" accepts
    // any text because of its placeholder.
    if (const std::vector<std::string_view> choices = Choices(*option);
        !choices.empty() && Placeholder(*option).empty() &&
        !CheckChoice(name, value, choices, error)) {
      return false;
    }
    parsed.values[name] = std::move(value);
  }
  // One option of each run that excludes each other.
  for (std::size_t k = 0, first = 0; k < specs.size(); ++k) {
    if (!specs[k].orPrevious) {
      first = k;
      continue;
    }
    // Compares with every earlier member of the run, not just the neighbour, so in a run of three
    // the first and third exclude each other too.
    for (std::size_t other = first; other < k; ++other) {
      if (parsed.Has(specs[other].name) && parsed.Has(specs[k].name)) {
        error = Fill(Tr("{0} and {1} exclude each other"),
                     {"--" + std::string(specs[other].name), "--" + std::string(specs[k].name)});
        return false;
      }
    }
  }
  return true;
}

// The choices must not be empty: the message starts from the first of them.
bool CheckChoice(std::string_view option, std::string_view value,
                 const std::vector<std::string_view>& choices, std::string& error) {
  for (const std::string_view choice : choices) {
    if (choice == value) return true;
  }
  std::string list(choices.front());
  for (std::size_t k = 1; k < choices.size(); ++k) {
    // TRANSLATORS: the last two of a list of an option's values: "table, csv or json".
    list = k + 1 == choices.size() ? Fill(Tr("{0} or {1}"), {list, choices[k]})
                                   : list + ", " + std::string(choices[k]);
  }
  error = Fill(Tr("--{0} takes {1}, not '{2}'"), {option, list, value});
  return false;
}

}  // namespace qelm::toolkit
