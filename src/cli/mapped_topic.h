// A topic file mapped into memory read only, for the commands that look at a file at once in
// parts on several threads (check, search); read whole where it cannot be mapped.
//
// The bank's own writers replace a topic whole, but a writer that takes no lock may cut the file
// short in place while it is mapped, and reading the pages past its new end would end the program
// with SIGBUS. Such a read gets zero bytes instead (those pages are mapped anew, empty), and the
// mapping is marked cut: the command then takes nothing of the file and names it (WasCut).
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
  int slot = -1;              // its place among the mappings the SIGBUS handler knows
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

// Whether the file was cut short while it was mapped: what was read of it is not its content.
bool WasCut(const MappedTopic& topic);

}  // namespace qelm::cli
