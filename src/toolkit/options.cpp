#include "toolkit/options.h"

#include "toolkit/i18n.h"

namespace qelm::toolkit {

std::string ParsedOptions::Value(std::string_view name, std::string_view fallback) const {
  const auto it = values.find(name);
  return std::string(it != values.end() ? std::string_view(it->second) : fallback);
}

bool ParseOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                  ParsedOptions& parsed, std::string& error) {
  parsed = ParsedOptions{};
  bool optionsEnded = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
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
    const std::size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionSpec* option = nullptr;
    for (const OptionSpec& s : specs) {
      if (s.name == name) option = &s;
    }
    if (option == nullptr) {
      error = Fill(Tr("unknown option '{0}'"), {"--" + name});
      return false;
    }
    if (!option->takesValue) {
      if (equals != std::string::npos) {
        error = Fill(Tr("option '{0}' takes no value"), {"--" + name});
        return false;
      }
      parsed.values[name] = "";
    } else if (equals != std::string::npos) {
      parsed.values[name] = arg.substr(equals + 1);
    } else if (k + 1 < args.size()) {
      parsed.values[name] = args[++k];
    } else {
      error = Fill(Tr("option '{0}' needs a value"), {"--" + name});
      return false;
    }
  }
  return true;
}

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
