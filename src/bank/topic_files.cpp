#include "bank/topic_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "bank/history.h"
#include "bank/topic_directory.h"
#include "bank/write_lock.h"
#include "console/stop.h"
#include "console/textfile.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"

namespace qelm::bank {

namespace fsys = platform::fsys;

using console::TextFile;

namespace {

// What a topic file's reader takes of a line.
constexpr std::size_t kMaxNameLength = console::kMaxLineText;

// --- The history's records of the screens' writes ---

// A file read whole for the history, stopping the program when it cannot be read; nothing for
// a file that does not exist.
std::optional<std::string> ReadForHistory(const std::string& path) {
  std::optional<std::string> bytes;
  const int err = platform::ReadExistingFile(path, bytes);
  console::StopIfRewriteFailed(err,
                               platform::RewriteFailure{err, platform::RewriteStep::Resolve, path});
  return bytes;
}

// What appending text to a file's bytes leaves, as the text files append: a byte 26 within the
// last kAppendTail bytes cuts the file there, and a last line without its line end gets one.
std::string Appended(std::string bytes, std::string_view text) {
  const std::size_t tailStart =
      bytes.size() > text::kAppendTail ? bytes.size() - text::kAppendTail : 0;
  const std::size_t mark = bytes.find(text::kEndOfText, tailStart);
  if (mark != std::string::npos) bytes.resize(mark);
  if (!bytes.empty() && !bytes.ends_with('\r') && !bytes.ends_with(text::kLineEnd)) {
    bytes += text::kLineEnd;
  }
  bytes += text;
  return bytes;
}

long long RecordForScreen(std::string_view by, history::Summary summary, const std::string& path,
                          const std::optional<std::string>& before,
                          const std::optional<std::string>& after) {
  platform::RewriteFailure failure;
  long long number = 0;
  const int err =
      history::RecordFile(by, std::move(summary),
                          history::DescribeFileChange(path, before, after, true), failure, &number);
  console::StopIfRewriteFailed(err, failure);
  return number;
}

}  // namespace

TopicCatalogue& Catalogue() {
  static TopicCatalogue catalogue;
  return catalogue;
}

// --- The catalogue ---

bool LoadTopicCatalogue() {
  TopicCatalogue& catalogue = Catalogue();
  catalogue = TopicCatalogue{};

  std::vector<std::string> names;
  if (const int error = ListTopicEntries(kTopicDirectory, names); error != 0) {
    console::RuntimeErrorStop(console::io::CodeOfErrno(error, false), console::Site::current(),
                              console::FileErrorLine(kTopicDirectory, error));
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    CatalogueEntry entry;
    if (k < kMaxTopics) {
      const int before = catalogue.TopicCount;
      ReadTopicHeader(names[k]);
      entry.topic = catalogue.TopicCount > before;
    }
    entry.file = std::move(names[k]);
    catalogue.Entries.push_back(std::move(entry));
  }
  NumberTopics(catalogue.Entries);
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
  // Usable by everyone who may write the topics, whatever the umask.
  GiveBankGroup(f.fd);
  if (fsys::Fchmod(f.fd, NewBankFileMode()) != 0) {
    const int err = errno;
    console::RuntimeErrorStop(console::io::CodeOfErrno(err, true), console::Site::current(),
                              console::FileErrorLine(path, err));
  }
  // The history records the new topic once its name is taken, before its header is written.
  const std::string header = HeaderLine(topicName);
  RecordForScreen(history::kByNewTopicScreen,
                  {std::string(history::kSummaryNewTopic), {path, cp866::ToUtf8(topicName)}}, path,
                  std::nullopt, header + std::string(text::kLineEnd));
  console::WriteFileLine(f, header);
  console::CloseFile(f);
  guard.done = true;
  return true;
}

void AppendQuestionRecord(std::string_view fileName, std::string_view question,
                          std::string_view answer, std::string_view extraAnswers) {
  const std::string path = TopicPath(fileName);
  const std::optional<std::string> before = ReadForHistory(path);
  const std::string record = RecordLines(question, AnswersLine(answer, extraAnswers));
  // A topic that is not there is not appended to: the opening below stops the program.
  if (before) {
    const std::string after = Appended(*before, record);
    RecordForScreen(history::kByAddScreen,
                    {std::string(history::kSummaryAdd),
                     {std::to_string(CountRecords(text::ReadableText(after))), path,
                      history::SummaryQuestion(question)}},
                    path, before, after);
  }
  TextFile f;
  console::OpenForAppending(f, TopicPath(fileName));
  console::WriteFileLine(f, kQuestionMarker);
  console::WriteFileLine(f, question);
  console::WriteFileLine(f, AnswersLine(answer, extraAnswers));
  console::CloseFile(f);
}

// --- Seeing a topic change ---

namespace {

TopicFileState StateOf(const struct stat& st) {
  TopicFileState state;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = static_cast<std::int64_t>(st.st_size);
  state.changedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  state.changedNanoseconds = st.st_mtim.tv_nsec;
  return state;
}

}  // namespace

TopicFileState StateOfOpenFile(const console::TextFile& f) {
  struct stat st {};
  if (fsys::Fstat(f.fd, &st) != 0) {
    const int err = errno;
    console::RuntimeErrorStop(console::io::CodeOfErrno(err, false), console::Site::current(),
                              console::FileErrorLine(f.path, err));
  }
  return StateOf(st);
}

TopicFileState StateOfTopicFile(std::string_view fileName) {
  const std::string path = TopicPath(fileName);
  struct stat st {};
  if (fsys::Stat(path.c_str(), &st) != 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return TopicFileState{};  // gone: opening it tells
    console::RuntimeErrorStop(console::io::CodeOfErrno(err, false), console::Site::current(),
                              console::FileErrorLine(path, err));
  }
  return StateOf(st);
}

void OpenTopicAtRecord(console::TextFile& f, std::string_view fileName, int records) {
  if (f.mode != console::FileMode::Closed) console::CloseFile(f);
  console::OpenForReading(f, TopicPath(fileName));
  console::SkipLine(f);  // the header line
  for (long line = 0; line < 3L * records && !console::AtEnd(f); ++line) console::SkipLine(f);
}

}  // namespace qelm::bank
