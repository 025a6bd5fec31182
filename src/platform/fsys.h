// The file-system calls of the program, in one place, with a seam through which tests make the
// n-th call of a kind fail with a chosen errno.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace qelm::platform::fsys {

// Open adds O_CLOEXEC; Open, Read, Write, Ftruncate and Fsync retry on EINTR. ReadDir clears
// errno first, so that a null result with errno 0 is the end of the listing.
int Open(const char* path, int flags, mode_t mode = 0644);
ssize_t Read(int fd, void* buffer, std::size_t size);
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

// --- Test seam ---
// OpenDir counts as an Open, ReadDir as a Read, CloseDir as a Close, Ftruncate as a Truncate;
// Fstat, Lseek, Stat and Unlink have no kind of their own and count only toward Any.
enum class Op { Open, Read, Write, Close, Rename, Fsync, Truncate, Any };
// The nth call of op (counted from 1 since the last ClearFaults; for Op::Any, the nth call of
// any kind) fails with err: it returns -1 or a null pointer with errno = err and is not made.
// Several plans may stand at once; nth = 0 clears the plans of op.
void FailNth(Op op, int nth, int err);
void ClearFaults();
// Calls of op made since the last ClearFaults (all kinds for Op::Any).
int CallCount(Op op);

}  // namespace qelm::platform::fsys
