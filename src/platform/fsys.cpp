#include "platform/fsys.h"

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat2 and RENAME_NOREPLACE
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/i18n.h"

namespace qelm::platform::fsys {
namespace {

constexpr std::size_t kOpKinds = static_cast<std::size_t>(Op::Any) + 1;

struct FaultPlan {
  Op op;
  int nth;
  int err;
  std::string pathStart;  // when not empty: only calls on a path that starts so count
  int seen = 0;           // such calls so far
};

struct Seam {
  std::array<int, kOpKinds> counts{};
  std::vector<FaultPlan> plans;
  long long diskLeft = -1;  // bytes that still fit; negative: no limit
  long long written = 0;
  bool logging = false;
  std::vector<Call> log;
};

Seam& TheSeam() {
  static Seam seam;
  return seam;
}

// Calls from several threads count and log one after the other.
std::mutex& SeamMutex() {
  static std::mutex mutex;
  return mutex;
}

std::size_t Index(Op op) {
  return static_cast<std::size_t>(op);
}

// The calls under way, on every thread; lock-free, so that a signal handler may read it.
std::atomic<int> insideCall{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Marks the scope of one system call for a signal handler.
struct InCall {
  InCall() { ++insideCall; }
  ~InCall() { --insideCall; }
  InCall(const InCall&) = delete;
  InCall& operator=(const InCall&) = delete;
};

// What a logged call touched: a path, or a descriptor (a directory listing's too), whose file
// and open mode are looked up only while the log is on.
struct Target {
  const char* path = nullptr;
  int fd = -1;
  int flags = 0;
  bool output = false;
  int dirFd = -1;  // an ...at call: path is a name in the folder of this descriptor
};

Target OnPath(const char* path, bool output = false) {
  return Target{path, -1, 0, output, -1};
}
Target OnFd(int fd) {
  return Target{nullptr, fd, 0, false, -1};
}
Target InFolder(int dirFd, const char* name, bool output) {
  return Target{name, -1, 0, output, dirFd};
}

// The file that a descriptor stands for, as the system names it.
std::string FileOf(int fd) {
  if (fd == AT_FDCWD) return ".";
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char name[4096];
  const ssize_t n = ::readlink(link, name, sizeof name);
  return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
}

Call Describe(Op kind, const Target& t) {
  Call call{kind, t.path != nullptr ? t.path : "", t.flags, t.output, 0};
  if (t.dirFd != -1) call.path = FileOf(t.dirFd) + "/" + call.path;
  if (t.fd >= 0) {
    call.path = FileOf(t.fd);
    const int fl = ::fcntl(t.fd, F_GETFL);
    if (kind != Op::Read && fl >= 0 && (fl & O_ACCMODE) != O_RDONLY) call.output = true;
  }
  return call;
}

// Counts one call of the given kind (Op::Any for calls without a kind of their own) and tells
// whether a plan makes it fail; errno is set then.
bool Faulted(Op kind, const Target& target) {
  const std::lock_guard lock(SeamMutex());
  Seam& seam = TheSeam();
  if (kind != Op::Any) ++seam.counts[Index(kind)];
  const int any = ++seam.counts[Index(Op::Any)];
  if (seam.logging) seam.log.push_back(Describe(kind, target));
  if (seam.plans.empty()) return false;
  for (FaultPlan& plan : seam.plans) {
    if (!plan.pathStart.empty()) {
      if (plan.op != kind || target.path == nullptr ||
          std::string_view(target.path).substr(0, plan.pathStart.size()) != plan.pathStart) {
        continue;
      }
      ++plan.seen;
    }
    const bool hit = !plan.pathStart.empty() ? plan.nth == plan.seen
                     : plan.op == Op::Any    ? plan.nth == any
                                          : plan.op == kind && plan.nth == seam.counts[Index(kind)];
    if (hit) {
      if (seam.logging) seam.log.back().err = plan.err;
      errno = plan.err;
      return true;
    }
  }
  return false;
}

}  // namespace

int Open(const char* path, int flags, mode_t mode) {
  Target target = OnPath(path, (flags & O_ACCMODE) != O_RDONLY);
  target.flags = flags;
  if (Faulted(Op::Open, target)) return -1;
  const InCall inCall;
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int Openat(int dirFd, const char* name, int flags, mode_t mode) {
  Target target = InFolder(dirFd, name, (flags & O_ACCMODE) != O_RDONLY);
  target.flags = flags;
  if (Faulted(Op::Open, target)) return -1;
  const InCall inCall;
  int fd;
  do {
    fd = ::openat(dirFd, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t Read(int fd, void* buffer, std::size_t size) {
  if (Faulted(Op::Read, OnFd(fd))) return -1;
  const InCall inCall;
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) {
  if (Faulted(Op::Read, OnFd(fd))) return -1;
  const InCall inCall;
  ssize_t n;
  do {
    n = ::pread(fd, buffer, size, offset);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t Write(int fd, const void* buffer, std::size_t size) {
  Target target = OnFd(fd);
  target.output = true;
  if (Faulted(Op::Write, target)) return -1;
  Seam& seam = TheSeam();
  // Only the screens write, on one thread: the disk's limit is not shared between threads.
  if (seam.diskLeft == 0 && size > 0) {
    if (seam.logging) seam.log.back().err = ENOSPC;
    errno = ENOSPC;
    return -1;
  }
  if (seam.diskLeft > 0 && static_cast<long long>(size) > seam.diskLeft) {
    size = static_cast<std::size_t>(seam.diskLeft);  // what still fits
  }
  ssize_t n;
  {
    const InCall inCall;
    do {
      n = ::write(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
  }
  if (n > 0) {
    seam.written += n;
    if (seam.diskLeft > 0) seam.diskLeft -= n;
  }
  return n;
}

// No retry: the descriptor is gone after close even when it reports EINTR or another error.
int Close(int fd) {
  const bool faulted = Faulted(Op::Close, OnFd(fd));
  const int err = errno;
  const InCall inCall;
  const int rc = ::close(fd);
  if (!faulted) return rc;
  errno = err;
  return -1;
}

int Fstat(int fd, struct stat* st) {
  if (Faulted(Op::Stat, OnFd(fd))) return -1;
  const InCall inCall;
  return ::fstat(fd, st);
}

int Ftruncate(int fd, off_t length) {
  Target target = OnFd(fd);
  target.output = true;
  if (Faulted(Op::Truncate, target)) return -1;
  const InCall inCall;
  int rc;
  do {
    rc = ::ftruncate(fd, length);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

off_t Lseek(int fd, off_t offset, int whence) {
  if (Faulted(Op::Any, OnFd(fd))) return -1;
  const InCall inCall;
  return ::lseek(fd, offset, whence);
}

int Fsync(int fd) {
  Target target = OnFd(fd);
  target.output = true;
  if (Faulted(Op::Fsync, target)) return -1;
  const InCall inCall;
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

int Rename(const char* from, const char* to) {
  if (Faulted(Op::Rename, OnPath(from, true))) return -1;
  const InCall inCall;
  return std::rename(from, to);
}

int Unlink(const char* path) {
  if (Faulted(Op::Unlink, OnPath(path, true))) return -1;
  const InCall inCall;
  return ::unlink(path);
}

DIR* OpenDir(const char* path) {
  if (Faulted(Op::Open, OnPath(path))) return nullptr;
  const InCall inCall;
  return ::opendir(path);
}

struct dirent* ReadDir(DIR* dir) {
  if (Faulted(Op::Read, OnFd(::dirfd(dir)))) return nullptr;
  const InCall inCall;
  errno = 0;
  return ::readdir(dir);
}

int CloseDir(DIR* dir) {
  const bool faulted = Faulted(Op::Close, OnFd(::dirfd(dir)));
  const int err = errno;
  const InCall inCall;
  const int rc = ::closedir(dir);
  if (!faulted) return rc;
  errno = err;
  return -1;
}

int Stat(const char* path, struct stat* st) {
  if (Faulted(Op::Stat, OnPath(path))) return -1;
  const InCall inCall;
  return ::stat(path, st);
}

int Lstat(const char* path, struct stat* st) {
  if (Faulted(Op::Stat, OnPath(path))) return -1;
  const InCall inCall;
  return ::lstat(path, st);
}

int Readlink(const char* path, std::string& target) {
  if (Faulted(Op::Stat, OnPath(path))) return -1;
  const InCall inCall;
  std::vector<char> text(256);
  for (;;) {
    const ssize_t n = ::readlink(path, text.data(), text.size());
    if (n < 0) return -1;
    if (static_cast<std::size_t>(n) < text.size()) {
      target.assign(text.data(), static_cast<std::size_t>(n));
      return 0;
    }
    text.resize(text.size() * 2);  // perhaps cut: try again with room to spare
  }
}

int Fchmod(int fd, mode_t mode) {
  Target target = OnFd(fd);
  target.output = true;
  if (Faulted(Op::Chmod, target)) return -1;
  const InCall inCall;
  return ::fchmod(fd, mode);
}

int Fchown(int fd, uid_t owner, gid_t group) {
  Target target = OnFd(fd);
  target.output = true;
  if (Faulted(Op::Chown, target)) return -1;
  const InCall inCall;
  return ::fchown(fd, owner, group);
}

int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) {
  if (Faulted(Op::Rename, InFolder(fromDirFd, from, true))) return -1;
  const InCall inCall;
  return ::renameat(fromDirFd, from, toDirFd, to);
}

int RenameatNoReplace(int fromDirFd, const char* from, int toDirFd, const char* to) {
  if (Faulted(Op::Rename, InFolder(fromDirFd, from, true))) return -1;
  const InCall inCall;
  return ::renameat2(fromDirFd, from, toDirFd, to, RENAME_NOREPLACE);
}

int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to) {
  if (Faulted(Op::Rename, InFolder(fromDirFd, from, true))) return -1;
  const InCall inCall;
  return ::linkat(fromDirFd, from, toDirFd, to, 0);
}

int Unlinkat(int dirFd, const char* name, int flags) {
  if (Faulted(Op::Unlink, InFolder(dirFd, name, true))) return -1;
  const InCall inCall;
  return ::unlinkat(dirFd, name, flags);
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

int Mkdir(const char* path, mode_t mode) {
  if (Faulted(Op::Open, OnPath(path, true))) return -1;
  const InCall inCall;
  return ::mkdir(path, mode);
}

int ClearNonBlocking(int fd) {
  if (Faulted(Op::Any, OnFd(fd))) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int TryLockWhole(int fd) {
  const InCall inCall;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long
#ifdef F_OFD_SETLK
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno != EINVAL) return -1;
  // A kernel without open file description locks: the classic kind.
  lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
#endif
  return ::fcntl(fd, F_SETLK, &lock);
}

void Pause(long milliseconds) {
  const InCall inCall;
  struct timespec left {
    milliseconds / 1000, (milliseconds % 1000) * 1000000L
  };
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool InsideBlockingCall() {
  return insideCall != 0;
}

namespace {

// The reasons the program reports, in the words of the system's own texts, with their
// translations in the program's catalogue; any other errno keeps the system's text.
struct ReasonText {
  int err;
  const char* text;
};
constexpr ReasonText kReasonTexts[] = {
    {ENOENT, N_("No such file or directory")},
    {EACCES, N_("Permission denied")},
    {EPERM, N_("Operation not permitted")},
    {EISDIR, N_("Is a directory")},
    {ENOTDIR, N_("Not a directory")},
    {ENOSPC, N_("No space left on device")},
    {EROFS, N_("Read-only file system")},
    {EEXIST, N_("File exists")},
    {EMLINK, N_("Too many links")},
    {EIO, N_("Input/output error")},
    {EDQUOT, N_("Disk quota exceeded")},
    {ENAMETOOLONG, N_("File name too long")},
    {ELOOP, N_("Too many levels of symbolic links")},
    {EBUSY, N_("Device or resource busy")},
    {ETXTBSY, N_("Text file busy")},
    {EAGAIN, N_("Resource temporarily unavailable")},
    {ENOLCK, N_("No locks available")},
    {kNotRegularFile, N_("Not a regular file")},
    {kSeveralLinks, N_("More than one hard link")},
    {kCutWhileRead, N_("Cut short by another program while it was read; run the command again")},
};

}  // namespace

std::string ErrorText(int err) {
  for (const ReasonText& r : kReasonTexts) {
    if (r.err == err) return Tr(r.text);
  }
  // Any other in the system's own English words: with the messages' locale set, strerror would
  // give the C library's translation, spelt in ASCII letters when the byte classes are those of
  // the C locale ("Net takogo fajla").
  static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t{});
  return english != locale_t{} ? strerror_l(err, english) : std::strerror(err);
}

void FailNth(Op op, int nth, int err) {
  std::vector<FaultPlan>& plans = TheSeam().plans;
  std::erase_if(
      plans, [&](const FaultPlan& plan) { return plan.op == op && (nth == 0 || plan.nth == nth); });
  if (nth > 0) plans.push_back({op, nth, err, {}, 0});
}

void FailNthOn(Op op, std::string_view pathStart, int nth, int err) {
  if (nth > 0) TheSeam().plans.push_back({op, nth, err, std::string(pathStart), 0});
}

void ClearFaults() {
  Seam& seam = TheSeam();
  seam.counts = {};
  seam.plans.clear();
  seam.diskLeft = -1;
  seam.written = 0;
  seam.log.clear();
}

int CallCount(Op op) {
  return TheSeam().counts[Index(op)];
}

void FillDiskAfter(long long bytes) {
  TheSeam().diskLeft = bytes < 0 ? -1 : bytes;
}

long long BytesWritten() {
  return TheSeam().written;
}

void KeepCallLog(bool on) {
  TheSeam().logging = on;
}

const std::vector<Call>& CallLog() {
  return TheSeam().log;
}

}  // namespace qelm::platform::fsys
