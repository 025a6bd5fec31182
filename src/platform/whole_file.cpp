#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fsys.h"

namespace qelm::platform {

int ReadWholeFile(std::string_view path, std::string& bytes) {
  bytes.clear();
  const std::string name(path);
  // Non-blocking, so that opening a FIFO does not wait for its writer; a regular file reads the
  // same either way.
  const int fd = fsys::Open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  int code = 0;
  struct stat st {};
  if (fsys::Fstat(fd, &st) != 0) {
    code = errno;
  } else if (!S_ISREG(st.st_mode)) {
    code = S_ISDIR(st.st_mode) ? EISDIR : fsys::kNotRegularFile;
  } else {
    // One read of the size the file has, and one more that finds its end; a file that grows
    // meanwhile is read on in larger pieces.
    std::size_t size = 0;
    bytes.resize(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1);
    for (;;) {
      if (size == bytes.size()) bytes.resize(bytes.size() * 2);
      const ssize_t n = fsys::Read(fd, bytes.data() + size, bytes.size() - size);
      if (n < 0) code = errno;
      if (n <= 0) break;
      size += static_cast<std::size_t>(n);
    }
    bytes.resize(size);
  }
  fsys::Close(fd);
  if (code != 0) bytes.clear();
  return code;
}

}  // namespace qelm::platform
