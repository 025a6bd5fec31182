// The bank's write lock as its writers take it: the screens' add, new topic, delete and active
// topic, and the commands that write. A writer holds it from reading what it changes to putting
// the new content in place, and never while a person thinks (a screen waiting for keys, an
// editor open, a question asked): what was asked about is checked again under the lock.
//
// The lock file is ".qelm-lock" in the current directory, beside activtem and Mirzot (see
// platform/bank_lock.h), usable by everyone who may write in tems/. Readers take no lock: topics
// and activtem are always replaced whole, and the add screen appends under the lock.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string_view>

#include "platform/bank_lock.h"
#include "platform/rewrite.h"

namespace qelm::bank {

inline constexpr std::string_view kLockFile = platform::kBankLockFile;

// Takes the lock (waiting up to platform::LockWaitMilliseconds, calling waiting as
// platform::LockBank does), then removes what writers killed part way left behind. Returns 0 or
// the result of platform::LockBank. A failure to look for leftovers goes to *leftovers, when
// given (an err of 0 when there was none); it changes nothing else.
int LockBankForWriting(platform::BankLock& lock, const std::function<void(long)>& waiting = {},
                       platform::RewriteFailure* leftovers = nullptr);

// Removes the leftovers of the program's own kinds, which only a writer that was killed leaves
// (so the caller must hold the lock): the hidden new files of rewrites of topics in tems/ (of
// topics that exist or not yet), of Mirzot, Mirzot.new and activtem. Nothing else is touched.
// Returns the failure to list a folder (err 0 when there was none); an entry that cannot be
// looked at or removed is left, without a failure.
platform::RewriteFailure RemoveBankLeftovers();

// The permission bits of a file that the program adds to the bank (a new topic, activtem), whatever
// the umask: read for each class of users (owner, group, others) that may read tems/, read and
// write for each that may write in it, the owner's read and write always; 0644 when tems/ cannot
// be looked at.
mode_t NewBankFileMode();
// Gives the file open as fd the group of tems/, where the system lets the user (a member of that
// group) do so; otherwise it keeps the user's. Nothing is reported.
void GiveBankGroup(int fd);

// The screens' way: takes the lock, waiting without a word for a second, then with a notice on
// the screen until the lock is free (the cells under it are given back afterwards). A lock that
// stays held for the whole wait stops the program with access denied (5), naming the lock file;
// so does any other failure to take it, with its own code.
platform::BankLock LockBankForScreens();

}  // namespace qelm::bank
