#include "cli/commands.h"
#include "cli/messages.h"

namespace qelm::cli {

int RestoreCommand(const Arguments& /*args*/, Output& /*out*/, Output& err) {
  Report(err, "restore: not built yet");
  return kFailure;
}

}  // namespace qelm::cli
