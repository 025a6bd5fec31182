// The options of a command: long options as "--name value" or "--name=value", flags as "--name";
// "--" ends the options; everything else is an operand, kept in its order.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::toolkit {

struct OptionSpec {
  std::string_view name;  // without the leading "--"
  bool takesValue = false;
};

struct ParsedOptions {
  std::map<std::string, std::string, std::less<>> values;  // the last of an option given twice
  std::vector<std::string> operands;

  bool Has(std::string_view name) const { return values.find(name) != values.end(); }
  // The option's value, or fallback when it was not given.
  std::string Value(std::string_view name, std::string_view fallback = {}) const;
};

// False, with a message for the user in error, when an option is not known, lacks its value or
// is a flag given a value.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                  ParsedOptions& parsed, std::string& error);

// Checks that a value is one of the choices ("table", "json"...); else error names them.
bool CheckChoice(std::string_view option, std::string_view value,
                 const std::vector<std::string_view>& choices, std::string& error);

}  // namespace qelm::toolkit
