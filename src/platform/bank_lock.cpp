#include "platform/bank_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/fsys.h"
#include "platform/i18n.h"

namespace qelm::platform {

namespace {

// How often a waiting writer tries again: soon at first, then at this pace.
constexpr long kFirstRetryMilliseconds = 5;
constexpr long kRetryMilliseconds = 50;

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Opens the lock file for writing, making it when it is missing. Returns the descriptor, or -1
// with the errno in err.
int OpenLockFile(const std::string& path, std::string_view sharedFolder, int& err) {
  // Never through a symbolic link, never waiting on a FIFO.
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = fsys::Open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
      fd = fsys::Open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
      if (fd < 0 && errno == EEXIST) continue;  // made meanwhile by another writer
      if (fd >= 0) {
        struct stat folder {};
        const std::string shared(sharedFolder);
        // Only what the new file's permissions are made of: a folder that cannot be looked
        // at gives the owner's alone.
        if ((shared.empty() || ::stat(shared.c_str(), &folder) != 0) &&
            ::stat(FolderOf(path).c_str(), &folder) != 0) {
          folder.st_mode = 0;
          folder.st_gid = static_cast<gid_t>(-1);
        }
        // The group first: a change of group may clear bits that the mode then sets again.
        if (folder.st_gid != static_cast<gid_t>(-1)) {
          if (::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0) {
            // Not a member of that group: the file keeps the user's.
          }
        }
        if (fsys::Fchmod(fd, SharedFileMode(folder.st_mode)) != 0) {
          err = errno;
          ::close(fd);
          fsys::Unlink(path.c_str());
          return -1;
        }
      }
    }
    if (fd < 0) {
      err = errno;
      return -1;
    }
    struct stat st {};
    if (fsys::Fstat(fd, &st) != 0) {
      err = errno;
      ::close(fd);
      return -1;
    }
    if (!S_ISREG(st.st_mode)) {
      err = S_ISDIR(st.st_mode) ? EISDIR : fsys::kNotRegularFile;
      ::close(fd);
      return -1;
    }
    return fd;
  }
  err = EEXIST;
  return -1;
}

bool HeldByAnother(int err) {
  return err == EAGAIN || err == EACCES;
}

bool NoLocksHere(int err) {
  return err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS;
}

}  // namespace

long LockWaitMilliseconds() {
  const char* value = std::getenv(std::string(kLockWaitVariable).c_str());
  if (value == nullptr || *value == '\0') return kDefaultLockWaitSeconds * 1000;
  char* end = nullptr;
  const double seconds = std::strtod(value, &end);
  if (*end != '\0' || !std::isfinite(seconds) || seconds < 0) {
    return kDefaultLockWaitSeconds * 1000;
  }
  constexpr double kMostSeconds = 1e6;
  // Rounded by hand (the value is never negative): std::lround would make the program load the
  // maths library at every start, some 300 KiB resident.
  return static_cast<long>((seconds < kMostSeconds ? seconds : kMostSeconds) * 1000 + 0.5);
}

std::string LockErrorText(int err) {
  switch (err) {
    case kLockTimedOut:
      return Tr("another writer holds the bank's lock");
    case kNoLocks:
      return Tr("the file system of the bank's lock file has no locks");
    default:
      return fsys::ErrorText(err);
  }
}

BankLock::BankLock(BankLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

BankLock& BankLock::operator=(BankLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void BankLock::Release() {
  // Closing the lock file's only descriptor releases the lock, whatever close reports: the
  // descriptor is gone either way, and the lock file holds nothing to lose. So its close is no
  // file operation that could fail (and none of the file seam's).
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

int LockBank(BankLock& lock, std::string_view lockPath, std::string_view sharedFolder,
             long waitMilliseconds, const std::function<void(long)>& waiting) {
  lock.Release();
  int err = 0;
  // Closed on every way out but the lock taken, a stop thrown by the callback included.
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } file{OpenLockFile(std::string(lockPath), sharedFolder, err)};
  if (file.fd < 0) return err;
  const auto start = std::chrono::steady_clock::now();
  long pause = kFirstRetryMilliseconds;
  for (bool first = true;; first = false) {
    if (fsys::TryLockWhole(file.fd) == 0) {
      lock.fd_ = std::exchange(file.fd, -1);
      return 0;
    }
    err = errno;
    if (!HeldByAnother(err)) return NoLocksHere(err) ? kNoLocks : err;
    const long waited = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    if (waited >= waitMilliseconds) return kLockTimedOut;
    if (waiting) waiting(first ? 0 : waited);
    const long left = waitMilliseconds - waited;
    fsys::Pause(pause < left ? pause : left);
    pause = kRetryMilliseconds;
  }
}

mode_t SharedFileMode(mode_t folderMode) {
  mode_t mode = S_IRUSR | S_IWUSR;
  if ((folderMode & S_IWGRP) != 0) mode |= S_IRGRP | S_IWGRP;
  if ((folderMode & S_IWOTH) != 0) mode |= S_IROTH | S_IWOTH;
  return mode;
}

}  // namespace qelm::platform
