#include "toolkit/options.h"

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
      error = "unknown option '" + arg + "'";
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
      error = "unknown option '--" + name + "'";
      return false;
    }
    if (!option->takesValue) {
      if (equals != std::string::npos) {
        error = "option '--" + name + "' takes no value";
        return false;
      }
      parsed.values[name] = "";
    } else if (equals != std::string::npos) {
      parsed.values[name] = arg.substr(equals + 1);
    } else if (k + 1 < args.size()) {
      parsed.values[name] = args[++k];
    } else {
      error = "option '--" + name + "' needs a value";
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
  error = "--" + std::string(option) + " takes ";
  for (std::size_t k = 0; k < choices.size(); ++k) {
    if (k > 0) error += k + 1 == choices.size() ? " or " : ", ";
    error += choices[k];
  }
  error += ", not '" + std::string(value) + "'";
  return false;
}

}  // namespace qelm::toolkit
