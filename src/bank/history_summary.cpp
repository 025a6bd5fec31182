// The history's summaries in words (bank/history.h): made when they are shown, from what the
// record holds, in the language of the catalogue bound, so that the command line shows each in
// its reader's language.
#include <charconv>
#include <string>

#include "bank/history.h"
#include "platform/i18n.h"

namespace qelm::bank::history {

namespace {

using platform::Fill;
using platform::Tr;
using platform::TrN;
using platform::TrNC;

// An argument of the summary, empty where the record holds none.
std::string_view Arg(const Summary& s, std::size_t k) {
  // The view points into s.args, so it holds only while the summary lives and its arguments stay
  // unchanged.
  return k < s.args.size() ? std::string_view(s.args[k]) : std::string_view();
}

// Digits at the start of an argument are read as a number; a missing, empty, non-numeric or
// overflowing one leaves n at 0, since from_chars does not write to it on failure.
unsigned long Count(const Summary& s, std::size_t k) {
  const std::string_view text = Arg(s, k);
  unsigned long n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

// The number goes in twice: as n it picks the plural form, as text it fills {0}.
std::string Questions(unsigned long n) {
  return Fill(TrN("{0} question", "{0} questions", n), {std::to_string(n)});
}

// What an edit did to its topic's questions: "3 questions added, 1 removed".
std::string EditCounts(const Summary& s) {
  const unsigned long added = Count(s, 1), removed = Count(s, 2);
  std::string text;
  if (added > 0) {
    text = Fill(TrN("{0} question added", "{0} questions added", added), {std::to_string(added)});
  }
  // Behind an "added" part the noun is left out; alone, the removal must name it: counts 0 and 2
  // give "2 questions removed".
  if (removed > 0) {
    text = text.empty()
               ? Fill(TrNC("history", "{0} question removed", "{0} questions removed", removed),
                      {std::to_string(removed)})
               : Fill(TrN("{0}, {1} removed", "{0}, {1} removed", removed),
                      {text, std::to_string(removed)});
  }
  // Only the exact text "1" counts as a changed header; a record without this argument reads as
  // unchanged.
  if (Arg(s, 3) == "1") {
    text = text.empty() ? std::string(Tr("the header line changed"))
                        : Fill(Tr("{0}, the header line changed"), {text});
  }
  return text.empty() ? std::string(Tr("no question changed")) : text;
}

// Arguments: the topic, the count added, "1" for a new topic, then from index 3 on the imported
// files, which are joined with commas.
std::string ImportText(const Summary& s) {
  std::string files;
  for (std::size_t k = 3; k < s.args.size(); ++k) files += (k == 3 ? "" : ", ") + s.args[k];
  const unsigned long n = Count(s, 1);
  std::string text = Fill(
      TrN("import {0}: {1} question added to {2}", "import {0}: {1} questions added to {2}", n),
      {files, std::to_string(n), Arg(s, 0)});
  return Arg(s, 2) == "1" ? Fill(Tr("{0}, a new topic"), {text}) : text;
}

}  // namespace

// The target's kind and arguments are stored flat behind the two numbers, so that SummaryText can
// word the target later without looking it up. If the target was itself an undo, its number is
// enough and nothing is nested.
Summary UndoSummary(long long number, const Summary& target, long long targetUndoes) {
  Summary s{std::string(kSummaryUndo), {std::to_string(number), std::to_string(targetUndoes)}};
  if (targetUndoes == 0) {
    s.args.push_back(target.kind);
    s.args.insert(s.args.end(), target.args.begin(), target.args.end());
  }
  return s;
}

std::string SummaryText(const Summary& s) {
  const std::string_view kind = s.kind;
  if (kind == kSummaryText) return std::string(Arg(s, 0));
  if (kind == kSummaryAdd) {
    return Fill(Tr("add: question {0} to {1} \"{2}\""), {Arg(s, 0), Arg(s, 1), Arg(s, 2)});
  }
  if (kind == kSummaryNewTopic) return Fill(Tr("new topic: {0} \"{1}\""), {Arg(s, 0), Arg(s, 1)});
  if (kind == kSummaryDelete) {
    return Fill(Tr("delete: question {0} of {1} \"{2}\""), {Arg(s, 0), Arg(s, 1), Arg(s, 2)});
  }
  if (kind == kSummaryActive) {
    // Without a second argument there is no earlier topic to name, so the "was" part is dropped.
    return s.args.size() > 1 ? Fill(Tr("active topic: {0} (was {1})"), {Arg(s, 0), Arg(s, 1)})
                             : Fill(Tr("active topic: {0}"), {Arg(s, 0)});
  }
  if (kind == kSummaryImport) return ImportText(s);
  if (kind == kSummaryEdit) return Fill(Tr("edit: {0}, {1}"), {Arg(s, 0), EditCounts(s)});
  if (kind == kSummaryConvert) {
    return Fill(Tr("convert: {0} from {1} to code page 866"), {Arg(s, 0), Arg(s, 1)});
  }
  if (kind == kSummaryRestore) {
    return Fill(Tr("restore: {0} from Mirzot ({1})"), {Arg(s, 0), Questions(Count(s, 1))});
  }
  if (kind == kSummaryUndo) {
    // A missing or empty second argument counts as "0": the undone change was no undo, and its own
    // summary follows.
    if (Arg(s, 1) != "0" && !Arg(s, 1).empty()) {
      return Fill(Tr("undo of change {0}, which took back change {1}"), {Arg(s, 0), Arg(s, 1)});
    }
    Summary target;
    // Reverses the layout of UndoSummary: index 2 is the kind, the rest its arguments. The size
    // check keeps begin() + 3 within range; with exactly three arguments the target gets none.
    if (s.args.size() > 2) {
      target.kind = s.args[2];
      target.args.assign(s.args.begin() + 3, s.args.end());
    }
    // The recursion ends because each nested summary has three arguments fewer than the one around
    // it.
    return Fill(Tr("undo of change {0}: {1}"), {Arg(s, 0), SummaryText(target)});
  }
  // A kind that a later form of the program records: its words as they stand.
  std::string text(kind);
  // Gives "kind: a, b", or the bare kind when there are no arguments.
  for (std::size_t k = 0; k < s.args.size(); ++k) text += (k == 0 ? ": " : ", ") + s.args[k];
  return text;
}

}  // namespace qelm::bank::history
