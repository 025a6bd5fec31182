#include "cli/write_lock.h"

#include <string>

#include "bank/write_lock.h"
#include "toolkit/messages.h"

namespace qelm::cli {

namespace {

std::string Seconds(long milliseconds) {
  const long whole = milliseconds / 1000;
  const long tenths = milliseconds % 1000 / 100;
  return std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : "") + " s";
}

}  // namespace

bool LockForCommand(platform::BankLock& lock, toolkit::Output& err) {
  const long wait = platform::LockWaitMilliseconds();
  bool told = false;
  const int code = bank::LockBankForWriting(lock, [&](long) {
    if (told) return;
    told = true;
    toolkit::ReportFile(err, bank::kLockFile,
                        "waiting for another writer of the bank (at most " + Seconds(wait) +
                            ", as " + std::string(platform::kLockWaitVariable) + " may set)");
    err.Flush();
  });
  if (code == 0) return true;
  std::string why = platform::LockErrorText(code);
  if (code == platform::kLockTimedOut) {
    why += "; gave up after " + Seconds(wait);
  } else if (code == platform::kNoLocks) {
    why += ", so other writers could not be kept out; nothing is written there";
  }
  toolkit::ReportFile(err, bank::kLockFile, why);
  return false;
}

}  // namespace qelm::cli
