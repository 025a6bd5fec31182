#include "cli/commands.h"
#include "cli/messages.h"

namespace qelm::cli {

int ListCommand(const Arguments& /*args*/, Output& /*out*/, Output& err) {
  Report(err, "list: not built yet");
  return kFailure;
}

}  // namespace qelm::cli
