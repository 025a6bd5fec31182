// check: what the quiz program or the screens would trip over in the bank, or in the FILEs, as
// FILE:LINE[:COLUMN]: error|warning: ... on standard output.
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "bank/topic_directory.h"
#include "cli/commands.h"
#include "cli/topic_check.h"
#include "cli/topics.h"
#include "platform/cp866.h"
#include "platform/whole_file.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"
#include "toolkit/parallel.h"

namespace qelm::cli {

namespace {

struct Tally {
  std::size_t files = 0, errors = 0, warnings = 0;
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
  tally.status = kFailure;
}

// What one file gave: a code when it could not be read, else its findings.
struct FileResult {
  int error = 0;
  TopicCheck check;
};

// Topic files are read through a buffer of this size, which each thread keeps from file to file.
constexpr std::size_t kPieceSize = 256 * 1024;

// keepHashes: the check keeps the hash of every question's key, for comparing topics.
FileResult CheckTopicFile(const std::string& path, bool keepHashes = false) {
  thread_local std::string buffer;
  FileResult result;
  platform::ReadOnlyFile file;
  result.error = platform::OpenReadOnly(path, file);
  if (result.error != 0) return result;
  TopicChecker checker(file.size);
  if (keepHashes) checker.KeepHashes();
  result.error = platform::ReadFileInPieces(
      file, kPieceSize, buffer, [&checker](std::string_view piece) { checker.Feed(piece); });
  if (result.error != 0) return result;
  result.check = checker.Finish();
  if (!result.check.repeatedQuestions.empty()) {
    // The questions whose hashes came twice, compared whole.
    TopicChecker second(result.check.repeatedQuestions);
    result.error = platform::ReadFileInPieces(
        file, kPieceSize, buffer, [&second](std::string_view piece) { second.Feed(piece); });
    if (result.error == 0) AddRepeatedQuestions(result.check, second.Finish());
  }
  return result;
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
  if (tally.errors == 0 && tally.warnings == 0) {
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
// names the first place it stands. hashes: each topic's, from its check.
void CheckAcrossTopics(Output& out, Output& err, Tally& tally,
                       const std::vector<std::string>& paths,
                       const std::vector<std::vector<std::uint64_t>>& hashes) {
  const std::vector<std::vector<std::uint64_t>> shared = SharedHashes(hashes);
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

  // Each topic's questions, to find those that stand in two topics.
  std::vector<std::string> topicPaths;
  std::vector<std::vector<std::uint64_t>> topicHashes;
  RunInOrder<FileResult>(
      entries.size(),
      [&entries](std::size_t k) { return CheckTopicFile(bank::TopicPath(entries[k].file), true); },
      [&](std::size_t k, FileResult& result) {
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
        if (result.check.topic) {
          topicPaths.push_back(path);
          topicHashes.push_back(std::move(result.check.hashes));
        }
      });
  CheckAcrossTopics(out, err, tally, topicPaths, topicHashes);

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
  RunInOrder<FileResult>(
      files.size(),
      [&files](std::size_t k) {
        const std::string_view name = BaseName(files[k]);
        return name == kActiveTopicFile || IsJournalName(name) ? FileResult{}
                                                               : CheckTopicFile(files[k]);
      },
      [&](std::size_t k, const FileResult& result) {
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
