#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/fsys.h"

namespace qelm::platform {

namespace {

constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

// Reads at most limit bytes of the file from where it stands (kWhole: all of it) into bytes.
int ReadUpTo(const ReadOnlyFile& file, std::size_t limit, std::string& bytes) {
  // One read of the size the file has, and one more that finds its end; a file that grows
  // meanwhile is read on in larger pieces.
  std::size_t size = 0;
  const auto expected = static_cast<std::size_t>(file.size);
  bytes.resize(limit == kWhole ? expected + 1 : std::min(limit, expected + 1));
  int code = 0;
  while (size < limit) {
    if (size == bytes.size()) bytes.resize(std::min(limit, bytes.size() * 2));
    const ssize_t n = fsys::Read(file.fd, bytes.data() + size, bytes.size() - size);
    if (n < 0) code = errno;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  bytes.resize(code == 0 ? size : 0);
  return code;
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
  if (fd >= 0) fsys::Close(fd);
}

int OpenReadOnly(std::string_view path, ReadOnlyFile& file) {
  if (file.fd >= 0) fsys::Close(file.fd);
  file.fd = -1;
  file.size = 0;
  const std::string name(path);
  // Non-blocking, so that opening a FIFO does not wait for its writer; a regular file reads the
  // same either way.
  const int fd = fsys::Open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st {};
  int code = 0;
  if (fsys::Fstat(fd, &st) != 0) {
    code = errno;
  } else if (!S_ISREG(st.st_mode)) {
    code = S_ISDIR(st.st_mode) ? EISDIR : fsys::kNotRegularFile;
  }
  if (code != 0) {
    fsys::Close(fd);
    return code;
  }
  file.fd = fd;
  file.size = static_cast<std::uint64_t>(st.st_size > 0 ? st.st_size : 0);
  return 0;
}

int ReadWholeFile(std::string_view path, std::string& bytes) {
  bytes.clear();
  ReadOnlyFile file;
  const int code = OpenReadOnly(path, file);
  return code != 0 ? code : ReadUpTo(file, kWhole, bytes);
}

int ReadExistingFile(std::string_view path, std::optional<std::string>& bytes) {
  bytes.reset();
  ReadOnlyFile file;
  int code = OpenReadOnly(path, file);
  if (code == ENOENT) return 0;
  std::string read;
  if (code == 0) code = ReadUpTo(file, kWhole, read);
  const int fd = file.fd;
  file.fd = -1;
  if (fd >= 0 && fsys::Close(fd) != 0 && code == 0) code = errno;
  if (code == 0) bytes = std::move(read);
  return code;
}

int ReadToEnd(int fd, std::string& bytes) {
  ReadOnlyFile file;  // for ReadUpTo; the descriptor is not its own to close
  file.fd = fd;
  struct stat st {};
  if (fsys::Fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    file.size = static_cast<std::uint64_t>(st.st_size);
  } else {
    file.size = 64 * 1024;
  }
  const int code = ReadUpTo(file, kWhole, bytes);
  file.fd = -1;
  return code;
}

int ReadFileStart(std::string_view path, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  ReadOnlyFile file;
  const int code = OpenReadOnly(path, file);
  return code != 0 ? code : ReadUpTo(file, maxBytes, bytes);
}

int ReadFilePartInto(const ReadOnlyFile& file, std::uint64_t offset, char* buffer, std::size_t size,
                     std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n =
        fsys::Pread(file.fd, buffer + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int ReadFilePart(const ReadOnlyFile& file, std::uint64_t offset, std::size_t size,
                 std::string& bytes) {
  bytes.resize(size);
  std::size_t got = 0;
  const int code = ReadFilePartInto(file, offset, bytes.data(), size, got);
  bytes.resize(code == 0 ? got : 0);
  return code;
}

int ReadFileInPieces(const ReadOnlyFile& file, std::size_t pieceSize, std::string& buffer,
                     const std::function<void(std::string_view)>& take) {
  for (std::uint64_t offset = 0;;) {
    if (const int code = ReadFilePart(file, offset, std::max<std::size_t>(pieceSize, 1), buffer);
        code != 0) {
      return code;
    }
    if (buffer.empty()) return 0;
    take(buffer);
    offset += buffer.size();
  }
}

}  // namespace qelm::platform
