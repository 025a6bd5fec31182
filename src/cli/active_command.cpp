// active: the topic that the quiz program puts to its users, as activtem names it; with a TOPIC,
// that topic made the active one, written as the screens write it (bank::WriteActiveTopic).
#include <cerrno>
#include <string>
#include <vector>

#include "bank/active_topic.h"
#include "bank/topic_directory.h"
#include "cli/commands.h"
#include "cli/topics.h"
#include "cli/write_lock.h"
#include "platform/bank_lock.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"
#include "toolkit/text_utf8.h"

namespace qelm::cli {

namespace {

constexpr std::string_view kCommand = "active";

// "2 102.tem Физика": the topic's number (or '-' when the screens do not list it), file, name.
void WriteTopicLine(Output& out, const bank::CatalogueEntry& entry) {
  std::string line = entry.number > 0 ? std::to_string(entry.number) : std::string("-");
  line += ' ';
  line += entry.file;
  line += ' ';
  AppendAsUtf8(line, entry.name);
  line += '\n';
  out << line;
}

int ShowActiveTopic(const std::vector<bank::CatalogueEntry>& entries, Output& out, Output& err) {
  const ActiveTopic active = ReadActiveTopic();
  if (active.error == ENOENT) {
    ReportFile(err, kActiveTopicFile, Tr("there is none: no topic has been chosen yet"));
    return kProblems;
  }
  if (active.error != 0) {
    ReportFile(err, kActiveTopicFile, ErrnoText(active.error));
    return kFailure;
  }
  for (const bank::CatalogueEntry& entry : entries) {
    if (entry.file == active.fileName && entry.topic) {
      WriteTopicLine(out, entry);
      return kSuccess;
    }
  }
  std::string name;
  AppendAsUtf8(name, active.fileName);
  ReportFile(err, kActiveTopicFile, Fill(Tr("names '{0}', which is not a topic of tems/"), {name}));
  return kProblems;
}

}  // namespace

int ActiveCommand(const Arguments& options, Output& out, Output& err) {
  if (options.operands.size() > 1)
    return UsageError(err, kCommand, Tr("active takes one TOPIC at most"));
  // A choice is made under the bank's lock, from the look at the topics to the write; showing
  // the active topic takes none.
  platform::BankLock lock;
  if (!options.operands.empty() && !LockForCommand(lock, err)) {
    Report(err, Tr("nothing changed"));
    return kFailure;
  }
  std::vector<bank::CatalogueEntry> entries;
  if (const int code = bank::ReadTopicDirectory(entries); code != 0) {
    ReportFile(err, bank::kTopicDirectory, ErrnoText(code));
    return kFailure;
  }
  if (options.operands.empty()) return ShowActiveTopic(entries, out, err);

  TopicArgument topic;
  std::string error;
  if (!ResolveTopicArgument(options.operands.front(), entries, topic, error)) {
    return UsageError(err, kCommand, error);
  }
  // activtem names a file of tems/, and the quiz program finds only what the screens list.
  std::string_view path = topic.path;
  while (path.substr(0, 2) == "./") path.remove_prefix(2);
  const bank::CatalogueEntry* chosen = nullptr;
  for (const bank::CatalogueEntry& entry : entries) {
    if (entry.number > 0 && bank::TopicPath(entry.file) == path) chosen = &entry;
  }
  if (chosen == nullptr) {
    return UsageError(err, kCommand,
                      Fill(Tr("{0}: not a topic that the screens list in tems/, so it cannot "
                              "be the active one"),
                           {topic.path}));
  }
  platform::RewriteFailure failure;
  if (bank::WriteActiveTopic(chosen->file, failure, bank::history::kByActive) != 0) {
    ReportRewriteFailure(err, failure);
    return kFailure;
  }
  WriteTopicLine(out, *chosen);
  return kSuccess;
}

}  // namespace qelm::cli
