#include "cli/commands.h"
#include "cli/messages.h"

namespace qelm::cli {

int EditCommand(const Arguments& /*args*/, Output& /*out*/, Output& err) {
  Report(err, "edit: not built yet");
  return kFailure;
}

}  // namespace qelm::cli
