// The bank's write lock as the commands take it (bank/write_lock.h): a command that finds the
// bank locked says so once on standard error and waits; when the wait is over (30 seconds, or
// what QELM_LOCK_TIMEOUT says) it gives up, naming the lock file. The commands take it only
// once everything that a person may take time over (an editor, a question) is behind them.
#pragma once

#include "platform/bank_lock.h"
#include "toolkit/output.h"

namespace qelm::cli {

// Takes the lock, telling err about a wait. True when held; false after a message that names
// the lock file and why (the caller then says what was not done, and ends with status 2).
bool LockForCommand(platform::BankLock& lock, toolkit::Output& err);

}  // namespace qelm::cli
