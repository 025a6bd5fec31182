// The bank's history: every change that the screens and the commands make to the bank's files,
// recorded before it is made, so that it can be looked at and taken back.
//
// The records live in one hidden folder of the bank, kFolder, beside activtem (the catalogue and
// the quiz program list only tems/ and know no such folder). Each change is one file there, named
// by its number ("00000012.chg"): numbers count 1, 2, 3... in the order of the changes and are
// never used twice (kBaseFile keeps the highest number that a drop removed). A record is made
// whole under a hidden name, flushed to the disk and only then put in place under its number;
// the change itself is made after it. So after a stop at any point either both stand, or
// neither, or a record of a change that never took effect, which its states tell apart: the file
// still holds the content the record says it had before.
//
// What a record holds for each file it changed: the file's state before and after (whether it
// existed, its size and a hash of its bytes), what brings the old bytes back from the new ones
// exactly (the bytes that changed and where they stood, or the whole old file where that is
// smaller), and, for a topic, the change in records: the header line before and after, the
// records removed and added, where they stood, and the records beside them, so that the change
// can be taken back alone after later changes.
//
// The record's first line names its form: the first held the summary's English words, the second
// (written now) what the summary is made of (Summary), put into words when it is shown; both are
// read.
//
// Pure bank code: it stands on platform/ and bank/ alone, never stops the program, and reports
// failures as errnos with the failed rewrite's record.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rewrite.h"

namespace qelm::bank::history {

inline constexpr std::string_view kFolder = ".qelm-history";
// The highest number that a drop removed: the next change is numbered behind it.
inline constexpr std::string_view kBaseFile = "base";
// The bound, when set: a line "CHANGES BYTES".
inline constexpr std::string_view kBoundFile = "bound";
inline constexpr long long kDefaultMaxChanges = 1000;
inline constexpr long long kDefaultMaxBytes = 64ll << 20;

// --- The hash of a file's bytes, fed in pieces ---

class Hasher {
 public:
  void Add(std::string_view bytes);
  std::uint64_t Finish() const;

 private:
  void Stripe(const unsigned char* p);
  std::uint64_t lanes_[4] = {0x9E3779B185EBCA87ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                             0x27D4EB2F165667C5ull};
  unsigned char pending_[32] = {};
  std::size_t pendingSize_ = 0;
  std::uint64_t total_ = 0;
};
std::uint64_t HashOf(std::string_view bytes);

// A file's state: whether it exists, and then its size and the hash of its bytes.
struct State {
  bool exists = false;
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const State&) const = default;
};
State StateOf(const std::optional<std::string>& bytes);

// --- What a record holds ---

struct FileChange {
  std::string path;  // as the bank names it: "tems/102.tem", "activtem"
  State before, after;
  // The old bytes from the new ones: new[0, offset) + oldBytes + new[offset + newLength, end);
  // or, when whole, oldBytes alone (nothing when the file did not exist).
  bool whole = false;
  std::uint64_t offset = 0;
  std::uint64_t newLength = 0;
  std::string oldBytes;
  std::string newBytes;  // for a file that is no topic (activtem), its whole new content
  // For a topic: its change in records. Each record is its three lines with their line ends
  // (the last one of a file perhaps fewer), the header line with its line end.
  bool topic = false;
  std::string headerBefore, headerAfter;
  std::uint64_t at = 0;  // how many records stand before the change, in both contents
  std::vector<std::string> removed, added;
  std::optional<std::string> neighbourBefore, neighbourAfter;  // none: the start, the end
};

// What a change's one-line summary is made of: its kind and the kind's arguments (numbers, paths,
// file names, a question's text in UTF-8), put into words only when it is shown (SummaryText), in
// the reader's language. The kinds and their arguments:
//   text        the summary itself, as a record of the first form holds it (English)
//   add         the question's number, the topic, the question
//   new-topic   the topic, its name
//   delete      the question's number, the topic, the question
//   active      the topic file named, the one named before (none: the file did not exist)
//   import      the topic, how many questions it gained, "1" for a new topic, the files read
//   edit        the topic, the questions added, removed, "1" when the header line changed
//   convert     the topic, the encoding it was in
//   restore     the topic, the questions it holds now
//   undo        the change taken back, the change that one took back (0: none), and, for none,
//               the kind and arguments of its summary
struct Summary {
  std::string kind;
  std::vector<std::string> args;
  bool operator==(const Summary&) const = default;
};
inline constexpr std::string_view kSummaryText = "text";
inline constexpr std::string_view kSummaryAdd = "add";
inline constexpr std::string_view kSummaryNewTopic = "new-topic";
inline constexpr std::string_view kSummaryDelete = "delete";
inline constexpr std::string_view kSummaryActive = "active";
inline constexpr std::string_view kSummaryImport = "import";
inline constexpr std::string_view kSummaryEdit = "edit";
inline constexpr std::string_view kSummaryConvert = "convert";
inline constexpr std::string_view kSummaryRestore = "restore";
inline constexpr std::string_view kSummaryUndo = "undo";

// The summary in words, one line of UTF-8, in the language of the catalogue bound (platform/
// i18n.h; English where none is): "delete: question 12 of tems/102.tem "Столица России?"".
std::string SummaryText(const Summary& summary);
// The summary of the undo of target (kind undo).
Summary UndoSummary(long long number, const Summary& target, long long targetUndoes);

struct Change {
  long long number = 0;
  std::int64_t time = 0;  // when, in seconds since 1970 (UTC)
  std::string when;       // the same as ISO 8601 with the offset, local time
  std::string by;         // the screen or command
  Summary summary;
  long long undoes = 0;  // for an undo: the change it took back
  std::vector<FileChange> files;
  std::uint64_t recordBytes = 0;  // the size of its record
};

// A path as the history names the file: relative to the bank's folder where it lies in it
// ("./tems/1.tem" and an absolute path into the bank are "tems/1.tem"), else as given.
std::string BankPath(std::string_view path);

// The change of one file from before to after (nothing: it did not exist, or does not any
// more), worked out from the two contents.
FileChange DescribeFileChange(std::string path, const std::optional<std::string>& before,
                              const std::optional<std::string>& after, bool topic);

// A topic's bytes in its units: the header line, the records, and what stands from a byte 26 on.
struct TopicUnits {
  std::string_view header;
  std::vector<std::string_view> records;
  std::string_view tail;
};
TopicUnits SplitTopic(std::string_view bytes);

// The question of a record (its second line's text), or nothing.
std::string_view QuestionOf(std::string_view record);

// --- Writing records ---

// A time as ISO 8601 with the local offset: 2026-12-31T16:30:02+03:00.
std::string LocalTimeText(std::int64_t time);

// Records a change that is about to be made, under the bank's lock (bank/write_lock.h), which
// the caller holds: removes what a writer killed while it wrote a record left behind, sets the
// change's time, gives it the next number, writes its
// record whole and flushes it to the disk (the folder is made when missing). Then prunes the
// history to its bound. Returns 0 or an errno, with failure telling the step and the file.
int Record(Change& change, platform::RewriteFailure& failure);

// Takes back the record of a change that turned out not to be made after all (a file that was to
// be made appeared meanwhile); its number stays used.
void Forget(long long number);

// --- For the writers of the bank ---

// Who made a change, as the history names them.
inline constexpr std::string_view kByAddScreen = "add screen";
inline constexpr std::string_view kByNewTopicScreen = "new topic screen";
inline constexpr std::string_view kByDeleteScreen = "delete screen";
inline constexpr std::string_view kByActiveTopicScreen = "active topic screen";
inline constexpr std::string_view kByImport = "import";
inline constexpr std::string_view kByEdit = "edit";
inline constexpr std::string_view kByRestore = "restore";
inline constexpr std::string_view kByUndo = "undo";
inline constexpr std::string_view kByConvert = "convert";
inline constexpr std::string_view kByActive = "active";

// A question (code page 866) for a summary: UTF-8, its first 60 characters.
std::string SummaryQuestion(std::string_view question);
// The summary of an edit of a topic (kind edit): its path and what the change did to it.
Summary EditSummary(const FileChange& file);
// Records a change of one file that is about to be made (Record).
int RecordFile(std::string_view by, Summary summary, FileChange file,
               platform::RewriteFailure& failure, long long* number = nullptr);
// Records the change of one file from before to after (DescribeFileChange); a change that
// changes nothing is not recorded.
int RecordContents(std::string_view by, Summary summary, const std::string& path,
                   const std::optional<std::string>& before,
                   const std::optional<std::string>& after, bool topic,
                   platform::RewriteFailure& failure);

// Records that activtem, the active-topic file in the current directory, is about to name the
// topic file fileName (one line, ended by CR LF, as every writer of it writes it). Nothing is
// recorded when it names it already.
int RecordActiveTopic(std::string_view by, std::string_view fileName,
                      platform::RewriteFailure& failure);

// Whether Record records at all: on, but for the benchmark's reference, the same work without
// its record.
void SetRecording(bool on);
bool Recording();

// --- Reading records ---

// The numbers of the records there are, lowest first, and the size of each.
struct Entry {
  long long number = 0;
  std::uint64_t bytes = 0;
};
int ListRecords(std::vector<Entry>& entries);
// The path of a change's record: ".qelm-history/00000012.chg".
std::string RecordPath(long long number);
// The record of a change: whole, or (headOnly) what a listing shows (its payloads empty).
int ReadRecord(long long number, bool headOnly, Change& change);
// The content of a file after a change, from the content before it: what undoing the change
// that led from old to new needs backwards, its inverse. Gives the content before the change
// from the one after it, exactly; false when it cannot (the bytes do not match).
bool ContentBefore(const FileChange& f, const std::optional<std::string>& after,
                   std::optional<std::string>& before);

// --- The bound and dropping ---

struct Bound {
  long long changes = kDefaultMaxChanges;
  long long bytes = kDefaultMaxBytes;
};
int ReadBound(Bound& bound);  // 0 or an errno
int WriteBound(const Bound& bound, platform::RewriteFailure& failure);
// Removes the oldest records while there are more than the bound allows.
int Prune(const Bound& bound);
// Removes the records of changes made before the time `before` (seconds since 1970), or all of
// them when there is none; dropped receives how many went. The numbers stay used.
int Drop(std::optional<std::int64_t> before, long long& dropped);

// --- Undo ---

// What taking a change back comes to.
struct UndoPlan {
  enum class Verdict { Apply, NeverMade, InTheWay };
  Verdict verdict = Verdict::Apply;
  struct FileUndo {
    std::string path;
    std::optional<std::string> now;   // the content now
    std::optional<std::string> then;  // the content it is to get
  };
  std::vector<FileUndo> files;
  // In the way: the later change (0: a change made outside the program) and the file.
  long long blocker = 0;
  std::string blockedPath;
  std::vector<std::string> neverMade;  // files the change never reached (a stop came first)
};
// Works out how change `target` is taken back from the files as they are now, given the records
// of every later change. Returns 0 or an errno of a file that could not be read.
int PlanUndo(const Change& target, const std::vector<Change>& later, UndoPlan& plan,
             std::string& failedPath);

}  // namespace qelm::bank::history
