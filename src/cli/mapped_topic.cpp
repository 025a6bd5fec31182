#include "cli/mapped_topic.h"

namespace qelm::cli {

MappedTopic::~MappedTopic() {
  if (mapping != MAP_FAILED) munmap(mapping, size);
}

void MapTopic(const std::string& path, MappedTopic& topic) {
  topic.bytes = topic.read;  // no bytes, until there are some
  topic.error = platform::OpenReadOnly(path, topic.file);
  if (topic.error != 0 || topic.file.size == 0) return;
  topic.size = static_cast<std::size_t>(topic.file.size);
  topic.mapping = mmap(nullptr, topic.size, PROT_READ, MAP_PRIVATE, topic.file.fd, 0);
  if (topic.mapping == MAP_FAILED) {
    topic.error = platform::ReadWholeFile(path, topic.read);
    topic.bytes = topic.read;
  } else {
    topic.bytes = std::string_view(static_cast<const char*>(topic.mapping), topic.size);
  }
}

}  // namespace qelm::cli
