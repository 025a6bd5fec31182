#include "bank/scratch_file.h"

#include <cstring>

#include "bank/history.h"
#include "bank/topic_format.h"

namespace qelm::bank {

namespace {

using platform::Rewrite;

constexpr mode_t kPermissionBits = 0777;

bool Dropped(const LineCopy& c, std::int64_t line) {
  return line >= c.dropFrom && line < c.dropTo;
}

constexpr auto kAround = static_cast<std::int64_t>(kLinesPerRecord);

// Where a line's bytes go besides the copies: 0 nowhere, else the part of the capture.
std::string* CapturedPart(const LineCopy& c, std::int64_t line) {
  if (c.captured == nullptr) return nullptr;
  if (Dropped(c, line)) return &c.captured->dropped;
  if (line >= 1 && line < c.dropFrom && line >= c.dropFrom - kAround) return &c.captured->before;
  if (line >= c.dropTo && line < c.dropTo + kAround) return &c.captured->after;
  return nullptr;
}

// Whether lines a and b may go out in one piece.
bool SameCourse(const LineCopy& c, std::int64_t a, std::int64_t b) {
  return Dropped(c, a) == Dropped(c, b) && CapturedPart(c, a) == CapturedPart(c, b);
}

int Failed(LineCopy& c, Rewrite& r, int err) {
  c.failed = &r;
  return err;
}

// Bytes of the current line (its line end included).
int Emit(LineCopy& c, std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (const int err = platform::WriteRewrite(c.scratch, bytes)) return Failed(c, c.scratch, err);
  c.copied += static_cast<std::int64_t>(bytes.size());
  if (std::string* part = CapturedPart(c, c.line)) part->append(bytes);
  if (c.rewrite != nullptr && !Dropped(c, c.line)) {
    if (const int err = platform::WriteRewrite(*c.rewrite, bytes)) {
      return Failed(c, *c.rewrite, err);
    }
    c.rewritten += static_cast<std::int64_t>(bytes.size());
    if (c.rewriteHash != nullptr) c.rewriteHash->Add(bytes);
  }
  return 0;
}

// Every line before the next one has been emitted whole when this is called.
void NextLine(LineCopy& c) {
  ++c.line;
  if (c.line == c.dropFrom) c.resumeAt = c.rewritten;
  c.lineOpen = false;
  c.afterCr = false;
}

}  // namespace

int BeginScratchFile(Rewrite& scratch, mode_t topicMode) {
  return platform::BeginNewFile(scratch, kScratchFile, topicMode & kPermissionBits,
                                platform::Durability::Unsynced);
}

int CopyLines(LineCopy& c, std::string_view block) {
  if (c.failed != nullptr) return c.failed->failure.err;
  if (block.empty()) return 0;
  std::size_t written = 0;  // block[0, written) has gone out
  std::size_t seen = 0;     // block[0, seen) has been looked at
  if (c.afterCr) {
    if (block.front() == '\n') {
      if (const int err = Emit(c, block.substr(0, 1))) return err;
      written = seen = 1;
    } else if (const int err = Emit(c, "\n")) {
      return err;
    }
    NextLine(c);
  }
  while (seen < block.size()) {
    const void* cr = std::memchr(block.data() + seen, '\r', block.size() - seen);
    if (cr == nullptr) {
      c.lineOpen = true;
      break;
    }
    std::size_t end = static_cast<std::size_t>(static_cast<const char*>(cr) - block.data()) + 1;
    if (end == block.size()) {  // whether an LF follows, the next block tells
      c.afterCr = true;
      break;
    }
    if (block[end] == '\n') {
      ++end;
    } else {
      if (const int err = Emit(c, block.substr(written, end - written))) return err;
      written = end;
      if (const int err = Emit(c, "\n")) return err;
    }
    // Everything written at once belongs to lines that all go to the rewrite, or all not.
    if (!SameCourse(c, c.line, c.line + 1)) {
      if (const int err = Emit(c, block.substr(written, end - written))) return err;
      written = end;
    }
    NextLine(c);
    seen = end;
  }
  return Emit(c, block.substr(written));
}

int FinishLineCopy(LineCopy& c) {
  if (c.failed != nullptr) return c.failed->failure.err;
  if (c.afterCr) {
    if (const int err = Emit(c, "\n")) return err;
    NextLine(c);
  } else if (c.lineOpen || c.line == 0) {
    if (const int err = Emit(c, "\r\n")) return err;
    NextLine(c);
  }
  return 0;
}

int CopyToScratch(Rewrite& scratch, std::string_view readable) {
  LineCopy copy{scratch};
  if (const int err = CopyLines(copy, readable)) return err;
  return FinishLineCopy(copy);
}

}  // namespace qelm::bank
