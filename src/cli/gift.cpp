/*
 * Reads quiz questions in the GIFT text format and writes short-answer questions back in it. The
 * reader gathers lines into a block up to a blank line, then takes the block as an optional
 * category line followed by one question. A question ends up in the result with its title, text,
 * answers and current category, or leaves a problem there: an error with line and column for
 * broken syntax, or a note for a kind that is not taken. The writing functions append to the
 * caller's string only once their checks have passed, escaping the text so that its special
 * characters are not read as syntax.
 */
#include "cli/gift.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace qelm::cli {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kBlank = "_____";  // where the answers stood in a missing-word question

// Blanks within a line; white space takes in the line breaks too.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}
bool IsWhite(char c) {
  return IsBlank(c) || c == '\n' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsWhite(s[b])) ++b;
  while (e > b && IsWhite(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Folds only ASCII letters, and only in the first argument, so the second must already be in lower
// case.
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
        // Only the backslash is consumed here; the character after it is copied as ordinary text
        // in the next round. So "\*" comes through unchanged, which the wildcard decoding of
        // answers relies on.
        out += '\\';
        i = slash + 1;
    }
  }
}

// The first of the characters at or after `from` that no backslash escapes.
std::size_t FindUnescaped(std::string_view s, std::string_view chars, std::size_t from = 0) {
  // The scan skips the character after each backslash, so `from` must not point into the middle of
  // an escape. In "\\{" the two backslashes pair up and the brace at index 2 is found.
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (chars.find(s[i]) != npos) {
      return i;
    }
  }
  return npos;
}

// A weight "100", "-50", "33.3333": true with its value.
bool ParseWeight(std::string_view s, double& value) {
  if (s.empty() || s.size() > 32) return false;
  for (const char c : s) {
    // Letters are refused up front, because from_chars would otherwise accept "inf", "nan" and
    // exponents such as "1e2".
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return false;
  }
  // from_chars takes a leading '-' but not a '+'. A lone "+" becomes empty here and then fails to
  // parse.
  if (s[0] == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole string must be used up: "50-" parses as 50 but is refused. The value means something
  // only when the result is true.
  return ec == std::errc() && end == s.data() + s.size();
}

bool IsWeight(double w, double of) {
  return std::fabs(w - of) < 1e-6;
}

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
  // Finds the line holding the offset: the last one that starts at or before it. With starts {0,
  // 12}, offset 11 gives 0 and offset 12 gives 1. The block must not be empty, or the subtraction
  // wraps around.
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
  double weight = 100;
};

// Holds the state of one pass over one input. The result is moved out at the end, so a reader
// serves for a single Read.
class GiftReader {
 public:
  ExchangeRead Read(std::string_view in);

 private:
  void ReadBlock();
  void Question(std::size_t pos);
  // Takes an offset into the block's text and turns it into a position in the file, so it must be
  // called while the block still holds the question.
  void Error(std::size_t at, std::string reason) {
    result_.problems.push_back({block_.Line(at), block_.Column(at), std::move(reason), true});
  }
  void NotTaken(long line, std::string reason) {
    result_.problems.push_back({line, 0, std::move(reason), false});
  }

  ExchangeRead result_;
  Block block_;
  std::string category_;
  // These views point into block_.text, which must not change while a question is being worked on.
  // decoded_ runs parallel to it, index by index; both are refilled for each question that gets as
  // far as its answers.
  std::vector<Answer> answers_;
  std::vector<std::string> decoded_;
  std::string scratch_;
};

ExchangeRead GiftReader::Read(std::string_view in) {
  if (in.substr(0, 3) == "\xEF\xBB\xBF") in.remove_prefix(3);
  long number = 0;
  std::size_t i = 0;
  // Found once for the whole input, then reported when the loop reaches the line that holds it,
  // since only then is the line number known.
  const std::size_t bad = FindInvalidUtf8(in);
  while (i <= in.size()) {
    std::size_t e = i;
    while (e < in.size() && in[e] != '\n' && in[e] != '\r') ++e;
    ++number;
    const std::string_view line = in.substr(i, e - i);
    if (bad != npos && bad <= e) {
      // Bad encoding rejects the whole file: questions already read and problems already noted are
      // dropped, leaving this one error.
      result_.questions.clear();
      result_.problems.clear();
      result_.problems.push_back({number, ColumnOf(line, bad - i),
                                  "not UTF-8 text: the file must be saved as UTF-8", true});
      return std::move(result_);
    }
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size()) {
      if (!block_.Empty()) ReadBlock();
      block_.Clear();
    } else if (line.compare(first, 2, "//") != 0) {
      // The file's line number is stored beside the offset because skipped comment lines make the
      // two counts drift apart. A comment line does not end the block either; only a blank line
      // does.
      block_.starts.push_back(block_.text.size());
      block_.numbers.push_back(number);
      block_.text.append(line);
      block_.text += '\n';
    }
    if (e == in.size()) break;
    i = e + 1;
    // CR LF counts as one line break, while a lone CR or LF ends a line by itself. Without this
    // step each CR LF would yield an extra blank line and split every question.
    if (in[e] == '\r' && i < in.size() && in[i] == '\n') ++i;
    if (i == in.size()) break;
  }
  if (!block_.Empty()) ReadBlock();
  return std::move(result_);
}

// A category line counts only as the first line of a block. The category then holds for all later
// questions until another such line replaces it.
void GiftReader::ReadBlock() {
  const std::string_view first =
      std::string_view(block_.text).substr(0, block_.starts.size() > 1 ? block_.starts[1] : npos);
  std::size_t lead = 0;
  while (lead < first.size() && IsBlank(first[lead])) ++lead;
  constexpr std::string_view kCategory = "$CATEGORY:";
  if (first.compare(lead, kCategory.size(), kCategory) == 0) {
    category_ = CategoryName(first.substr(lead + kCategory.size()));
    // A question may follow the category line without a blank line between; if nothing follows,
    // Question returns without a problem.
    Question(first.size());
  } else {
    Question(0);
  }
}

// Takes the question that starts at or after `pos`. Each check that fails returns at once, and the
// question joins the result only in the last step, so a refused one leaves nothing but its
// problem.
void GiftReader::Question(std::size_t pos) {
  const std::string_view s = block_.text;
  const std::size_t end = s.size();
  while (pos < end && IsWhite(s[pos])) ++pos;
  if (pos == end) return;
  const long line = block_.Line(pos);

  // ::title::
  std::string_view title;
  if (s.compare(pos, 2, "::") == 0) {
    std::size_t close = npos;
    // Skips escaped characters by hand, as FindUnescaped looks for single characters and the end
    // here is a pair of colons.
    for (std::size_t i = pos + 2; i + 1 < end; ++i) {
      if (s[i] == '\\') {
        ++i;
      } else if (s[i] == ':' && s[i + 1] == ':') {
        close = i;
        break;
      }
    }
    if (close == npos) return Error(pos, "a title without its closing '::'");
    title = s.substr(pos + 2, close - pos - 2);
    pos = close + 2;
    while (pos < end && IsWhite(s[pos])) ++pos;
  }

  // [format]
  bool html = false;
  if (pos < end && s[pos] == '[') {
    const std::size_t close = s.find(']', pos);
    // The longest known tag, "[markdown]", has its bracket 9 characters on, so a more distant one
    // cannot close a tag. A bracketed word that is not a known format stays part of the question
    // text.
    if (close != npos && close - pos <= 10) {
      const std::string_view tag = s.substr(pos + 1, close - pos - 1);
      html = EqualsNoCase(tag, "html");
      if (html || EqualsNoCase(tag, "moodle") || EqualsNoCase(tag, "plain") ||
          EqualsNoCase(tag, "markdown")) {
        pos = close + 1;
      }
    }
  }

  // The set of answers, and nothing of the kind after it.
  std::size_t open = npos;
  std::size_t close = npos;
  // Both braces are searched together, so a stray or nested one is met in order and reported at
  // its own position.
  for (std::size_t i = FindUnescaped(s, "{}", pos); i != npos; i = FindUnescaped(s, "{}", i + 1)) {
    if (s[i] == '}') {
      if (open == npos) return Error(i, "'}' without its '{'");
      close = i;
      break;
    }
    if (open != npos) return Error(i, "'{' inside the answers (write '\\{' for the character)");
    open = i;
  }
  if (open == npos) return NotTaken(line, "not taken: a description (a text without answers)");
  if (close == npos) return Error(open, "'{' without its '}'");
  if (const std::size_t more = FindUnescaped(s, "{}", close + 1); more != npos) {
    if (s[more] == '}') return Error(more, "'}' without its '{'");
    return Error(more, "a second set of answers: is a blank line missing between two questions?");
  }

  // What kind of question the answers make.
  std::string_view content = s.substr(open + 1, close - open - 1);
  // Cuts at the first unescaped run of four '#', so "=a#ok####all" leaves "=a#ok". This comes
  // before the tests below, so that answers made of general feedback alone count as empty.
  for (std::size_t i = FindUnescaped(content, "#"); i != npos;
       i = FindUnescaped(content, "#", i + 1)) {
    if (content.compare(i, 4, "####") == 0) {
      content = content.substr(0, i);  // general feedback
      break;
    }
  }
  const std::string_view trimmed = Trim(content);
  if (trimmed.empty()) return NotTaken(line, "not taken: an essay question (no answers)");
  if (trimmed[0] == '#') return NotTaken(line, "not taken: a numerical question");
  // Only what precedes the feedback decides, so "T#wrong#right" is a true/false question, while
  // "=T" is a short answer because its head keeps the '='.
  const std::string_view head = Trim(content.substr(0, FindUnescaped(content, "#")));
  if (EqualsNoCase(head, "t") || EqualsNoCase(head, "f") || EqualsNoCase(head, "true") ||
      EqualsNoCase(head, "false")) {
    return NotTaken(line, "not taken: a true/false question");
  }

  answers_.clear();
  const std::size_t firstMarker = FindUnescaped(content, "=~");
  if (firstMarker == npos) {
    // A single answer without its "=".
    answers_.push_back({content.substr(0, FindUnescaped(content, "#")), 100});
  } else {
    const std::string_view before = Trim(content.substr(0, firstMarker));
    if (!before.empty()) {
      // `before` is a view into the same text as `s`, so the pointer difference is its offset in
      // the block.
      return Error(static_cast<std::size_t>(before.data() - s.data()),
                   "text before the first '=' of the answers");
    }
    bool choice = false;
    // Each segment runs from one marker to the next, and its feedback is cut off only afterwards.
    // An unescaped '=' or '~' within feedback therefore starts a new answer.
    for (std::size_t m = firstMarker; m != npos;) {
      const std::size_t next = FindUnescaped(content, "=~", m + 1);
      std::string_view segment =
          content.substr(m + 1, (next == npos ? content.size() : next) - m - 1);
      choice = choice || content[m] == '~';
      Answer answer;
      std::size_t k = 0;
      while (k < segment.size() && IsWhite(segment[k])) ++k;
      // In "=%50%blue" the segment is "%50%blue": the weight becomes 50 and the text starts at
      // index 4. If no valid number stands between two percent signs, the '%' stays in the answer.
      if (k < segment.size() && segment[k] == '%') {
        const std::size_t percent = segment.find('%', k + 1);
        double weight = 0;
        if (percent != npos && ParseWeight(segment.substr(k + 1, percent - k - 1), weight)) {
          answer.weight = weight;
          k = percent + 1;
        }
      }
      segment = segment.substr(k);
      answer.raw = segment.substr(0, FindUnescaped(segment, "#"));
      answers_.push_back(answer);
      m = next;
    }
    // A single '~' makes the whole question multiple-choice, even when other answers use '='.
    if (choice) return NotTaken(line, "not taken: a multiple-choice question");
  }

  decoded_.resize(answers_.size());
  for (std::size_t k = 0; k < answers_.size(); ++k) {
    // Escapes are undone before folding, and the arrow is looked for in the outcome, so it is the
    // final text of the answer that decides.
    scratch_.clear();
    AppendUnescaped(scratch_, answers_[k].raw);
    decoded_[k].clear();
    AppendFoldedText(decoded_[k], scratch_);
    if (decoded_[k].find("->") != npos) return NotTaken(line, "not taken: a matching question");
  }
  for (const Answer& answer : answers_) {
    // A weight of 0 is let through here because it marks a wrong answer, which is dropped below;
    // partial credit refuses the whole question.
    if (!IsWeight(answer.weight, 100) && !IsWeight(answer.weight, 0)) {
      char weight[48];
      const auto [end2, ec] = std::to_chars(weight, weight + sizeof weight, answer.weight);
      return NotTaken(line, "not taken: an answer worth " +
                                std::string(weight, ec == std::errc() ? end2 : weight) +
                                "% (only answers worth 100% are taken)");
    }
  }

  ExchangeQuestion q;
  q.line = line;
  for (std::size_t k = 0; k < answers_.size(); ++k) {
    if (IsWeight(answers_[k].weight, 0) || decoded_[k].empty()) continue;
    std::string answer;
    // An escaped "\*" still has its backslash at this point, which is how a literal star can be
    // told from a wildcard.
    if (!DecodeAnswerWildcards(answer, decoded_[k])) {
      return NotTaken(line,
                      "not taken: an answer with the wildcard '*' (write '\\*' for the character)");
    }
    q.answers.push_back(std::move(answer));
  }

  // The text, with the blank of a missing-word question where the answers stood.
  scratch_.clear();
  // With "The sky is {=blue} today." the text becomes "The sky is _____ today."; without text
  // after the answers no blank is added.
  AppendUnescaped(scratch_, s.substr(pos, open - pos));
  const std::string_view after = s.substr(close + 1);
  if (!Trim(after).empty()) {
    scratch_ += kBlank;
    AppendUnescaped(scratch_, after);
  }
  if (html) {
    // A non-empty return names an element that text cannot stand for; the partly filled question
    // is then discarded.
    const std::string_view media = AppendHtmlAsText(q.text, scratch_);
    if (!media.empty()) {
      return NotTaken(
          line, "not taken: the question shows more than text (<" + std::string(media) + ">)");
    }
  } else {
    AppendFoldedText(q.text, scratch_);
  }
  if (q.text.find("@@PLUGINFILE@@") != npos) {
    return NotTaken(line, "not taken: the question shows an embedded file (@@PLUGINFILE@@)");
  }
  if (q.text.empty()) return NotTaken(line, "not taken: no question text");
  if (q.answers.empty()) return NotTaken(line, "not taken: no answer");

  scratch_.clear();
  AppendUnescaped(scratch_, title);
  AppendFoldedText(q.title, scratch_);
  q.category = category_;
  result_.questions.push_back(std::move(q));
}

// --- Writing ---

std::optional<std::string> CheckWritable(std::string_view text, std::string_view what) {
  if (FindInvalidUtf8(text) != npos) return std::string(what) + " is not UTF-8 text";
  // Refused because a question is written on one line, and a blank line inside it would end the
  // block on reading.
  if (text.find_first_of("\r\n") != npos) return std::string(what) + " holds a line break";
  return std::nullopt;
}

void AppendEscaped(std::string& out, std::string_view text, bool answer) {
  // The star is escaped only in answers: in a title or text the reader would keep the backslash.
  // Escaping ':' keeps a title from closing early and a text starting with "$CATEGORY:" from
  // reading as a category line.
  const std::string_view special = answer ? "\\~=#{}:*" : "\\~=#{}:";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t k = text.find_first_of(special, i);
    if (k == npos) {
      out.append(text.substr(i));
      return;
    }
    out.append(text.substr(i, k - i));
    out += '\\';
    out += text[k];
    i = k + 1;
  }
}

}  // namespace

ExchangeRead ReadGift(std::string_view utf8) {
  return GiftReader().Read(utf8);
}

std::optional<std::string> AppendGiftCategory(std::string& out, std::string_view topicName) {
  if (auto refused = CheckWritable(topicName, "the topic name")) return refused;
  out += "$CATEGORY: ";
  AppendCategoryPath(out, topicName);
  // The blank line ends the block, so the next question gets a block of its own.
  out += "\n\n";
  return std::nullopt;
}

std::optional<std::string> AppendGiftQuestion(std::string& out, std::string_view title,
                                              std::string_view text,
                                              std::span<const std::string_view> answers) {
  if (Trim(text).empty()) return "no question text";
  if (answers.empty()) return "no answer";
  if (auto refused = CheckWritable(title, "the title")) return refused;
  if (auto refused = CheckWritable(text, "the question")) return refused;
  for (const std::string_view answer : answers) {
    if (Trim(answer).empty()) return "an empty answer";
    if (auto refused = CheckWritable(answer, "an answer")) return refused;
    if (answer.find("->") != npos) {
      return "an answer containing '->', which GIFT reads as a matching question";
    }
  }
  if (!title.empty()) {
    out += "::";
    AppendEscaped(out, title, false);
    out += "::";
  }
  // A text that would read as a format tag or, at the start of a line, as a comment or as the
  // byte-order mark of the file.
  const std::string_view lead =
      text.substr(std::min(text.size(), text.find_first_not_of(" \t\v\f")));
  // White space is passed over because the reader skips it before a tag too. It takes only one
  // tag, so "[html] x" is written as "[plain][html] x" and its own bracket survives as text.
  if (lead.substr(0, 1) == "[" ||
      (title.empty() && (lead.substr(0, 2) == "//" || lead.substr(0, 3) == "\xEF\xBB\xBF"))) {
    out += "[plain]";
  }
  AppendEscaped(out, text, false);
  out += '{';
  for (std::size_t k = 0; k < answers.size(); ++k) {
    if (k > 0) out += ' ';
    // The weight is written out so that an answer starting with a percent sign is safe from being
    // read as one: "%50%off" becomes "=%100%%50%off", and the reader takes only the first weight.
    out += "=%100%";
    AppendEscaped(out, answers[k], true);
  }
  out += "}\n\n";
  return std::nullopt;
}

}  // namespace qelm::cli
