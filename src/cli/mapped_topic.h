// A topic file mapped into memory read only, for the commands that look at a file at once in
// parts on several threads (check, search); read whole where it cannot be mapped.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/whole_file.h"

namespace qelm::cli {

struct MappedTopic {
  int error = 0;  // 0, or why the file could not be opened or read
  platform::ReadOnlyFile file;
  void* mapping = MAP_FAILED;
  std::size_t size = 0;
  std::string read;           // the file's bytes, where it could not be mapped
  std::string_view bytes;     // the whole file
  std::string_view readable;  // its readable text, before the first byte 26

  MappedTopic() = default;
  MappedTopic(const MappedTopic&) = delete;
  MappedTopic& operator=(const MappedTopic&) = delete;
  ~MappedTopic();
};

// Opens and maps the file at path (an empty file is mapped as no bytes).
void MapTopic(const std::string& path, MappedTopic& topic);

}  // namespace qelm::cli
