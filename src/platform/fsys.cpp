#include "platform/fsys.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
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
};

Seam& TheSeam() {
  static Seam seam;
  return seam;
}

std::size_t Index(Op op) {
  return static_cast<std::size_t>(op);
}

// Counts one call of the given kind (Op::Any for calls without a kind of their own) and tells
// whether a plan makes it fail; errno is set then.
bool Faulted(Op kind) {
  Seam& seam = TheSeam();
  if (kind != Op::Any) ++seam.counts[Index(kind)];
  const int any = ++seam.counts[Index(Op::Any)];
  if (seam.plans.empty()) return false;
  for (const FaultPlan& plan : seam.plans) {
    const bool hit = plan.op == Op::Any ? plan.nth == any
                                        : plan.op == kind && plan.nth == seam.counts[Index(kind)];
    if (hit) {
      errno = plan.err;
      return true;
    }
  }
  return false;
}

}  // namespace

int Open(const char* path, int flags, mode_t mode) {
  if (Faulted(Op::Open)) return -1;
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t Read(int fd, void* buffer, std::size_t size) {
  if (Faulted(Op::Read)) return -1;
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t Write(int fd, const void* buffer, std::size_t size) {
  if (Faulted(Op::Write)) return -1;
  ssize_t n;
  do {
    n = ::write(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// No retry: the descriptor is gone after close even when it reports EINTR.
int Close(int fd) {
  if (Faulted(Op::Close)) return -1;
  return ::close(fd);
}

int Fstat(int fd, struct stat* st) {
  if (Faulted(Op::Any)) return -1;
  return ::fstat(fd, st);
}

int Ftruncate(int fd, off_t length) {
  if (Faulted(Op::Truncate)) return -1;
  int rc;
  do {
    rc = ::ftruncate(fd, length);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

off_t Lseek(int fd, off_t offset, int whence) {
  if (Faulted(Op::Any)) return -1;
  return ::lseek(fd, offset, whence);
}

int Fsync(int fd) {
  if (Faulted(Op::Fsync)) return -1;
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

int Rename(const char* from, const char* to) {
  if (Faulted(Op::Rename)) return -1;
  return std::rename(from, to);
}

int Unlink(const char* path) {
  if (Faulted(Op::Any)) return -1;
  return ::unlink(path);
}

DIR* OpenDir(const char* path) {
  if (Faulted(Op::Open)) return nullptr;
  return ::opendir(path);
}

struct dirent* ReadDir(DIR* dir) {
  if (Faulted(Op::Read)) return nullptr;
  errno = 0;
  return ::readdir(dir);
}

int CloseDir(DIR* dir) {
  if (Faulted(Op::Close)) return -1;
  return ::closedir(dir);
}

int Stat(const char* path, struct stat* st) {
  if (Faulted(Op::Any)) return -1;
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
}

int CallCount(Op op) {
  return TheSeam().counts[Index(op)];
}

}  // namespace qelm::platform::fsys
