// The commands of the command line and their table. Each command takes its options and operands,
// parsed by its table (its --help is answered, and an option not understood refused, before it
// is called), and returns the exit status: kSuccess, kProblems or kFailure (toolkit/messages.h).
// What it produces goes to out, everything else to err.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/options.h"
#include "toolkit/output.h"

namespace qelm::cli {

// The commands are written in the words of the command line's toolkit (Output, ReportLine,
// kFailure, the tables).
using namespace qelm::toolkit;

using Arguments = ParsedOptions;
using CommandFunction = int (*)(const Arguments&, Output&, Output&);

// A command's entry in the table (cli.cpp), its options and operands each a table of their own.
struct Command {
  std::string_view name;
  CommandFunction run = nullptr;
  std::string_view summary = {};  // one line for the list of commands
  std::span<const OptionSpec> options = {};
  std::span<const OperandSpec> operands = {};
  std::string_view details = {};  // what `COMMAND --help` says below the options and operands
  bool hidden = false;            // left out of the help and the shell's completion
  // The usage line, for a command whose options make forms of their own that the tables cannot
  // tell ("history [TOPIC] | --diff CHANGE"); else it is made from the tables.
  std::string_view usage = {};
};

// The command's usage line after the program's name: "list [--format table|json]".
std::string CommandUsage(const Command& command);

// Every command, in the order the help lists them (cli.cpp).
std::span<const Command> CommandTable();
// The options the program takes before a command (-C DIR, --help, --version).
std::span<const OptionSpec> ProgramOptions();

// For a command's own usage errors: "qelm-edit: what" and the command's usage line on err.
// Returns kFailure.
int UsageError(Output& err, std::string_view command, std::string_view what);

int ListCommand(const Arguments& args, Output& out, Output& err);
int CheckCommand(const Arguments& args, Output& out, Output& err);
int ExportCommand(const Arguments& args, Output& out, Output& err);
int ImportCommand(const Arguments& args, Output& out, Output& err);
int EditCommand(const Arguments& args, Output& out, Output& err);
int ConvertCommand(const Arguments& args, Output& out, Output& err);
int RestoreCommand(const Arguments& args, Output& out, Output& err);
int ResultsCommand(const Arguments& args, Output& out, Output& err);
int SummaryCommand(const Arguments& args, Output& out, Output& err);
int SearchCommand(const Arguments& args, Output& out, Output& err);
int ActiveCommand(const Arguments& args, Output& out, Output& err);
int CompleteCommand(const Arguments& args, Output& out, Output& err);

// The bank's history of changes.
int HistoryCommand(const Arguments& args, Output& out, Output& err);
int UndoCommand(const Arguments& args, Output& out, Output& err);

}  // namespace qelm::cli
