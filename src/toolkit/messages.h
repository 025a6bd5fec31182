// The statuses of the commands and the forms of their messages, as compilers and version-control
// tools write them, so that editors can jump to the line:
//   FILE:LINE[:COLUMN]: error: ...      about a line of a file
//   qelm-edit: FILE: ...                about a file as a whole
//   qelm-edit: ...                      anything else
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/rewrite.h"
#include "toolkit/output.h"

namespace qelm::toolkit {

inline constexpr int kSuccess = 0;
// Problems found, items not taken, or a question answered no.
inline constexpr int kProblems = 1;
// A usage error, or a file that cannot be read or written.
inline constexpr int kFailure = 2;

inline constexpr std::string_view kProgramName = "qelm-edit";

enum class Severity { Error, Warning };

// FILE:LINE[:COLUMN]: error|warning: what. A column of 0 is left out.
void ReportLine(Output& err, std::string_view file, long long line, long long column,
                Severity severity, std::string_view what);
// qelm-edit: FILE: what
void ReportFile(Output& err, std::string_view file, std::string_view what);
// qelm-edit: what
void Report(Output& err, std::string_view what);

// qelm-edit: FILE: step: reason, for a failed all-or-nothing rewrite (platform/rewrite.h): the
// file it worked on, what it was doing, and the system's reason.
void ReportRewriteFailure(Output& err, const platform::RewriteFailure& failure);

// "1 question", "2 questions": a count of questions in a message.
std::string Questions(std::size_t n);

// The system's text for an errno ("No such file or directory"), in English whatever the locale,
// so that messages read the same everywhere.
std::string ErrnoText(int err);

}  // namespace qelm::toolkit
