#include "bank/topic_files.h"

#include <sys/stat.h>

#include <cerrno>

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
bool IsReportedKind(const DirectoryListing& listing, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
    case DT_DIR:
      return true;
    case DT_UNKNOWN:
    case DT_LNK: {
      const std::string path = listing.directory + "/" + entry.d_name;
      struct stat st {};
      if (fsys::Stat(path.c_str(), &st) != 0) return true;
      return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    }
    default:
      return false;
  }
}

}  // namespace

TopicCatalogue& Catalogue() {
  static TopicCatalogue catalogue;
  return catalogue;
}

// --- The directory listing ---

DirectoryListing::~DirectoryListing() {
  // Only a stop unwinding leaves a listing open: nothing more is looked at then.
  if (dir != nullptr) fsys::CloseDir(dir);
}

void StartListing(DirectoryListing& listing, std::string_view directory, std::string_view extension,
                  console::Site site) {
  EndListing(listing, site);
  listing.directory = directory;
  listing.extension = extension;
  listing.dir = fsys::OpenDir(listing.directory.c_str());
  if (listing.dir == nullptr && errno != ENOENT && errno != ENOTDIR) {
    console::RuntimeErrorStop(console::io::CodeOfErrno(errno, false), site);
  }
}

bool NextListedEntry(DirectoryListing& listing, std::string& name, console::Site site) {
  while (listing.dir != nullptr) {
    const dirent* entry = fsys::ReadDir(listing.dir);
    if (entry == nullptr) {
      if (errno != 0) console::RuntimeErrorStop(console::io::CodeOfErrno(errno, false), site);
      break;
    }
    const std::string_view entryName = entry->d_name;
    if (entryName.empty() || entryName.front() == '.') continue;
    if (!EndsWith(entryName, listing.extension)) continue;
    if (!IsReportedKind(listing, *entry)) continue;
    name = entryName;
    return true;
  }
  EndListing(listing, site);
  return false;
}

void EndListing(DirectoryListing& listing, console::Site site) {
  if (listing.dir == nullptr) return;
  DIR* dir = listing.dir;
  listing.dir = nullptr;
  if (fsys::CloseDir(dir) != 0) {
    console::RuntimeErrorStop(console::io::CodeOfErrno(errno, false), site);
  }
}

// --- The catalogue ---

bool LoadTopicCatalogue() {
  TopicCatalogue& catalogue = Catalogue();
  catalogue = TopicCatalogue{};

  DirectoryListing listing;
  StartListing(listing, kTopicDirectory, kTopicExtension);
  std::string name;
  for (int examined = 0; examined < kMaxTopics && NextListedEntry(listing, name); ++examined) {
    ReadTopicHeader(name);
  }
  EndListing(listing);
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
  console::WriteFileLine(f, HeaderLine(topicName));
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
  console::WriteFileLine(f, AnswersLine(answer, extraAnswers));
  console::CloseFile(f);
}

}  // namespace qelm::bank
