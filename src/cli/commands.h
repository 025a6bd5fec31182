// The commands of the command line. Each takes the arguments after its name (its --help is
// answered before it is called) and returns the exit status: kSuccess, kProblems or kFailure
// (toolkit/messages.h). What it produces goes to out, everything else to err.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/output.h"

namespace qelm::cli {

// The commands are written in the words of the command line's toolkit (Output, ReportLine,
// kFailure, the tables).
using namespace qelm::toolkit;

using Arguments = std::vector<std::string>;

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

// The bank's history of changes.
int HistoryCommand(const Arguments& args, Output& out, Output& err);
int UndoCommand(const Arguments& args, Output& out, Output& err);

}  // namespace qelm::cli
