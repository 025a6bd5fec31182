#include "platform/fsys.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace qelm::platform::fsys {
namespace {

constexpr std::size_t kOpKinds = static_cast<std::size_t>(Op::Any) + 1;

struct FaultPlan {
  Op op;
  int nth;
  int err;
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

// What a logged call touched: a path, or a descriptor (a directory listing's too), whose file
// and open mode are looked up only while the log is on.
struct Target {
  const char* path = nullptr;
  int fd = -1;
  int flags = 0;
  bool output = false;
};

Target OnPath(const char* path, bool output = false) {
  return Target{path, -1, 0, output};
}
Target OnFd(int fd) {
  return Target{nullptr, fd, 0, false};
}

Call Describe(Op kind, const Target& t) {
  Call call{kind, t.path != nullptr ? t.path : "", t.flags, t.output, 0};
  if (t.fd >= 0) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", t.fd);
    char name[4096];
    const ssize_t n = ::readlink(link, name, sizeof name);
    if (n > 0) call.path.assign(name, static_cast<std::size_t>(n));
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
  for (const FaultPlan& plan : seam.plans) {
    const bool hit = plan.op == Op::Any ? plan.nth == any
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
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t Read(int fd, void* buffer, std::size_t size) {
  if (Faulted(Op::Read, OnFd(fd))) return -1;
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) {
  if (Faulted(Op::Read, OnFd(fd))) return -1;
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
  do {
    n = ::write(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    seam.written += n;
    if (seam.diskLeft > 0) seam.diskLeft -= n;
  }
  return n;
}

// No retry: the descriptor is gone after close even when it reports EINTR or another error.
int Close(int fd) {
  if (Faulted(Op::Close, OnFd(fd))) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return ::close(fd);
}

int Fstat(int fd, struct stat* st) {
  if (Faulted(Op::Any, OnFd(fd))) return -1;
  return ::fstat(fd, st);
}

int Ftruncate(int fd, off_t length) {
  Target target = OnFd(fd);
  target.output = true;
  if (Faulted(Op::Truncate, target)) return -1;
  int rc;
  do {
    rc = ::ftruncate(fd, length);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

off_t Lseek(int fd, off_t offset, int whence) {
  if (Faulted(Op::Any, OnFd(fd))) return -1;
  return ::lseek(fd, offset, whence);
}

int Fsync(int fd) {
  Target target = OnFd(fd);
  target.output = true;
  if (Faulted(Op::Fsync, target)) return -1;
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

int Rename(const char* from, const char* to) {
  if (Faulted(Op::Rename, OnPath(from, true))) return -1;
  return std::rename(from, to);
}

int Unlink(const char* path) {
  if (Faulted(Op::Any, OnPath(path, true))) return -1;
  return ::unlink(path);
}

DIR* OpenDir(const char* path) {
  if (Faulted(Op::Open, OnPath(path))) return nullptr;
  return ::opendir(path);
}

struct dirent* ReadDir(DIR* dir) {
  if (Faulted(Op::Read, OnFd(::dirfd(dir)))) return nullptr;
  errno = 0;
  return ::readdir(dir);
}

int CloseDir(DIR* dir) {
  if (Faulted(Op::Close, OnFd(::dirfd(dir)))) {
    const int err = errno;
    ::closedir(dir);
    errno = err;
    return -1;
  }
  return ::closedir(dir);
}

int Stat(const char* path, struct stat* st) {
  if (Faulted(Op::Any, OnPath(path))) return -1;
  return ::stat(path, st);
}

void FailNth(Op op, int nth, int err) {
  std::vector<FaultPlan>& plans = TheSeam().plans;
  std::erase_if(
      plans, [&](const FaultPlan& plan) { return plan.op == op && (nth == 0 || plan.nth == nth); });
  if (nth > 0) plans.push_back({op, nth, err});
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
