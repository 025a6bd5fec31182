/*
 * Takes the bank's write lock for a command and puts the wait or the failure into words on err.
 * The lock call reports waiting through a callback, and its result code then picks the final
 * message.
 */
#include "cli/write_lock.h"

#include <string>

#include "bank/write_lock.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"

namespace qelm::cli {

namespace {

std::string Seconds(long milliseconds) {
  const long whole = milliseconds / 1000;
  // Tenths are cut, not rounded: 2500 gives "2.5 s", 2990 "2.9 s" and 2000 plain "2 s".
  const long tenths = milliseconds % 1000 / 100;
  // TRANSLATORS: a time in seconds, "2.5 s".
  return toolkit::Fill(toolkit::Tr("{0} s"),
                       {std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : "")});
}

}  // namespace

bool LockForCommand(platform::BankLock& lock, toolkit::Output& err) {
  const long wait = platform::LockWaitMilliseconds();
  bool told = false;
  const int code = bank::LockBankForWriting(lock, [&](long) {
    // However often the callback runs during one wait, the message appears once.
    if (told) return;
    told = true;
    toolkit::ReportFile(err, bank::kLockFile,
                        toolkit::Fill(toolkit::Tr("waiting for another writer of the bank (at "
                                                  "most {0}, as {1} may set)"),
                                      {Seconds(wait), platform::kLockWaitVariable}));
    // Flushed at once, or the user could face a silent wait.
    err.Flush();
  });
  if (code == 0) return true;
  std::string why = platform::LockErrorText(code);
  if (code == platform::kLockTimedOut) {
    why = toolkit::Fill(toolkit::Tr("{0}; gave up after {1}"), {why, Seconds(wait)});
  } else if (code == platform::kNoLocks) {
    why = toolkit::Fill(toolkit::Tr("{0}, so other writers could not be kept out; nothing is "
                                    "written there"),
                        {why});
  }
  toolkit::ReportFile(err, bank::kLockFile, why);
  return false;
}

}  // namespace qelm::cli
