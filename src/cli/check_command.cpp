#include "cli/commands.h"
#include "cli/messages.h"

namespace qelm::cli {

int CheckCommand(const Arguments& /*args*/, Output& /*out*/, Output& err) {
  Report(err, "check: not built yet");
  return kFailure;
}

}  // namespace qelm::cli
