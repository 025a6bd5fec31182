#include "toolkit/messages.h"

#include "platform/fsys.h"
#include "toolkit/i18n.h"

namespace qelm::toolkit {

void ReportLine(Output& err, std::string_view file, long long line, long long column,
                Severity severity, std::string_view what) {
  err << file << ':' << line;
  if (column > 0) err << ':' << column;
  // TRANSLATORS: the words of FILE:LINE: error: ..., as the compilers' catalogues have them.
  err << ": " << (severity == Severity::Error ? Tr("error") : Tr("warning")) << ": " << what
      << '\n';
}

void ReportFile(Output& err, std::string_view file, std::string_view what) {
  err << kProgramName << ": " << file << ": " << what << '\n';
}

void Report(Output& err, std::string_view what) {
  err << kProgramName << ": " << what << '\n';
}

void ReportRewriteFailure(Output& err, const platform::RewriteFailure& failure) {
  ReportFile(err, failure.path,
             std::string(platform::StepText(failure.step)) + ": " + ErrnoText(failure.err));
}

std::string ErrnoText(int err) {
  return platform::fsys::ErrorText(err);
}

}  // namespace qelm::toolkit
