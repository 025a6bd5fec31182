// undo [CHANGE] [--yes]: takes back a change that the history recorded (bank/history.h), the last
// one without CHANGE. Only what that change did is taken back, and only while it still stands;
// otherwise the later change in the way is named and nothing is changed. An undo is a change
// itself, recorded like any other, so that it can be taken back too. Mirzot is never written.
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "bank/history.h"
#include "bank/write_lock.h"
#include "cli/commands.h"
#include "cli/history_undo.h"
#include "cli/topics.h"
#include "cli/write_lock.h"
#include "platform/bank_lock.h"
#include "platform/fsys.h"
#include "platform/rewrite.h"
#include "platform/whole_file.h"
#include "toolkit/ask.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"

namespace qelm::cli {

namespace history = bank::history;

namespace {

namespace fs = std::filesystem;
namespace fsys = platform::fsys;

constexpr std::string_view kCommand = "undo";

std::string Named(const history::Change& c) {
  return Fill(Tr("change {0} ({1})"), {std::to_string(c.number), history::SummaryText(c.summary)});
}

// What taking a file's change back does, in words: "1 question put back".
std::string Effect(const history::UndoPlan::FileUndo& u) {
  if (!u.then) return Tr("removed (the change made it)");
  if (!u.now) return Tr("made again");
  if (u.path == kActiveTopicFile) {
    return Fill(Tr("names {0} again"), {u.then->substr(0, u.then->find('\r'))});
  }
  const history::FileChange f = history::DescribeFileChange(u.path, u.now, u.then, true);
  const std::size_t removed = f.removed.size(), added = f.added.size();
  std::string text;
  if (removed > 0) {
    text = Fill(TrN("{0} question removed", "{0} questions removed", removed),
                {std::to_string(removed)});
  }
  if (added > 0) {
    text = text.empty() ? Fill(TrN("{0} question put back", "{0} questions put back", added),
                               {std::to_string(added)})
                        : Fill(Tr("{0}, {1} put back"), {text, std::to_string(added)});
  }
  if (f.headerBefore != f.headerAfter) {
    text = text.empty() ? std::string(Tr("its header line set back"))
                        : Fill(Tr("{0}, its header line set back"), {text});
  }
  return text.empty() ? std::string(Tr("its bytes set back")) : text;
}

// Writes the content a file is to get: its rewrite, a new file, or its removal. 0 or an errno,
// with failure telling the step and the file.
int Apply(const history::UndoPlan::FileUndo& u, platform::RewriteFailure& failure) {
  if (!u.then) {
    if (fsys::Unlink(u.path.c_str()) == 0) return 0;
    failure = platform::RewriteFailure{errno, platform::RewriteStep::Rename, u.path};
    return failure.err;
  }
  platform::Rewrite r;
  if (u.now) {
    if (platform::BeginRewrite(r, u.path) == 0 && platform::WriteRewrite(r, *u.then) == 0) {
      platform::CommitRewrite(r);
    }
  } else {
    // Made again for everyone who may write the topics, as the bank's new files are.
    const std::size_t slash = u.path.rfind('/');
    if (platform::BeginNewFile(r, u.path, bank::NewBankFileMode()) == 0 &&
        platform::WriteRewrite(r, *u.then) == 0) {
      bank::GiveBankGroup(r.fd);
      const std::string name = slash == std::string::npos ? u.path : u.path.substr(slash + 1);
      platform::CommitNewFileAs(r, name);
    }
  }
  failure = r.failure;
  return failure.err;
}

// The later change in the way, or a change made outside the program: named, status 1.
int InTheWay(const history::Change& target, const history::UndoPlan& plan, Output& err) {
  std::string why;
  if (plan.blocker == 0) {
    why =
        Tr("the file was changed outside the program since (by an editor, by git or another "
           "program), so that what the change did is no longer there as it did it");
  } else {
    history::Change blocker;
    if (!ReadChange(plan.blocker, true, blocker, err)) return kFailure;
    why = blocker.undoes == target.number
              ? Fill(Tr("it was taken back already, by {0} ('qelm-edit undo {1}' brings it back)"),
                     {Named(blocker), std::to_string(blocker.number)})
              : Fill(Tr("a later change, {0}, changed what it did; take that one back first"),
                     {Named(blocker)});
  }
  ReportFile(err, plan.blockedPath,
             Fill(Tr("change {0} cannot be taken back: {1}; nothing changed"),
                  {std::to_string(target.number), why}));
  return kProblems;
}

// Whether undo may write the file a record names: a file of the bank, below its folder and not
// hidden there (a record is outside input: whoever may write the bank may write the history).
bool InTheBank(const std::string& path) {
  const fs::path p(path);
  if (p.empty() || p.is_absolute()) return false;
  for (const fs::path& part : p) {
    if (part == ".." || part.string().starts_with('.')) return false;
  }
  return true;
}

// Reads the records of the change and of every later one, and works out the undo.
bool Plan(long long number, const std::vector<history::Entry>& entries, history::Change& target,
          history::UndoPlan& plan, Output& err) {
  if (!ReadChange(number, false, target, err)) return false;
  for (const history::FileChange& f : target.files) {
    if (!InTheBank(f.path)) {
      ReportFile(err, f.path,
                 "change " + std::to_string(number) +
                     " names a file outside the bank's folder: undo writes only the bank's files");
      return false;
    }
  }
  std::vector<history::Change> later;
  for (const history::Entry& e : entries) {
    if (e.number <= number) continue;
    history::Change c;
    if (!ReadChange(e.number, false, c, err)) return false;
    later.push_back(std::move(c));
  }
  std::string failedPath;
  if (const int code = history::PlanUndo(target, later, plan, failedPath)) {
    ReportFile(err, failedPath, ErrnoText(code));
    return false;
  }
  return true;
}

}  // namespace

int UndoCommand(const Arguments& options, Output& /*out*/, Output& err) {
  std::string error;
  if (options.operands.size() > 1) return UsageError(err, kCommand, Tr("undo takes one CHANGE"));
  std::vector<history::Entry> entries;
  if (const int code = history::ListRecords(entries)) {
    ReportFile(err, history::kFolder, ErrnoText(code));
    return kFailure;
  }
  long long number = 0;
  if (!options.operands.empty()) {
    if (!ParseChangeNumber(options.operands.front(), number, error)) {
      return UsageError(err, kCommand, error);
    }
  } else if (entries.empty()) {
    Report(err, Tr("the history holds no change to take back"));
    return kProblems;
  } else {
    number = entries.back().number;
  }

  history::Change target;
  history::UndoPlan plan;
  if (!Plan(number, entries, target, plan, err)) return kFailure;
  if (plan.verdict == history::UndoPlan::Verdict::InTheWay) return InTheWay(target, plan, err);
  for (const std::string& path : plan.neverMade) {
    ReportFile(err, path,
               Fill(Tr("change {0} never took effect here (the program was stopped before it "
                       "was made)"),
                    {std::to_string(number)}));
  }
  if (plan.verdict == history::UndoPlan::Verdict::NeverMade) {
    Report(err, Fill(Tr("{0} was never made: nothing to take back"), {Named(target)}));
    return kSuccess;
  }

  Report(err, Fill(Tr("{0}, {1}, by {2}"), {Named(target), target.when, target.by}));
  for (const history::UndoPlan::FileUndo& u : plan.files) {
    ReportFile(err, u.path, Fill(Tr("taking it back: {0}"), {Effect(u)}));
  }
  if (!options.Has("yes")) {
    err.Flush();
    const Answer answer =
        AskOnTerminal(Fill(Tr("Take change {0} back?"), {std::to_string(number)}));
    if (answer != Answer::Yes) {
      Report(err, answer == Answer::NoTerminal
                      ? Tr("no terminal to ask on: nothing changed (--yes takes it back without "
                           "asking)")
                      : Tr("nothing changed"));
      return kProblems;
    }
  }

  platform::BankLock lock;
  if (!LockForCommand(lock, err)) return kFailure;
  // What was shown must still hold now that no other writer can come between.
  for (const history::UndoPlan::FileUndo& u : plan.files) {
    std::optional<std::string> now;
    if (const int code = platform::ReadExistingFile(u.path, now)) {
      ReportFile(err, u.path, ErrnoText(code));
      return kFailure;
    }
    if (now != u.now) {
      ReportFile(err, u.path, Tr("changed while the question was asked: nothing changed"));
      return kProblems;
    }
  }
  history::Change undo;
  undo.by = std::string(history::kByUndo);
  undo.undoes = number;
  undo.summary = history::UndoSummary(number, target.summary, target.undoes);
  for (const history::UndoPlan::FileUndo& u : plan.files) {
    undo.files.push_back(
        history::DescribeFileChange(u.path, u.now, u.then, u.path != kActiveTopicFile));
  }
  platform::RewriteFailure failure;
  if (history::Record(undo, failure) != 0) {
    ReportRewriteFailure(err, failure);
    Report(err, Tr("the undo cannot be recorded in the history: nothing changed"));
    return kFailure;
  }
  for (std::size_t k = 0; k < plan.files.size(); ++k) {
    const history::UndoPlan::FileUndo& u = plan.files[k];
    if (Apply(u, failure) != 0) {
      ReportRewriteFailure(err, failure);
      std::string done;
      for (std::size_t j = 0; j < k; ++j) done += (j == 0 ? "" : ", ") + plan.files[j].path;
      Report(err, done.empty() ? std::string(Tr("nothing changed"))
                               : Fill(Tr("taken back in full: {0}"), {done}));
      return kFailure;
    }
  }
  Report(err, Fill(Tr("change {0} taken back, as change {1} ('qelm-edit undo' takes this one "
                      "back)"),
                   {std::to_string(number), std::to_string(undo.number)}));
  return kSuccess;
}

}  // namespace qelm::cli
