// GIFT: what files give and what they report; what the writer writes, read back by a reader of
// the test's own and by ReadGift.
#include "exchange/gift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/exchange_cases.h"
#include "exchange/hostile_questions.h"

namespace qelm::exchange {
namespace {

using Case = testing::ExchangeCase;
using testing::Expect;

const std::string kTextAfter =
    "the text after '}' became part of the question, with '_____' where the answers stand (a "
    "comment starts only a line)";

// Answers pass two layers of escapes, GIFT's and then the wildcard's. The file's c\\\* first
// becomes c\\*, since "\\" gives one backslash and "\*" is no escape of GIFT's own; the wildcard
// layer then turns "\*" into the star and leaves c\*. An escaped "\n" in a question counts as a
// line break and folds to a blank.
TEST(GiftReadTest, ShortAnswerQuestions) {
  const Case cases[] = {
      {"answers marked =",
       "Сколько будет 2+2? {=4 =четыре}",
       {{1, "", "", "Сколько будет 2+2?", {"4", "четыре"}}},
       {}},
      {"weights of 100", "Q{=%100%a =%100.0% b}", {{1, "", "", "Q", {"a", "b"}}}, {}},
      {"one answer without its =",
       "Who's buried in Grant's tomb?{Grant}",
       {{1, "", "", "Who's buried in Grant's tomb?", {"Grant"}}},
       {}},
      {"title and feedback dropped",
       "::Q1::What?{=a#Right! =b # Also ####General = not an answer}",
       {{1, "", "Q1", "What?", {"a", "b"}}},
       {}},
      {"spanning lines, CR LF",
       "::T::Первая строка   \r\n   вторая строка\r\n{\r\n  =a\r\n  =b c\r\n}\r\n",
       {{1, "", "T", "Первая строка вторая строка", {"a", "b c"}}},
       {}},
      {"blank lines apart, lone CRs, a byte-order mark",
       "\xEF\xBB\xBF"
       "A{=1}\r\r\r  \t \rB{=2}\r",
       {{1, "", "", "A", {"1"}}, {5, "", "", "B", {"2"}}},
       {}},
      {"comments dropped, inside a question too",
       "// a comment\n  // another\n::t::Q\n// in the middle\n{=a}\n",
       {{3, "", "t", "Q", {"a"}}},
       {}},
      {"escapes undone",
       "a\\{b\\}c\\:d\\~e\\=f\\#g\\\\h\\nI {=\\=x\\~ =y\\#z}",
       {{1, "", "", "a{b}c:d~e=f#g\\h I", {"=x~", "y#z"}}},
       {}},
      {"other backslashes kept", "x\\qy \\* {=a\\qb}", {{1, "", "", "x\\qy \\*", {"a\\qb"}}}, {}},
      {"the wildcard escape",
       "Q{=a\\*b =\\\\* =c\\\\\\*}",
       {{1, "", "", "Q", {"a*b", "*", "c\\*"}}},
       {}},
      {"missing word, the text after the braces warned about",
       "Moodle costs {=nothing} for the user.\n\n{=Paris} is the capital.\n\n"
       "::m::Единица массы?{=килограмм =кг}   // проверено",
       {{1, "", "", "Moodle costs _____ for the user.", {"nothing"}},
        {3, "", "", "_____ is the capital.", {"Paris"}},
        {5, "", "m", "Единица массы?_____   // проверено", {"килограмм", "кг"}}},
       {{1, 25, false, kTextAfter, true},
        {3, 10, false, kTextAfter, true},
        {5, 39, false, kTextAfter, true}}},
      {"a format tag in front of an answer dropped",
       "Q{=[plain]текст =[html]<b> = [moodle] m =[PLAIN][x] =[latex]y}",
       {{1, "", "", "Q", {"текст", "<b>", "m", "[x]", "[latex]y"}}},
       {}},
      {"answers worth 0% left out", "Q{=a =%0%wrong#no}", {{1, "", "", "Q", {"a"}}}, {}},
      {"format tags",
       "::t::[markdown]**bold** {=a}\n\n[moodle]M{=b}\n\n[PLAIN] <b>P</b>{=c}",
       {{1, "", "t", "**bold**", {"a"}}, {3, "", "", "M", {"b"}}, {5, "", "", "<b>P</b>", {"c"}}},
       {}},
      {"HTML as plain text",
       "::t::[html]<p>Сколько&nbsp;будет <b>2+2</b>?</p>\\n<p>Ответ:</p>{=4}",
       {{1, "", "t", "Сколько будет 2+2? Ответ:", {"4"}}},
       {}},
      {"an unknown tag is text", "[latex]x{=a}", {{1, "", "", "[latex]x", {"a"}}}, {}},
  };
  for (const Case& c : cases) Expect(c, ReadGift(c.in));
}

// A category holds for the questions after it until the next category line, and a bare "$course$/"
// sets none, so Q4 has an empty one. Q3 shows that a category line needs no blank line behind it.
TEST(GiftReadTest, Categories) {
  const Case cases[] = {
      {"categories in force",
       "Q0{=a}\n\n$CATEGORY: $course$/Физика/Механика\n\nQ1{=b}\n\nQ2{=c}\n\n"
       "$CATEGORY: $course$/a//b\nQ3{=d}\n\n$CATEGORY: $course$/\n\nQ4{=e}",
       {{1, "", "", "Q0", {"a"}},
        {5, "Механика", "", "Q1", {"b"}},
        {7, "Механика", "", "Q2", {"c"}},
        {10, "a/b", "", "Q3", {"d"}},
        {14, "", "", "Q4", {"e"}}},
       {}},
      {"a category line after blanks",
       "   $CATEGORY: Плоская  \n\nQ{=a}",
       {{3, "Плоская", "", "Q", {"a"}}},
       {}},
  };
  for (const Case& c : cases) Expect(c, ReadGift(c.in));
}

TEST(GiftReadTest, WhatIsNotTaken) {
  const auto one = [](std::string name, std::string in, std::string reason, long line = 1) {
    return Case{std::move(name), std::move(in), {}, {{line, 0, false, std::move(reason)}}};
  };
  // One partial answer refuses the whole question, so in "Q{=%50%a =b}" the full answer b is not
  // taken either. An answer worth 0% is merely skipped, which leaves "Q{=%0%a}" with no answer at
  // all.
  const Case cases[] = {
      one("multiple choice", "Q{=a ~b ~c}", "not taken: a multiple-choice question"),
      one("multiple answers", "Q{~%50%a ~%50%b ~%-100%c}", "not taken: a multiple-choice question"),
      one("true", "Q{T}", "not taken: a true/false question"),
      one("false with feedback", "Q{FALSE#no}", "not taken: a true/false question"),
      one("true, small", "Q{true}", "not taken: a true/false question"),
      one("matching", "Q{=a -> 1 =b -> 2}", "not taken: a matching question"),
      one("numerical", "Q{#3:0.5}", "not taken: a numerical question"),
      one("numerical with answers", "Q{#=3:0 =%50%4:0}", "not taken: a numerical question"),
      one("essay", "Q{}", "not taken: an essay question (no answers)"),
      one("essay with general feedback", "Q{####well}",
          "not taken: an essay question (no answers)"),
      one("description", "::D::Just words", "not taken: a description (a text without answers)"),
      one("partly right", "Q{=%50%a =b}",
          "not taken: an answer worth 50% (only answers worth 100% are taken)"),
      one("negative", "Q{=%-25%a}",
          "not taken: an answer worth -25% (only answers worth 100% are taken)"),
      one("a wildcard", "Q{=Пуш*}",
          "not taken: an answer with the wildcard '*' (write '\\*' for the character)"),
      one("only wrong answers", "Q{=%0%a}", "not taken: no answer"),
      one("empty answers", "Q{= =}", "not taken: no answer"),
      one("no text", "::t::{=a}", "not taken: no question text"),
      one("an image", "::t::[html]<img src=\"x.png\">{=a}",
          "not taken: the question shows more than text (<img>)"),
      one("an embedded file", "x @@PLUGINFILE@@/y.png {=a}",
          "not taken: the question shows an embedded file (@@PLUGINFILE@@)"),
      one("on its line", "// c\n\n\n  ::t::Q\n{T}", "not taken: a true/false question", 4),
  };
  for (const Case& c : cases) Expect(c, ReadGift(c.in));
}

// Columns count characters: the '{' of "Жук {" is at column 5, though it is the eighth byte. A
// blank line ends a broken question, so reading resumes with C. Bad UTF-8 discards the whole file
// instead, even question A in front of it.
TEST(GiftReadTest, SyntaxErrorsWithLineAndColumn) {
  const Case cases[] = {
      {"unclosed brace, the questions around taken",
       "A{=a}\n\nЖук {=b\n=c\n\nC{=c}",
       {{1, "", "", "A", {"a"}}, {6, "", "", "C", {"c"}}},
       {{3, 5, true, "'{' without its '}'"}}},
      {"closing brace alone", "x\ny } z", {}, {{2, 3, true, "'}' without its '{'"}}},
      {"closing brace after the answers", "x {=a} }", {}, {{1, 8, true, "'}' without its '{'"}}},
      {"brace inside the answers",
       "x {=a {b}",
       {},
       {{1, 7, true, "'{' inside the answers (write '\\{' for the character)"}}},
      {"no blank line between two questions",
       "::1::A{=a}\n::2::B{=b}",
       {},
       {{2, 7, true, "a second set of answers: is a blank line missing between two questions?"}}},
      {"unclosed title", "\n::Title: {=a}", {}, {{2, 1, true, "a title without its closing '::'"}}},
      {"text before the first =",
       "Q{ x =a}",
       {},
       {{1, 4, true, "text before the first '=' of the answers"}}},
      {"not UTF-8, nothing taken",
       "A{=a}\n\nПр\xE8вет{=b}",
       {},
       {{3, 3, true, "not UTF-8 text: the file must be saved as UTF-8"}}},
  };
  for (const Case& c : cases) Expect(c, ReadGift(c.in));
}

// A file read in pieces (on several threads, by the import) and placed in order, as the pieces'
// ends cut it.
ExchangeRead ReadInPieces(std::string_view in, std::size_t pieceSize) {
  // Each end is the offset one past its piece, and so the start of the next.
  const std::vector<std::size_t> ends = GiftPieceEnds(in, pieceSize);
  EXPECT_FALSE(ends.empty());
  // With a smaller last end the loop below would leave the tail of the file unread.
  EXPECT_EQ(ends.back(), in.size());
  ExchangeRead whole;
  // Carries what later pieces need from earlier ones. A piece is read from its own text alone, so
  // it can't know the line it begins on or the category in force there.
  GiftPieces before;
  std::size_t from = 0;
  for (const std::size_t end : ends) {
    // A piece may be longer than asked for, but shorter only if it is all that remains: with 30
    // bytes left and a size of 100, it must take the 30.
    EXPECT_GE(end - from, std::min(pieceSize, in.size() - from)) << "a piece too short";
    // The flag marks the start of the file, where a byte-order mark is dropped; in later pieces it
    // is text.
    GiftPiece piece = ReadGiftPiece(in.substr(from, end - from), from == 0);
    // Reading a piece depends on no other piece, but placing must follow the file's order, as each
    // call builds on those before it.
    PlaceGiftPiece(before, piece);
    // A piece that is not UTF-8 decides the whole result: its error is returned, already placed,
    // and what earlier pieces gave is thrown away, to match ReadGift. The move is spelled out
    // because a member is not moved from by a plain return.
    if (piece.notUtf8) return std::move(piece.read);
    for (ExchangeQuestion& q : piece.read.questions) whole.questions.push_back(std::move(q));
    for (ExchangeProblem& p : piece.read.problems) whole.problems.push_back(std::move(p));
    from = end;
  }
  return whole;
}

// Where the file is cut must not show in the result. One text is read whole, then in pieces of
// several sizes, and questions and problems are compared one by one, positions included.
TEST(GiftReadTest, InPiecesAFileReadsAsAWhole) {
  // Categories before, between and inside pieces; questions across several lines; comments;
  // syntax errors; blank lines of blanks; LF, CR LF and CR alone; a byte-order mark, and one
  // further on, where it is text.
  std::string in = "\xEF\xBB\xBF// start\n";
  // The conditions use different divisors, so line ends, categories, comments and errors meet in
  // changing combinations.
  for (int k = 0; k < 60; ++k) {
    const std::string n = std::to_string(k);
    const char* end = k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\n" : "\r";
    if (k % 7 == 0) in += "$CATEGORY: $course$/Тема " + n + end + end;
    // Comment, category line and question follow each other here without a blank line between
    // them.
    if (k % 11 == 5) in += std::string("// comment") + end + "$CATEGORY: $course$/c" + n + end;
    in += "::t" + n + "::Вопрос " + n + end + "  продолжение{=a" + n + " =b}" + end;
    in += k % 5 == 0 ? std::string(" \t") + end : std::string(end);
    // The question runs on to the blank line, which ends it; this happens at k = 4, 17, 30, 43 and
    // 56.
    if (k % 13 == 4) in += std::string("Q{=a") + end + end;  // '{' without its '}'
    if (k % 17 == 3) in += std::string("\xEF\xBB\xBF") + "Mark{=m}" + end + end;
    if (k % 9 == 8) in += std::string("Q{~a =b}") + end + end;
  }
  const ExchangeRead whole = ReadGift(in);
  // Keeps the comparison from passing on too little. The loop writes 60 titled questions and 4
  // named Mark, which are to be taken, and 11 to be reported: 5 with an unclosed brace and 6 with
  // a '~' answer.
  ASSERT_GT(whole.questions.size(), 60u);
  ASSERT_GT(whole.problems.size(), 5u);
  ASSERT_GT(GiftPieceEnds(in, 100).size(), 30u);
  // Size 1 asks for the shortest pieces the cutting allows, while the full size leaves a single
  // piece.
  for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{17}, std::size_t{100},
                                 std::size_t{1000}, in.size()}) {
    SCOPED_TRACE(size);
    const ExchangeRead pieces = ReadInPieces(in, size);
    // The counts are asserted first because the loop indexes both lists.
    ASSERT_EQ(pieces.questions.size(), whole.questions.size());
    for (std::size_t k = 0; k < whole.questions.size(); ++k) {
      const ExchangeQuestion& a = whole.questions[k];
      const ExchangeQuestion& b = pieces.questions[k];
      EXPECT_EQ(a.line, b.line) << k;
      EXPECT_EQ(a.category, b.category) << k;
      EXPECT_EQ(a.title, b.title) << k;
      EXPECT_EQ(a.text, b.text) << k;
      EXPECT_EQ(a.answers, b.answers) << k;
    }
    ASSERT_EQ(pieces.problems.size(), whole.problems.size());
    for (std::size_t k = 0; k < whole.problems.size(); ++k) {
      EXPECT_EQ(pieces.problems[k].line, whole.problems[k].line) << k;
      EXPECT_EQ(pieces.problems[k].column, whole.problems[k].column) << k;
      EXPECT_EQ(pieces.problems[k].reason, whole.problems[k].reason) << k;
    }
  }
  // Text that is not UTF-8, far into the file: the one error, at its place, and nothing else.
  const std::string bad = in + "Q{=\xC0}\n" + in;
  const ExchangeRead wholeBad = ReadGift(bad);
  ASSERT_EQ(wholeBad.problems.size(), 1u);
  EXPECT_TRUE(wholeBad.questions.empty());
  const ExchangeRead piecesBad = ReadInPieces(bad, 50);
  ASSERT_EQ(piecesBad.problems.size(), 1u);
  EXPECT_TRUE(piecesBad.questions.empty());
  EXPECT_EQ(piecesBad.problems[0].line, wholeBad.problems[0].line);
  EXPECT_EQ(piecesBad.problems[0].column, wholeBad.problems[0].column);
}

// The append functions return a reason when they refuse and nothing on success, hence
// EXPECT_FALSE.
TEST(GiftWriteTest, TheLayoutOfATopic) {
  std::string out;
  EXPECT_FALSE(AppendGiftCategory(out, "Физика/Механика"));
  const std::vector<std::string_view> answers = {"4", "четыре", "2*2"};
  EXPECT_FALSE(AppendGiftQuestion(out, "Физика/Механика 1", "Сколько: 2+2?", answers));
  const std::vector<std::string_view> one = {"a"};
  EXPECT_FALSE(AppendGiftQuestion(out, "", "[b] ~{x}", one));
  // The topic's slash is doubled, so it stays one name and not two levels, and the star is
  // escaped, so 2*2 is no wildcard. Behind a written weight an answer that begins with "%50%"
  // stays text, as does a question that begins with "[b]" behind "[plain]".
  EXPECT_EQ(out,
            "$CATEGORY: $course$/Физика//Механика\n"
            "\n"
            "::Физика/Механика 1::[plain]Сколько\\: 2+2?{=%100%4 =%100%четыре =%100%2\\*2}\n"
            "\n"
            "[plain][b] \\~\\{x\\}{=%100%a}\n"
            "\n");
}

TEST(GiftWriteTest, WhatGiftCannotCarryIsRefused) {
  struct Case {
    std::string title, text;
    std::vector<std::string_view> answers;
    std::string reason;
  };
  // The order of the checks shows in the reasons: " \t" is no text before its tab is a control
  // character, and CR and LF get a reason of their own though they are control characters too. A
  // line break can't be carried, since reading folds it to a blank.
  const Case cases[] = {
      {"t", "", {"a"}, "no question text"},
      {"t", " \t", {"a"}, "no question text"},
      {"t", "Q", {}, "no answer"},
      {"t", "Q", {"a", " "}, "an empty answer"},
      {"t", "Q", {"a->b"}, "an answer containing '->', which GIFT reads as a matching question"},
      {"t", "Q\nR", {"a"}, "the question holds a line break"},
      {"t\r", "Q", {"a"}, "the title holds a line break"},
      {"t", "Q", {"a\n"}, "an answer holds a line break"},
      {"t", "Q\xFF", {"a"}, "the question is not UTF-8 text"},
      {"t", "Вопрос", {"Отв\xC0\x80ет"}, "an answer is not UTF-8 text"},
      // No control character leaves the program, the tab included.
      {"t",
       "Q\x1B[2J",
       {"a"},
       "the question holds the control character U+001B, which is not exported"},
      {"t\x07", "Q", {"a"}, "the title holds the control character U+0007, which is not exported"},
      {"t", "Q", {"a\tb"}, "an answer holds the control character U+0009, which is not exported"},
      {"t", "Q", {"a\x7F"}, "an answer holds the control character U+007F, which is not exported"},
  };
  for (const Case& c : cases) {
    // A refusal must add nothing, not even the title in front of a bad answer.
    std::string out = "kept";
    const auto refused = AppendGiftQuestion(out, c.title, c.text, c.answers);
    // The reason is read through * below, which needs a value, so the test stops here without one.
    ASSERT_TRUE(refused) << c.text;
    EXPECT_EQ(*refused, c.reason);
    EXPECT_EQ(out, "kept");
  }
  std::string out;
  EXPECT_EQ(AppendGiftCategory(out, "a\nb"), "the topic name holds a line break");
  EXPECT_EQ(AppendGiftCategory(out, "a\x1B]0;x\x07"),
            "the topic name holds the control character U+001B, which is not exported");
  EXPECT_EQ(out, "");
}

// A reader of the test's own for what the writer writes: a category line, or a question on one
// line, in which every backslash takes the character after it as it is.
struct Written {
  std::string category, title, text;
  std::vector<std::string> answers;
};

// Independent of ReadGift, it reveals a mistake that the writer and ReadGift share. Each pass
// takes one line; within it, part tells which section the scan has reached and into points to the
// string that receives the characters.
std::vector<Written> ReadWritten(std::string_view gift) {
  std::vector<Written> out;
  // Lives outside the loop, since a category applies to the questions up to the next category
  // line.
  std::string category;
  std::size_t at = 0;
  while (at < gift.size()) {
    std::size_t end = gift.find('\n', at);
    if (end == std::string_view::npos) end = gift.size();
    const std::string_view line = gift.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    const std::string_view prefix = "$CATEGORY: $course$/";
    if (line.substr(0, prefix.size()) == prefix) {
      category.clear();
      std::size_t from = prefix.size();
      // Topic "/x" stands here as " //x": once the blank is skipped, the pair gives one slash and
      // x follows.
      if (line.substr(from, 3) == " //") ++from;  // the blank before a name's leading "/"
      for (std::size_t i = from; i < line.size(); ++i) {
        category += line[i];
        if (line[i] == '/') ++i;  // written twice
      }
      continue;
    }
    Written w;
    w.category = category;
    enum class Part { Start, Title, Text, Weight, Answer, End } part = Part::Start;
    std::string* into = nullptr;
    std::size_t i = 0;
    if (line.substr(0, 2) == "::") {
      part = Part::Title;
      into = &w.title;
      i = 2;
    } else {
      part = Part::Text;
      into = &w.text;
    }
    for (; i < line.size(); ++i) {
      const char c = line[i];
      // Tested before all else, so an escaped ':' or '}' can't end a section.
      if (c == '\\') {
        EXPECT_LT(i + 1, line.size()) << line;
        *into += line[++i];
        continue;
      }
      if (part == Part::Title && c == ':' && line[i + 1] == ':') {
        part = Part::Text;
        into = &w.text;
        ++i;
        EXPECT_EQ(line.substr(i + 1, 7), "[plain]") << line;
        // Leaves i on the tag's ']', from which the loop steps to the first character of the text.
        i += 7;
      } else if (part == Part::Text && c == '{') {
        part = Part::Weight;
      } else if ((part == Part::Weight || part == Part::Answer) && c == '=') {
        EXPECT_EQ(line.substr(i, 6), "=%100%") << line;
        // The six characters "=%100%" are passed by five steps and the loop's own, so the answer
        // begins at i + 1.
        i += 5;
        // An answer that begins with a format tag is written behind one of its own.
        if (line.substr(i + 1, 7) == "[plain]" && line.substr(i + 8, 1) == "[") i += 7;
        w.answers.emplace_back();
        // Taken anew for each answer, because growing the vector may move its strings.
        into = &w.answers.back();
        // From here a blank before a bare '=' parts two answers. An '=' inside an answer has a
        // backslash in front, so " \=" is not mistaken for that.
        part = Part::Answer;
      } else if (part == Part::Answer && c == ' ' && line[i + 1] == '=') {
        // between two answers
      } else if (part == Part::Answer && c == '}') {
        part = Part::End;
      } else {
        EXPECT_NE(part, Part::End) << "text after the answers: " << line;
        EXPECT_TRUE(c != '{' && c != '}' && c != '~' && c != '=' && c != '#' && c != ':')
            << "unescaped '" << c << "' in " << line;
        *into += c;
      }
    }
    // Without a title the scan starts in the text, so the tag was gathered along with it and is
    // cut off here.
    if (w.title.empty()) {
      EXPECT_EQ(line.substr(0, 7), "[plain]") << line;
      w.text.erase(0, 7);
    }
    EXPECT_EQ(part, Part::End) << line;
    out.push_back(std::move(w));
  }
  return out;
}

TEST(GiftWriteTest, WhatIsWrittenReadsBackTheSame) {
  const auto questions = testing::HostileQuestions();
  std::string out;
  // The writer refuses a topic with a line break, so this equals none and the first question gets
  // its category line.
  std::string topic = "\n";  // no topic yet
  for (const auto& q : questions) {
    if (q.topic != topic) {
      ASSERT_FALSE(AppendGiftCategory(out, q.topic));
      topic = q.topic;
    }
    const std::vector<std::string_view> answers(q.answers.begin(), q.answers.end());
    ASSERT_FALSE(AppendGiftQuestion(out, q.title, q.text, answers)) << q.text;
  }

  // The test's own reader comes first: if it agrees and ReadGift below does not, the difference
  // arises in reading, not in writing.
  const std::vector<Written> written = ReadWritten(out);
  ASSERT_EQ(written.size(), questions.size());
  for (std::size_t i = 0; i < questions.size(); ++i) {
    EXPECT_EQ(written[i].category, questions[i].topic);
    EXPECT_EQ(written[i].title, questions[i].title);
    EXPECT_EQ(written[i].text, questions[i].text);
    EXPECT_EQ(written[i].answers, questions[i].answers);
  }

  const ExchangeRead read = ReadGift(out);
  // The message is built only on failure, so problems[0] is read only when there is one.
  EXPECT_TRUE(read.problems.empty()) << read.problems[0].line << ": " << read.problems[0].reason;
  ASSERT_EQ(read.questions.size(), questions.size());
  long line = 3;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    SCOPED_TRACE(questions[i].text);
    EXPECT_EQ(read.questions[i].category, questions[i].topic);
    EXPECT_EQ(read.questions[i].title, questions[i].title);
    EXPECT_EQ(read.questions[i].text, questions[i].text);
    EXPECT_EQ(read.questions[i].answers, questions[i].answers);
    if (i > 0 && questions[i].topic != questions[i - 1].topic) line += 2;
    EXPECT_EQ(read.questions[i].line, line);
    line += 2;
  }
}

}  // namespace
}  // namespace qelm::exchange
