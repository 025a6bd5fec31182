#include "platform/rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fsys.h"
#include "platform/i18n.h"

namespace qelm::platform {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kMaxLinks = 40;
constexpr int kCreateTries = 16;
constexpr std::size_t kRandomLength = 12;
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

int Fail(RewriteFailure* failure, int err, RewriteStep step, std::string_view path) {
  if (failure != nullptr && failure->err == 0)
    *failure = RewriteFailure{err, step, std::string(path)};
  return err;
}

int Fail(Rewrite& r, int err, RewriteStep step, std::string_view path) {
  return Fail(&r.failure, err, step, path);
}

// The folder and the name of a path: ("tems", "101.tem"), (".", "Mirzot"), ("/", "x").
void Split(std::string_view path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
    name = path.substr(slash + 1);
  }
}

std::string InFolder(const std::string& folder, std::string_view name) {
  if (folder == ".") return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

// Follows the links at the end of path; st is then the lstat of the file finally named.
int Resolve(std::string_view path, std::string& resolved, struct stat& st,
            RewriteFailure* failure) {
  std::string current(path);
  for (int hops = 0;; ++hops) {
    if (fsys::Lstat(current.c_str(), &st) != 0) {
      return Fail(failure, errno, RewriteStep::Resolve, current);
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (hops == kMaxLinks) return Fail(failure, ELOOP, RewriteStep::Resolve, path);
    std::string text;
    if (fsys::Readlink(current.c_str(), text) != 0) {
      return Fail(failure, errno, RewriteStep::Resolve, current);
    }
    if (text.empty()) return Fail(failure, ENOENT, RewriteStep::Resolve, current);
    if (text.front() == '/') {
      current = text;
    } else {  // relative to the folder of the link
      const std::size_t slash = current.rfind('/');
      current = slash == std::string::npos ? text : current.substr(0, slash + 1) + text;
    }
  }
  resolved = current;
  return 0;
}

// A refusal for what lstat or fstat shows, or 0 for a regular file.
int KindRefusal(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : fsys::kNotRegularFile;
}

std::string RandomPart() {
  unsigned char bytes[kRandomLength];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {  // no random source: the time, the process and a count, mixed
    static unsigned counter = 0;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    unsigned long long x = static_cast<unsigned long long>(ts.tv_nsec) ^
                           (static_cast<unsigned long long>(ts.tv_sec) << 20) ^
                           (static_cast<unsigned long long>(getpid()) << 40) ^ ++counter;
    for (unsigned char& b : bytes) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      b = static_cast<unsigned char>(x);
    }
  }
  std::string part;
  for (const unsigned char b : bytes) part += kAlphabet[b % kAlphabet.size()];
  return part;
}

std::string TempName(std::string_view name) {
  std::string temp = ".";
  temp += name;
  temp += '.';
  temp += RandomPart();
  temp += kTempSuffix;
  return temp;
}

int OpenFolder(Rewrite& r) {
  r.folderFd = fsys::Open(r.folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (r.folderFd < 0) return Fail(r, errno, RewriteStep::OpenFolder, r.folder);
  return 0;
}

// The new file in the folder, open for writing and empty, under a name nobody chose before.
int CreateTemp(Rewrite& r) {
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    const std::string temp = TempName(r.name);
    const int fd = fsys::Openat(r.folderFd, temp.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd >= 0) {
      r.fd = fd;
      r.tempName = temp;
      return 0;
    }
    if (errno != EEXIST) return Fail(r, errno, RewriteStep::Create, r.folder);
  }
  return Fail(r, EEXIST, RewriteStep::Create, r.folder);
}

// Looks at the file to be replaced through a descriptor open for writing: whether the user may
// write it, and what it is now (it may have changed since the lstat).
int CheckTarget(Rewrite& r, struct stat& st) {
  const int fd =
      fsys::Openat(r.folderFd, r.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) {
    // Opening for writing without blocking: ENXIO is a FIFO with no reader, a socket or a
    // device without its driver.
    const int err = errno == ENXIO ? fsys::kNotRegularFile : errno;
    return Fail(r, err, RewriteStep::Check, r.target);
  }
  int err = 0;
  if (fsys::Fstat(fd, &st) != 0) err = errno;
  if (fsys::Close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return Fail(r, err, RewriteStep::Check, r.target);
  if (const int refusal = KindRefusal(st)) return Fail(r, refusal, RewriteStep::Check, r.target);
  if (st.st_nlink > 1) return Fail(r, fsys::kSeveralLinks, RewriteStep::Check, r.target);
  return 0;
}

// Owner and group as far as the system allows, then the permission bits.
int GiveAttributes(Rewrite& r, const struct stat& old) {
  bool ownerKept = true, groupKept = true;
  if (fsys::Fchown(r.fd, old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM && errno != EINVAL) return Fail(r, errno, RewriteStep::Attributes, r.target);
    ownerKept = false;
    if (fsys::Fchown(r.fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      if (errno != EPERM && errno != EINVAL) {
        return Fail(r, errno, RewriteStep::Attributes, r.target);
      }
      groupKept = false;
    }
  }
  if (!ownerKept) r.mode &= ~static_cast<mode_t>(S_ISUID);
  if (!groupKept) r.mode &= ~static_cast<mode_t>(S_ISGID);
  if (fsys::Fchmod(r.fd, r.mode) != 0) return Fail(r, errno, RewriteStep::Attributes, r.target);
  return 0;
}

int WriteOut(Rewrite& r, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = fsys::Write(r.fd, bytes + done, size - done);
    if (n <= 0) return Fail(r, n == 0 ? ENOSPC : errno, RewriteStep::Write, r.target);
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

void Reset(Rewrite& r, Durability durability) {
  AbortRewrite(r);
  r.target.clear();
  r.mode = 0;
  r.failure = RewriteFailure{};
  r.folder.clear();
  r.name.clear();
  r.durability = durability;
}

// Removes the new file when a begin failed part way.
int FailedBegin(Rewrite& r) {
  const int err = r.failure.err;
  AbortRewrite(r);
  return err;
}

}  // namespace

// The steps' texts are marked for the command line's message catalogue, which translates them
// where it reports a failed rewrite (toolkit/messages.cpp).
std::string_view StepText(RewriteStep step) {
  switch (step) {
    case RewriteStep::None:
      return "";
    case RewriteStep::Resolve:
      return N_("looking up the file");
    case RewriteStep::OpenFolder:
      return N_("opening the folder");
    case RewriteStep::Check:
      return N_("checking the file");
    case RewriteStep::Create:
      return N_("creating the new file");
    case RewriteStep::Attributes:
      return N_("setting the new file's permissions");
    case RewriteStep::Write:
      return N_("writing the new file");
    case RewriteStep::Sync:
      return N_("flushing the new file to the disk");
    case RewriteStep::Close:
      return N_("closing the new file");
    case RewriteStep::Rename:
      return N_("putting the new file in place");
    case RewriteStep::SyncFolder:
      return N_("flushing the folder to the disk");
    case RewriteStep::RemoveTempName:
      return N_("removing the new file's other name");
    case RewriteStep::CloseFolder:
      return N_("closing the folder");
    case RewriteStep::ListFolder:
      return N_("listing the folder");
  }
  return "";
}

Rewrite::~Rewrite() {
  AbortRewrite(*this);
}

int ResolveLinks(std::string_view path, std::string& resolved, RewriteFailure* failure) {
  struct stat st {};
  return Resolve(path, resolved, st, failure);
}

int BeginRewrite(Rewrite& r, std::string_view path, Durability durability) {
  Reset(r, durability);
  struct stat st {};
  if (Resolve(path, r.target, st, &r.failure) != 0) return r.failure.err;
  if (const int refusal = KindRefusal(st)) return Fail(r, refusal, RewriteStep::Check, r.target);
  Split(r.target, r.folder, r.name);
  if (OpenFolder(r) != 0 || CheckTarget(r, st) != 0) return FailedBegin(r);
  r.mode = st.st_mode & 07777;
  if (CreateTemp(r) != 0 || GiveAttributes(r, st) != 0) return FailedBegin(r);
  return 0;
}

int BeginNewFile(Rewrite& r, std::string_view path, mode_t mode, Durability durability) {
  Reset(r, durability);
  r.target = path;
  struct stat st {};
  if (fsys::Lstat(r.target.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      if (const int refusal = KindRefusal(st)) {
        return Fail(r, refusal, RewriteStep::Check, r.target);
      }
    }
  } else if (errno != ENOENT) {
    return Fail(r, errno, RewriteStep::Resolve, r.target);
  }
  std::string folder, name;
  Split(path, folder, name);
  return BeginNewFileIn(r, folder, name, mode, durability);
}

int BeginNewFileIn(Rewrite& r, std::string_view folder, std::string_view name, mode_t mode,
                   Durability durability) {
  Reset(r, durability);
  r.folder = folder.empty() ? std::string(".") : std::string(folder);
  r.name = name;
  r.target = InFolder(r.folder, r.name);
  r.mode = mode & 07777;
  if (OpenFolder(r) != 0 || CreateTemp(r) != 0) return FailedBegin(r);
  if (fsys::Fchmod(r.fd, r.mode) != 0) {
    Fail(r, errno, RewriteStep::Attributes, r.target);
    return FailedBegin(r);
  }
  return 0;
}

int WriteRewrite(Rewrite& r, std::string_view bytes) {
  if (r.failure.err != 0) return r.failure.err;
  if (r.fd < 0) return Fail(r, EBADF, RewriteStep::Write, r.target);
  if (r.buffer.size() != kBufferSize) r.buffer.resize(kBufferSize);
  while (!bytes.empty()) {
    if (r.pending == r.buffer.size() && FlushRewrite(r) != 0) return r.failure.err;
    if (r.pending == 0 && bytes.size() >= r.buffer.size()) {  // a large piece goes out directly
      return WriteOut(r, bytes.data(), bytes.size());
    }
    const std::size_t n = std::min(bytes.size(), r.buffer.size() - r.pending);
    std::memcpy(r.buffer.data() + r.pending, bytes.data(), n);
    r.pending += n;
    bytes.remove_prefix(n);
  }
  return 0;
}

int FlushRewrite(Rewrite& r) {
  if (r.failure.err != 0) return r.failure.err;
  const std::size_t waiting = r.pending;
  r.pending = 0;
  return WriteOut(r, r.buffer.data(), waiting);
}

namespace {

// The content written out, on the disk when the rewrite is durable, and its file closed.
void FinishContent(Rewrite& r) {
  if (FlushRewrite(r) == 0 && r.durability == Durability::Synced && fsys::Fsync(r.fd) != 0) {
    Fail(r, errno, RewriteStep::Sync, r.target);
  }
  if (r.failure.err == 0) {
    const int fd = r.fd;
    r.fd = -1;
    if (fsys::Close(fd) != 0) Fail(r, errno, RewriteStep::Close, r.target);
  }
}

// The new name made durable in its folder when the rewrite is, and the folder closed.
void FinishFolder(Rewrite& r) {
  if (r.failure.err == 0 && r.durability == Durability::Synced && fsys::Fsync(r.folderFd) != 0) {
    Fail(r, errno, RewriteStep::SyncFolder, r.folder);
  }
  if (r.failure.err == 0) {
    const int folderFd = r.folderFd;
    r.folderFd = -1;
    if (fsys::Close(folderFd) != 0) Fail(r, errno, RewriteStep::CloseFolder, r.folder);
  }
}

}  // namespace

int FinishRewriteContent(Rewrite& r) {
  if (r.failure.err == 0 && r.fd < 0) Fail(r, EBADF, RewriteStep::Close, r.target);
  if (r.failure.err == 0) FinishContent(r);
  if (r.failure.err != 0) AbortRewrite(r);
  return r.failure.err;
}

int CommitRewrite(Rewrite& r) {
  if (r.failure.err == 0 && r.fd < 0 && (r.tempName.empty() || r.folderFd < 0)) {
    Fail(r, EBADF, RewriteStep::Close, r.target);
  }
  if (r.failure.err == 0 && r.fd >= 0) FinishContent(r);
  if (r.failure.err == 0) {
    if (fsys::Renameat(r.folderFd, r.tempName.c_str(), r.folderFd, r.name.c_str()) == 0) {
      r.tempName.clear();
    } else {
      Fail(r, errno, RewriteStep::Rename, r.target);
    }
  }
  FinishFolder(r);
  AbortRewrite(r);  // what is left of a failed commit
  return r.failure.err;
}

int CommitNewFileAs(Rewrite& r, std::string_view name) {
  if (r.failure.err == 0 && r.fd < 0 && (r.tempName.empty() || r.folderFd < 0)) {
    Fail(r, EBADF, RewriteStep::Close, r.target);
  }
  r.name = name;
  r.target = InFolder(r.folder, r.name);
  if (r.failure.err == 0 && r.fd >= 0) FinishContent(r);  // the first try: the content to the disk
  if (r.failure.err == 0) {
    const std::string temp = r.tempName;
    int err = 0;
    if (fsys::RenameatNoReplace(r.folderFd, temp.c_str(), r.folderFd, r.name.c_str()) != 0) {
      err = errno;
      if (err == EINVAL || err == ENOSYS) {  // no such rename here: a link never replaces either
        err = fsys::Linkat(r.folderFd, temp.c_str(), r.folderFd, r.name.c_str()) == 0 ? 0 : errno;
        // Once linked, the new file stands at its name whatever follows: its own name must go,
        // or the topic would have two links, which a rewrite refuses.
        if (err == 0 && fsys::Unlinkat(r.folderFd, temp.c_str(), 0) != 0) {
          r.tempName.clear();
          Fail(r, errno, RewriteStep::RemoveTempName, r.target);
        }
      }
    }
    if (err == EEXIST) return EEXIST;  // the rewrite goes on, for another name
    if (err != 0) {
      Fail(r, err, RewriteStep::Rename, r.target);
    } else {
      r.tempName.clear();
    }
  }
  FinishFolder(r);
  AbortRewrite(r);
  return r.failure.err;
}

void AbortRewrite(Rewrite& r) {
  const int savedErrno = errno;
  if (r.fd >= 0) fsys::Close(r.fd);
  r.fd = -1;
  if (!r.tempName.empty() && r.folderFd >= 0) fsys::Unlinkat(r.folderFd, r.tempName.c_str(), 0);
  r.tempName.clear();
  if (r.folderFd >= 0) fsys::Close(r.folderFd);
  r.folderFd = -1;
  r.pending = 0;
  errno = savedErrno;
}

int RewriteWholeFile(std::string_view path, std::string_view content, RewriteFailure* failure) {
  Rewrite r;
  if (BeginRewrite(r, path) == 0 && WriteRewrite(r, content) == 0) CommitRewrite(r);
  if (failure != nullptr) *failure = r.failure;
  return r.failure.err;
}

bool IsRewriteLeftover(std::string_view fileName, std::string_view entryName) {
  if (entryName.size() < 1 + fileName.size() + kTempSuffix.size()) return false;
  if (entryName.front() != '.' || entryName.substr(1, fileName.size()) != fileName) return false;
  const std::string_view rest = entryName.substr(1 + fileName.size());
  if (rest.size() != 1 + kRandomLength + kTempSuffix.size() || rest.front() != '.' ||
      !rest.ends_with(kTempSuffix)) {
    return false;
  }
  return rest.substr(1, kRandomLength).find_first_not_of(kAlphabet) == std::string_view::npos;
}

std::string_view LeftoverOf(std::string_view entryName) {
  if (entryName.size() < 1 + kTempSuffix.size() + 1 || entryName.front() != '.' ||
      !entryName.ends_with(kTempSuffix)) {
    return {};
  }
  std::string_view middle = entryName.substr(1, entryName.size() - 1 - kTempSuffix.size());
  if (middle.size() > 1 + kRandomLength && middle[middle.size() - kRandomLength - 1] == '.') {
    const std::string_view name = middle.substr(0, middle.size() - kRandomLength - 1);
    if (IsRewriteLeftover(name, entryName)) return name;
  }
  return IsRewriteLeftover(middle, entryName) ? middle : std::string_view();
}

namespace {

// Removes the regular files of a folder whose names isLeftover accepts (a link of such a name
// stays, its target too); an entry that cannot be looked up or removed is left. Returns 0 or the
// errno of the listing.
int RemoveEntries(const std::string& folder,
                  const std::function<bool(std::string_view entryName)>& isLeftover) {
  DIR* dir = fsys::OpenDir(folder.c_str());
  if (dir == nullptr) return errno;
  int err = 0;
  for (;;) {
    const dirent* entry = fsys::ReadDir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    if (!isLeftover(entry->d_name)) continue;
    const std::string leftover = InFolder(folder, entry->d_name);
    struct stat st {};
    if (fsys::Lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      fsys::Unlink(leftover.c_str());  // unlink never follows a link
    }
  }
  if (fsys::CloseDir(dir) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

int RemoveLeftoversIn(std::string_view folderPath,
                      const std::function<bool(std::string_view fileName)>& ofFile) {
  const std::string folder(folderPath.empty() ? std::string_view(".") : folderPath);
  const int err = RemoveEntries(folder, [&](std::string_view entryName) {
    const std::string_view of = LeftoverOf(entryName);
    return !of.empty() && ofFile(of);
  });
  return err == ENOENT || err == ENOTDIR ? 0 : err;
}

int RemoveRewriteLeftovers(std::string_view path, RewriteFailure* failure) {
  RewriteFailure local;
  RewriteFailure* report = failure != nullptr ? failure : &local;
  std::string target;
  if (ResolveLinks(path, target, report) != 0) return report->err;
  std::string folder, name;
  Split(target, folder, name);
  const int err = RemoveEntries(
      folder, [&](std::string_view entryName) { return IsRewriteLeftover(name, entryName); });
  if (err != 0) return Fail(report, err, RewriteStep::ListFolder, folder);
  return 0;
}

}  // namespace qelm::platform
