/*
 * Keeps a history of changes to the bank's files, one numbered record file per change, and can
 * work out a file's earlier content from a record and the content that the change left. A writer
 * hands over a FileChange, built by DescribeFileChange or by itself; Record serialises it, commits
 * it under the next number and prunes the oldest records past the bound. Readers go the other way:
 * ListRecords, ReadRecord, then ContentBefore. Serialise and Parser are two halves of one format
 * and must change together. Numbers come from the folder's listing and kBaseFile, so writers work
 * under the bank's lock; the only state in memory is the recording switch.
 */
#include "bank/history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "bank/active_topic.h"
#include "bank/topic_directory.h"
#include "bank/topic_format.h"
#include "bank/write_lock.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"

namespace qelm::bank::history {

namespace fsys = platform::fsys;

namespace {

// A record's first line, which names its form. The first form held the summary's English words
// (a blob "summary"); the second holds what the summary is made of instead (a count "summary" and
// that many blobs "part": the kind, then its arguments). Both are read; the second is written.
constexpr std::string_view kMagic1 = "qelm-history 1";
constexpr std::string_view kMagic = "qelm-history 2";
// NumberOfName takes a file for a record only with this ending, so the other files of the folder
// stay out of listings.
constexpr std::string_view kRecordSuffix = ".chg";
// The least number of digits in a record's name, padded with zeros; a larger number simply gets a
// longer name.
constexpr std::size_t kNumberDigits = 8;
// A listing reads this much of a record first; its head nearly always fits.
constexpr std::size_t kHeadRead = 16 * 1024;

// --- The hash ---

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
// The multipliers, like the rotations below, are part of the record format: hashes stored in
// records are compared with hashes computed later, so a changed constant would make every existing
// record fail to match.
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;

// bits must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined for a
// 64-bit value.
std::uint64_t RotateLeft(std::uint64_t v, int bits) {
  return (v << bits) | (v >> (64 - bits));
}

// Copied with memcpy because p may stand at any address in the input. The bytes are taken in the
// machine's own order, so the hash depends on it.
std::uint64_t Word(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Folds one word into a lane. The lane's old value goes into the sum, so the order of the words
// counts, not just their set.
std::uint64_t Mix(std::uint64_t lane, std::uint64_t word) {
  return RotateLeft(lane + word * kPrime2, 31) * kPrime1;
}

}  // namespace

// Takes exactly 32 bytes at p, eight for each of the four lanes. The size of pending_ is what Add
// uses as the stripe length, so it has to agree with this.
void Hasher::Stripe(const unsigned char* p) {
  for (int k = 0; k < 4; ++k) lanes_[k] = Mix(lanes_[k], Word(p + 8 * k));
}

// The result depends on the bytes alone and not on how they are cut into calls: a hash built block
// by block while a topic is copied equals HashOf over the whole file. Between calls pending_ holds
// the bytes that do not fill a stripe yet.
void Hasher::Add(std::string_view bytes) {
  total_ += bytes.size();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(n, sizeof pending_ - pendingSize_);
    std::memcpy(pending_ + pendingSize_, p, take);
    pendingSize_ += take;
    p += take;
    n -= take;
    // Still no full stripe: the bytes wait for the next call or for Finish.
    if (pendingSize_ < sizeof pending_) return;
    Stripe(pending_);
    pendingSize_ = 0;
  }
  // Full stripes are hashed straight from the input. pending_ is empty here, so the rest, shorter
  // than a stripe, can go to its start.
  for (; n >= sizeof pending_; p += sizeof pending_, n -= sizeof pending_) Stripe(p);
  std::memcpy(pending_, p, n);
  pendingSize_ = n;
}

// Changes no member, so it may be called at any point and more bytes added afterwards.
std::uint64_t Hasher::Finish() const {
  std::uint64_t h = RotateLeft(lanes_[0], 1) + RotateLeft(lanes_[1], 7) +
                    RotateLeft(lanes_[2], 12) + RotateLeft(lanes_[3], 18);
  // The total length goes in as well, and the bytes that filled no stripe follow one by one.
  h ^= total_ * kPrime3;
  for (std::size_t k = 0; k < pendingSize_; ++k) {
    h = RotateLeft(h ^ (pending_[k] * kPrime1), 11) * kPrime2;
  }
  // The closing shifts and multiplications spread each input bit over the whole word, so that
  // short inputs differ in more than a few bits.
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  return h ^ (h >> 32);
}

std::uint64_t HashOf(std::string_view bytes) {
  Hasher h;
  h.Add(bytes);
  return h.Finish();
}

// A missing file and an empty one are different states: the first is State{}, the second exists
// with size 0.
State StateOf(const std::optional<std::string>& bytes) {
  if (!bytes) return State{};
  return State{true, bytes->size(), HashOf(*bytes)};
}

// --- Topics in units ---

TopicUnits SplitTopic(std::string_view bytes) {
  TopicUnits units;
  // Header and records are cut from the readable part only; whatever lies behind it is kept apart
  // as the tail, so a change there shows in the exact bytes but in no record.
  const std::string_view readable = text::ReadableText(bytes);
  units.tail = bytes.substr(readable.size());
  text::LineReader reader(readable);
  text::Line line;
  std::size_t recordStart = 0;
  std::size_t inRecord = 0;
  while (reader.Next(line)) {
    const std::size_t end = reader.Offset();
    // The first line is the header whatever it holds, and records are counted from its end. Empty
    // input gives no header and no records.
    if (line.number == 1) {
      units.header = readable.substr(0, end);
      recordStart = end;
      continue;
    }
    // Records are cut by counting lines, not by looking at the marker. With three lines to a
    // record, a header and seven more lines give records of 3, 3 and 1 lines.
    if (++inRecord == kLinesPerRecord) {
      units.records.push_back(readable.substr(recordStart, end - recordStart));
      recordStart = end;
      inRecord = 0;
    }
  }
  // A last record with too few lines is kept as it is, so that no readable byte drops out of the
  // comparison.
  if (inRecord > 0) units.records.push_back(readable.substr(recordStart));
  return units;
}

// The question is the record's second line, behind the marker line; a record of fewer than two
// lines gives an empty text.
std::string_view QuestionOf(std::string_view record) {
  text::LineReader reader(record);
  text::Line line;
  if (!reader.Next(line) || !reader.Next(line)) return {};
  return line.text;
}

// Gives a file one name in the history however the caller wrote it: with /data/bank as the current
// directory, both "./tems/a.tem" and "/data/bank/tems/a.tem" become "tems/a.tem". The work is on
// the text of the path alone; symbolic links are not resolved.
std::string BankPath(std::string_view path) {
  std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  if (p.is_absolute()) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (!ec) {
      // A path outside the current directory would begin with ".." and stays absolute, as it does
      // when the current directory cannot be found.
      const std::filesystem::path relative = p.lexically_relative(here);
      if (!relative.empty() && *relative.begin() != "..") p = relative;
    }
  }
  return p.string();
}

// Describes a change twice: as bytes, from which ContentBefore restores the old content, and for a
// topic also as records removed and added, for people to read. The two are worked out
// independently of each other.
FileChange DescribeFileChange(std::string path, const std::optional<std::string>& before,
                              const std::optional<std::string>& after, bool topic) {
  FileChange f;
  f.path = BankPath(path);
  f.before = StateOf(before);
  f.after = StateOf(after);
  f.topic = topic;
  if (!topic || !before || !after) {
    // With one side missing, or for a file that is no topic, the old content is kept in full. New
    // bytes are stored only for a non-topic; a topic's new content shows in its header and added
    // records.
    f.whole = true;
    if (before) f.oldBytes = *before;
    if (!topic && after) f.newBytes = *after;
  } else {
    const std::string_view o(*before), n(*after);
    const std::size_t most = std::min(o.size(), n.size());
    // Otherwise only the differing middle is kept, between the longest common start and the
    // longest common end.
    std::size_t prefix = 0;
    while (prefix < most && o[prefix] == n[prefix]) ++prefix;
    // The common end may not reach into the common start. For "aa" changed to "aaa" the start
    // takes 2 bytes and leaves the end 0, so offset is 2 and newLength 1; without the limit the
    // end would also count 2, and 3 - 2 - 2 would wrap around.
    std::size_t suffix = 0;
    while (suffix < most - prefix && o[o.size() - 1 - suffix] == n[n.size() - 1 - suffix]) {
      ++suffix;
    }
    f.offset = prefix;
    f.newLength = n.size() - prefix - suffix;
    f.oldBytes = std::string(o.substr(prefix, o.size() - prefix - suffix));
  }
  if (!topic) return f;
  const TopicUnits o = before ? SplitTopic(*before) : TopicUnits{};
  const TopicUnits n = after ? SplitTopic(*after) : TopicUnits{};
  f.headerBefore = std::string(o.header);
  f.headerAfter = std::string(n.header);
  const std::size_t most = std::min(o.records.size(), n.records.size());
  // The same trimming on whole records. From A, B, C to A, C the start is 1 and the end 1: at is
  // 1, B is removed, nothing is added, and the neighbours are A and C.
  std::size_t prefix = 0;
  while (prefix < most && o.records[prefix] == n.records[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < most - prefix &&
         o.records[o.records.size() - 1 - suffix] == n.records[n.records.size() - 1 - suffix]) {
    ++suffix;
  }
  // Counted from 0, so question p of the topic stands at p - 1.
  f.at = prefix;
  for (std::size_t k = prefix; k + suffix < o.records.size(); ++k) {
    f.removed.emplace_back(o.records[k]);
  }
  for (std::size_t k = prefix; k + suffix < n.records.size(); ++k) {
    f.added.emplace_back(n.records[k]);
  }
  // The neighbours are equal in the old and the new topic, so either could supply them. They stay
  // unset at the topic's start or end.
  if (prefix > 0) f.neighbourBefore = std::string(n.records[prefix - 1]);
  if (suffix > 0) f.neighbourAfter = std::string(n.records[n.records.size() - suffix]);
  return f;
}

// Undoes the change in memory: given the content the change left, works out the content before it.
// On false, before is not to be used.
bool ContentBefore(const FileChange& f, const std::optional<std::string>& after,
                   std::optional<std::string>& before) {
  // An offset means something only in the very bytes the record was made for, so a file changed
  // again since is refused at once.
  if (StateOf(after) != f.after) return false;
  // The change created the file: success with no content, which is not the same as empty content.
  if (!f.before.exists) {
    before.reset();
    return true;
  }
  if (f.whole) {
    before = f.oldBytes;
  } else {
    // Checked before the subtraction and the copies below, which rely on the replaced range lying
    // within the content.
    if (!after || f.offset + f.newLength > after->size()) return false;
    std::string bytes;
    bytes.reserve(after->size() - f.newLength + f.oldBytes.size());
    bytes.append(*after, 0, f.offset);
    bytes += f.oldBytes;
    bytes.append(*after, f.offset + f.newLength, std::string::npos);
    before = std::move(bytes);
  }
  // The result is checked against the recorded size and hash too, so a record with damaged old
  // bytes gives false rather than a wrong file.
  return StateOf(before) == f.before;
}

// --- The record's bytes ---

namespace {

// The value is written without escaping and must hold no line end; text that might hold one goes
// through Blob.
void Field(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append(" ").append(value).append("\n");
}

void Number(std::string& out, std::string_view key, long long value) {
  Field(out, key, std::to_string(value));
}

// The length comes first, so the bytes may be anything, line ends included: "a", LF, "b" under the
// key "old" gives "old 3", those three bytes and a closing LF.
void Blob(std::string& out, std::string_view key, std::string_view bytes) {
  Number(out, key, static_cast<long long>(bytes.size()));
  out.append(bytes).append("\n");
}

// "none" keeps a missing value apart from an empty one, which is written as length 0.
void OptionalBlob(std::string& out, std::string_view key, const std::optional<std::string>& b) {
  if (b) {
    Blob(out, key, *b);
  } else {
    Field(out, key, "none");
  }
}

// Size in decimal, then the hash as 16 hexadecimal digits; the buffer has one place more for the
// closing zero.
std::string StateText(const State& s) {
  if (!s.exists) return "none";
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(s.hash));
  return std::to_string(s.size) + " " + hash;
}

void Blobs(std::string& out, std::string_view key, const std::vector<std::string>& list,
           std::string_view item = "record") {
  Number(out, key, static_cast<long long>(list.size()));
  for (const std::string& b : list) Blob(out, item, b);
}

// The order of the fields is the format: ParseHead and ParseBody ask for each key in just this
// order.
std::string Serialise(const Change& c) {
  std::string out;
  out.append(kMagic).append("\n");
  Number(out, "time", c.time);
  Field(out, "when", c.when);
  Blob(out, "by", c.by);
  Number(out, "undoes", c.undoes);
  // The kind travels as the first part, so the list has at least one entry; ParseHead refuses a
  // record without any.
  std::vector<std::string> parts{c.summary.kind};
  parts.insert(parts.end(), c.summary.args.begin(), c.summary.args.end());
  Blobs(out, "summary", parts, "part");
  Number(out, "files", static_cast<long long>(c.files.size()));
  for (const FileChange& f : c.files) {
    Blob(out, "file", f.path);
    // The counts stand in the head so that a listing can tell how many records changed without
    // reading the body.
    Field(out, "counts", std::to_string(f.added.size()) + " " + std::to_string(f.removed.size()));
  }
  Field(out, "body", "");
  for (const FileChange& f : c.files) {
    Field(out, "before", StateText(f.before));
    Field(out, "after", StateText(f.after));
    Field(out, "exact",
          f.whole ? std::string("whole")
                  : "part " + std::to_string(f.offset) + " " + std::to_string(f.newLength));
    Blob(out, "old", f.oldBytes);
    Blob(out, "new", f.newBytes);
    Number(out, "topic", f.topic ? 1 : 0);
    Blob(out, "header-before", f.headerBefore);
    Blob(out, "header-after", f.headerAfter);
    Number(out, "at", static_cast<long long>(f.at));
    Blobs(out, "removed", f.removed);
    Blobs(out, "added", f.added);
    OptionalBlob(out, "neighbour-before", f.neighbourBefore);
    OptionalBlob(out, "neighbour-after", f.neighbourAfter);
  }
  // Closes the record: one cut short lacks this line and is refused.
  Field(out, "end", "");
  return out;
}

// Reads what Serialise wrote; ok turns false at the first thing that does not fit.
struct Parser {
  // Only a view: the record's bytes must outlive the parser and the values that Value returns.
  std::string_view s;
  std::size_t pos = 0;
  bool ok = true;

  // The value of the next line, which must begin with key and a blank.
  std::string_view Value(std::string_view key) {
    // After a failure nothing more is read and each value comes back empty, so callers can read
    // several fields and test ok once.
    if (!ok) return {};
    const std::size_t end = s.find('\n', pos);
    if (end == std::string_view::npos) return Fail();
    const std::string_view line = s.substr(pos, end - pos);
    // The blank must follow the key directly, so the key "time" does not accept a line that begins
    // with "timer ".
    if (line.size() < key.size() + 1 || line.substr(0, key.size()) != key ||
        line[key.size()] != ' ') {
      return Fail();
    }
    pos = end + 1;
    return line.substr(key.size() + 1);
  }
  std::string_view Fail() {
    ok = false;
    return {};
  }
  // The whole text must be the number: "12x" and an empty text are refused.
  static bool ToNumber(std::string_view text, long long& n, int base = 10) {
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n, base);
    return ec == std::errc() && p == text.data() + text.size();
  }
  long long NumberOf(std::string_view key) {
    long long n = 0;
    // A failed Value gives an empty text, which is no number either, so one test covers both. The
    // caller must look at ok before it trusts the result.
    if (!ToNumber(Value(key), n) || n < 0) Fail();
    return n;
  }
  std::string BlobOf(std::string_view key) {
    const std::string_view v = Value(key);
    if (!ok) return {};
    // Only OptionalBlobOf looks at absent; for its other callers "none" reads as an empty text.
    if (v == "none") {
      absent = true;
      return {};
    }
    absent = false;
    long long n = 0;
    // The blob and its closing line end must both fit in what is left. The test compares with the
    // remaining length before the byte is looked at, so a huge count cannot lead past the end.
    if (!ToNumber(v, n) || n < 0 || static_cast<std::size_t>(n) + 1 > s.size() - pos ||
        s[pos + static_cast<std::size_t>(n)] != '\n') {
      Fail();
      return {};
    }
    std::string b(s.substr(pos, static_cast<std::size_t>(n)));
    pos += static_cast<std::size_t>(n) + 1;
    return b;
  }
  std::optional<std::string> OptionalBlobOf(std::string_view key) {
    std::string b = BlobOf(key);
    if (absent || !ok) return std::nullopt;
    return b;
  }
  State StateOfField(std::string_view key) {
    const std::string_view v = Value(key);
    State st;
    if (!ok || v == "none") return st;
    const std::size_t blank = v.find(' ');
    long long size = 0, hash = 0;
    if (blank == std::string_view::npos || !ToNumber(v.substr(0, blank), size)) {
      Fail();
      return st;
    }
    unsigned long long h = 0;
    const std::string_view hex = v.substr(blank + 1);
    // Parsed as unsigned: a hash with its top bit set would not fit the signed number that
    // ToNumber reads.
    const auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), h, 16);
    if (ec != std::errc() || p != hex.data() + hex.size()) Fail();
    (void)hash;
    st.exists = true;
    st.size = static_cast<std::uint64_t>(size);
    st.hash = h;
    return st;
  }
  // Set by each BlobOf that finds its line, and valid only until the next one.
  bool absent = false;
};

std::vector<std::string> BlobsOf(Parser& p, std::string_view key,
                                 std::string_view item = "record") {
  std::vector<std::string> list;
  const long long n = p.NumberOf(key);
  // No record holds more blobs than bytes: a count past that is no count of its.
  if (n > static_cast<long long>(p.s.size())) p.Fail();
  // Stops at the first failure, so a wrong count does not fill the list with empty entries.
  for (long long k = 0; k < n && p.ok; ++k) list.push_back(p.BlobOf(item));
  return list;
}

bool ParseHead(Parser& p, Change& c) {
  const std::string_view line = p.s.substr(0, p.s.find('\n'));
  if (line != kMagic && line != kMagic1) return false;
  // When the text has no line end at all, this lands past its end, and the next Value finds no
  // line and fails.
  p.pos = line.size() + 1;
  c.time = p.NumberOf("time");
  c.when = std::string(p.Value("when"));
  c.by = p.BlobOf("by");
  c.undoes = p.NumberOf("undoes");
  if (line == kMagic1) {
    // A record of the first form keeps its finished sentence as the single argument of the kind
    // kSummaryText.
    c.summary = Summary{std::string(kSummaryText), {p.BlobOf("summary")}};
  } else {
    std::vector<std::string> parts = BlobsOf(p, "summary", "part");
    if (parts.empty()) return false;
    c.summary.kind = std::move(parts.front());
    c.summary.args.assign(std::make_move_iterator(parts.begin() + 1),
                          std::make_move_iterator(parts.end()));
  }
  const long long files = p.NumberOf("files");
  c.files.clear();
  for (long long k = 0; k < files && p.ok; ++k) {
    FileChange f;
    f.path = p.BlobOf("file");
    const std::string_view counts = p.Value("counts");
    const std::size_t blank = counts.find(' ');
    long long added = 0, removed = 0;
    if (blank == std::string_view::npos || !Parser::ToNumber(counts.substr(0, blank), added) ||
        !Parser::ToNumber(counts.substr(blank + 1), removed) || added < 0 || removed < 0) {
      p.Fail();
    }
    // A listing has the counts only: the lists hold empty records.
    if (p.ok) {
      // No record holds more records than bytes: a count past that is no count of its.
      const auto most = static_cast<long long>(p.s.size());
      // Refused before the lists are sized, so a damaged count cannot ask for a vast amount of
      // memory.
      if (added > most || removed > most) return false;
      f.added.resize(static_cast<std::size_t>(added));
      f.removed.resize(static_cast<std::size_t>(removed));
    }
    c.files.push_back(std::move(f));
  }
  p.Value("body");
  return p.ok;
}

// Fills in the files that ParseHead has set up, so it must run after it on the same parser. The
// lists of empty records are replaced by the real ones.
bool ParseBody(Parser& p, Change& c) {
  for (FileChange& f : c.files) {
    f.before = p.StateOfField("before");
    f.after = p.StateOfField("after");
    const std::string_view exact = p.Value("exact");
    if (exact == "whole") {
      f.whole = true;
    } else if (exact.starts_with("part ")) {
      const std::string_view rest = exact.substr(5);
      const std::size_t blank = rest.find(' ');
      long long offset = 0, length = 0;
      if (blank == std::string_view::npos || !Parser::ToNumber(rest.substr(0, blank), offset) ||
          !Parser::ToNumber(rest.substr(blank + 1), length) || offset < 0 || length < 0) {
        return false;
      }
      f.offset = static_cast<std::uint64_t>(offset);
      f.newLength = static_cast<std::uint64_t>(length);
    } else {
      return false;
    }
    f.oldBytes = p.BlobOf("old");
    f.newBytes = p.BlobOf("new");
    f.topic = p.NumberOf("topic") == 1;
    f.headerBefore = p.BlobOf("header-before");
    f.headerAfter = p.BlobOf("header-after");
    f.at = static_cast<std::uint64_t>(p.NumberOf("at"));
    f.removed = BlobsOf(p, "removed");
    f.added = BlobsOf(p, "added");
    f.neighbourBefore = p.OptionalBlobOf("neighbour-before");
    f.neighbourAfter = p.OptionalBlobOf("neighbour-after");
    if (!p.ok) return false;
  }
  p.Value("end");
  return p.ok;
}

// 42 gives "00000042.chg"; a number of nine digits is written out in full.
std::string RecordName(long long number) {
  std::string digits = std::to_string(number);
  if (digits.size() < kNumberDigits) digits.insert(0, kNumberDigits - digits.size(), '0');
  return digits + std::string(kRecordSuffix);
}

std::string InFolder(std::string_view name) {
  return std::string(kFolder) + "/" + std::string(name);
}

// The number a record's file name gives, or 0 for any other name.
long long NumberOfName(std::string_view name) {
  if (!name.ends_with(kRecordSuffix)) return 0;
  const std::string_view digits = name.substr(0, name.size() - kRecordSuffix.size());
  if (digits.size() < kNumberDigits) return 0;
  long long n = 0;
  // Zero and negative numbers are refused, as 0 is the answer for "no record".
  if (!Parser::ToNumber(digits, n) || n <= 0) return 0;
  return n;
}

// A small file of the folder; empty when it is not there. 0 or an errno.
int ReadSmallFile(std::string_view name, std::string& bytes) {
  const int err = platform::ReadFileStart(InFolder(name), 256, bytes);
  // A missing file is the normal state of a new history and counts as empty, not as an error.
  if (err == ENOENT) bytes.clear();
  return err == ENOENT ? 0 : err;
}

// The number in kBaseFile (0 without one): 0 or an errno.
int ReadBase(long long& base) {
  // The base is a number that was used before and whose record may be gone. Content that is no
  // positive number counts as 0.
  base = 0;
  std::string bytes;
  if (const int err = ReadSmallFile(kBaseFile, bytes)) return err;
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == ' ')) bytes.pop_back();
  long long n = 0;
  if (Parser::ToNumber(bytes, n) && n > 0) base = n;
  return 0;
}

int WriteSmallFile(std::string_view name, std::string_view content,
                   platform::RewriteFailure& failure) {
  platform::Rewrite r;
  // The steps run until the first one fails, and r.failure then tells which it was.
  if (platform::BeginNewFile(r, InFolder(name), NewBankFileMode()) != 0 ||
      platform::WriteRewrite(r, content) != 0 || platform::CommitRewrite(r) != 0) {
    failure = r.failure;
    return r.failure.err;
  }
  return 0;
}

// Makes the history's folder when it is missing, for the users of the topics as the bank's other
// files are (bank/write_lock.h): readable, and searchable, by those who may read tems/, writable
// by those who may write in it, with its group, which the records made in it take too (the
// set-group-ID bit), whatever the umask.
int MakeFolder(platform::RewriteFailure& failure) {
  const std::string folder(kFolder);
  // Made closed to others at first, and opened by Fchmod only after the group has been dealt with.
  if (fsys::Mkdir(folder.c_str(), 0700) != 0) {
    // A folder that is there already keeps the mode and group it has.
    if (errno == EEXIST) return 0;
    failure = platform::RewriteFailure{errno, platform::RewriteStep::Create, folder};
    return failure.err;
  }
  mode_t mode = NewBankFileMode();
  // Whoever may read also gets the search bit, which stands two places below the read bit: 0664
  // becomes 0775, with the set-group-ID bit on top.
  mode |= ((mode & 0444) >> 2) | S_ISGID;
  const int fd = fsys::Open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    failure = platform::RewriteFailure{errno, platform::RewriteStep::OpenFolder, folder};
    return failure.err;
  }
  GiveBankGroup(fd);
  int err = 0;
  // Fchmod sets the bits as given, where the mode passed to Mkdir would be cut by the umask.
  if (fsys::Fchmod(fd, mode) != 0) {
    err = errno;
    failure = platform::RewriteFailure{err, platform::RewriteStep::Attributes, folder};
  }
  // A failed close is reported only when nothing failed before it, so the first cause is kept.
  if (fsys::Close(fd) != 0 && err == 0) {
    err = errno;
    failure = platform::RewriteFailure{err, platform::RewriteStep::CloseFolder, folder};
  }
  return err;
}

}  // namespace

// ISO form with the local offset. A time that cannot be converted is given as its plain number of
// seconds.
std::string LocalTimeText(std::int64_t time) {
  const time_t t = static_cast<time_t>(time);
  tm local{};
  char text[40];
  if (localtime_r(&t, &local) == nullptr ||
      strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0) {
    return std::to_string(time);
  }
  std::string s(text);
  if (s.size() >= 5) s.insert(s.size() - 2, ":");  // +0300 as +03:00
  return s;
}

std::string RecordPath(long long number) {
  return InFolder(RecordName(number));
}

namespace {

// The records there are; with removeLeftovers (a writer, under the bank's lock) also removes the
// hidden new files that a writer killed while it wrote a record left behind.
int ListFolder(std::vector<Entry>& entries, bool removeLeftovers) {
  entries.clear();
  const std::string folder(kFolder);
  DIR* dir = fsys::OpenDir(folder.c_str());
  // No folder means no change was recorded yet: an empty list, and no error.
  if (dir == nullptr) return errno == ENOENT ? 0 : errno;
  int err = 0;
  for (;;) {
    const dirent* d = fsys::ReadDir(dir);
    // Both the end of the folder and a failure end the loop here; errno tells them apart, 0 being
    // the end.
    if (d == nullptr) {
      err = errno;
      break;
    }
    const long long n = NumberOfName(d->d_name);
    const std::string_view name(d->d_name);
    // Done only under the lock, since another writer's unfinished file has the same kind of name.
    // Only regular files are removed.
    if (n == 0 && removeLeftovers && name.starts_with('.') && name.ends_with(".tmp")) {
      struct stat st {};
      if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        fsys::Unlink(InFolder(name).c_str());
      }
    }
    if (n == 0) continue;
    struct stat st {};
    // Links are not followed: a link or folder that carries a record's name is no record.
    if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    entries.push_back(Entry{n, static_cast<std::uint64_t>(st.st_size)});
  }
  if (fsys::CloseDir(dir) != 0 && err == 0) err = errno;
  // A folder is read in no useful order, while callers count on the oldest record first and the
  // newest at back().
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.number < b.number; });
  return err;
}

}  // namespace

int ListRecords(std::vector<Entry>& entries) {
  return ListFolder(entries, false);
}

// With headOnly the files' lists have the right sizes but hold empty records, and the exact bytes
// are not filled in. Returns EILSEQ for a file that does not parse as a record.
int ReadRecord(long long number, bool headOnly, Change& change) {
  change = Change{};
  change.number = number;
  const std::string path = InFolder(RecordName(number));
  std::string bytes;
  int err = headOnly ? platform::ReadFileStart(path, kHeadRead, bytes)
                     : platform::ReadWholeFile(path, bytes);
  if (err != 0) return err;
  change.recordBytes = bytes.size();
  Parser p{bytes};
  bool ok = ParseHead(p, change);
  // Only a read that filled its limit can have cut the head off; then the whole record is read
  // instead. A shorter file that fails to parse is simply no record.
  if (!ok && headOnly && bytes.size() == kHeadRead) return ReadRecord(number, false, change);
  if (ok && !headOnly) ok = ParseBody(p, change);
  if (!ok) return EILSEQ;
  if (!headOnly) {
    struct stat st {};
    if (fsys::Stat(path.c_str(), &st) == 0) change.recordBytes = st.st_size;
  }
  return 0;
}

int ReadBound(Bound& bound) {
  // The default stands unless the file holds two positive numbers, the changes and the bytes, with
  // a blank between them.
  bound = Bound{};
  std::string bytes;
  if (const int err = ReadSmallFile(kBoundFile, bytes)) return err;
  const std::size_t blank = bytes.find(' ');
  if (blank == std::string::npos) return 0;
  std::string rest = bytes.substr(blank + 1);
  while (!rest.empty() && rest.back() == '\n') rest.pop_back();
  long long changes = 0, size = 0;
  if (Parser::ToNumber(bytes.substr(0, blank), changes) && Parser::ToNumber(rest, size) &&
      changes > 0 && size > 0) {
    bound = Bound{changes, size};
  }
  return 0;
}

int WriteBound(const Bound& bound, platform::RewriteFailure& failure) {
  // A bound may be set before the first change is recorded, so the folder may have to be made
  // here.
  if (const int err = MakeFolder(failure)) return err;
  return WriteSmallFile(kBoundFile,
                        std::to_string(bound.changes) + " " + std::to_string(bound.bytes) + "\n",
                        failure);
}

namespace {

// Removes the records of the given entries, oldest first; a record that cannot be removed stays.
// When the newest record there was is among them, its number is kept in kBaseFile first.
int RemoveRecords(const std::vector<Entry>& all, std::size_t count, long long& removed) {
  removed = 0;
  if (count == 0) return 0;
  // The next number is one above the highest record, so with all of them gone it would start at 1
  // again. Dropping records 1 to 7 first writes 7, and the next change becomes 8. Writing it
  // before the removal covers a stop half way.
  if (count == all.size()) {
    platform::RewriteFailure failure;
    long long base = 0;
    if (const int err = ReadBase(base)) return err;
    // The base is not lowered: a record forgotten earlier may have had a higher number.
    base = std::max(all.back().number, base);
    if (const int err = WriteSmallFile(kBaseFile, std::to_string(base) + "\n", failure)) {
      return err;
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (fsys::Unlink(InFolder(RecordName(all[k].number)).c_str()) == 0) ++removed;
  }
  return 0;
}

}  // namespace

// Takes back one record but leaves its number used: the base is raised to it first, so a later
// change does not appear under a number that already stood for another.
void Forget(long long number) {
  if (number <= 0) return;
  platform::RewriteFailure failure;
  long long base = 0;
  if (ReadBase(base) == 0 && number > base) {
    WriteSmallFile(kBaseFile, std::to_string(number) + "\n", failure);
  }
  fsys::Unlink(InFolder(RecordName(number)).c_str());
}

namespace {

// Removes the oldest of the records listed while there are more than the bound allows.
int PruneListed(const Bound& bound, const std::vector<Entry>& entries) {
  // Needs the entries sorted oldest first. With sizes 50, 30 and 40 and a bound of 75 bytes, the
  // total of 120 falls to 70 after the first, and the other two stay.
  std::uint64_t total = 0;
  for (const Entry& e : entries) total += e.bytes;
  std::size_t drop = 0;
  // The newest record always stays, however large.
  while (drop + 1 < entries.size() &&
         (static_cast<long long>(entries.size() - drop) > bound.changes ||
          total > static_cast<std::uint64_t>(bound.bytes))) {
    total -= entries[drop].bytes;
    ++drop;
  }
  long long removed = 0;
  return RemoveRecords(entries, drop, removed);
}

}  // namespace

int Prune(const Bound& bound) {
  std::vector<Entry> entries;
  if (const int err = ListRecords(entries)) return err;
  return PruneListed(bound, entries);
}

// Without a time every record goes; with one, the oldest records up to the first readable one made
// at or after it. Records behind that one stay even if their own time is earlier.
int Drop(std::optional<std::int64_t> before, long long& dropped) {
  dropped = 0;
  std::vector<Entry> entries;
  if (const int err = ListRecords(entries)) return err;
  std::size_t count = entries.size();
  if (before) {
    count = 0;
    for (const Entry& e : entries) {
      Change c;
      // A record that cannot be read is dropped with the changes around it.
      if (ReadRecord(e.number, true, c) == 0 && c.time >= *before) break;
      ++count;
    }
  }
  return RemoveRecords(entries, count, dropped);
}

namespace {
// One switch for the whole process, on from the start; it must be set before the change that is to
// go unrecorded.
bool recording = true;
}  // namespace

void SetRecording(bool on) {
  recording = on;
}

bool Recording() {
  return recording;
}

// The caller holds the bank's lock and calls this before it writes the files themselves, so that a
// change which cannot be recorded can still be given up. On success change holds its number and
// the record's size.
int Record(Change& change, platform::RewriteFailure& failure) {
  if (!recording) return 0;
  // A time or text the caller has set is kept; only what is missing is filled in.
  if (change.time == 0) change.time = static_cast<std::int64_t>(::time(nullptr));
  if (change.when.empty()) change.when = LocalTimeText(change.time);
  if (const int err = MakeFolder(failure)) return err;
  std::vector<Entry> entries;
  if (const int err = ListFolder(entries, true)) {
    failure =
        platform::RewriteFailure{err, platform::RewriteStep::ListFolder, std::string(kFolder)};
    return err;
  }
  long long base = 0;
  Bound bound;
  for (const std::string_view file : {kBaseFile, kBoundFile}) {
    // One body for both files, so that a failure names the one that could not be read.
    if (const int err = file == kBaseFile ? ReadBase(base) : ReadBound(bound)) {
      failure = platform::RewriteFailure{err, platform::RewriteStep::Resolve, InFolder(file)};
      return err;
    }
  }
  // One above the newest record and the base, whichever is higher; the first change of a new
  // history gets 1.
  long long number = std::max(entries.empty() ? 0 : entries.back().number, base) + 1;
  const std::string bytes = Serialise(change);
  platform::Rewrite r;
  if (platform::BeginNewFileIn(r, kFolder, RecordName(number), NewBankFileMode()) == 0) {
    GiveBankGroup(r.fd);
    platform::WriteRewrite(r, bytes);
  }
  // The content is already written to the new file, so a taken number costs only another try at
  // the name. Any other result ends the loop, and r.failure tells whether it was a failure.
  while (r.failure.err == 0) {
    const int code = platform::CommitNewFileAs(r, RecordName(number));
    if (code == 0 || code != EEXIST) break;
    ++number;  // taken meanwhile: the next one
  }
  if (r.failure.err != 0) {
    failure = r.failure;
    return failure.err;
  }
  change.number = number;
  change.recordBytes = bytes.size();
  // The listing from before, with the new record: no other writer came between, under the lock.
  entries.push_back(Entry{number, bytes.size()});
  const int err = PruneListed(bound, entries);
  if (err != 0) {
    failure =
        platform::RewriteFailure{err, platform::RewriteStep::ListFolder, std::string(kFolder)};
  }
  return err;
}

std::string SummaryQuestion(std::string_view question) {
  constexpr std::size_t kMost = 60;
  // Cut before the conversion, while each character is still one byte; cutting the UTF-8 text
  // could split a letter. A question of 61 characters shows 60 and "...".
  std::string utf8 = cp866::ToUtf8(question.substr(0, kMost));
  if (question.size() > kMost) utf8 += "...";
  return utf8;
}

Summary EditSummary(const FileChange& f) {
  // The header counts as edited only when the file existed both before and after; making or
  // removing a topic is no edit of its header.
  const bool header = f.headerBefore != f.headerAfter && f.before.exists && f.after.exists;
  return Summary{std::string(kSummaryEdit),
                 {f.path, std::to_string(f.added.size()), std::to_string(f.removed.size()),
                  header ? "1" : "0"}};
}

int RecordFile(std::string_view by, Summary summary, FileChange file,
               platform::RewriteFailure& failure, long long* number) {
  Change change;
  change.by = std::string(by);
  change.summary = std::move(summary);
  change.files.push_back(std::move(file));
  const int err = Record(change, failure);
  // The caller gets 0 instead of a number when the record failed, which Forget ignores.
  if (number != nullptr) *number = err == 0 ? change.number : 0;
  return err;
}

int RecordContents(std::string_view by, Summary summary, const std::string& path,
                   const std::optional<std::string>& before,
                   const std::optional<std::string>& after, bool topic,
                   platform::RewriteFailure& failure) {
  // Equal content leaves no record, and neither does a file missing on both sides.
  if (before == after) return 0;
  return RecordFile(by, std::move(summary), DescribeFileChange(path, before, after, topic),
                    failure);
}

int RecordActiveTopic(std::string_view by, std::string_view fileName,
                      platform::RewriteFailure& failure) {
  const std::string path(kActiveTopicFile);
  std::optional<std::string> before;
  if (const int err = platform::ReadExistingFile(path, before)) {
    failure = platform::RewriteFailure{err, platform::RewriteStep::Resolve, path};
    return err;
  }
  // Must be the same bytes that WriteActiveTopic writes afterwards: ContentBefore compares the
  // file with the state recorded here.
  const std::string after = std::string(fileName) + std::string(text::kLineEnd);
  Summary summary{std::string(kSummaryActive), {cp866::ToUtf8(fileName)}};
  // The former topic's name is added only when there was a file, so the summary has one argument
  // or two. The name is the file's first line without its line end.
  if (before) {
    const std::string_view was = text::ReadableText(*before);
    summary.args.push_back(cp866::ToUtf8(was.substr(0, text::LineTextEnd(was, 0))));
  }
  return RecordContents(by, std::move(summary), path, before, after, false, failure);
}

}  // namespace qelm::bank::history
