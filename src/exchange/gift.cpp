#include "exchange/gift.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qelm::exchange {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kBlank = "_____";  // where the answers stood in a missing-word question

// Blanks within a line; white space takes in the line breaks too.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}
bool IsWhite(char c) {
  return IsExchangeSpace(static_cast<unsigned char>(c));
}

bool EqualsNoCase(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Undoes the escapes of GIFT: \\ \~ \= \# \{ \} \: give the character, \n a line break; any other
// backslash stays, with what follows it.
void AppendUnescaped(std::string& out, std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t slash = raw.find('\\', i);
    if (slash == npos) {
      out.append(raw.substr(i));
      return;
    }
    out.append(raw.substr(i, slash - i));
    if (slash + 1 == raw.size()) {
      out += '\\';
      return;
    }
    const char next = raw[slash + 1];
    switch (next) {
      case '\\':
      case '~':
      case '=':
      case '#':
      case '{':
      case '}':
      case ':':
        out += next;
        i = slash + 2;
        break;
      case 'n':
        out += '\n';
        i = slash + 2;
        break;
      default:
        out += '\\';
        i = slash + 1;
    }
  }
}

// A set of bytes, looked up at once.
struct ByteSet {
  std::array<bool, 256> has{};
  constexpr explicit ByteSet(std::string_view chars) {
    for (const char c : chars) has[static_cast<unsigned char>(c)] = true;
  }
  bool operator()(char c) const { return has[static_cast<unsigned char>(c)]; }
};

// The characters that make a question's answers, and the backslash that escapes them.
constexpr ByteSet kMarks("{}#=~\\");

// The lines of one question, comment lines left out, each ended by '\n'.
struct Block {
  std::string text;
  std::vector<std::size_t> starts;  // where each line starts in text
  std::vector<long> numbers;        // the line's number in the file

  void Clear() {
    text.clear();
    starts.clear();
    numbers.clear();
  }
  bool Empty() const { return starts.empty(); }
  std::size_t Index(std::size_t at) const {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                    starts.begin()) -
           1;
  }
  long Line(std::size_t at) const { return numbers[Index(at)]; }
  long Column(std::size_t at) const {
    const std::size_t k = Index(at);
    return ColumnOf(std::string_view(text).substr(starts[k]), at - starts[k]);
  }
};

struct Answer {
  std::string_view raw;  // the text, its marker, weight and feedback left out
  Share share = Share::Full;
  std::string_view weight;  // as written, without its "%"s; empty when none is given
};

class GiftReader {
 public:
  explicit GiftReader(const GiftQuestionTaker* take = nullptr) : take_(take) {}
  GiftPiece Read(std::string_view in, bool atFileStart);

 private:
  // Where the braces of the answers stand, and the marks inside them.
  struct Braces {
    std::size_t open = npos, close = npos;
    std::size_t first = 0;       // the first mark inside the braces
    std::size_t last = 0;        // past the last one
    std::size_t contentEnd = 0;  // where the answers end: the "}", or the general feedback
  };
  void ReadBlock();
  void Question(std::size_t pos);
  // The steps of a question; each false once it has reported why the question is not taken.
  bool ReadTitle(std::size_t& pos, std::string_view& title);
  bool ReadFormatTag(std::size_t& pos) const;
  bool FindBraces(std::size_t pos, long line, Braces& braces);
  std::size_t Feedback(const Braces& braces, std::size_t m, std::size_t until) const;
  bool ReadAnswers(long line, const Braces& braces);
  bool KeepAnswers(long line);
  bool MakeText(std::size_t pos, long line, const Braces& braces, bool html);
  // Both false, for the step that reports it.
  bool Error(std::size_t at, std::string reason) {
    result_.problems.push_back({block_.Line(at), block_.Column(at), std::move(reason), true});
    return false;
  }
  bool NotTaken(long line, std::string reason) {
    result_.problems.push_back({line, 0, std::move(reason), false});
    return false;
  }

  ExchangeRead result_;
  Block block_;
  std::string category_;
  bool categorySet_ = false;       // a "$CATEGORY:" line was read
  std::size_t inheriting_ = 0;     // the questions read before it
  std::size_t questions_ = 0;      // the questions read
  const GiftQuestionTaker* take_;  // where they go, unless they are kept in result_
  ExchangeQuestion q_;
  std::vector<std::size_t> marks_;
  std::vector<Answer> answers_;
  std::vector<std::string> decoded_;
  std::string scratch_;
};

GiftPiece GiftReader::Read(std::string_view in, bool atFileStart) {
  GiftPiece piece;
  if (atFileStart && in.substr(0, 3) == "\xEF\xBB\xBF") in.remove_prefix(3);
  long number = 0;
  std::size_t i = 0;
  const std::size_t bad = FindInvalidUtf8(in);
  std::size_t lf = 0;  // the next LF at or after i, or the end; found again only once passed
  bool lfFound = false;
  while (i <= in.size()) {
    // The line ends at its LF, or at a CR before it.
    if (!lfFound || lf < i) {
      const void* at = std::memchr(in.data() + i, '\n', in.size() - i);
      lf = at == nullptr ? in.size()
                         : static_cast<std::size_t>(static_cast<const char*>(at) - in.data());
      lfFound = true;
    }
    std::size_t e = lf;
    if (const void* cr = std::memchr(in.data() + i, '\r', e - i); cr != nullptr) {
      e = static_cast<std::size_t>(static_cast<const char*>(cr) - in.data());
    }
    ++number;
    const std::string_view line = in.substr(i, e - i);
    if (bad != npos && bad <= e) {
      result_.questions.clear();
      result_.problems.clear();
      result_.problems.push_back({number, ColumnOf(line, bad - i),
                                  platform::Tr("not UTF-8 text: the file must be saved as UTF-8"),
                                  true});
      piece.read = std::move(result_);
      piece.notUtf8 = true;
      return piece;
    }
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size()) {
      if (!block_.Empty()) ReadBlock();
      block_.Clear();
    } else if (line.compare(first, 2, "//") != 0) {
      block_.starts.push_back(block_.text.size());
      block_.numbers.push_back(number);
      block_.text.append(line);
      block_.text += '\n';
    }
    if (e == in.size()) break;
    i = e + 1;
    if (in[e] == '\r' && i < in.size() && in[i] == '\n') ++i;
    if (i == in.size()) break;
  }
  if (!block_.Empty()) ReadBlock();
  piece.lines = number;
  piece.inheriting = categorySet_ ? inheriting_ : questions_;
  if (categorySet_) piece.category = category_;
  piece.read = std::move(result_);
  return piece;
}

void GiftReader::ReadBlock() {
  const std::string_view first =
      std::string_view(block_.text).substr(0, block_.starts.size() > 1 ? block_.starts[1] : npos);
  std::size_t lead = 0;
  while (lead < first.size() && IsBlank(first[lead])) ++lead;
  constexpr std::string_view kCategory = "$CATEGORY:";
  if (first.compare(lead, kCategory.size(), kCategory) == 0) {
    category_ = CategoryName(first.substr(lead + kCategory.size()));
    if (!categorySet_) inheriting_ = questions_;
    categorySet_ = true;
    Question(first.size());
  } else {
    Question(0);
  }
}

void GiftReader::Question(std::size_t pos) {
  const std::string_view s = block_.text;
  while (pos < s.size() && IsWhite(s[pos])) ++pos;
  if (pos == s.size()) return;
  const long line = block_.Line(pos);
  std::string_view title;
  if (!ReadTitle(pos, title)) return;
  const bool html = ReadFormatTag(pos);
  Braces braces;
  if (!FindBraces(pos, line, braces) || !ReadAnswers(line, braces) || !KeepAnswers(line)) return;
  if (!MakeText(pos, line, braces, html)) return;
  ExchangeQuestion& q = q_;
  scratch_.clear();
  AppendUnescaped(scratch_, title);
  AppendFoldedText(q.title, scratch_);
  q.category = category_;
  ++questions_;
  if (take_ != nullptr) {
    (*take_)(q);
  } else {
    result_.questions.push_back(std::move(q));
  }
}

// ::title::
bool GiftReader::ReadTitle(std::size_t& pos, std::string_view& title) {
  const std::string_view s = block_.text;
  if (s.compare(pos, 2, "::") != 0) return true;
  std::size_t close = npos;
  for (std::size_t i = pos + 2; i + 1 < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == ':' && s[i + 1] == ':') {
      close = i;
      break;
    }
  }
  if (close == npos) return Error(pos, platform::Tr("a title without its closing '::'"));
  title = s.substr(pos + 2, close - pos - 2);
  pos = close + 2;
  while (pos < s.size() && IsWhite(s[pos])) ++pos;
  return true;
}

// [format]: whether the text is HTML.
bool GiftReader::ReadFormatTag(std::size_t& pos) const {
  const std::string_view tagged = std::string_view(block_.text).substr(pos);
  const std::size_t length = FormatTagLength(tagged);
  pos += length;
  return length > 0 && EqualsNoCase(tagged.substr(1, length - 2), "html");
}

// The set of answers, and nothing of the kind after it.
bool GiftReader::FindBraces(std::size_t pos, long line, Braces& b) {
  const std::string_view s = block_.text;
  // Where the characters that make the answers stand, unescaped, in one pass.
  marks_.clear();
  for (std::size_t i = pos; i < s.size(); ++i) {
    const char c = s[i];
    if (!kMarks(c)) continue;
    if (c == '\\') {
      ++i;
    } else {
      marks_.push_back(i);
    }
  }
  for (std::size_t m = 0; m < marks_.size(); ++m) {
    const std::size_t i = marks_[m];
    if (s[i] == '}') {
      if (b.open == npos) return Error(i, platform::Tr("'}' without its '{'"));
      b.close = i;
      b.last = m;
      break;
    }
    if (s[i] != '{') continue;
    if (b.open != npos)
      return Error(i, platform::Tr("'{' inside the answers (write '\\{' for the character)"));
    b.open = i;
    b.first = m + 1;
  }
  if (b.open == npos)
    return NotTaken(line, platform::Tr("not taken: a description (a text without answers)"));
  if (b.close == npos) return Error(b.open, platform::Tr("'{' without its '}'"));
  for (std::size_t m = b.last + 1; m < marks_.size(); ++m) {
    const std::size_t i = marks_[m];
    if (s[i] == '}') return Error(i, platform::Tr("'}' without its '{'"));
    if (s[i] == '{') {
      return Error(
          i,
          platform::Tr("a second set of answers: is a blank line missing between two questions?"));
    }
  }
  // General feedback, after "####", left out.
  b.contentEnd = b.close;
  for (std::size_t m = b.first; m < b.last; ++m) {
    if (s[marks_[m]] == '#' && s.compare(marks_[m], 4, "####") == 0) {
      b.contentEnd = marks_[m];
      b.last = m;
      break;
    }
  }
  return true;
}

// The first feedback mark from mark m on, before `until`; or `until`.
std::size_t GiftReader::Feedback(const Braces& b, std::size_t m, std::size_t until) const {
  for (; m < b.last && marks_[m] < until; ++m) {
    if (block_.text[marks_[m]] == '#') return marks_[m];
  }
  return until;
}

// What kind of question the answers make, and the answers of a short-answer one in answers_.
bool GiftReader::ReadAnswers(long line, const Braces& b) {
  const std::string_view s = block_.text;
  const std::size_t open = b.open;
  const std::string_view trimmed = TrimExchangeSpace(s.substr(open + 1, b.contentEnd - open - 1));
  if (trimmed.empty())
    return NotTaken(line, platform::Tr("not taken: an essay question (no answers)"));
  if (trimmed[0] == '#') return NotTaken(line, platform::Tr("not taken: a numerical question"));
  const std::string_view head =
      TrimExchangeSpace(s.substr(open + 1, Feedback(b, b.first, b.contentEnd) - open - 1));
  if (EqualsNoCase(head, "t") || EqualsNoCase(head, "f") || EqualsNoCase(head, "true") ||
      EqualsNoCase(head, "false")) {
    return NotTaken(line, platform::Tr("not taken: a true/false question"));
  }

  answers_.clear();
  std::size_t firstMarker = b.first;
  while (firstMarker < b.last && s[marks_[firstMarker]] != '=' && s[marks_[firstMarker]] != '~') {
    ++firstMarker;
  }
  if (firstMarker == b.last) {
    // A single answer without its "=".
    const std::size_t to = Feedback(b, b.first, b.contentEnd);
    answers_.push_back({s.substr(open + 1, to - open - 1), Share::Full, {}});
    return true;
  }
  const std::size_t at = marks_[firstMarker];
  const std::string_view before = TrimExchangeSpace(s.substr(open + 1, at - open - 1));
  if (!before.empty()) {
    return Error(static_cast<std::size_t>(before.data() - s.data()),
                 "text before the first '=' of the answers");
  }
  bool choice = false;
  for (std::size_t m = firstMarker; m < b.last;) {
    std::size_t next = m + 1;
    while (next < b.last && s[marks_[next]] != '=' && s[marks_[next]] != '~') ++next;
    const std::size_t from = marks_[m] + 1;
    const std::size_t to = next < b.last ? marks_[next] : b.contentEnd;
    choice = choice || s[marks_[m]] == '~';
    Answer answer;
    std::size_t k = from;
    while (k < to && IsWhite(s[k])) ++k;
    if (k < to && s[k] == '%') {
      const std::size_t percent = s.substr(k + 1, to - k - 1).find('%');
      const Share share = percent == npos ? Share::NotANumber : ShareOf(s.substr(k + 1, percent));
      if (share != Share::NotANumber) {
        answer.share = share;
        answer.weight = s.substr(k + 1, percent);
        k += percent + 2;
      }
    }
    answer.raw = s.substr(k, Feedback(b, m + 1, to) - k);
    answers_.push_back(answer);
    m = next;
  }
  if (choice) return NotTaken(line, platform::Tr("not taken: a multiple-choice question"));
  return true;
}

// The answers that accept something, decoded into q_.
bool GiftReader::KeepAnswers(long line) {
  decoded_.resize(answers_.size());
  for (std::size_t k = 0; k < answers_.size(); ++k) {
    // A format tag in front of an answer is dropped, as the learning platform drops it.
    std::string_view raw = TrimExchangeSpace(answers_[k].raw);
    raw.remove_prefix(FormatTagLength(raw));
    scratch_.clear();
    AppendUnescaped(scratch_, raw);
    decoded_[k].clear();
    AppendFoldedText(decoded_[k], scratch_);
    if (decoded_[k].find("->") != npos)
      return NotTaken(line, platform::Tr("not taken: a matching question"));
  }
  for (const Answer& answer : answers_) {
    if (answer.share == Share::Partial) {
      return NotTaken(line, platform::Fill(platform::Tr("not taken: an answer worth {0}% (only "
                                                        "answers worth 100% are taken)"),
                                           {answer.weight}));
    }
  }
  // The question is made in q_, which keeps the memory of its texts from one to the next.
  ExchangeQuestion& q = q_;
  q.line = line;
  q.text.clear();
  q.title.clear();
  std::size_t kept = 0;
  for (std::size_t k = 0; k < answers_.size(); ++k) {
    if (answers_[k].share == Share::Nothing || decoded_[k].empty()) continue;
    if (kept == q.answers.size()) q.answers.emplace_back();
    std::string& answer = q.answers[kept++];
    answer.clear();
    if (!DecodeAnswerWildcards(answer, decoded_[k])) {
      return NotTaken(
          line, platform::Tr(
                    "not taken: an answer with the wildcard '*' (write '\\*' for the character)"));
    }
  }
  q.answers.resize(kept);
  return true;
}

// The text, with the blank of a missing-word question where the answers stood.
bool GiftReader::MakeText(std::size_t pos, long line, const Braces& b, bool html) {
  const std::string_view s = block_.text;
  ExchangeQuestion& q = q_;
  scratch_.clear();
  AppendUnescaped(scratch_, s.substr(pos, b.open - pos));
  const std::string_view after = s.substr(b.close + 1);
  const bool textAfter = !TrimExchangeSpace(after).empty();
  if (textAfter) {
    scratch_ += kBlank;
    AppendUnescaped(scratch_, after);
  }
  if (html) {
    const std::string_view media = AppendHtmlAsText(q.text, scratch_);
    if (!media.empty()) {
      return NotTaken(
          line, platform::Fill(platform::Tr("not taken: the question shows more than text (<{0}>)"),
                               {media}));
    }
  } else {
    AppendFoldedText(q.text, scratch_);
  }
  if (q.text.find("@@PLUGINFILE@@") != npos) {
    return NotTaken(
        line, platform::Tr("not taken: the question shows an embedded file (@@PLUGINFILE@@)"));
  }
  if (q.text.empty()) return NotTaken(line, platform::Tr("not taken: no question text"));
  if (q.answers.empty()) return NotTaken(line, platform::Tr("not taken: no answer"));
  if (textAfter) {
    // Taken as the learning platform takes it, and said: a "//" there starts no comment.
    std::size_t at = b.close + 1;
    while (IsWhite(s[at])) ++at;
    result_.problems.push_back({block_.Line(at), block_.Column(at),
                                platform::Fill(platform::Tr("the text after '}' became part of the "
                                                            "question, with '{0}' where the "
                                                            "answers stand (a comment starts "
                                                            "only a line)"),
                                               {kBlank}),
                                false, true});
  }
  return true;
}

}  // namespace

ExchangeRead ReadGift(std::string_view utf8) {
  GiftPiece whole = ReadGiftPiece(utf8, true);
  GiftPieces before;
  PlaceGiftPiece(before, whole);
  return std::move(whole.read);
}

std::vector<std::size_t> GiftPieceEnds(std::string_view utf8, std::size_t pieceSize) {
  // The start of the line after the one that holds `at`: behind its LF, its CR, or its CR LF.
  const auto nextLine = [utf8](std::size_t at) {
    while (at < utf8.size() && utf8[at] != '\n' && utf8[at] != '\r') ++at;
    if (at + 1 < utf8.size() && utf8[at] == '\r' && utf8[at + 1] == '\n') ++at;
    return std::min(at + 1, utf8.size());
  };
  // The end of the first blank line that starts at or after `line`, behind its line end; npos
  // when there is none.
  const auto blankLineEnd = [&](std::size_t line) {
    while (line < utf8.size()) {
      std::size_t k = line;
      while (k < utf8.size() && IsBlank(utf8[k])) ++k;
      if (k == utf8.size()) break;
      if (utf8[k] == '\n' || utf8[k] == '\r') return nextLine(k);
      line = nextLine(k);
    }
    return npos;
  };
  std::vector<std::size_t> ends;
  std::size_t from = 0;
  while (pieceSize > 0 && utf8.size() - from > pieceSize) {
    const std::size_t end = blankLineEnd(nextLine(from + pieceSize - 1));
    if (end == npos || end == utf8.size()) break;
    ends.push_back(end);
    from = end;
  }
  ends.push_back(utf8.size());
  return ends;
}

GiftPiece ReadGiftPiece(std::string_view piece, bool atFileStart, const GiftQuestionTaker* take) {
  return GiftReader(take).Read(piece, atFileStart);
}

GiftPieces PlaceGiftPiece(GiftPieces& before, GiftPiece& piece) {
  GiftPieces start = before;
  for (std::size_t k = 0; k < piece.inheriting && k < piece.read.questions.size(); ++k) {
    piece.read.questions[k].category = before.category;
  }
  if (before.lines > 0) {
    for (ExchangeQuestion& q : piece.read.questions) q.line += before.lines;
    for (ExchangeProblem& p : piece.read.problems) p.line += before.lines;
  }
  before.lines += piece.lines;
  if (piece.category) before.category = *piece.category;
  return start;
}

}  // namespace qelm::exchange
