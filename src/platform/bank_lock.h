// The write lock of a question bank: one writer at a time, across processes and users.
//
// The lock is the operating system's advisory record lock (fcntl: an open file description lock
// where the system has them, else a classic POSIX record lock), held on the whole of a hidden
// lock file in the bank's folder. The system releases it when its holder ends, however it ends,
// so a writer that is killed never leaves a stale lock. The lock file itself stays; it holds no
// bytes and means nothing while no one holds its lock.
//
// Everyone who may write the bank must be able to open the lock file for writing: made here, it
// gets read and write permission for each class (owner, group, others) that may write in the
// folder given as the shared folder (the topics' folder), whatever the umask, and the group of
// that folder where the system allows it.
//
// Nothing here writes a message or stops the program; the caller decides what a wait looks like
// (a line on standard error, a notice on the screen) through the callback.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace qelm::platform {

// The lock file's name in the bank's folder: hidden, and no topic's name.
inline constexpr std::string_view kBankLockFile = ".qelm-lock";
// The environment variable that sets how long a writer waits for the lock, in seconds (a
// decimal number, 0 for no wait at all); kDefaultLockWaitSeconds when it is not set or no number.
inline constexpr std::string_view kLockWaitVariable = "QELM_LOCK_TIMEOUT";
inline constexpr long kDefaultLockWaitSeconds = 30;

// How long a writer waits for the lock, in milliseconds, by the variable above.
long LockWaitMilliseconds();

// Why LockBank did not take the lock, besides an errno of the lock file's opening or making.
inline constexpr int kLockTimedOut = 0x1101;  // another writer held it for the whole wait
inline constexpr int kNoLocks = 0x1102;       // the file system of the lock file locks nothing

// A few words for a result of LockBank ("another writer holds the bank's lock", "...").
std::string LockErrorText(int err);

// A held lock, released when it goes out of scope (or by Release).
class BankLock {
 public:
  BankLock() = default;
  BankLock(const BankLock&) = delete;
  BankLock& operator=(const BankLock&) = delete;
  BankLock(BankLock&& other) noexcept;
  BankLock& operator=(BankLock&& other) noexcept;
  ~BankLock() { Release(); }

  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  friend int LockBank(BankLock& lock, std::string_view lockPath, std::string_view sharedFolder,
                      long waitMilliseconds, const std::function<void(long)>& waiting);
  int fd_ = -1;
};

// Takes the lock on the lock file at lockPath (made when missing, as said above, with the
// permissions that sharedFolder grants; the lock file's own folder when sharedFolder cannot be
// looked at). When another writer holds it, waits up to waitMilliseconds, calling waiting
// (when given) with the milliseconds waited so far: once at once, and then every few tens of
// milliseconds until the lock is taken or the wait is over. Returns 0 with the lock held,
// kLockTimedOut, kNoLocks, or the errno of opening or making the lock file (EACCES: a lock
// file that this user may not write).
int LockBank(BankLock& lock, std::string_view lockPath, std::string_view sharedFolder,
             long waitMilliseconds, const std::function<void(long)>& waiting = {});

// The permission bits for a file that every user who may write in a folder of mode folderMode
// may read and write: read and write for the owner, and for the group and the others where the
// folder lets them write.
mode_t SharedFileMode(mode_t folderMode);

}  // namespace qelm::platform
