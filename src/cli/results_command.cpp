#include "cli/commands.h"
#include "cli/messages.h"

namespace qelm::cli {

int ResultsCommand(const Arguments& /*args*/, Output& /*out*/, Output& err) {
  Report(err, "results: not built yet");
  return kFailure;
}

}  // namespace qelm::cli
