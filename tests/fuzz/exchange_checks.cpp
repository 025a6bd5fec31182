#include "exchange_checks.h"

#include <string>
#include <string_view>
#include <vector>

#include "cli/gift.h"
#include "cli/moodle_xml.h"
#include "fuzz_support.h"

namespace qelm::fuzz {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void CheckText(std::string_view text, bool mayBeEmpty) {
  Check(mayBeEmpty || !text.empty(), "an empty text");
  Check(cli::FindInvalidUtf8(text) == std::string_view::npos, "a text that is not UTF-8");
  Check(text.find_first_of("\r\n") == std::string_view::npos, "a line break in a text");
  Check(text.empty() || (!IsSpace(text.front()) && !IsSpace(text.back())), "a text not trimmed");
}

enum class Format { Gift, Xml };

// Writes the questions in the format, those that the writer takes; false when it refused one.
bool Write(const std::vector<cli::ExchangeQuestion>& questions, Format format, std::string& out,
           std::vector<const cli::ExchangeQuestion*>& written) {
  bool all = true;
  if (format == Format::Xml) cli::AppendMoodleXmlStart(out);
  const std::string* category = nullptr;
  std::vector<std::string_view> answers;
  for (const cli::ExchangeQuestion& q : questions) {
    std::string piece;
    bool refused = false;
    if (category == nullptr ? !q.category.empty() : *category != q.category) {
      refused = format == Format::Gift
                    ? cli::AppendGiftCategory(piece, q.category).has_value()
                    : cli::AppendMoodleXmlCategory(piece, q.category).has_value();
    }
    answers.assign(q.answers.begin(), q.answers.end());
    if (!refused) {
      refused = format == Format::Gift
                    ? cli::AppendGiftQuestion(piece, q.title, q.text, answers).has_value()
                    : cli::AppendMoodleXmlQuestion(piece, q.title, q.text, answers).has_value();
    }
    if (refused) {
      all = false;
      continue;
    }
    out += piece;
    category = &q.category;
    written.push_back(&q);
  }
  if (format == Format::Xml) cli::AppendMoodleXmlEnd(out);
  return all;
}

void CheckRoundTrip(const cli::ExchangeRead& read, Format format, bool requireAll) {
  std::string out;
  std::vector<const cli::ExchangeQuestion*> written;
  const bool all = Write(read.questions, format, out, written);
  Check(all || !requireAll, "the writer refused a question that its reader gave");
  const cli::ExchangeRead again =
      format == Format::Gift ? cli::ReadGift(out) : cli::ReadMoodleXml(out);
  Check(again.problems.empty(), "what was written reads back with problems");
  Check(again.questions.size() == written.size(), "what was written reads back as other questions");
  for (std::size_t i = 0; i < written.size(); ++i) {
    const cli::ExchangeQuestion& a = *written[i];
    const cli::ExchangeQuestion& b = again.questions[i];
    Check(a.category == b.category, "round trip: the category");
    Check(a.title == b.title, "round trip: the title");
    Check(a.text == b.text, "round trip: the text");
    Check(a.answers == b.answers, "round trip: the answers");
  }
}

}  // namespace

void CheckRead(const cli::ExchangeRead& read, bool xml) {
  long line = 0;
  for (const cli::ExchangeQuestion& q : read.questions) {
    Check(q.line >= 1 && q.line >= line, "a question's line");
    line = q.line;
    CheckText(q.text, false);
    CheckText(q.title, true);
    CheckText(q.category, true);
    Check(!q.answers.empty(), "a question without an answer");
    for (const std::string& a : q.answers) CheckText(a, false);
  }
  for (const cli::ExchangeProblem& p : read.problems) {
    Check(p.line >= 1 && p.column >= 0 && !p.reason.empty(), "a problem's place and reason");
    if (xml && p.error) {
      Check(read.problems.size() == 1 && read.questions.empty(), "an XML error not alone");
    }
  }
}

void CheckRoundTrips(const cli::ExchangeRead& read, bool requireGift) {
  CheckRoundTrip(read, Format::Gift, requireGift);
  CheckRoundTrip(read, Format::Xml, false);
}

}  // namespace qelm::fuzz
