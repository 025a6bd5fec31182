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

// A file name as every message and listing writes it, whatever the output is (a terminal, a pipe,
// a file), as version-control tools quote paths: as it stands, unless it holds a control
// character (a byte below 32, 127, or U+0080 to U+009F in UTF-8), '"' or '\\'; then in double
// quotes, with '"' and '\\' behind a backslash, the control characters as \a \b \t \n \v \f \r
// and the other bytes of them as three octal digits ("tems/\033]0;x\a.tem"). No control byte of
// a name reaches the user's terminal.
std::string QuotedFileName(std::string_view name);

// FILE:LINE[:COLUMN]: error|warning: what. A column of 0 is left out. FILE is written quoted
// (QuotedFileName) by these three.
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

// The system's text for an errno ("No such file or directory"), in the user's language
// (platform/fsys.h ErrorText).
std::string ErrnoText(int err);

}  // namespace qelm::toolkit
