#include "cli/commands.h"
#include "cli/messages.h"

namespace qelm::cli {

int ExportCommand(const Arguments& /*args*/, Output& /*out*/, Output& err) {
  Report(err, "export: not built yet");
  return kFailure;
}

}  // namespace qelm::cli
