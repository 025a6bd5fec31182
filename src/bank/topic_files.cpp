#include "bank/topic_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "console/stop.h"
#include "console/textfile.h"
#include "platform/fsys.h"

namespace qelm::bank {

namespace fsys = platform::fsys;
using console::TextFile;

namespace {

// What a topic file's reader takes of a line.
constexpr std::size_t kMaxNameLength = console::kMaxLineText;

bool EndsWith(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Ordinary files and directories are reported. An entry whose kind the listing does not tell
// is looked up; one that cannot be looked up is reported, so that opening it shows the failure.
bool IsReportedKind(const std::string& directory, const dirent& entry) {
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

std::string TopicPath(std::string_view fileName) {
  std::string path(kTopicDirectory);
  path += '/';
  path += fileName;
  return path;
}

TopicCatalogue& Catalogue() {
  static TopicCatalogue catalogue;
  return catalogue;
}

// --- The directory listing ---

int ListTopicEntries(std::vector<std::string>& names) {
  names.clear();
  const std::string directory(kTopicDirectory);
  // Closes the directory if something throws on the way; the close at the end is looked at.
  struct OpenDirectory {
    DIR* dir;
    ~OpenDirectory() {
      if (dir != nullptr) fsys::CloseDir(dir);
    }
  } open{fsys::OpenDir(directory.c_str())};
  if (open.dir == nullptr) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  while (const dirent* entry = fsys::ReadDir(open.dir)) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.' || !EndsWith(name, kTopicExtension)) continue;
    if (IsReportedKind(directory, *entry)) names.emplace_back(name);
  }
  int error = errno;  // 0 at the end of the listing
  DIR* dir = open.dir;
  open.dir = nullptr;
  if (fsys::CloseDir(dir) != 0 && error == 0) error = errno;
  if (error != 0) {
    names.clear();
    return error;
  }
  // std::string compares its bytes as unsigned char, whatever the locale.
  std::sort(names.begin(), names.end());
  return 0;
}

// --- The catalogue ---

bool LoadTopicCatalogue() {
  TopicCatalogue& catalogue = Catalogue();
  catalogue = TopicCatalogue{};

  std::vector<std::string> names;
  if (const int error = ListTopicEntries(names); error != 0) {
    console::RuntimeErrorStop(console::io::CodeOfErrno(error, false), console::Site::current());
  }
  catalogue.EntryCount = static_cast<int>(names.size());
  for (std::size_t k = 0; k < names.size() && k < kMaxTopics; ++k) ReadTopicHeader(names[k]);
  return catalogue.TopicCount > 0;
}

void ReadTopicHeader(std::string_view fileName) {
  TopicCatalogue& catalogue = Catalogue();
  TextFile f;
  console::OpenForReading(f, TopicPath(fileName));
  const std::string prefix = console::ReadText(f, kTopicHeaderPrefix.size());
  if (prefix == kTopicHeaderPrefix && catalogue.TopicCount < kMaxTopics) {
    ++catalogue.TopicCount;
    catalogue.TopicNames[catalogue.TopicCount] = console::ReadText(f, kMaxNameLength);
    catalogue.TopicFiles[catalogue.TopicCount] = fileName;
  }
  console::CloseFile(f);
}

// --- Writing topic files ---

bool CreateTopicFile(std::string_view fileName, std::string_view topicName, int* errorCode) {
  const std::string path = TopicPath(fileName);
  TextFile f;
  const int code = console::TryCreateNew(f, path);
  if (errorCode != nullptr) *errorCode = code;
  if (code != 0) return false;
  // A stop while the header goes out takes the new file away again, rather than leave a topic
  // with a cut name, or a cut header that is no topic, behind.
  struct RemoveUnlessDone {
    const std::string& path;
    bool done = false;
    ~RemoveUnlessDone() {
      if (!done) console::RemoveFileQuietly(path);
    }
  } guard{path};
  std::string header(kTopicHeaderPrefix);
  header += topicName;
  console::WriteFileLine(f, header);
  console::CloseFile(f);
  guard.done = true;
  return true;
}

void AppendQuestionRecord(std::string_view fileName, std::string_view question,
                          std::string_view answer, std::string_view extraAnswers) {
  TextFile f;
  console::OpenForAppending(f, TopicPath(fileName));
  console::WriteFileLine(f, kQuestionMarker);
  console::WriteFileLine(f, question);
  std::string answers(answer);
  answers += ';';
  answers += extraAnswers;
  console::WriteFileLine(f, answers);
  console::CloseFile(f);
}

}  // namespace qelm::bank
