// restore [--into TOPIC] [--yes]: Mirzot, the topic as it was before the last deletion or edit,
// and the topic it belongs to swap their contents, so that a second restore takes the first back.
//
// The swap goes in three steps, each all or nothing, so that a stop at any moment loses nothing:
//   1. the topic's present content is written to a file of its own, Mirzot.new;
//   2. Mirzot's content takes the topic's place (the topic's rewrite);
//   3. Mirzot.new is renamed over Mirzot.
// A stop before step 2 leaves Mirzot.new a copy of the topic as it still is; a stop between steps
// 2 and 3 leaves the topic restored and Mirzot.new holding its former content. The next restore
// names the file and tells the two apart: it goes on as usual in the first case, and finishes the
// stopped restore in the second.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "bank/history.h"
#include "bank/scratch_file.h"
#include "bank/topic_directory.h"
#include "bank/topic_format.h"
#include "cli/commands.h"
#include "cli/topics.h"
#include "cli/write_lock.h"
#include "platform/bank_lock.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "platform/rewrite.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"
#include "toolkit/ask.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"

namespace qelm::cli {

namespace {

namespace fsys = platform::fsys;

constexpr std::string_view kCommand = "restore";
// Where the topic's replaced content waits until it takes Mirzot's place.
constexpr std::string_view kReplacedFile = "Mirzot.new";
constexpr mode_t kPermissionBits = 0777;

// The topic name of a file's header line as the screens keep it, when the file starts with one.
std::optional<std::string> TopicNameIn(std::string_view bytes) {
  const std::string_view readable = text::ReadableText(bytes);
  const std::string_view header = readable.substr(0, text::LineTextEnd(readable, 0));
  const std::optional<std::string_view> name = bank::TopicNameOf(header);
  if (!name) return std::nullopt;
  return std::string(text::KeptText(*name));
}

std::size_t QuestionsIn(std::string_view bytes) {
  return bank::CountRecords(text::ReadableText(bytes));
}

// A file's topic for the user: its name in quotes and its questions.
std::string Described(std::string_view bytes) {
  const std::optional<std::string> name = TopicNameIn(bytes);
  const std::string questions = Questions(QuestionsIn(bytes));
  return name ? Fill(Tr("\"{0}\", {1}"), {cp866::ToUtf8(*name), questions})
              : Fill(Tr("no topic, {0}"), {questions});
}

// "\"Физика\", 3 questions, written on 2026-12-31 17:30:00".
std::string DescribedWithTime(std::string_view bytes, std::string_view path) {
  struct stat st {};
  tm local{};
  char text[32];
  if (fsys::Stat(std::string(path).c_str(), &st) != 0 ||
      localtime_r(&st.st_mtime, &local) == nullptr ||
      strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
    return Fill(Tr("{0}, written at an unknown time"), {Described(bytes)});
  }
  return Fill(Tr("{0}, written on {1}"), {Described(bytes), text});
}

// The topic whose header names the topic that Mirzot holds: the only one, or a message saying
// why there is none.
bool FindTopicOf(const std::string& name, std::string& path, std::string& error) {
  std::vector<bank::CatalogueEntry> entries;
  if (const int code = bank::ReadTopicDirectory(entries)) {
    error = std::string(bank::kTopicDirectory) + ": " + ErrnoText(code);
    return false;
  }
  std::vector<std::string> matches;
  for (const bank::CatalogueEntry& entry : entries) {
    if (entry.topic && entry.name == name) matches.push_back(bank::TopicPath(entry.file));
  }
  if (matches.size() == 1) {
    path = matches.front();
    return true;
  }
  const std::string topic = cp866::ToUtf8(name);
  if (matches.empty()) {
    error = Fill(Tr("Mirzot holds the topic \"{0}\", and no topic file in tems/ has that name; "
                    "say which topic to restore into with --into TOPIC"),
                 {topic});
  } else {
    std::string files;
    for (std::size_t k = 0; k < matches.size(); ++k) files += (k == 0 ? "" : ", ") + matches[k];
    error = Fill(TrN("Mirzot holds the topic \"{0}\", and {1} topic file has that name: {2}; "
                     "say which topic to restore into with --into TOPIC",
                     "Mirzot holds the topic \"{0}\", and {1} topic files have that name: {2}; "
                     "say which topic to restore into with --into TOPIC",
                     matches.size()),
                 {topic, std::to_string(matches.size()), files});
  }
  return false;
}

// Flushes the current folder, so that a rename in it survives a power loss.
int SyncCurrentFolder() {
  const int fd = fsys::Open(".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno;
  int err = fsys::Fsync(fd) != 0 ? errno : 0;
  if (fsys::Close(fd) != 0 && err == 0) err = errno;
  return err;
}

// Step 3: the replaced content takes Mirzot's place.
int MoveReplacedOverScratch(Output& err) {
  const std::string from(kReplacedFile), to(bank::kScratchFile);
  if (fsys::Rename(from.c_str(), to.c_str()) != 0) {
    const int code = errno;
    ReportFile(err, kReplacedFile,
               Fill(Tr("putting it in Mirzot's place: {0}"), {ErrnoText(code)}));
    return code;
  }
  if (const int code = SyncCurrentFolder()) {
    ReportFile(err, ".",
               Fill(Tr("{0}: {1}"), {Tr("flushing the folder to the disk"), ErrnoText(code)}));
    return code;
  }
  return 0;
}

struct Files {
  std::string scratch;                  // Mirzot
  std::string topic;                    // the topic file
  std::optional<std::string> replaced;  // Mirzot.new, when a stopped restore left it
};

// Reads Mirzot, the topic and Mirzot.new; false with the message given when one cannot be read.
bool ReadFiles(const std::string& topic, Files& files, Output& err) {
  if (const int code = platform::ReadWholeFile(bank::kScratchFile, files.scratch)) {
    ReportFile(err, bank::kScratchFile, ErrnoText(code));
    return false;
  }
  if (const int code = platform::ReadWholeFile(topic, files.topic)) {
    ReportFile(err, topic, ErrnoText(code));
    return false;
  }
  files.replaced.reset();
  struct stat st {};
  if (fsys::Lstat(std::string(kReplacedFile).c_str(), &st) == 0) {
    std::string bytes;
    if (const int code = platform::ReadWholeFile(kReplacedFile, bytes)) {
      ReportFile(err, kReplacedFile, ErrnoText(code));
      return false;
    }
    files.replaced = std::move(bytes);
  }
  return true;
}

// Steps 1 to 3, once the user has said yes: files is what was shown.
int Swap(const std::string& topic, const Files& files, Output& err) {
  // Under the lock, from the look at the files again to the last rename.
  platform::BankLock lock;
  if (!LockForCommand(lock, err)) {
    Report(err, Tr("nothing restored"));
    return kFailure;
  }
  platform::Rewrite rewrite;
  if (platform::BeginRewrite(rewrite, topic) != 0) {
    ReportRewriteFailure(err, rewrite.failure);
    Report(err, Tr("nothing restored"));
    return kFailure;
  }
  Files now;
  if (!ReadFiles(topic, now, err)) return kFailure;
  if (now.scratch != files.scratch || now.topic != files.topic || now.replaced) {
    ReportFile(err,
               now.topic != files.topic       ? topic
               : now.scratch != files.scratch ? std::string(bank::kScratchFile)
                                              : std::string(kReplacedFile),
               now.replaced && now.topic == files.topic && now.scratch == files.scratch
                   ? Tr("left by a restore that ran while the question was asked: nothing restored")
                   : Tr("changed while the question was asked: nothing restored"));
    return kProblems;
  }
  {
    platform::Rewrite replaced;
    if (platform::BeginNewFile(replaced, kReplacedFile, rewrite.mode & kPermissionBits) != 0 ||
        platform::WriteRewrite(replaced, files.topic) != 0 ||
        platform::CommitRewrite(replaced) != 0) {
      ReportRewriteFailure(err, replaced.failure);
      Report(err, Tr("nothing restored"));
      return kFailure;
    }
  }
  {
    // The history records the topic's change (Mirzot's is none of its business).
    platform::RewriteFailure failure;
    if (bank::history::RecordContents(bank::history::kByRestore,
                                      {std::string(bank::history::kSummaryRestore),
                                       {topic, std::to_string(QuestionsIn(files.scratch))}},
                                      topic, files.topic, files.scratch, true, failure) != 0) {
      ReportRewriteFailure(err, failure);
      fsys::Unlink(std::string(kReplacedFile).c_str());
      Report(err, Tr("the change cannot be recorded in the history: nothing restored"));
      return kFailure;
    }
  }
  if (platform::WriteRewrite(rewrite, files.scratch) != 0 ||
      platform::CommitRewrite(rewrite) != 0) {
    ReportRewriteFailure(err, rewrite.failure);
    const platform::RewriteStep step = rewrite.failure.step;
    if (step != platform::RewriteStep::SyncFolder && step != platform::RewriteStep::CloseFolder) {
      // The topic is as it was, and Mirzot.new a copy of it.
      fsys::Unlink(std::string(kReplacedFile).c_str());
      Report(err, Tr("nothing restored"));
      return kFailure;
    }
    // The new content is in place, though perhaps not yet on the disk: the swap goes on.
  }
  const bool flushed = rewrite.failure.err == 0;
  if (MoveReplacedOverScratch(err) != 0) {
    ReportFile(err, topic,
               Fill(Tr("restored from Mirzot, but the topic as it was stays in {0} (the next "
                       "restore finishes the swap)"),
                    {kReplacedFile}));
    return kFailure;
  }
  ReportFile(err, topic,
             Fill(Tr("restored from Mirzot ({0}); Mirzot holds the topic as it was ({1}): a "
                     "second restore takes this one back"),
                  {Questions(QuestionsIn(files.scratch)), Questions(QuestionsIn(files.topic))}));
  return flushed ? kSuccess : kFailure;
}

// What a stopped restore left in Mirzot.new, looked at before anything else is done. Returns a
// status when that settles the command, or nothing when the restore goes on.
std::optional<int> LookAtReplaced(const std::string& topic, const Files& files, Output& err) {
  if (!files.replaced) return std::nullopt;
  const std::string& replaced = *files.replaced;
  if (replaced == files.topic) {
    // Stopped before the topic changed: a spare copy of the topic as it is, which goes.
    fsys::Unlink(std::string(kReplacedFile).c_str());
    ReportFile(err, kReplacedFile,
               Fill(Tr("left by a restore that was stopped before it changed {0}; it held the "
                       "topic as it is now, and is removed"),
                    {topic}));
    return std::nullopt;
  }
  if (files.topic == files.scratch) {
    // Stopped after the topic was restored: the topic's former content waits to go to Mirzot.
    ReportFile(err, kReplacedFile,
               Fill(Tr("left by a restore of {0} that was stopped before it finished"), {topic}));
    if (MoveReplacedOverScratch(err) != 0) return kFailure;
    ReportFile(err, topic,
               Fill(Tr("restored from Mirzot; the stopped restore is finished now: Mirzot holds "
                       "the topic as it was before it ({0})"),
                    {Questions(QuestionsIn(replaced))}));
    return kSuccess;
  }
  ReportFile(err, kReplacedFile,
             Fill(Tr("left by a restore that was stopped; it holds {0}, which is neither in {1} "
                     "nor in Mirzot now: nothing restored. Keep what you need of it, then remove "
                     "it"),
                  {Described(replaced), topic}));
  return kProblems;
}

}  // namespace

int RestoreCommand(const Arguments& options, Output& /*out*/, Output& err) {
  if (!options.operands.empty()) {
    return UsageError(err, kCommand,
                      Fill(Tr("restore takes no arguments ('{0}'): the topic is given with --into "
                              "TOPIC"),
                           {options.operands.front()}));
  }

  std::string scratch;
  if (const int code = platform::ReadWholeFile(bank::kScratchFile, scratch)) {
    ReportFile(err, bank::kScratchFile, ErrnoText(code));
    if (code != ENOENT) return kFailure;
    Report(err,
           Tr("nothing to restore: a deletion or an edit leaves the topic as it was in Mirzot"));
    return kProblems;
  }
  const std::optional<std::string> name = TopicNameIn(scratch);
  if (!name) {
    ReportFile(err, bank::kScratchFile,
               Tr("holds no topic (its first line is not a header line): nothing to restore"));
    return kProblems;
  }

  std::string topic, error;
  if (options.Has("into")) {
    std::vector<bank::CatalogueEntry> entries;
    const std::string into = options.Value("into");
    if (NeedsTopicDirectory(into)) {
      if (const int code = bank::ReadTopicDirectory(entries)) {
        ReportFile(err, bank::kTopicDirectory, ErrnoText(code));
        return kFailure;
      }
    }
    TopicArgument argument;
    if (!ResolveTopicArgument(into, entries, argument, error)) {
      return UsageError(err, kCommand, error);
    }
    topic = argument.path;
  } else if (!FindTopicOf(*name, topic, error)) {
    return UsageError(err, kCommand, error);
  }

  Files files;
  {
    // What a stopped restore left is dealt with at once, under the lock; the lock goes before
    // the question is asked.
    platform::BankLock lock;
    if (!ReadFiles(topic, files, err)) return kFailure;
    if (files.replaced) {
      if (!LockForCommand(lock, err)) {
        Report(err, Tr("nothing restored"));
        return kFailure;
      }
      if (!ReadFiles(topic, files, err)) return kFailure;
    }
    if (const std::optional<int> settled = LookAtReplaced(topic, files, err)) return *settled;
  }
  if (files.topic == files.scratch) {
    ReportFile(err, topic, Tr("holds what Mirzot holds already: nothing to restore"));
    return kSuccess;
  }

  ReportFile(err, topic, Fill(Tr("{0} now"), {Described(files.topic)}));
  ReportFile(err, bank::kScratchFile, DescribedWithTime(files.scratch, bank::kScratchFile));
  Report(err, Fill(Tr("restoring puts Mirzot's content in {0} and the topic's present content in "
                      "Mirzot, so that a second restore takes it back"),
                   {QuotedFileName(topic)}));
  if (!options.Has("yes")) {
    err.Flush();
    const Answer answer =
        AskOnTerminal(Fill(Tr("Restore {0} from Mirzot?"), {QuotedFileName(topic)}));
    if (answer != Answer::Yes) {
      Report(err, answer == Answer::NoTerminal
                      ? Tr("no terminal to ask on: nothing restored (--yes restores without "
                           "asking)")
                      : Tr("nothing restored"));
      return kProblems;
    }
  }
  return Swap(topic, files, err);
}

}  // namespace qelm::cli
