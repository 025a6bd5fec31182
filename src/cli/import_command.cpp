#include "cli/commands.h"
#include "cli/messages.h"

namespace qelm::cli {

int ImportCommand(const Arguments& /*args*/, Output& /*out*/, Output& err) {
  Report(err, "import: not built yet");
  return kFailure;
}

}  // namespace qelm::cli
