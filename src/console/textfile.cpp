#include "console/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/stop.h"
#include "platform/fsys.h"
#include "platform/text_lines.h"

namespace qelm::console {

namespace fsys = platform::fsys;

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// The first read after opening takes no more than this: a file opened for its first line (the
// catalogue reads the header lines of 16 topics) then costs the same whatever its size.
constexpr std::size_t kFirstReadSize = 4 * 1024;
constexpr char kEndOfText = text::kEndOfText;
constexpr off_t kAppendTail = text::kAppendTail;

// The recorded failure: its code, and for the message the file and the errno (0 for a failure
// of the program's own, such as a file that is not open).
int recordedCode = 0;
std::string recordedPath;
int recordedErrno = 0;

bool Recorded() {
  return recordedCode != 0;
}
void Record(int code, std::string_view path, int err = 0) {
  recordedCode = code;
  recordedPath = path;
  recordedErrno = err;
}
void RecordErrno(int err, bool writing, std::string_view path) {
  Record(io::CodeOfErrno(err, writing), path, err);
}

// The reason of a failure of the program's own, which has no errno.
std::string ReasonOf(int code) {
  switch (code) {
    case io::kFileNotOpen:
      return "File not open";
    case io::kNotOpenForInput:
      return "File not open for input";
    case io::kNotOpenForOutput:
      return "File not open for output";
    default:
      return "Error " + std::to_string(code);
  }
}

void StopIfRecorded(const Site& site) {
  if (recordedCode != 0) {
    RuntimeErrorStop(recordedCode, site,
                     recordedErrno != 0 ? FileErrorLine(recordedPath, recordedErrno)
                                        : FileErrorLine(recordedPath, ReasonOf(recordedCode)));
  }
}

// Nothing read is held any more: the next read starts where the file's offset stands.
void ForgetInput(TextFile& f) {
  f.pos = 0;
  f.end = 0;
  f.textEnd = 0;
  f.markFound = false;
  f.physicalEnd = false;
}

void MarkClosed(TextFile& f) {
  f.fd = -1;
  f.mode = FileMode::Closed;
  ForgetInput(f);
  f.appendStart = -1;
  f.outputLost = false;
}

// Writes bytes straight to the file; false when a write fails or stalls (errno tells).
bool WriteAll(TextFile& f, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = fsys::Write(f.fd, bytes + done, size - done);
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      f.outputLost = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the waiting output; false (and nothing waiting) when a write fails or stalls. What
// could not be written is given up, never written twice.
bool WriteOut(TextFile& f) {
  const std::size_t waiting = f.pos;
  f.pos = 0;
  return WriteAll(f, f.buffer.data(), waiting);
}

bool Flush(TextFile& f) {
  if (WriteOut(f)) return true;
  RecordErrno(errno, true, f.path);
  return false;
}

// An appended file whose output was partly lost goes back to its size before the appending.
// A failure here changes nothing more: the failed write is what is reported.
void CutBackLostAppend(TextFile& f) {
  if (f.outputLost && f.appendStart >= 0) fsys::Ftruncate(f.fd, f.appendStart);
}

// Closes without looking at failures: waiting output is written as far as it goes, errors and
// the recorded code are left alone.
void CloseQuietly(TextFile& f) {
  if (f.fd >= 0) {
    const int savedErrno = errno;
    if (f.mode == FileMode::Output) {
      WriteOut(f);
      CutBackLostAppend(f);
    }
    fsys::Close(f.fd);
    errno = savedErrno;
  }
  MarkClosed(f);
}

void DoClose(TextFile& f) {
  if (f.mode == FileMode::Closed) {
    Record(io::kFileNotOpen, f.path);
    return;
  }
  const bool writing = f.mode == FileMode::Output;
  // Closing runs whatever is recorded; what was written before the code stands is kept.
  if (writing) {
    Flush(f);
    CutBackLostAppend(f);
  }
  if (fsys::Close(f.fd) != 0) RecordErrno(errno, writing, f.path);
  MarkClosed(f);
}

// Opens path into f (closing whatever f held). Only a regular file is taken (a symbolic link
// to one too): a directory, FIFO, socket or device is refused as access denied. The open does
// not wait for a FIFO's other end, so nothing at the name can make it block.
bool DoOpen(TextFile& f, std::string_view path, int flags, bool writing) {
  CloseQuietly(f);
  f.path = path;
  const int fd = fsys::Open(f.path.c_str(), flags | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // Without blocking, opening for writing gives ENXIO for a FIFO with no reader, a socket or
    // a device without its driver.
    const int err = errno == ENXIO ? fsys::kNotRegularFile : errno;
    RecordErrno(err, writing, f.path);
    return false;
  }
  struct stat st {};
  int err = 0;
  if (fsys::Fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : fsys::kNotRegularFile;
  } else if (fsys::ClearNonBlocking(fd) != 0) {
    err = errno;
  }
  if (err != 0) {
    fsys::Close(fd);
    // A file that this open made must not stay behind, empty, when it cannot be used.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) fsys::Unlink(f.path.c_str());
    RecordErrno(err, writing, f.path);
    return false;
  }
  f.fd = fd;  // CloseQuietly left f marked closed
  f.buffer.resize(kBufferSize);
  return true;
}

void DoOpenForReading(TextFile& f, std::string_view path) {
  if (DoOpen(f, path, O_RDONLY, false)) f.mode = FileMode::Input;
}

void DoCreate(TextFile& f, std::string_view path, int extraFlags) {
  if (DoOpen(f, path, O_WRONLY | O_CREAT | extraFlags, true)) f.mode = FileMode::Output;
}

void DoWrite(TextFile& f, std::string_view text);

// Where appending starts: the file's size once cut at the first byte 26 of its last 128 bytes,
// and whether its last line ends with a line end there. -1 after a failure.
struct AppendPoint {
  off_t end = -1;
  bool lineEnded = true;  // also for an empty file
};

// Cuts the file at the first byte 26 of its last 128 bytes and moves to its end. The two bytes
// before the tail are read too, to tell whether the text that stays ends its last line.
AppendPoint CutAtEndMark(int fd, std::string_view path) {
  const off_t size = fsys::Lseek(fd, 0, SEEK_END);
  if (size < 0) {
    RecordErrno(errno, false, path);
    return {};
  }
  constexpr off_t kBefore = 2;
  const off_t windowStart = std::max<off_t>(0, size - kAppendTail - kBefore);
  if (fsys::Lseek(fd, windowStart, SEEK_SET) < 0) {
    RecordErrno(errno, false, path);
    return {};
  }
  char window[kAppendTail + kBefore];
  std::size_t got = 0;
  while (got < sizeof window) {
    const ssize_t n = fsys::Read(fd, window + got, sizeof window - got);
    if (n < 0) {
      RecordErrno(errno, false, path);
      return {};
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Only the last 128 bytes are searched for the mark.
  const std::size_t tail =
      static_cast<std::size_t>(std::max<off_t>(0, size - kAppendTail) - windowStart);
  const std::size_t kept =
      tail + text::ReadableText(std::string_view(window + tail, got - tail)).size();
  if (kept < got && fsys::Ftruncate(fd, windowStart + static_cast<off_t>(kept)) != 0) {
    RecordErrno(errno, true, path);
    return {};
  }
  AppendPoint point;
  point.end = fsys::Lseek(fd, 0, SEEK_END);
  if (point.end < 0) RecordErrno(errno, false, path);
  // A CR ends a line by itself; an LF only behind its CR.
  const std::string_view text(window, kept);
  point.lineEnded = text.empty() || text.back() == '\r' ||
                    (text.size() >= 2 && text.substr(text.size() - 2) == text::kLineEnd);
  return point;
}

void DoOpenForAppending(TextFile& f, std::string_view path) {
  if (!DoOpen(f, path, O_RDWR, true)) return;
  const AppendPoint start = CutAtEndMark(f.fd, f.path);
  if (start.end < 0) {
    fsys::Close(f.fd);
    MarkClosed(f);
    return;
  }
  f.mode = FileMode::Output;
  f.appendStart = start.end;
  // A last line without its line end (a file edited by hand) is ended first, so that what is
  // appended starts a line of its own instead of running on from it. Cut back with the rest
  // when the appending fails.
  if (!start.lineEnded) DoWrite(f, text::kLineEnd);
}

// --- Reading ---

bool ReadyForReading(TextFile& f) {
  if (Recorded()) return false;
  if (f.mode == FileMode::Closed) {
    Record(io::kFileNotOpen, f.path);
    return false;
  }
  if (f.mode != FileMode::Input) {
    Record(io::kNotOpenForInput, f.path);
    return false;
  }
  return true;
}

// Makes the next readable byte available at f.pos; false at a byte 26, at the physical end or
// after a failed read. A buffer is searched for a byte 26 once, when it is read.
bool Fill(TextFile& f) {
  if (f.pos < f.textEnd) return true;
  if (f.markFound || f.physicalEnd) return false;
  // Nothing has been read since the file was opened while end is 0.
  const std::size_t want = f.end == 0 ? std::min(kFirstReadSize, f.buffer.size()) : f.buffer.size();
  const ssize_t n = fsys::Read(f.fd, f.buffer.data(), want);
  if (n < 0) {
    RecordErrno(errno, false, f.path);
    return false;
  }
  f.pos = 0;
  f.end = static_cast<std::size_t>(n);
  if (n == 0) f.physicalEnd = true;
  f.textEnd = text::ReadableText(std::string_view(f.buffer.data(), f.end)).size();
  f.markFound = f.textEnd < f.end;
  return f.textEnd > 0;
}

// Index of the first CR in f.buffer[f.pos, limit), or limit (limit <= f.textEnd).
std::size_t FindLineStop(const TextFile& f, std::size_t limit) {
  return text::LineTextEnd(std::string_view(f.buffer.data(), limit), f.pos);
}

// Past the CR that ends a line, and the LF behind it.
void PassLineEnd(TextFile& f) {
  ++f.pos;  // the CR
  if (Fill(f) && text::EndsAfterCr(f.buffer[f.pos])) ++f.pos;
}

std::string DoReadText(TextFile& f, std::size_t max) {
  std::string text;
  if (!ReadyForReading(f)) return text;
  while (text.size() < max && Fill(f)) {
    const std::size_t limit = f.pos + std::min(f.textEnd - f.pos, max - text.size());
    const std::size_t stop = FindLineStop(f, limit);
    text.append(f.buffer.data() + f.pos, stop - f.pos);
    f.pos = stop;
    if (stop < limit) break;  // the CR stays unread
  }
  return text;
}

void DoSkipLine(TextFile& f) {
  if (!ReadyForReading(f)) return;
  while (Fill(f)) {  // ends at a byte 26 too: nothing is read past it
    const std::size_t stop = FindLineStop(f, f.textEnd);
    f.pos = stop;
    if (stop == f.textEnd) continue;
    PassLineEnd(f);
    return;
  }
}

// ReadText then SkipLine, in one pass over the line.
std::string DoReadLine(TextFile& f, std::size_t max) {
  std::string text;
  if (!ReadyForReading(f)) return text;
  while (Fill(f)) {  // ends at a byte 26 too: nothing is read past it
    const std::size_t stop = FindLineStop(f, f.textEnd);
    if (text.size() < max) {
      text.append(f.buffer.data() + f.pos, std::min(stop - f.pos, max - text.size()));
    }
    f.pos = stop;
    if (stop == f.textEnd) continue;
    PassLineEnd(f);
    break;
  }
  return text;
}

bool DoAtEnd(TextFile& f) {
  if (!ReadyForReading(f)) return true;
  return !Fill(f);
}

char DoReadChar(TextFile& f) {
  if (!ReadyForReading(f) || !Fill(f)) return kEndOfText;
  return f.buffer[f.pos++];
}

std::string_view DoReadBlock(TextFile& f) {
  if (!ReadyForReading(f) || !Fill(f)) return {};
  const std::string_view block(f.buffer.data() + f.pos, f.textEnd - f.pos);
  f.pos = f.textEnd;
  return block;
}

// --- Writing ---

bool ReadyForWriting(TextFile& f) {
  if (Recorded()) return false;
  if (f.mode == FileMode::Closed) {
    Record(io::kFileNotOpen, f.path);
    return false;
  }
  if (f.mode != FileMode::Output) {
    Record(io::kNotOpenForOutput, f.path);
    return false;
  }
  return true;
}

void DoWrite(TextFile& f, std::string_view text) {
  if (!ReadyForWriting(f)) return;
  while (!text.empty()) {
    if (f.pos == f.buffer.size() && !Flush(f)) return;
    if (f.pos == 0 && text.size() >= f.buffer.size()) {  // a large piece goes out directly
      if (!WriteAll(f, text.data(), text.size())) RecordErrno(errno, true, f.path);
      return;
    }
    const std::size_t n = std::min(text.size(), f.buffer.size() - f.pos);
    std::memcpy(f.buffer.data() + f.pos, text.data(), n);
    f.pos += n;
    text.remove_prefix(n);
  }
}

}  // namespace

int io::CodeOfErrno(int err, bool writing) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case fsys::kNotRegularFile:
    case fsys::kSeveralLinks:
      return kAccessDenied;
    case EEXIST:
      return kFileExists;
    case EROFS:
      return kWriteProtected;
    default:
      return writing ? kDiskWriteError : kDiskReadError;
  }
}

int io::CodeOfRewriteFailure(const platform::RewriteFailure& failure) {
  using platform::RewriteStep;
  switch (failure.step) {
    case RewriteStep::Resolve:     // lstat, readlink
    case RewriteStep::OpenFolder:  // the folder, open for reading
    case RewriteStep::CloseFolder:
    case RewriteStep::ListFolder:
      return CodeOfErrno(failure.err, false);
    default:  // calls on the file being replaced, open for writing, or on the new file
      return CodeOfErrno(failure.err, true);
  }
}

TextFile::~TextFile() {
  CloseQuietly(*this);
}

void OpenForReading(TextFile& f, std::string_view path, Site site) {
  DoOpenForReading(f, path);
  StopIfRecorded(site);
}

void CreateForWriting(TextFile& f, std::string_view path, Site site) {
  DoCreate(f, path, O_TRUNC);
  StopIfRecorded(site);
}

void OpenForAppending(TextFile& f, std::string_view path, Site site) {
  DoOpenForAppending(f, path);
  StopIfRecorded(site);
}

void CloseFile(TextFile& f, Site site) {
  DoClose(f);
  StopIfRecorded(site);
}

int TryOpenForReading(TextFile& f, std::string_view path) {
  DoOpenForReading(f, path);
  return IoResult();
}

int TryCreateNew(TextFile& f, std::string_view path) {
  DoCreate(f, path, O_EXCL);
  return IoResult();
}

std::string ReadText(TextFile& f, std::size_t max, Site site) {
  std::string text = DoReadText(f, max);
  StopIfRecorded(site);
  return text;
}

void SkipLine(TextFile& f, Site site) {
  DoSkipLine(f);
  StopIfRecorded(site);
}

std::string ReadLineText(TextFile& f, std::size_t max, Site site) {
  std::string text = DoReadLine(f, max);
  StopIfRecorded(site);
  return text;
}

char ReadChar(TextFile& f, Site site) {
  const char c = DoReadChar(f);
  StopIfRecorded(site);
  return c;
}

bool AtEnd(TextFile& f, Site site) {
  const bool atEnd = DoAtEnd(f);
  StopIfRecorded(site);
  return atEnd;
}

std::string_view ReadBlock(TextFile& f, Site site) {
  const std::string_view block = DoReadBlock(f);
  StopIfRecorded(site);
  return block;
}

void SetReadPosition(TextFile& f, std::int64_t offset, Site site) {
  if (ReadyForReading(f)) {
    if (fsys::Lseek(f.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
      RecordErrno(errno, false, f.path);
    } else {
      ForgetInput(f);
    }
  }
  StopIfRecorded(site);
}

void WriteFileText(TextFile& f, std::string_view text, Site site) {
  DoWrite(f, text);
  StopIfRecorded(site);
}

void WriteFileLine(TextFile& f, std::string_view text, Site site) {
  DoWrite(f, text);
  DoWrite(f, text::kLineEnd);
  StopIfRecorded(site);
}

void FlushToDisk(TextFile& f, Site site) {
  if (ReadyForWriting(f) && Flush(f) && fsys::Fsync(f.fd) != 0) RecordErrno(errno, true, f.path);
  StopIfRecorded(site);
}

void RenameFile(std::string_view from, std::string_view to, Site site) {
  const std::string source(from);
  const std::string target(to);
  if (fsys::Rename(source.c_str(), target.c_str()) != 0) RecordErrno(errno, true, source);
  StopIfRecorded(site);
}

void RemoveFileQuietly(std::string_view path) {
  const std::string name(path);
  fsys::Unlink(name.c_str());
}

void StopIfRewriteFailed(int err, const platform::RewriteFailure& failure, Site site) {
  if (err == 0) return;
  RuntimeErrorStop(io::CodeOfRewriteFailure(failure), site, FileErrorLine(failure.path, err));
}

int IoResult() {
  const int code = recordedCode;
  Record(0, {});
  return code;
}

int PendingIoError() {
  return recordedCode;
}

}  // namespace qelm::console
