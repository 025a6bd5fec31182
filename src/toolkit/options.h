// The options of a command, declared once in a table that gives their parsing, their help and
// the shell's completion: long options as "--name value" or "--name=value", flags as "--name";
// "--" ends the options; everything else is an operand, kept in its order.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/output.h"

namespace qelm::toolkit {

struct OptionSpec {
  std::string_view name = {};  // without the leading "--"; empty for a letter alone
  // The option's value as the help shows it: a placeholder in capitals ("TOPIC", "DIR"), or the
  // values it takes in lower case, between bars ("table|json"), or both ("all|DATE"). Empty for
  // a flag.
  std::string_view argument = {};
  std::string_view help = {};  // what it does; a '\n' starts a line of its own
  char letter = 0;             // the short form ("-C"), which the program's own options have
  // For an option whose value may be left out: the value it then has ("--color" is
  // "--color=auto"). Its value is only ever given after an '=', never as the next argument.
  std::string_view bare = {};
  // The option and the one before it in the table exclude each other (and so on, for a run of
  // them): the usage line shows "[--answers | --all]", the parse refuses both.
  bool orPrevious = false;
};

// An operand of a command, as its usage line shows it ("TOPIC", "[TOPIC...]", "FILE...").
struct OperandSpec {
  std::string_view usage = {};
  std::string_view help = {};
};

bool TakesValue(const OptionSpec& option);
// The values an option takes by name: "table" and "json" of "table|json", "all" of "all|DATE";
// empty for a flag or a placeholder alone.
std::vector<std::string_view> Choices(const OptionSpec& option);
// The placeholder of an option's value: "TOPIC", "DATE" of "all|DATE"; "" for a flag, and for an
// option that takes its named values alone (which the parse then checks).
std::string_view Placeholder(const OptionSpec& option);
// The placeholder of an operand: "TOPIC" for "[TOPIC...]".
std::string_view OperandName(const OperandSpec& operand);

// An option as the help and the usage line show it: "--format table|json", "-C DIR",
// "-h, --help", "--color[=auto|always|never]".
std::string OptionLabel(const OptionSpec& option);
// The usage line after the program's name: "list [--format table|json]".
std::string UsageLine(std::string_view command, std::span<const OptionSpec> options,
                      std::span<const OperandSpec> operands);
// One line per option and operand, "  --format table|json  what it does", the texts starting in
// column `column` (two spaces behind a longer name).
void WriteOptionHelp(Output& to, std::span<const OptionSpec> options,
                     std::span<const OperandSpec> operands, std::size_t column);

struct ParsedOptions {
  std::map<std::string, std::string, std::less<>> values;  // the last of an option given twice
  std::vector<std::string> operands;

  bool Has(std::string_view name) const { return values.find(name) != values.end(); }
  // The option's value, or fallback when it was not given.
  std::string Value(std::string_view name, std::string_view fallback = {}) const;
};

// False, with a message for the user in error, when an option is not known, lacks its value, is
// a flag given a value, is given a value that is not one of its choices, or is given with one
// that it excludes.
bool ParseOptions(const std::vector<std::string>& args, std::span<const OptionSpec> specs,
                  ParsedOptions& parsed, std::string& error);

// Checks that a value is one of the choices ("table", "json"...); else error names them.
bool CheckChoice(std::string_view option, std::string_view value,
                 const std::vector<std::string_view>& choices, std::string& error);

}  // namespace qelm::toolkit
