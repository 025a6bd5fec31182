/*
 * Collects output in a buffer and writes it to a descriptor, or appends it straight to a string.
 * The first write error is kept in errno_ and turns later writes into no-ops, so callers can print
 * freely and check once, after Flush.
 */
#include "toolkit/output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace qelm::toolkit {

namespace {
constexpr std::size_t kBufferLimit = 64 * 1024;
}  // namespace

Output::Output(int fd, bool lineBuffered) : fd_(fd) {
  terminal_ = isatty(fd) != 0;
  lineBuffered_ = lineBuffered || terminal_;
  winsize ws{};
  if (terminal_ && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) columns_ = ws.ws_col;
}

Output::Output(std::string& sink, bool terminal, int columns)
    : sink_(&sink), terminal_(terminal), columns_(columns) {}

Output::~Output() {
  // The result is lost here; to learn of a failure in the last bytes, call Flush before
  // destruction.
  Flush();
}

void Output::Write(std::string_view bytes) {
  if (errno_ != 0) return;
  if (sink_ != nullptr) {
    sink_->append(bytes);
    return;
  }
  if (bytes.size() >= kBufferLimit) {
    // A large piece goes out directly, behind what is buffered, rather than through the buffer.
    Flush();
    WriteOut(bytes);
    return;
  }
  buffer_.append(bytes);
  // Only a piece that ends in a line feed triggers the line flush, not one with a line feed
  // inside.
  if (buffer_.size() >= kBufferLimit || (lineBuffered_ && !bytes.empty() && bytes.back() == '\n')) {
    Flush();
  }
}

Output& Output::operator<<(long long n) {
  Write(std::to_string(n));
  return *this;
}

void Output::WriteOut(std::string_view bytes) {
  std::size_t done = 0;
  while (errno_ == 0 && done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that returns 0 sets no errno, so EIO stands in and the loop ends.
      errno_ = n < 0 ? errno : EIO;
    }
  }
}

bool Output::Flush() {
  WriteOut(buffer_);
  buffer_.clear();
  return errno_ == 0;
}

}  // namespace qelm::toolkit
