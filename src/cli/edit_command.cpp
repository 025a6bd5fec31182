// edit TOPIC: the topic in its text form in the user's own editor; the text, once it passes the
// checks, replaces the topic all or nothing, after the old topic has been copied to Mirzot as a
// deletion copies it.
#include <unistd.h>

#include <string>
#include <vector>

#include "bank/history.h"
#include "bank/scratch_file.h"
#include "bank/topic_directory.h"
#include "cli/commands.h"
#include "cli/topic_check.h"
#include "cli/topics.h"
#include "cli/write_lock.h"
#include "exchange/edited_text.h"
#include "exchange/text_form.h"
#include "platform/bank_lock.h"
#include "platform/rewrite.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"
#include "toolkit/ask.h"
#include "toolkit/editor.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"

namespace qelm::cli {

// The interchange formats this command reads and writes.
using namespace qelm::exchange;

namespace {

constexpr std::string_view kCommand = "edit";

// The file handed to the editor, in a session folder of its own among the user's working copies
// (toolkit/editor.h), locked while this run lasts; both are removed at the end unless the edited
// text is to be kept.
struct EditFile {
  std::string folder;
  std::string path;
  platform::BankLock session;
  bool keep = false;

  EditFile() = default;
  EditFile(const EditFile&) = delete;
  EditFile& operator=(const EditFile&) = delete;
  ~EditFile() {
    if (!keep && !folder.empty()) EndSession(folder, session);
  }
};

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Nothing is written; the edited text stays, in a session marked kept, named.
int KeepEdited(Output& err, EditFile& file, std::string_view topic, std::string_view why,
               int status) {
  file.keep = KeepSession(file.folder) == 0;
  ReportFile(err, topic,
             Fill(file.keep ? Tr("{0}: nothing saved; until you remove its folder, the edited "
                                 "text is kept in {1}")
                            : Tr("{0}: nothing saved; while this run lasts, the edited text is "
                                 "kept in {1}"),
                  {why, file.path}));
  return status;
}

bool InPlace(const platform::RewriteFailure& failure) {
  return failure.step == platform::RewriteStep::SyncFolder ||
         failure.step == platform::RewriteStep::CloseFolder;
}

// The edited text replaces the topic, whose bytes were `before` when the editor started. Under
// the bank's lock the topic is read again and compared, and the new topic and the new Mirzot are
// both written in full before either takes its name, the topic first: a topic that cannot be
// written leaves Mirzot as it was.
int Save(const std::string& topic, const std::string& before, const EditedTopic& edited,
         EditFile& file, Output& err) {
  platform::BankLock lock;
  if (!LockForCommand(lock, err)) {
    return KeepEdited(err, file, topic, Tr("the bank stays locked"), kFailure);
  }
  platform::Rewrite rewrite;
  if (platform::BeginRewrite(rewrite, topic) != 0) {
    ReportRewriteFailure(err, rewrite.failure);
    return KeepEdited(err, file, topic, Tr("the topic cannot be rewritten"), kFailure);
  }
  std::string now;
  const int readError = platform::ReadWholeFile(topic, now);
  if (readError != 0) {
    ReportFile(err, topic, ErrnoText(readError));
    return KeepEdited(err, file, topic, Tr("the topic cannot be read again"), kFailure);
  }
  if (now != before) {
    return KeepEdited(err, file, topic, Tr("changed on disk while the editor was open"), kProblems);
  }
  // The history records the edit first; then the old topic goes to the scratch copy, and the new
  // one takes the topic's place.
  {
    bank::history::FileChange change =
        bank::history::DescribeFileChange(topic, before, edited.bytes, true);
    bank::history::Summary summary = bank::history::EditSummary(change);
    platform::RewriteFailure failure;
    if (bank::history::RecordFile(bank::history::kByEdit, std::move(summary), std::move(change),
                                  failure) != 0) {
      ReportRewriteFailure(err, failure);
      return KeepEdited(err, file, topic, Tr("the change cannot be recorded in the history"),
                        kFailure);
    }
  }
  platform::Rewrite scratch;
  if (bank::BeginScratchFile(scratch, rewrite.mode) != 0 ||
      bank::CopyToScratch(scratch, text::ReadableText(before)) != 0 ||
      platform::FinishRewriteContent(scratch) != 0) {
    ReportRewriteFailure(err, scratch.failure);
    return KeepEdited(err, file, topic, Tr("the old topic cannot be copied to Mirzot"), kFailure);
  }
  if (platform::WriteRewrite(rewrite, edited.bytes) != 0 ||
      (platform::CommitRewrite(rewrite) != 0 && !InPlace(rewrite.failure))) {
    ReportRewriteFailure(err, rewrite.failure);
    return KeepEdited(err, file, topic, Tr("the topic cannot be rewritten"), kFailure);
  }
  int status = kSuccess;
  if (rewrite.failure.err != 0) {
    ReportRewriteFailure(err, rewrite.failure);
    status = kFailure;
  }
  bool mirzotWritten = true;
  if (platform::CommitRewrite(scratch) != 0 && !InPlace(scratch.failure)) {
    ReportRewriteFailure(err, scratch.failure);
    mirzotWritten = false;
    status = kFailure;
  }
  lock.Release();

  for (const Finding& f : CheckTopic(edited.bytes).findings) {
    ReportLine(err, topic, static_cast<long long>(f.line), static_cast<long long>(f.column),
               SeverityOf(f.kind), f.message);
  }
  // Mirzot is found by its topic's name: once the name is changed, restore is told the topic.
  const auto header = [](std::string_view bytes) {
    return bytes.substr(0, text::LineTextEnd(bytes, 0));
  };
  const std::string restore = header(before) == header(edited.bytes)
                                  ? std::string("qelm-edit restore")
                                  : "qelm-edit restore --into " + QuotedFileName(topic);
  ReportFile(err, topic,
             Fill(mirzotWritten ? Tr("saved, {0}; the topic as it was is in Mirzot ('{1}' takes "
                                     "the edit back)")
                                : Tr("saved, {0}; but Mirzot could not take the topic as it was: "
                                     "restore cannot take this edit back"),
                  {Questions(edited.questions), restore}));
  return status;
}

// The topic that the operands name; false after a usage error or a failure, in status.
bool EditedTopicOf(const Arguments& options, Output& err, std::string& topic, int& status) {
  status = kFailure;
  if (options.operands.size() != 1) {
    status = UsageError(
        err, kCommand,
        options.operands.empty() ? Tr("edit needs a TOPIC") : Tr("edit takes one TOPIC"));
    return false;
  }
  const std::string& argument = options.operands.front();
  std::vector<bank::CatalogueEntry> entries;
  if (NeedsTopicDirectory(argument)) {
    if (const int code = bank::ReadTopicDirectory(entries)) {
      ReportFile(err, bank::kTopicDirectory, ErrnoText(code));
      return false;
    }
  }
  TopicArgument topicArgument;
  std::string error;
  if (!ResolveTopicArgument(argument, entries, topicArgument, error)) {
    status = UsageError(err, kCommand, error);
    return false;
  }
  topic = topicArgument.path;
  return true;
}

// The topic read, and its text form in a new working copy for the editor. The working copies
// of earlier runs whose run has ended go first; those kept for the user are named.
bool MakeEditFile(const std::string& topic, std::string& before, std::string& textForm,
                  EditFile& file, Output& err) {
  if (const int code = platform::ReadWholeFile(topic, before)) {
    ReportFile(err, topic, ErrnoText(code));
    return false;
  }
  {
    // A topic that could not be rewritten is refused before the editor starts, with the same
    // refusals as the save (no regular file, several links, one the user may not write).
    platform::Rewrite probe;
    if (platform::BeginRewrite(probe, topic) != 0) {
      ReportRewriteFailure(err, probe.failure);
      return false;
    }
  }
  AppendTextForm(textForm, before);

  const std::string name = BaseName(topic);
  std::vector<std::string> kept;
  TidyWorkCopies(name, kept);
  for (const std::string& path : kept) {
    ReportFile(err, path,
               Fill(Tr("an edited text of {0} that an earlier edit kept; remove it once you no "
                       "longer need it"),
                    {name}));
  }
  if (const int code = MakePrivateFolder(file.folder, name)) {
    Report(err,
           Fill(Tr("cannot make a private folder for the editor's file: {0}"), {ErrnoText(code)}));
    return false;
  }
  if (const int code = LockSession(file.folder, file.session)) {
    ReportFile(err, file.folder, platform::LockErrorText(code));
    return false;
  }
  file.path = file.folder + "/" + name + ".txt";
  if (const int code = WritePrivateFile(file.path, textForm)) {
    ReportFile(err, file.path, ErrnoText(code));
    file.path.clear();
    return false;
  }
  return true;
}

}  // namespace

int EditCommand(const Arguments& args, Output& /*out*/, Output& err) {
  std::string topic;
  int status = kFailure;
  if (!EditedTopicOf(args, err, topic, status)) return status;
  std::string before, textForm;
  EditFile file;
  if (!MakeEditFile(topic, before, textForm, file, err)) return kFailure;

  const std::string editor = EditorCommand();
  for (;;) {
    err.Flush();
    const EditorRun run = RunEditor(editor, file.path);
    std::string edited;
    const int readError = platform::ReadWholeFile(file.path, edited);
    if (!run.Succeeded()) {
      const std::string why =
          Fill(Tr("the editor ({0}) failed, {1}"), {editor, DescribeEditorRun(run)});
      if (readError == 0 && edited != textForm) {
        return KeepEdited(err, file, topic, why, kProblems);
      }
      ReportFile(err, topic, Fill(Tr("{0}: nothing saved"), {why}));
      return kProblems;
    }
    if (readError != 0) {
      ReportFile(err, file.path, ErrnoText(readError));
      ReportFile(err, topic, Tr("the edited text cannot be read: nothing saved"));
      return kProblems;
    }
    if (edited == textForm) {
      ReportFile(err, topic, Tr("nothing changed"));
      return kSuccess;
    }
    const EditedTopic checked = ReadEditedText(edited);
    if (checked.errors.empty()) return Save(topic, before, checked, file, err);
    for (const TextError& e : checked.errors) {
      ReportLine(err, file.path, static_cast<long long>(e.line), static_cast<long long>(e.column),
                 Severity::Error, e.message);
    }
    err.Flush();
    const Answer answer = AskOnTerminal(Tr("Edit the text again?"));
    if (answer != Answer::Yes) {
      return KeepEdited(err, file, topic,
                        answer == Answer::NoTerminal
                            ? Tr("the text has errors, and there is no terminal to ask on")
                            : Tr("the text has errors"),
                        kProblems);
    }
  }
}

}  // namespace qelm::cli
