/*
 * Lists a directory's topic files in byte order, reads the start of each to tell topics from other
 * entries, and hands out the screen numbers. Listing, reading and numbering run in that order,
 * since a number depends on an entry's place and on its topic flag. The functions for new topics
 * find places by binary search, so they need entries still sorted by file name. Inserting an entry
 * shifts those behind it, so numbering is then done again from the start.
 */
#include "bank/topic_directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "bank/topic_format.h"
#include "platform/fsys.h"
#include "platform/whole_file.h"

namespace qelm::bank {

namespace fsys = platform::fsys;

namespace {

constexpr std::string_view kExtension = ".tem";

bool IsListedName(std::string_view name) {
  // The size test must precede the substr below: for a name shorter than the extension the
  // unsigned subtraction would wrap and substr would throw.
  return !name.empty() && name.front() != '.' && name.size() >= kExtension.size() &&
         name.substr(name.size() - kExtension.size()) == kExtension;
}

bool IsListedKind(const std::string& directory, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
    case DT_DIR:
      return true;
    // The directory entry alone does not settle these two kinds, so stat, which follows links,
    // decides.
    case DT_UNKNOWN:
    case DT_LNK: {
      const std::string path = directory + "/" + entry.d_name;
      struct stat st {};
      if (fsys::Stat(path.c_str(), &st) != 0) return true;
      return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    }
    default:
      return false;
  }
}

}  // namespace

std::string NumberedTopicFileName(int number) {
  return std::to_string(number) + std::string(kTopicExtension);
}

std::string TopicPath(std::string_view fileName) {
  std::string path(kTopicDirectory);
  path += '/';
  path += fileName;
  return path;
}

int ListTopicEntries(std::string_view directory, std::vector<std::string>& names) {
  names.clear();
  const std::string dirName(directory);
  DIR* dir = fsys::OpenDir(dirName.c_str());
  if (dir == nullptr) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  int code = 0;
  for (;;) {
    const dirent* entry = fsys::ReadDir(dir);
    // A null entry means either the end or a failure; errno tells them apart, and 0 is taken as
    // the plain end.
    if (entry == nullptr) {
      code = errno;
      break;
    }
    if (IsListedName(entry->d_name) && IsListedKind(dirName, *entry))
      names.push_back(entry->d_name);
  }
  // A close failure is reported only when reading went well, so the first error is kept.
  if (fsys::CloseDir(dir) != 0 && code == 0) code = errno;
  if (code != 0) {
    names.clear();
    return code;
  }
  std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned char
  return 0;
}

void NumberTopics(std::vector<CatalogueEntry>& entries) {
  int count = 0;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    CatalogueEntry& entry = entries[k];
    entry.examined = k < static_cast<std::size_t>(kMaxTopics);
    // The count rises only for an examined topic: topic, non-topic, topic get 1, 0, 2.
    entry.number = entry.examined && entry.topic ? ++count : 0;
  }
}

int ReadTopicDirectory(std::vector<CatalogueEntry>& entries, std::string_view directory) {
  entries.clear();
  std::vector<std::string> names;
  if (const int code = ListTopicEntries(directory, names); code != 0) return code;
  std::string start;
  for (std::string& name : names) {
    CatalogueEntry entry;
    std::string path(directory);
    path += '/';
    path += name;
    entry.error = platform::ReadFileStart(path, kHeaderReadBytes, start);
    if (entry.error == 0) {
      if (const std::optional<std::string_view> topicName = CatalogueTopicName(start)) {
        entry.topic = true;
        // Copied here because the view comes from start, which the next file's read reuses.
        entry.name = *topicName;
      }
    }
    entry.file = std::move(name);
    entries.push_back(std::move(entry));
  }
  NumberTopics(entries);
  return 0;
}

const CatalogueEntry* FindNumberedTopic(const std::vector<CatalogueEntry>& entries, int number) {
  for (const CatalogueEntry& entry : entries) {
    // Unlisted entries all carry 0, so asking for 0 must match none of them.
    if (number > 0 && entry.number == number) return &entry;
  }
  return nullptr;
}

int NumberedTopicCount(const std::vector<CatalogueEntry>& entries) {
  int count = 0;
  // Numbers rise along the list, so the last positive one is the count.
  for (const CatalogueEntry& entry : entries) count = entry.number > 0 ? entry.number : count;
  return count;
}

namespace {

std::vector<CatalogueEntry>::const_iterator PlaceOf(const std::vector<CatalogueEntry>& entries,
                                                    std::string_view fileName) {
  return std::lower_bound(
      entries.begin(), entries.end(), fileName,
      [](const CatalogueEntry& e, std::string_view name) { return e.file < name; });
}

}  // namespace

bool ListsNewTopic(const std::vector<CatalogueEntry>& entries, std::string_view fileName) {
  constexpr auto kExamined = static_cast<std::size_t>(kMaxTopics);
  if (static_cast<std::size_t>(PlaceOf(entries, fileName) - entries.begin()) >= kExamined) {
    return false;
  }
  // With 16 entries or more, an insertion at place 3 moves entries[15] to place 16, out of the
  // examined range; that is allowed only if it is no topic.
  return entries.size() < kExamined || !entries[kExamined - 1].topic;
}

std::vector<int> NewTopicNumbers(const std::vector<CatalogueEntry>& entries) {
  std::vector<int> numbers;
  for (int k = kFirstTopicNumber; k <= kLastTopicNumber; ++k) {
    const std::string name = NumberedTopicFileName(k);
    const auto at = PlaceOf(entries, name);
    if ((at == entries.end() || at->file != name) && ListsNewTopic(entries, name)) {
      numbers.push_back(k);
    }
  }
  return numbers;
}

void AddNewTopicEntry(std::vector<CatalogueEntry>& entries, std::string fileName) {
  CatalogueEntry entry;
  entry.topic = true;
  // The place is found before fileName is moved from.
  const auto at = entries.begin() + (PlaceOf(entries, fileName) - entries.begin());
  entry.file = std::move(fileName);
  entries.insert(at, std::move(entry));
  NumberTopics(entries);
}

}  // namespace qelm::bank
