// Reading a file of the bank for the tools, which look at a file at once rather than line by line
// on a screen: whole, or from start to end in pieces, or in parts in any order (from several
// threads). Nothing here stops the program: failures come back as codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qelm::platform {

// Reads the file at path whole into bytes (a symbolic link to a regular file is followed).
// Returns 0, an errno (EISDIR for a directory), or fsys::kNotRegularFile: anything but a regular
// file is refused without blocking (a FIFO with no writer would wait for one). bytes is empty
// after a failure. fsys::ErrorText tells the reason in words.
int ReadWholeFile(std::string_view path, std::string& bytes);

// The same for a file that need not exist: bytes is nothing then (and 0 is returned). A close
// that fails is a failure too.
int ReadExistingFile(std::string_view path, std::optional<std::string>& bytes);

// Reads what an open descriptor gives until its end (standard input: a pipe, a terminal, a file)
// into bytes: 0 or an errno (bytes is empty then).
int ReadToEnd(int fd, std::string& bytes);

// Reads at most maxBytes from the start of the file at path (fewer when it is shorter), with the
// refusals of ReadWholeFile.
int ReadFileStart(std::string_view path, std::size_t maxBytes, std::string& bytes);

// A regular file open for reading, whose parts may be read in any order, from several threads
// at once. Closed when it goes.
struct ReadOnlyFile {
  int fd = -1;
  std::uint64_t size = 0;  // when it was opened

  ReadOnlyFile() = default;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();
};

// Opens the file at path, with the refusals of ReadWholeFile.
int OpenReadOnly(std::string_view path, ReadOnlyFile& file);
// Reads size bytes at offset into bytes (fewer at the end of the file): 0 or an errno.
int ReadFilePart(const ReadOnlyFile& file, std::uint64_t offset, std::size_t size,
                 std::string& bytes);
// The same into a buffer of at least size bytes; got receives how many were read.
int ReadFilePartInto(const ReadOnlyFile& file, std::uint64_t offset, char* buffer, std::size_t size,
                     std::size_t& got);
// Reads the file from its start to its end, at most pieceSize bytes at a time into buffer (which
// keeps its capacity, for the next file), and hands each piece to take: a large file goes
// through a small buffer. It may be read again so.
int ReadFileInPieces(const ReadOnlyFile& file, std::size_t pieceSize, std::string& buffer,
                     const std::function<void(std::string_view)>& take);

}  // namespace qelm::platform
