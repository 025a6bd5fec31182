/*
 * Holds the interchange readers and writers to rules worked out here, ending the process through
 * Check at the first one broken. What a reader gave is tested for its form by CheckRead and for
 * its return by CheckRoundTrips, where Write gathers the output together with pointers to the
 * questions taken, and the second reading is compared with those alone. CheckWriters starts from
 * raw bytes instead and predicts for itself which of them each writer takes. No state passes from
 * one call to the next.
 */
#include "exchange_checks.h"

#include <string>
#include <string_view>
#include <vector>

#include "exchange/exchange_cp866.h"
#include "exchange/gift.h"
#include "exchange/moodle_xml.h"
#include "fuzz_support.h"

namespace qelm::fuzz {

namespace {

// Lists the six ASCII blanks itself, as std::isspace depends on the locale and is undefined for a
// negative char, which a byte of UTF-8 can be.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void CheckText(std::string_view text, bool mayBeEmpty) {
  Check(mayBeEmpty || !text.empty(), "an empty text");
  Check(exchange::FindInvalidUtf8(text) == std::string_view::npos, "a text that is not UTF-8");
  Check(text.find_first_of("\r\n") == std::string_view::npos, "a line break in a text");
  // The test for an empty text comes first because front() and back() need a character.
  Check(text.empty() || (!IsSpace(text.front()) && !IsSpace(text.back())), "a text not trimmed");
}

enum class Format { Gift, Xml };

// Whether a question holds a control character, which neither writer writes.
bool HoldsControl(const exchange::ExchangeQuestion& q) {
  const auto has = [](std::string_view t) {
    return exchange::FindControlCharacter(t) != std::string_view::npos;
  };
  bool any = has(q.category) || has(q.title) || has(q.text);
  for (const std::string& a : q.answers) any = any || has(a);
  return any;
}

// Writes the questions in the format, those that the writer takes; false when it refused one
// that holds no control character.
bool Write(const std::vector<exchange::ExchangeQuestion>& questions, Format format,
           std::string& out, std::vector<const exchange::ExchangeQuestion*>& written) {
  bool all = true;
  if (format == Format::Xml) exchange::AppendMoodleXmlStart(out);
  // The category of the last question written, null before the first. It points into questions,
  // which therefore must not change during the loop.
  const std::string* category = nullptr;
  std::vector<std::string_view> answers;
  for (const exchange::ExchangeQuestion& q : questions) {
    // Category and question are gathered in one piece, so that a question refused after its
    // category was taken leaves neither of them in out.
    std::string piece;
    bool refused = false;
    // A reader starts out with the empty category, so at first only a non-empty one has to be
    // written; later every change is, also one back to empty.
    if (category == nullptr ? !q.category.empty() : *category != q.category) {
      refused = format == Format::Gift
                    ? exchange::AppendGiftCategory(piece, q.category).has_value()
                    : exchange::AppendMoodleXmlCategory(piece, q.category).has_value();
    }
    answers.assign(q.answers.begin(), q.answers.end());
    if (!refused) {
      refused =
          format == Format::Gift
              ? exchange::AppendGiftQuestion(piece, q.title, q.text, answers).has_value()
              : exchange::AppendMoodleXmlQuestion(piece, q.title, q.text, answers).has_value();
    }
    if (refused) {
      all = all && HoldsControl(q);
      continue;
    }
    out += piece;
    // Set only once a question is written. If a refused question of category B set it after one of
    // A, the next question of B would go out without its category and read back under A.
    category = &q.category;
    written.push_back(&q);
  }
  if (format == Format::Xml) exchange::AppendMoodleXmlEnd(out);
  return all;
}

void CheckRoundTrip(const exchange::ExchangeRead& read, Format format, bool requireAll) {
  std::string out;
  std::vector<const exchange::ExchangeQuestion*> written;
  const bool all = Write(read.questions, format, out, written);
  Check(all || !requireAll, "the writer refused a question that its reader gave");
  const exchange::ExchangeRead again =
      format == Format::Gift ? exchange::ReadGift(out) : exchange::ReadMoodleXml(out);
  Check(again.problems.empty(), "what was written reads back with problems");
  Check(again.questions.size() == written.size(), "what was written reads back as other questions");
  // The equal counts checked above let one index serve both lists. Lines are not compared, since
  // the writer lays the questions out anew.
  for (std::size_t i = 0; i < written.size(); ++i) {
    const exchange::ExchangeQuestion& a = *written[i];
    const exchange::ExchangeQuestion& b = again.questions[i];
    Check(a.category == b.category, "round trip: the category");
    Check(a.title == b.title, "round trip: the title");
    Check(a.text == b.text, "round trip: the text");
    Check(a.answers == b.answers, "round trip: the answers");
  }
}

}  // namespace

void CheckRead(const exchange::ExchangeRead& read, bool xml) {
  // Lines may repeat, as two questions can stand on one line, but they must not fall.
  long line = 0;
  for (const exchange::ExchangeQuestion& q : read.questions) {
    Check(q.line >= 1 && q.line >= line, "a question's line");
    line = q.line;
    CheckText(q.text, false);
    CheckText(q.title, true);
    CheckText(q.category, true);
    Check(!q.answers.empty(), "a question without an answer");
    for (const std::string& a : q.answers) CheckText(a, false);
  }
  for (const exchange::ExchangeProblem& p : read.problems) {
    Check(p.line >= 1 && p.column >= 0 && !p.reason.empty(), "a problem's place and reason");
    // This rule is for XML alone: a GIFT error may stand beside questions and other problems.
    if (xml && p.error) {
      Check(read.problems.size() == 1 && read.questions.empty(), "an XML error not alone");
    }
  }
}

void CheckWriters(std::string_view raw) {
  const bool utf8 = exchange::FindInvalidUtf8(raw) == std::string_view::npos;
  const bool lineBreak = raw.find_first_of("\r\n") != std::string_view::npos;
  // Stays true for empty input, where the loop does not run, so an empty text counts among those
  // to be refused.
  bool blank = true;
  bool control = false;
  for (const char c : raw) {
    blank = blank && IsSpace(c);
    // Without the cast a byte from 0x80 on could be negative, and so pass for a control character.
    control = control || static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
  }
  const bool nonCharacter = raw.find("\xEF\xBF\xBE") != std::string_view::npos ||
                            raw.find("\xEF\xBF\xBF") != std::string_view::npos;
  const std::string_view answers[] = {raw};

  std::string gift = "kept";
  const bool giftTakes =
      utf8 && !lineBreak && !blank && !control && raw.find("->") == std::string_view::npos;
  const auto giftRefused = exchange::AppendGiftQuestion(gift, "t", raw, answers);
  // Exactly one of the two must hold, so both a wrong refusal and a wrong acceptance end the run.
  Check(giftRefused.has_value() != giftTakes, "GIFT: refused or taken");
  Check(giftRefused.has_value() == (gift == "kept"), "GIFT: a refusal left output");
  if (giftTakes) {
    // Skips the four bytes of 'kept', which the writer appended to.
    const exchange::ExchangeRead read = exchange::ReadGift(std::string_view(gift).substr(4));
    // A text with a wildcard or other answers' marks may not read as one short answer, but it
    // reads without a syntax error.
    for (const exchange::ExchangeProblem& p : read.problems)
      Check(!p.error, "GIFT: written, read with an error");
    Check(read.questions.size() + read.problems.size() == 1,
          "GIFT: written, read as more than one");
  }

  std::string xml;
  exchange::AppendMoodleXmlStart(xml);
  const std::size_t before = xml.size();
  // The formats differ in two points: '->' bars a text from GIFT but not from XML, and U+FFFE and
  // U+FFFF bar it from XML but not from GIFT.
  const bool xmlTakes = utf8 && !lineBreak && !blank && !control && !nonCharacter;
  const auto xmlRefused = exchange::AppendMoodleXmlQuestion(xml, "t", raw, answers);
  Check(xmlRefused.has_value() != xmlTakes, "XML: refused or taken");
  Check(xmlRefused.has_value() == (xml.size() == before), "XML: a refusal left output");
  exchange::AppendMoodleXmlEnd(xml);
  const exchange::ExchangeRead read = exchange::ReadMoodleXml(xml);
  for (const exchange::ExchangeProblem& p : read.problems)
    Check(!p.error, "XML: written, not well-formed");
  // A text that is taken may still come back as a problem: '@@PLUGINFILE@@' is written, but the
  // reader does not take a question showing it. After a refusal the quiz is empty and must give
  // neither.
  Check(read.questions.size() + read.problems.size() == (xmlTakes ? 1u : 0u),
        "XML: written, read as other questions");

  // The same bytes as a topic's text in code page 866: the writers' code page path gives what
  // their UTF-8 path gives of the text's UTF-8, bytes and refusal alike.
  std::string buffer;
  const std::string converted(exchange::ExchangeTextIn(buffer, raw));
  const std::string_view convertedAnswers[] = {converted};
  std::string fromUtf8 = "kept", fromCp866 = "kept";
  // The && has both writers finish before their outputs are compared. Equal optionals mean that
  // both took the text or both gave the same reason.
  Check(exchange::AppendGiftQuestion(fromUtf8, "t", converted, convertedAnswers) ==
                exchange::AppendGiftQuestionCp866(fromCp866, "t", raw, answers) &&
            fromUtf8 == fromCp866,
        "GIFT: the code page path wrote otherwise");
  fromUtf8 = fromCp866 = "kept";
  Check(exchange::AppendMoodleXmlQuestion(fromUtf8, "t", converted, convertedAnswers) ==
                exchange::AppendMoodleXmlQuestionCp866(fromCp866, "t", raw, answers) &&
            fromUtf8 == fromCp866,
        "XML: the code page path wrote otherwise");
}

void CheckRoundTrips(const exchange::ExchangeRead& read, bool requireGift) {
  CheckRoundTrip(read, Format::Gift, requireGift);
  // XML need not take every question: a text with U+FFFF suits GIFT but not XML, and HoldsControl
  // does not count it as a control character.
  CheckRoundTrip(read, Format::Xml, false);
}

}  // namespace qelm::fuzz
