#include "cli/commands.h"
#include "cli/messages.h"

namespace qelm::cli {

int SummaryCommand(const Arguments& /*args*/, Output& /*out*/, Output& err) {
  Report(err, "summary: not built yet");
  return kFailure;
}

}  // namespace qelm::cli
