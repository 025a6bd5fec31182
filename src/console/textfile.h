// Text files as every screen uses them: code page 866 lines ended by CR LF, read by the rules of
// platform/text_lines.h (a line ends before its CR, which takes one LF behind it; a byte 26 ends
// the file; a line read into a string keeps at most 255 characters).
//
// Every open takes only a regular file (or a symbolic link to one) and never waits: a directory,
// FIFO, socket or device at the name is refused as access denied (code 5).
//
// A failed operation records its error code, with the file and the system's reason. While one
// is recorded, reading and writing do nothing; opening and closing still run, a new failure
// replacing the code. After every operation below except the Try... ones, a recorded code stops
// the program through RuntimeErrorStop with the caller's place, and a line on standard error
// names the file and the reason. The Try... operations look at the failure themselves: they
// return the code (0 for success) and clear it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/stop.h"
#include "platform/rewrite.h"
#include "platform/text_lines.h"

namespace qelm::console {

// Error codes, also the exit status of the stop.
namespace io {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kFileExists = 80;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kNotOpenForInput = 104;
inline constexpr int kNotOpenForOutput = 105;
inline constexpr int kWriteProtected = 150;
// The code of an errno (or of a refusal of platform/fsys: access denied).
int CodeOfErrno(int err, bool writing);
// The code of a failed step of a rewrite: what CodeOfErrno gives for the call of that step.
int CodeOfRewriteFailure(const platform::RewriteFailure& failure);
}  // namespace io

inline constexpr std::size_t kMaxLineText = text::kMaxLineText;

enum class FileMode : std::uint8_t { Closed, Input, Output };

// An open text file. Closed without a check when it goes out of scope (a stop unwinding): output
// still waiting in its buffer is written out first as far as it goes, so that a stop caused
// elsewhere loses nothing already written; failures are ignored there and nothing is recorded.
// Output whose write failed has been given up already and is not written again.
struct TextFile {
  int fd = -1;
  FileMode mode = FileMode::Closed;
  std::string path;  // as last opened, for the messages
  std::vector<char> buffer;
  std::size_t pos = 0;         // input: next byte in buffer; output: bytes waiting in buffer
  std::size_t end = 0;         // input: bytes in buffer
  std::size_t textEnd = 0;     // input: end of the readable bytes in buffer (a byte 26 or end)
  bool markFound = false;      // input: buffer[textEnd] is a byte 26: nothing more is read
  bool physicalEnd = false;    // input: the last read returned nothing more
  long long appendStart = -1;  // output opened for appending: the file's size before it
  bool outputLost = false;     // output: a write failed, what it held is given up

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();
};

// --- Opening and closing ---
void OpenForReading(TextFile& f, std::string_view path, Site site = Site::current());
void CreateForWriting(TextFile& f, std::string_view path,
                      Site site = Site::current());  // create or truncate
// Opens an existing file for writing at its end; a byte 26 within its last 128 bytes first
// cuts the file at the first such byte, and a last line without its line end gets one, so that
// the text appended starts a line of its own. When a write fails, closing the file cuts it back to
// where the appending began: no part of the appended text stays, so the file never ends in a
// cut line that the next text appended would run on from.
void OpenForAppending(TextFile& f, std::string_view path, Site site = Site::current());
void CloseFile(TextFile& f, Site site = Site::current());
int TryOpenForReading(TextFile& f, std::string_view path);
// Creates a file that must not exist yet (io::kFileExists when it does).
int TryCreateNew(TextFile& f, std::string_view path);

// --- Reading ---
// At most max characters of the current line, staying on the line.
std::string ReadText(TextFile& f, std::size_t max, Site site = Site::current());
// Skips the rest of the current line and its line end.
void SkipLine(TextFile& f, Site site = Site::current());
// ReadText, then SkipLine.
std::string ReadLineText(TextFile& f, std::size_t max = kMaxLineText, Site site = Site::current());
// The next byte, CR and LF included; 26 at the end of the file.
char ReadChar(TextFile& f, Site site = Site::current());
// True when the next byte is 26 or no byte is left.
bool AtEnd(TextFile& f, Site site = Site::current());
// The bytes from the reading position on, CR and LF included, as many as are buffered (at least
// one while the file is not at its end) and none from a byte 26 on; the position moves past
// them. Empty once the file is at its end. The view is valid until the next operation on f.
std::string_view ReadBlock(TextFile& f, Site site = Site::current());

// Moves the reading position to a byte offset from the file's start.
void SetReadPosition(TextFile& f, std::int64_t offset, Site site = Site::current());

// --- Writing ---
void WriteFileText(TextFile& f, std::string_view text, Site site = Site::current());
void WriteFileLine(TextFile& f, std::string_view text, Site site = Site::current());  // text, CR LF
// Writes out what is buffered and waits until the file's data is on the disk.
void FlushToDisk(TextFile& f, Site site = Site::current());

// --- Whole files ---
void RenameFile(std::string_view from, std::string_view to, Site site = Site::current());
void RemoveFileQuietly(std::string_view path);  // no error recorded

// --- Rewrites (platform/rewrite.h) ---
// A failed rewrite stops the program like a failed file operation: the code of the failed step,
// the file it worked on and the reason. Nothing happens when err is 0.
void StopIfRewriteFailed(int err, const platform::RewriteFailure& failure,
                         Site site = Site::current());

// --- The recorded code ---
int IoResult();        // the recorded code, cleared
int PendingIoError();  // the recorded code, kept

}  // namespace qelm::console
