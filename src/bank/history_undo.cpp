// Taking a recorded change back: exactly, when the file still holds what the change left; record
// by record, when later changes followed and what it did still stands; otherwise the later
// change in the way is found by going back through them.
#include <algorithm>
#include <cerrno>
#include <map>

#include "bank/history.h"
#include "platform/whole_file.h"

namespace qelm::bank::history {

namespace {

bool Matches(const std::vector<std::string_view>& records, std::size_t at,
             const std::vector<std::string>& run) {
  if (at + run.size() > records.size()) return false;
  for (std::size_t k = 0; k < run.size(); ++k) {
    if (records[at + k] != run[k]) return false;
  }
  return true;
}

bool NeighboursMatch(const FileChange& f, const std::vector<std::string_view>& records,
                     std::size_t at, bool beforeOnly = false, bool afterOnly = false) {
  const std::size_t behind = at + f.added.size();
  const bool before = f.neighbourBefore ? at > 0 && records[at - 1] == *f.neighbourBefore : at == 0;
  const bool after = f.neighbourAfter
                         ? behind < records.size() && records[behind] == *f.neighbourAfter
                         : behind == records.size();
  if (beforeOnly) return before;
  if (afterOnly) return after;
  return before && after;
}

// Where the change's records stand in records now, if the place can be found.
std::optional<std::size_t> FindPlace(const FileChange& f,
                                     const std::vector<std::string_view>& records) {
  std::vector<std::size_t> candidates;
  if (!f.added.empty()) {
    // The records it added locate it; the ones beside them tell several places apart.
    for (std::size_t at = 0; at + f.added.size() <= records.size(); ++at) {
      if (Matches(records, at, f.added)) candidates.push_back(at);
    }
    if (candidates.size() <= 1) {
      if (candidates.empty()) return std::nullopt;
      return candidates.front();
    }
    for (const auto test : {0, 1, 2}) {
      for (const std::size_t at : candidates) {
        if (NeighboursMatch(f, records, at, test == 1, test == 2)) return at;
      }
    }
    return candidates.front();
  }
  // Removed records alone go back between the records that stood beside them, which must
  // still stand together: the one before them (or the start), then the one after them. With
  // nothing after them, behind the one before them, wherever that is now.
  for (std::size_t at = 0; at <= records.size(); ++at) {
    const bool before =
        f.neighbourBefore ? at > 0 && records[at - 1] == *f.neighbourBefore : at == 0;
    const bool after =
        !f.neighbourAfter || (at < records.size() && records[at] == *f.neighbourAfter);
    if (before && after) return at;
  }
  return std::nullopt;
}

// The content the file is to get when the change is taken back from `now`, if it applies.
std::optional<std::optional<std::string>> UndoOn(const FileChange& f,
                                                 const std::optional<std::string>& now) {
  std::optional<std::string> before;
  if (ContentBefore(f, now, before)) return before;
  // Record by record: only a topic that existed before and after the change, and exists now.
  if (!f.topic || !f.before.exists || !f.after.exists || !now) return std::nullopt;
  const TopicUnits units = SplitTopic(*now);
  if (f.headerBefore != f.headerAfter && units.header != f.headerAfter) return std::nullopt;
  const std::optional<std::size_t> at = FindPlace(f, units.records);
  if (!at) return std::nullopt;
  std::string bytes(f.headerBefore != f.headerAfter ? std::string_view(f.headerBefore)
                                                    : units.header);
  for (std::size_t k = 0; k < *at; ++k) bytes += units.records[k];
  for (const std::string& r : f.removed) bytes += r;
  for (std::size_t k = *at + f.added.size(); k < units.records.size(); ++k) {
    bytes += units.records[k];
  }
  bytes += units.tail;
  return std::optional<std::string>(std::move(bytes));
}

const FileChange* FileOf(const Change& c, const std::string& path) {
  for (const FileChange& f : c.files) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

bool NeverTookEffect(const FileChange& g, const State& now) {
  return now == g.before && g.before != g.after;
}

// The later change that made the undo stop applying, going back from now through the later
// changes of the file; 0 for a change made outside the program.
long long FindBlocker(const FileChange& f, const std::vector<const Change*>& later,
                      std::optional<std::string> state) {
  for (auto it = later.rbegin(); it != later.rend(); ++it) {
    const FileChange& g = *FileOf(**it, f.path);
    const State now = StateOf(state);
    if (NeverTookEffect(g, now)) continue;
    if (now != g.after) return 0;
    std::optional<std::string> before;
    if (!ContentBefore(g, state, before)) return 0;
    if (UndoOn(f, before)) return (*it)->number;
    state = std::move(before);
  }
  return 0;
}

}  // namespace

int PlanUndo(const Change& target, const std::vector<Change>& later, UndoPlan& plan,
             std::string& failedPath) {
  plan = UndoPlan{};
  // A change taken back by a later undo, which itself stands, cannot be taken back again: the
  // undo in the way is named (taking it back brings the change back).
  std::map<long long, long long> undoneBy;  // change -> the undo that stands for it
  std::map<long long, long long> undid;     // undo -> the change it took back
  undid[target.number] = target.undoes;
  for (const Change& c : later) undid[c.number] = c.undoes;
  for (const Change& c : later) {
    if (c.undoes == 0) continue;
    if (undoneBy.count(c.undoes) != 0) continue;  // an undo of a change already taken back
    undoneBy[c.undoes] = c.number;
    // Taking an undo back brings the change it took back into effect again.
    if (const auto u = undid.find(c.undoes); u != undid.end() && u->second != 0) {
      undoneBy.erase(u->second);
    }
  }
  if (const auto u = undoneBy.find(target.number); u != undoneBy.end()) {
    plan.verdict = UndoPlan::Verdict::InTheWay;
    plan.blocker = u->second;
    plan.blockedPath = target.files.empty() ? std::string() : target.files.front().path;
    return 0;
  }

  for (const FileChange& f : target.files) {
    std::optional<std::string> now;
    if (const int err = platform::ReadExistingFile(f.path, now)) {
      failedPath = f.path;
      return err;
    }
    std::vector<const Change*> onFile;
    for (const Change& c : later) {
      if (FileOf(c, f.path) != nullptr) onFile.push_back(&c);
    }
    // The state right after the change: the one the next change of the file found, or now.
    const State next = onFile.empty() ? StateOf(now) : FileOf(*onFile.front(), f.path)->before;
    if (NeverTookEffect(f, next)) {
      plan.neverMade.push_back(f.path);
      continue;
    }
    std::optional<std::optional<std::string>> then = UndoOn(f, now);
    if (!then) {
      plan.verdict = UndoPlan::Verdict::InTheWay;
      plan.blocker = FindBlocker(f, onFile, now);
      plan.blockedPath = f.path;
      plan.files.clear();
      return 0;
    }
    plan.files.push_back(UndoPlan::FileUndo{f.path, std::move(now), std::move(*then)});
  }
  if (plan.files.empty()) plan.verdict = UndoPlan::Verdict::NeverMade;
  return 0;
}

}  // namespace qelm::bank::history
