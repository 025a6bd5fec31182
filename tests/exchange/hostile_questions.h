// Questions whose texts hold everything the interchange formats must escape or keep apart, for
// the round trips of the GIFT and Moodle XML writers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelm::testing {

// The round trip stops at a refusal, so an entry must be one the GIFT writer accepts: no line
// break or control character, at least one answer, none of them blank or holding "->". An empty
// title means a question without one.
struct HostileQuestion {
  std::string topic;  // the topic's name, the category it is written under
  std::string title;
  std::string text;
  std::vector<std::string> answers;
};

// Order counts: a category line is written when the topic differs from the one before, so "Тема:
// {1}", coming back after another topic, has its category named a second time.
inline std::vector<HostileQuestion> HostileQuestions() {
  const std::string longText = [] {
    std::string s;
    // Each round adds characters that need escapes, and 400 rounds make over 13,000 bytes, used
    // both as a question and as an answer.
    for (int i = 0; i < 400; ++i) s += "Длинный {текст} #" + std::to_string(i) + " ~= ";
    return s + "конец";
  }();
  // Answers such as "T" or "#no feedback" would change meaning if written bare between the braces;
  // they must come back as plain answers.
  return {
      {"Физика", "Физика 1", "Сколько будет 2+2?", {"4", "четыре"}},
      {"Физика", "Физика 2", "Escaped: \\ ~ = # { } : and :: {} ####", {"\\ ~ = # { } :", "x"}},
      {"a/b", "a/b 1", "Wildcards in answers", {"*", "2*3", "\\*", "a\\\\*b", "**"}},
      {"/x", "/x 1", "//not a comment", {"//"}},
      {"x/", "x/ 1", "[html] <p>not html</p>", {"[plain]"}},
      {"//", "// 1", "->in the question is fine", {"T"}},
      {"a//b", "a//b 1", "Weights look-alike", {"%100%", "%50%half", "=%100%x", "#no feedback"}},
      {"$course$", "$course$ 1", "$CATEGORY: $course$/not a category", {"TRUE"}},
      {"Тема: {1}", "", "//without a title", {"F"}},
      {"/Тема с / и \" ' < > &", "1", "A name that begins with '/'", {"a"}},
      {"Тема: {1}", "", "[plain] without a title", {"a"}},
      {"Тема: {1}",
       "",
       "\xEF\xBB\xBF"
       "a byte-order mark without a title",
       {"a"}},
      {"Тема: {1}", "\\", "Text ending in a backslash\\", {"answer ending in one\\"}},
      {"Тема: {1}", "::", "Missing _____ word", {"\\n is no line break"}},
      {"Ёлка", "Ёлка 1", "Double  blanks  inside", {"a  b", "c  d"}},
      {"Ёлка", "Ёлка 1", "Кто написал \"Войну и мир\" и 'a' < 'b' & \"Анну\"?", {"\" Толстой \""}},
      {"Ёлка", "Ёлка 1", "<b>plain</b> text", {"[html]<b>x</b>", "[PLAIN]", "[markdown] y", "[x]"}},
      {"Ёлка", "Ёлка 2", "Emoji \xF0\x9F\x98\x80 and «quotes» \"'<>&", {"\xF0\x9F\x98\x80", "<&>"}},
      {"Ёлка", "Ёлка 3", "]]> and &amp; literally", {"&amp;", "]]>"}},
      {"Ёлка", "Ёлка 4", longText, {longText, "short"}},
  };
}

}  // namespace qelm::testing
