// The scratch file "Mirzot": the topic as it was before its last deletion or edit, copied line by
// line. The delete screen and the edit command make it the same way, through this one place.
// Nothing here stops the program: failures come back as errnos, with the failed rewrite's
// record telling the step and the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rewrite.h"

namespace qelm::bank {

namespace history {
class Hasher;
}

// In the current directory, beside tems/, not in it.
inline constexpr std::string_view kScratchFile = "Mirzot";

// Starts making the scratch file anew (platform::BeginNewFile): never through whatever stands
// at its name, with the permission bits of the topic it copies (topicMode, as BeginRewrite of
// the topic gives it; the set-ID and sticky bits are left out). Not flushed to the disk at its
// commit: the topic's own rewrite, which follows it, is.
int BeginScratchFile(platform::Rewrite& scratch, mode_t topicMode);

// A line-by-line copy of a topic's readable text, fed a block of bytes at a time: the scratch
// file receives every line; the topic's rewrite, when there is one, every line but those from
// dropFrom to dropTo - 1 (counted from 0, the header line). A line ends at its CR and takes one
// LF directly behind it; every line is written followed by CR LF, so a CR without its LF gains
// one, and a last line without a line end gets one. A text with no byte at all gives one empty
// line. Runs of bytes that need no change go out as they are.
struct LineCopy {
  platform::Rewrite& scratch;
  platform::Rewrite* rewrite = nullptr;  // none: the scratch copy alone
  std::int64_t dropFrom = -1;
  std::int64_t dropTo = -1;
  std::int64_t line = 0;                // the line being copied; once finished, the number of lines
  bool lineOpen = false;                // some of its text is written, its end is not
  bool afterCr = false;                 // its CR is written; an LF that belongs to it may come next
  std::int64_t rewritten = 0;           // bytes given to the rewrite
  std::int64_t resumeAt = -1;           // where line dropFrom starts in the rewrite, once known
  platform::Rewrite* failed = nullptr;  // the file whose write failed, after a failure

  // For the history: the bytes given to the scratch copy, the hash of those given to the
  // rewrite, and, when captured is given, the lines dropped and up to kLinesPerRecord lines on
  // either side of them (not before line 1), as the scratch copy receives them.
  std::int64_t copied = 0;
  history::Hasher* rewriteHash = nullptr;
  struct Captured {
    std::string before, dropped, after;
  };
  Captured* captured = nullptr;
};

// The next block of the readable text (it holds no byte 26). Returns 0, or the errno of the first
// failed write; nothing more is written after a failure.
int CopyLines(LineCopy& copy, std::string_view block);
// The end of the readable text.
int FinishLineCopy(LineCopy& copy);

// Whether a finished copy dropped any line: the text reached line dropFrom.
inline bool DroppedAnyLine(const LineCopy& copy) {
  return copy.dropFrom >= 0 && copy.line > copy.dropFrom;
}

// The scratch copy of a whole readable text: CopyLines and FinishLineCopy.
int CopyToScratch(platform::Rewrite& scratch, std::string_view readable);

}  // namespace qelm::bank
