// The file-system calls of the program, in one place, with a seam through which tests make the
// n-th call of a kind fail with a chosen errno.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::platform::fsys {

// Open and Openat add O_CLOEXEC; Open, Openat, Read, Pread, Write, Ftruncate and Fsync retry on
// EINTR. ReadDir clears errno first, so that a null result with errno 0 is the end of the
// listing. The calls may be made from several threads at once (the tools read files in parallel).
int Open(const char* path, int flags, mode_t mode = 0644);
int Openat(int dirFd, const char* name, int flags, mode_t mode = 0644);
ssize_t Read(int fd, void* buffer, std::size_t size);
ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset);  // counts as a Read
ssize_t Write(int fd, const void* buffer, std::size_t size);
int Close(int fd);
int Fstat(int fd, struct stat* st);
int Ftruncate(int fd, off_t length);
off_t Lseek(int fd, off_t offset, int whence);
int Fsync(int fd);
int Rename(const char* from, const char* to);
int Unlink(const char* path);
DIR* OpenDir(const char* path);
struct dirent* ReadDir(DIR* dir);
int CloseDir(DIR* dir);
int Stat(const char* path, struct stat* st);
int Lstat(const char* path, struct stat* st);
// The text of a symbolic link, whatever its length.
int Readlink(const char* path, std::string& target);
int Fchmod(int fd, mode_t mode);
int Fchown(int fd, uid_t owner, gid_t group);
int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to);
// Renames only when nothing stands at `to` (EEXIST otherwise, even for a symbolic link there);
// EINVAL where the file system cannot make sure of that.
int RenameatNoReplace(int fromDirFd, const char* from, int toDirFd, const char* to);
// A second name for a file (a hard link), never followed and never replacing what stands there.
int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to);
int Unlinkat(int dirFd, const char* name, int flags);
// The process's file mode creation mask, which the call sets back at once (no other thread may
// make files meanwhile).
mode_t CurrentUmask();
// Turns O_NONBLOCK off again on a descriptor opened with it.
int ClearNonBlocking(int fd);
// Tries once, without waiting, to take an exclusive advisory record lock on the whole file of fd
// (open for writing): an open file description lock where the system has them, else a classic
// POSIX record lock. Returns 0, or -1 with errno (EAGAIN or EACCES: another holds a lock on it;
// ENOLCK, EOPNOTSUPP...: the file system locks nothing). Outside the test seam: a lock that
// cannot be taken is a wait, not a failure of a file operation.
int TryLockWhole(int fd);
// Sleeps this many milliseconds, as a blocking call (a terminating signal meanwhile may end the
// program from its handler, see InsideBlockingCall).
void Pause(long milliseconds);

// Makes a folder with the permission bits mode (less the umask); counts as an Open.
int Mkdir(const char* path, mode_t mode);

// Whether a call above is under way in the system (set only around the call itself). Safe to
// ask from a signal handler: a terminating signal that finds it set cannot wait for the call,
// which may block for good, to come back to the program.
bool InsideBlockingCall();

// --- Reasons of the program's own refusals ---
// Files that the program refuses to use, reported in the same place as an errno; no system call
// gives these values.
inline constexpr int kNotRegularFile = 0x1001;  // a FIFO, socket, device, directory...
inline constexpr int kSeveralLinks = 0x1002;    // a file with more than one hard link
inline constexpr int kCutWhileRead = 0x1003;    // a mapped file cut short by another writer
// The system's text for an errno ("Is a directory"), or the text of a refusal above, in the
// language of the catalogue bound (platform/i18n.h): the errnos the program reports have their
// own entries there; any other keeps the system's English text. Where no catalogue is bound (the
// screens, until a stop writes its line on standard error), English.
std::string ErrorText(int err);

// --- Test seam ---
// OpenDir and Openat count as an Open, ReadDir as a Read, CloseDir as a Close, Ftruncate as a
// Truncate, Renameat, RenameatNoReplace and Linkat as a Rename; Stat, Lstat, Fstat and Readlink as
// a Stat; Unlink and Unlinkat as an Unlink. Lseek and ClearNonBlocking have no kind of their own
// and count only toward Any.
enum class Op {
  Open,
  Read,
  Write,
  Close,
  Rename,
  Fsync,
  Truncate,
  Stat,
  Chmod,
  Chown,
  Unlink,
  Any
};
// The nth call of op (counted from 1 since the last ClearFaults; for Op::Any, the nth call of
// any kind) fails with err: it returns -1 or a null pointer with errno = err and is not made;
// but a failing Close or CloseDir releases the descriptor all the same, as the system's close
// does when it reports an error.
// Several plans may stand at once; nth = 0 clears the plans of op.
void FailNth(Op op, int nth, int err);
// The same, counting only the calls of op (not Any) on a path that starts with pathStart, as the
// call is given it (the name alone for an ...at call, nothing for a call on a descriptor).
void FailNthOn(Op op, std::string_view pathStart, int nth, int err);
void ClearFaults();
// Calls of op made since the last ClearFaults (all kinds for Op::Any).
int CallCount(Op op);

// A disk that fills up: once `bytes` more bytes have been written (by all files together), a
// write that would go past them writes what still fits and returns the shorter count, and the
// writes after it fail with ENOSPC, as a full disk makes them. A negative count (the start, and
// ClearFaults) takes the limit away.
void FillDiskAfter(long long bytes);
// Bytes written since the last ClearFaults.
long long BytesWritten();

// A log of the calls, for tests that tell which call of a run failed. Off at the start; while
// it is on, every call is logged (ClearFaults empties the log and leaves the switch).
struct Call {
  Op op;             // Any for the calls without a kind of their own
  std::string path;  // the path given, the file that the descriptor stands for, or the folder
                     // that the descriptor of an ...at call stands for, "/" and the name
  int flags;         // the flags of an Open, else 0
  bool output;       // an open for writing, or a call that writes or closes a file open for writing
  int err;           // 0, or the errno that a plan or the full disk made the call fail with
};
void KeepCallLog(bool on);
const std::vector<Call>& CallLog();

}  // namespace qelm::platform::fsys
