// check: what the quiz program or the screens would trip over in the bank, or in the FILEs, as
// FILE:LINE[:COLUMN]: error|warning: ... on standard output.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bank/topic_directory.h"
#include "cli/commands.h"
#include "cli/mapped_topic.h"
#include "cli/topic_check.h"
#include "cli/topics.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "platform/whole_file.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"
#include "toolkit/parallel.h"

namespace qelm::cli {

namespace {

struct Tally {
  std::size_t files = 0, errors = 0, warnings = 0, unreadable = 0;
  int status = kSuccess;
};

void Count(Tally& tally, Severity severity) {
  if (severity == Severity::Error) {
    ++tally.errors;
    if (tally.status == kSuccess) tally.status = kProblems;
  } else {
    ++tally.warnings;
  }
}

// The command that takes a topic in another encoding into the code page.
std::string ConvertHint(std::string_view file) {
  return Fill(Tr("'qelm-edit convert {0}' converts it all or nothing"), {QuotedFileName(file)});
}

void WriteFindings(Output& out, Tally& tally, std::string_view file,
                   const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    const Severity severity = SeverityOf(f.kind);
    ReportLine(
        out, file, static_cast<long long>(f.line), static_cast<long long>(f.column), severity,
        f.kind == FindingKind::WrongEncoding ? Fill(Tr("{0}; {1}"), {f.message, ConvertHint(file)})
                                             : f.message);
    Count(tally, severity);
  }
}

// A finding about a file as a whole: "qelm-edit: FILE: warning: ...".
void WriteFileWarning(Output& out, Tally& tally, std::string_view file, std::string_view what) {
  ReportFile(out, file, Fill(Tr("{0}: {1}"), {Tr("warning"), what}));
  Count(tally, Severity::Warning);
}

// form: a translated text that holds the system's reason as {0}.
void Unreadable(Output& err, Tally& tally, std::string_view file, int code,
                std::string_view form = "{0}") {
  ReportFile(err, file, Fill(form, {ErrnoText(code)}));
  ++tally.unreadable;
  tally.status = kFailure;
}

// What one file gave: a code when it could not be read, else its findings.
struct FileResult {
  int error = 0;
  TopicCheck check;
};

// Topic files are read through a buffer of this size, which each thread keeps from file to file.
constexpr std::size_t kPieceSize = 256 * 1024;

// Checks the topic files at paths (an empty path is left out) and hands each file's result to
// done(k, result) on the calling thread, in the order of paths. Each file is mapped and checked in
// parts, the parts of all the files at once on all the threads, so that no thread is left with a
// large file of its own while the others wait; the questions' hashes of all the files are then
// looked at together. Returns for each file the hashes of its questions that another file holds
// too.
template <class Done>
std::vector<std::vector<std::uint64_t>> CheckTopicFiles(const std::vector<std::string>& paths,
                                                        Done&& done) {
  // Mapping a file takes a few system calls: here, rather than on threads started for it.
  std::vector<MappedTopic> mapped(paths.size());
  std::vector<std::unique_ptr<TopicParts>> checks(paths.size());
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (paths[k].empty()) continue;
    MapTopic(paths[k], mapped[k]);
    if (mapped[k].error == 0) checks[k] = std::make_unique<TopicParts>(mapped[k].bytes);
  }
  std::vector<std::pair<std::size_t, std::size_t>> parts;  // file, part
  for (std::size_t k = 0; k < paths.size(); ++k) {
    for (std::size_t j = 0; checks[k] && j < checks[k]->Count(); ++j) parts.emplace_back(k, j);
  }
  // The part of a file checked last joins the file's parts.
  std::vector<FileResult> results(paths.size());
  std::vector<std::atomic<std::size_t>> left(paths.size());
  for (std::size_t k = 0; k < paths.size(); ++k) {
    results[k].error = mapped[k].error;
    if (checks[k]) left[k] = checks[k]->Count();
  }
  RunEach(parts.size(), [&](std::size_t i) {
    const std::size_t k = parts[i].first;
    checks[k]->CheckPart(parts[i].second);
    if (left[k].fetch_sub(1) == 1) results[k].check = checks[k]->Finish();
  });
  // A file cut short meanwhile by a writer that takes no lock: nothing of what was read counts.
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (!WasCut(mapped[k])) continue;
    results[k] = FileResult{};
    results[k].error = platform::fsys::kCutWhileRead;
  }
  std::vector<const std::vector<std::uint64_t>*> hashes;
  for (const FileResult& result : results) hashes.push_back(&result.check.hashes);
  RepeatedHashes repeated = FindRepeatedHashes(hashes);
  // The files whose questions' hashes came twice are read again, on threads when there are any.
  const bool again = std::any_of(repeated.repeated.begin(), repeated.repeated.end(),
                                 [](const auto& list) { return !list.empty(); });
  const auto finish = [&](std::size_t k) {
    FileResult& result = results[k];
    result.check.hashes.clear();
    result.check.repeatedQuestions = std::move(repeated.repeated[k]);
    NameRepeatedQuestions(result.check, mapped[k].bytes);
    return std::move(result);
  };
  if (again) {
    RunInOrder<FileResult>(paths.size(), finish, done);
  } else {
    for (std::size_t k = 0; k < paths.size(); ++k) {
      FileResult result = finish(k);
      done(k, result);
    }
  }
  return std::move(repeated.shared);
}

void CheckActiveTopic(Output& out, Output& err, Tally& tally, std::string_view path,
                      const std::vector<bank::CatalogueEntry>& entries, bool mustExist) {
  std::string bytes;
  const int code = platform::ReadWholeFile(path, bytes);
  if (code == ENOENT && !mustExist) return;  // no topic chosen yet
  if (code != 0) return Unreadable(err, tally, path, code);
  ++tally.files;
  WriteFindings(out, tally, path, CheckActiveTopicFile(bytes, entries));
}

// "checked 3 files: 1 error, 2 warnings".
void WriteSummary(Output& out, const Tally& tally) {
  const auto count = [](const char* form, std::size_t n) {
    return Fill(form, {std::to_string(n)});
  };
  const std::string files =
      count(TrN("checked {0} file", "checked {0} files", tally.files), tally.files);
  if (tally.unreadable > 0) {
    // A file that could not be read is no file without problems.
    out << Fill(Tr("{0}: {1}, {2}; {3}"),
                {files, count(TrN("{0} error", "{0} errors", tally.errors), tally.errors),
                 count(TrN("{0} warning", "{0} warnings", tally.warnings), tally.warnings),
                 count(TrN("{0} file could not be read", "{0} files could not be read",
                           tally.unreadable),
                       tally.unreadable)})
        << '\n';
  } else if (tally.errors == 0 && tally.warnings == 0) {
    out << Fill(Tr("{0}: no problems found"), {files}) << '\n';
  } else {
    out << Fill(Tr("{0}: {1}, {2}"),
                {files, count(TrN("{0} error", "{0} errors", tally.errors), tally.errors),
                 count(TrN("{0} warning", "{0} warnings", tally.warnings), tally.warnings)})
        << '\n';
  }
}

// The keys of a topic's records whose hashes are given, each key with its first line (a second
// pass over the file).
FileResult KeysOf(const std::string& path, const std::vector<std::uint64_t>& hashes) {
  thread_local std::string buffer;
  FileResult result;
  platform::ReadOnlyFile file;
  result.error = platform::OpenReadOnly(path, file);
  if (result.error != 0) return result;
  TopicChecker checker(hashes);
  result.error = platform::ReadFileInPieces(
      file, kPieceSize, buffer, [&checker](std::string_view piece) { checker.Feed(piece); });
  if (result.error == 0) result.check = checker.Finish();
  return result;
}

// The same question in two topics (bank/same_question.h): a warning in the later topic that
// names the first place it stands. shared: each topic's hashes that another topic holds too.
void CheckAcrossTopics(Output& out, Output& err, Tally& tally,
                       const std::vector<std::string>& paths,
                       const std::vector<std::vector<std::uint64_t>>& shared) {
  if (std::all_of(shared.begin(), shared.end(), [](const auto& list) { return list.empty(); })) {
    return;
  }
  std::map<std::string, std::pair<std::size_t, std::size_t>> first;  // key: topic, line
  RunInOrder<FileResult>(
      paths.size(),
      [&](std::size_t k) { return shared[k].empty() ? FileResult{} : KeysOf(paths[k], shared[k]); },
      [&](std::size_t k, const FileResult& result) {
        if (result.error != 0) return Unreadable(err, tally, paths[k], result.error);
        for (const TopicCheck::Key& key : result.check.keys) {
          const auto [it, fresh] = first.emplace(key.key, std::pair{k, key.line});
          if (fresh || it->second.first == k) continue;
          ReportLine(out, paths[k], static_cast<long long>(key.line), 0, Severity::Warning,
                     Fill(Tr("the same question as {0}:{1}"),
                          {paths[it->second.first], std::to_string(it->second.second)}));
          Count(tally, Severity::Warning);
        }
      });
}

int CheckBank(Output& out, Output& err) {
  if (!HasTopicDirectory("check", err)) return kProblems;
  Tally tally;
  std::vector<bank::CatalogueEntry> entries;
  if (const int code = bank::ReadTopicDirectory(entries); code != 0) {
    Unreadable(err, tally, bank::kTopicDirectory, code);
    return tally.status;
  }
  if (entries.empty()) ReportFile(err, bank::kTopicDirectory, Tr("no topic files here"));

  // The first topic of each name, for the topics that share it.
  std::vector<const bank::CatalogueEntry*> sameNameAs(entries.size(), nullptr);
  std::map<std::string_view, const bank::CatalogueEntry*> firstOfName;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (!entries[k].topic) continue;
    const auto [it, fresh] = firstOfName.emplace(entries[k].name, &entries[k]);
    if (!fresh) sameNameAs[k] = it->second;
  }

  std::vector<std::string> paths;
  for (const bank::CatalogueEntry& entry : entries) paths.push_back(bank::TopicPath(entry.file));
  std::vector<bool> isTopic(entries.size(), false);
  const std::vector<std::vector<std::uint64_t>> shared =
      CheckTopicFiles(paths, [&](std::size_t k, FileResult& result) {
        const bank::CatalogueEntry& entry = entries[k];
        const std::string path = bank::TopicPath(entry.file);
        if (result.error != 0) {
          return Unreadable(
              err, tally, path, result.error,
              entry.examined ? Tr("{0} (the screens stop when they come to it)") : "{0}");
        }
        ++tally.files;
        if (result.check.topic && !entry.examined) {
          WriteFileWarning(
              out, tally, path,
              Fill(Tr("never shown: the screens look at the first {0} of the {1} "
                      "entries of tems/ only"),
                   {std::to_string(bank::kMaxTopics), std::to_string(entries.size())}));
        }
        if (result.check.topic && sameNameAs[k] != nullptr) {
          ReportLine(out, path, 1, 0, Severity::Warning,
                     Fill(Tr("the same topic name as {0}: \"{1}\""),
                          {QuotedFileName(bank::TopicPath(sameNameAs[k]->file)),
                           cp866::ToUtf8(entry.name)}));
          Count(tally, Severity::Warning);
        }
        WriteFindings(out, tally, path, result.check.findings);
        isTopic[k] = result.check.topic;
      });
  // The questions that stand in two topics.
  std::vector<std::string> topicPaths;
  std::vector<std::vector<std::uint64_t>> topicShared;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (!isTopic[k]) continue;
    topicPaths.push_back(paths[k]);
    topicShared.push_back(shared[k]);
  }
  CheckAcrossTopics(out, err, tally, topicPaths, topicShared);

  CheckActiveTopic(out, err, tally, kActiveTopicFile, entries, false);
  WriteSummary(out, tally);
  return tally.status;
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A results journal's name: the day and the month as four digits, then ".txt".
bool IsJournalName(std::string_view name) {
  if (name.size() != 8 || name.substr(4) != ".txt") return false;
  for (const char c : name.substr(0, 4)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int CheckFiles(const std::vector<std::string>& files, Output& out, Output& err) {
  Tally tally;
  std::vector<std::string> topicFiles;
  for (const std::string& file : files) {
    const std::string_view name = BaseName(file);
    topicFiles.push_back(name == kActiveTopicFile || IsJournalName(name) ? std::string() : file);
  }
  // The files given are not compared with one another: what they share is left aside.
  [[maybe_unused]] const std::vector<std::vector<std::uint64_t>> shared =
      CheckTopicFiles(topicFiles, [&](std::size_t k, const FileResult& result) {
        const std::string& path = files[k];
        const std::string_view name = BaseName(path);
        if (name == kActiveTopicFile) {
          // Checked against the topic folder beside it.
          const std::string folder =
              path.substr(0, path.size() - name.size()) + std::string(bank::kTopicDirectory);
          std::vector<bank::CatalogueEntry> entries;
          if (const int code = bank::ReadTopicDirectory(entries, folder); code != 0) {
            return Unreadable(err, tally, folder, code);
          }
          return CheckActiveTopic(out, err, tally, path, entries, true);
        }
        if (IsJournalName(name)) {
          ReportFile(err, path,
                     Tr("a results journal: check reads topic files and activtem, not journals"));
          tally.status = kFailure;
          return;
        }
        if (result.error != 0) return Unreadable(err, tally, path, result.error);
        ++tally.files;
        WriteFindings(out, tally, path, result.check.findings);
      });
  WriteSummary(out, tally);
  return tally.status;
}

}  // namespace

int CheckCommand(const Arguments& args, Output& out, Output& err) {
  return args.operands.empty() ? CheckBank(out, err) : CheckFiles(args.operands, out, err);
}

}  // namespace qelm::cli
