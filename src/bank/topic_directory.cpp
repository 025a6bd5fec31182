#include "bank/topic_directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/fsys.h"

namespace qelm::bank {

namespace fsys = platform::fsys;

namespace {

constexpr std::string_view kExtension = ".tem";

bool IsListedName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.size() >= kExtension.size() &&
         name.substr(name.size() - kExtension.size()) == kExtension;
}

bool IsListedKind(const std::string& directory, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
    case DT_DIR:
      return true;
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

int ListTopicEntries(std::string_view directory, std::vector<std::string>& names) {
  names.clear();
  const std::string dirName(directory);
  DIR* dir = fsys::OpenDir(dirName.c_str());
  if (dir == nullptr) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  int code = 0;
  for (;;) {
    const dirent* entry = fsys::ReadDir(dir);
    if (entry == nullptr) {
      code = errno;
      break;
    }
    if (IsListedName(entry->d_name) && IsListedKind(dirName, *entry))
      names.push_back(entry->d_name);
  }
  if (fsys::CloseDir(dir) != 0 && code == 0) code = errno;
  if (code != 0) {
    names.clear();
    return code;
  }
  std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned char
  return 0;
}

}  // namespace qelm::bank
