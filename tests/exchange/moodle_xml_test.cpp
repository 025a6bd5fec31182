// Moodle XML: what files give and what they report; what the writer writes, read back by
// Python's own XML parser and by ReadMoodleXml.
#include "exchange/moodle_xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/exchange_cases.h"
#include "exchange/hostile_questions.h"
#include "platform/cp866.h"
#include "support/screen_test.h"

namespace qelm::exchange {
namespace {

using Case = testing::ExchangeCase;
using testing::Expect;

// A question of the given type, its inside on one line.
std::string Q(std::string_view inside, std::string_view type = "shortanswer") {
  return "<question type=\"" + std::string(type) + "\">" + std::string(inside) + "</question>\n";
}

std::string Quiz(std::string_view questions) {
  return "<quiz>\n" + std::string(questions) + "</quiz>\n";
}

// The category record yields no question of its own but gives the next one its category:
// '$course$/top/' is dropped and '//' becomes '/', which leaves 'Физика/Оптика'. Of the HTML the
// tags go, the no-break space becomes a plain blank and the closing br leaves nothing behind.
// Fractions '100' and '100.0000000' both count as right, while the answer '*' of fraction 0 is
// dropped without its wildcard refusing the question.
TEST(MoodleXmlReadTest, AnExportOfTheLearningPlatform) {
  const std::string in = R"(<?xml version="1.0" encoding="UTF-8"?>
<quiz>
<!-- question: 0  -->
  <question type="category">
    <category>
      <text>$course$/top/Физика//Оптика</text>
    </category>
    <info format="moodle_auto_format">
      <text>Вопросы по оптике</text>
    </info>
    <idnumber></idnumber>
  </question>

<!-- question: 17  -->
  <question type="shortanswer">
    <name>
      <text>Скорость света</text>
    </name>
    <questiontext format="html">
      <text><![CDATA[<p dir="ltr" style="text-align: left;">Чему равна скорость&nbsp;света, <b>км/с</b>?<br></p>]]></text>
    </questiontext>
    <generalfeedback format="html">
      <text><![CDATA[<p>Около 300 000 км/с</p>]]></text>
    </generalfeedback>
    <defaultgrade>1.0000000</defaultgrade>
    <penalty>0.3333333</penalty>
    <hidden>0</hidden>
    <idnumber></idnumber>
    <usecase>1</usecase>
    <answer fraction="100" format="moodle_auto_format">
      <text>300000</text>
      <feedback format="html">
        <text><![CDATA[<p>Верно</p>]]></text>
      </feedback>
    </answer>
    <answer fraction="100.0000000" format="moodle_auto_format">
      <text>300 000</text>
      <feedback format="html">
        <text></text>
      </feedback>
    </answer>
    <answer fraction="0" format="moodle_auto_format">
      <text>*</text>
      <feedback format="html">
        <text>Нет</text>
      </feedback>
    </answer>
  </question>
</quiz>
)";
  Expect({"export",
          in,
          {{15,
            "Физика/Оптика",
            "Скорость света",
            "Чему равна скорость света, км/с?",
            {"300000", "300 000"}}},
          {}},
         ReadMoodleXml(in));
}

// The format decides how often a text is unescaped. Plain text and Markdown are unescaped once, by
// XML; HTML, which is also assumed when no format is given, is unescaped twice: '&amp;amp;'
// becomes '&amp;' and then '&'. In plain text a line break and the blanks about it become one
// blank, but the double blank within a line stays.
TEST(MoodleXmlReadTest, ShortAnswerQuestions) {
  const std::string answerA = "<answer fraction=\"100\"><text>a</text></answer>";
  const Case cases[] = {
      {"plain text with line breaks",
       Quiz(Q(
           "<questiontext format=\"plain_text\"><text>  Первая  строка \n  вторая &lt;b&gt; </text>"
           "</questiontext>" +
           answerA)),
       {{2, "", "", "Первая  строка вторая <b>", {"a"}}},
       {}},
      {"markdown as it stands",
       Quiz(Q("<questiontext format=\"markdown\"><text>**жирный** &amp;</text></questiontext>" +
              answerA)),
       {{2, "", "", "**жирный** &", {"a"}}},
       {}},
      {"no format is HTML",
       Quiz(Q("<questiontext><text>&lt;p&gt;a &amp;amp; b&lt;/p&gt;</text></questiontext>" +
              answerA)),
       {{2, "", "", "a & b", {"a"}}},
       {}},
      {"auto format is HTML",
       Quiz(Q(
           "<questiontext format=\"moodle_auto_format\"><text>x&lt;br&gt;y</text></questiontext>" +
           answerA)),
       {{2, "", "", "x y", {"a"}}},
       {}},
      {"answers: escapes, blanks, the first text",
       Quiz(Q("<name><text> N </text><text>second</text></name>"
              "<questiontext format=\"plain_text\"><text>T</text><text>second</text></questiontext>"
              "<answer fraction=\"100\"><text> 2\\*3 </text><text>second</text></answer>"
              "<answer fraction=\"100\"><text> </text></answer>"
              "<answer><text>no fraction, none</text></answer>"
              "<answer fraction=\"100\"><text>a &amp; b &lt;c&gt;</text></answer>")),
       {{2, "", "N", "T", {"2*3", "a & b <c>"}}},
       {}},
      {"categories in force, comments and lines",
       "<quiz>\n<!-- c -->\n" + Q("<questiontext><text>Q0</text></questiontext>" + answerA) +
           Q("<category><text>$course$/a//b</text></category>", "category") +
           Q("<questiontext><text>Q1</text></questiontext>" + answerA) +
           Q("<category><text>$course$</text></category>", "category") +
           "<question\n type=\"shortanswer\">" + "<questiontext><text>Q2</text></questiontext>" +
           answerA + "</question></quiz>",
       {{3, "", "", "Q0", {"a"}}, {5, "a/b", "", "Q1", {"a"}}, {7, "", "", "Q2", {"a"}}},
       {}},
  };
  for (const Case& c : cases) Expect(c, ReadMoodleXml(c.in));
}

// One unusable answer refuses the whole question: with 'a' at 100 and 'b' at 50 nothing is taken.
// An answer of fraction 0 is merely dropped, and leads to a refusal when no right answer is left
// beside it.
TEST(MoodleXmlReadTest, WhatIsNotTaken) {
  const std::string text = "<questiontext><text>Q</text></questiontext>";
  const std::string answerA = "<answer fraction=\"100\"><text>a</text></answer>";
  const auto one = [](std::string name, std::string in, std::string reason) {
    return Case{std::move(name), Quiz(in), {}, {{2, 0, false, std::move(reason)}}};
  };
  const Case cases[] = {
      one("multiple choice", Q(text + answerA, "multichoice"),
          "not taken: a question of type 'multichoice' (only short-answer questions are taken)"),
      one("true/false", Q(text + answerA, "truefalse"),
          "not taken: a question of type 'truefalse' (only short-answer questions are taken)"),
      one("no type", "<question>" + text + answerA + "</question>\n",
          "not taken: a question without a type"),
      one("partly right", Q(text + answerA + "<answer fraction=\"50\"><text>b</text></answer>"),
          "not taken: an answer of fraction 50 (only answers of fraction 100 are taken)"),
      one("a fraction that is no number",
          Q(text + "<answer fraction=\"all\"><text>b</text></answer>"),
          "not taken: an answer of fraction 'all'"),
      one("a wildcard", Q(text + "<answer fraction=\"100\"><text>Пуш*</text></answer>"),
          "not taken: an answer with the wildcard '*' (write '\\*' for the character)"),
      one("an image",
          Q("<questiontext format=\"html\"><text><![CDATA[<p>См.</p><img src=\"a.png\">]]></text>"
            "</questiontext>" +
            answerA),
          "not taken: the question shows more than text (<img>)"),
      one("an embedded file",
          Q("<questiontext format=\"html\"><text>Q</text><file name=\"a.png\" path=\"/\" "
            "encoding=\"base64\">AAAA</file></questiontext>" +
            answerA),
          "not taken: the question embeds a file"),
      one("a file's address",
          Q("<questiontext format=\"plain_text\"><text>@@PLUGINFILE@@/a.png</text>"
            "</questiontext>" +
            answerA),
          "not taken: the question shows an embedded file (@@PLUGINFILE@@)"),
      one("HTML as elements",
          Q("<questiontext format=\"html\"><text><p>Q</p></text></questiontext>" + answerA),
          "not taken: an element inside a <text> (HTML is written escaped or in CDATA)"),
      one("no text", Q("<questiontext><text>&lt;p&gt;&lt;/p&gt;</text></questiontext>" + answerA),
          "not taken: no question text"),
      one("no answer", Q(text + "<answer fraction=\"0\"><text>a</text></answer>"),
          "not taken: no answer"),
  };
  for (const Case& c : cases) Expect(c, ReadMoodleXml(c.in));
}

TEST(MoodleXmlReadTest, MalformedFilesGiveOneErrorAndNothing) {
  const std::string good =
      Q("<questiontext><text>Q</text></questiontext>"
        "<answer fraction=\"100\"><text>a</text></answer>");
  // Columns count characters from 1, not bytes: in '  <qu Привет <' the last '<' is in column 14
  // although it is the 20th byte, as six letters take two bytes each. The UTF-8 hint is added when
  // the bytes are not UTF-8 or the encoding is unknown; the same invalid token message for a stray
  // '<' goes without it. The entity is refused at its declaration, before '&a;' could be expanded.
  const Case cases[] = {
      {"unclosed",
       "<quiz>\n" + good + "<question type=\"x\">\n",
       {},
       {{4, 1, true, "no element found"}}},
      {"a stray '<'",
       "<quiz>\n  <qu Привет <\n",
       {},
       {{2, 14, true, "not well-formed (invalid token)"}}},
      {"mismatched",
       "<quiz>\n" + good + "  <Тег></question>",
       {},
       {{3, 10, true, "mismatched tag"}}},
      {"not UTF-8",
       "<quiz>\n" + good + "<a>Пр\xE8</a></quiz>",
       {},
       {{3, 6, true, "not well-formed (invalid token) (the file must be saved as UTF-8)"}}},
      {"empty", "", {}, {{1, 1, true, "no element found"}}},
      {"an encoding expat lacks",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<quiz/>",
       {},
       {{1, 31, true, "unknown encoding (the file must be saved as UTF-8)"}}},
      {"junk after the quiz",
       "<quiz/>\n<quiz/>",
       {},
       {{2, 1, true, "junk after document element"}}},
      {"another root",
       "<?xml version=\"1.0\"?>\n<html><quiz/></html>",
       {},
       {{2, 1, true, "not a quiz file: its root is <html>, not <quiz>"}}},
      {"an entity declaration",
       "<!DOCTYPE quiz [\n<!ENTITY a \"aaaaaaaaaa\">\n]>\n<quiz>&a;</quiz>",
       {},
       {{2, 12, true, "an entity declaration, which quiz files do not have"}}},
  };
  for (const Case& c : cases) Expect(c, ReadMoodleXml(c.in));
}

// The encoding is learned in two ways: Latin-1 from the XML declaration, UTF-16 from the
// byte-order mark alone, since that text has no declaration. Either way the questions must come
// out in UTF-8.
TEST(MoodleXmlReadTest, OtherEncodingsGiveUtf8) {
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<quiz>" +
                             Q("<questiontext><text>Caf\xE9</text></questiontext>"
                               "<answer fraction=\"100\"><text>\xE9</text></answer>") +
                             "</quiz>";
  Expect({"latin-1", latin1, {{2, "", "", "Café", {"é"}}}, {}}, ReadMoodleXml(latin1));

  const std::string utf8 =
      Quiz(Q("<questiontext><text>Вопрос</text></questiontext>"
             "<answer fraction=\"100\"><text>Ответ</text></answer>"));
  std::string utf16 = "\xFF\xFE";  // little-endian, with its byte-order mark
  // DecodeUtf8 returns the number of bytes it took, which moves i on. Each character becomes one
  // 16-bit unit, low byte first: 'В', U+0412, gives 12 04. This holds only below U+10000, as no
  // surrogate pairs are made, so the text must keep to such characters.
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    i += cp866::DecodeUtf8(utf8, i, c);
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  Expect({"utf-16", utf16, {{2, "", "", "Вопрос", {"Ответ"}}}, {}}, ReadMoodleXml(utf16));
}

// The append functions return a reason when they refuse, so EXPECT_FALSE means that the part was
// written. The topic's own '/' is doubled, the '*' of '2*2' gets a backslash that keeps it from
// being read as a wildcard, and '&', '<' and the quotes stand as they are because CDATA needs no
// escapes for them.
TEST(MoodleXmlWriteTest, TheLayoutOfATopic) {
  std::string out;
  AppendMoodleXmlStart(out);
  EXPECT_FALSE(AppendMoodleXmlCategory(out, "Физика/Механика & <Оптика>"));
  const std::vector<std::string_view> answers = {"4", "2*2"};
  EXPECT_FALSE(AppendMoodleXmlQuestion(out, "Физика 1", "Сколько \"будет\" 'два' + 2?", answers));
  AppendMoodleXmlEnd(out);
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<quiz>\n"
            "  <question type=\"category\">\n"
            "    <category>\n"
            "      <text><![CDATA[$course$/Физика//Механика & <Оптика>]]></text>\n"
            "    </category>\n"
            "  </question>\n"
            "  <question type=\"shortanswer\">\n"
            "    <name>\n"
            "      <text><![CDATA[Физика 1]]></text>\n"
            "    </name>\n"
            "    <questiontext format=\"plain_text\">\n"
            "      <text><![CDATA[Сколько \"будет\" 'два' + 2?]]></text>\n"
            "    </questiontext>\n"
            "    <usecase>0</usecase>\n"
            "    <answer fraction=\"100\" format=\"plain_text\">\n"
            "      <text><![CDATA[4]]></text>\n"
            "    </answer>\n"
            "    <answer fraction=\"100\" format=\"plain_text\">\n"
            "      <text><![CDATA[2\\*2]]></text>\n"
            "    </answer>\n"
            "  </question>\n"
            "</quiz>\n");
}

// The reason names the part at fault and, for a control character, its code point. A line break
// has a reason of its own, although CR and LF are control characters as well.
TEST(MoodleXmlWriteTest, WhatXmlCannotCarryIsRefused) {
  struct Case {
    std::string title, text;
    std::vector<std::string_view> answers;
    std::string reason;
  };
  // The NUL needs its explicit length, since a view made from the bare literal would end after the
  // 'a'. ED A0 80 would encode the surrogate U+D800, which UTF-8 does not allow, and C3 alone is
  // the start of a two-byte character that never ends.
  const Case cases[] = {
      {"t", "", {"a"}, "no question text"},
      {"t", "  ", {"a"}, "no question text"},
      {"t", "Q", {}, "no answer"},
      {"t", "Q", {""}, "an empty answer"},
      {"t",
       std::string("Q\x01", 2),
       {"a"},
       "the question holds the control character U+0001, which is not exported"},
      {"t\x1b", "Q", {"a"}, "the title holds the control character U+001B, which is not exported"},
      {"t",
       "tab\there",
       {"a"},
       "the question holds the control character U+0009, which is not exported"},
      {"t",
       "Q",
       {std::string_view("a\0", 2)},
       "an answer holds the control character U+0000, which is not exported"},
      {"t", "Q\r\n", {"a"}, "the question holds a line break"},
      {"t",
       "Q\xEF\xBF\xBF",
       {"a"},
       "the question holds a noncharacter (U+FFFE or U+FFFF), which XML cannot carry"},
      {"t", "Q", {"\xC3"}, "an answer is not UTF-8 text"},
      {"t", "Вопрос\xED\xA0\x80", {"a"}, "the question is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    // A refusal must leave the output as it was. Starting from 'kept' rather than from nothing
    // shows a stray append and a stray clearing alike.
    std::string out = "kept";
    const auto refused = AppendMoodleXmlQuestion(out, c.title, c.text, c.answers);
    // Ends the test when nothing was refused, because the next line reads the optional's value.
    ASSERT_TRUE(refused) << c.text;
    EXPECT_EQ(*refused, c.reason);
    EXPECT_EQ(out, "kept");
  }
  std::string out;
  // A refused topic must also leave its output alone; out is still empty afterwards and goes on to
  // serve the CDATA cases below.
  EXPECT_EQ(AppendMoodleXmlCategory(out, "a\x07"),
            "the topic name holds the control character U+0007, which is not exported");
  EXPECT_EQ(out, "");
  // A "]]>" ends one CDATA section and begins the next.
  const std::vector<std::string_view> answers = {"]]>]]>"};
  EXPECT_FALSE(AppendMoodleXmlQuestion(out, "t", "a]]>b", answers));
  // The cut falls between ']]' and '>': the first section holds 'a]]' and the next '>b', so
  // neither contains the end mark. The answer, two marks in a row, needs three sections: ']]',
  // '>]]' and '>'.
  EXPECT_NE(out.find("<text><![CDATA[a]]]]><![CDATA[>b]]></text>"), std::string::npos) << out;
  EXPECT_NE(out.find("<text><![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]></text>"), std::string::npos)
      << out;
}

// Gives a complete quiz with a category record wherever the topic differs from that of the
// question before, so a topic that returns after another one is written again. A refusal fails the
// test but does not stop the writing, and the output then lacks that part.
std::string Written(const std::vector<testing::HostileQuestion>& questions) {
  std::string out;
  AppendMoodleXmlStart(out);
  // Differs from an empty topic, so that the first question gets its category record even when its
  // topic is empty.
  std::string topic = "\n";
  for (const auto& q : questions) {
    if (q.topic != topic) {
      EXPECT_FALSE(AppendMoodleXmlCategory(out, q.topic));
      topic = q.topic;
    }
    // These views point into the strings of q, which live on through the call.
    const std::vector<std::string_view> answers(q.answers.begin(), q.answers.end());
    EXPECT_FALSE(AppendMoodleXmlQuestion(out, q.title, q.text, answers)) << q.text;
  }
  AppendMoodleXmlEnd(out);
  return out;
}

// An empty text becomes '-', which keeps the number of blank-separated fields on a line the same.
// Hex digits do the rest, as blanks or line breaks within a text would otherwise split its field.
std::string Hex(std::string_view s) {
  if (s.empty()) return "-";
  std::string out;
  char two[3];
  for (const char c : s) {
    // Without the cast, byte D0 in a signed char would be printed as ffffffd0 and cut to 'ff' by
    // the size of the buffer.
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}

// Works out the expected dump without the writer's help and compares it with what the script
// prints: a C line for a category, Q for a question, A for an answer, with the texts in hex.
// Because another parser reads the file, a mistake that this program's writer and reader share,
// and so cancel out between them, still shows here.
TEST(MoodleXmlWriteTest, PythonsOwnParserReadsWhatIsWritten) {
  const auto questions = testing::HostileQuestions();
  const testing::ScratchDir scratch;
  testing::WriteFileBytes("quiz.xml", Written(questions));

  std::string expected;
  // The same start value as in Written(), so that a C line is expected exactly where a category
  // record is written.
  std::string topic = "\n";
  for (const auto& q : questions) {
    if (q.topic != topic) {
      // A topic '/a' becomes '$course$/ //a'. Without the blank it would be '$course$///a', where
      // nothing shows which two of the three slashes are the doubled one.
      std::string path = q.topic.starts_with('/') ? "$course$/ " : "$course$/";
      for (const char c : q.topic) path += c == '/' ? std::string("//") : std::string(1, c);
      expected += "C " + Hex(path) + "\n";
      topic = q.topic;
    }
    expected += "Q " + Hex(q.title) + " " + Hex(q.text) + " plain_text 0\n";
    for (const std::string& a : q.answers) {
      std::string stored;
      // The script knows nothing of wildcards and hands back what the file holds, so '2*2' is
      // expected with its backslash, as '2\*2'.
      for (const char c : a) stored += c == '*' ? std::string("\\*") : std::string(1, c);
      expected += "A 100 plain_text " + Hex(stored) + "\n";
    }
  }

  // Read whole, and by a reader that trims each piece of character data the parser hands over
  // (the learning platform's loses the blanks beside an entity so): each text stands in one CDATA
  // section, which reaches both in one piece.
  for (const std::string_view mode : {"", " --trim-pieces"}) {
    // The mode brings its own leading blank. Standard error goes into the pipe too, so that a
    // Python traceback appears in the failure message.
    const std::string command = std::string("python3 ") + QELM_SOURCE_DIR +
                                "/tests/exchange/moodle_xml_etree.py" + std::string(mode) +
                                " quiz.xml 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string got;
    char buffer[4096];
    // Drains the pipe before pclose, which waits for the script to end; closing earlier could
    // break the script off while it still prints.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      got.append(buffer, n);
    }
    EXPECT_EQ(pclose(pipe), 0) << got;
    // EXPECT_TRUE on the comparison keeps both dumps from being printed in full; the first 2000
    // bytes of the script's output are shown instead.
    EXPECT_TRUE(got == expected) << mode << ":\n" << got.substr(0, 2000);
  }
}

// The reader must undo each step of the writer: doubled slashes, escaped stars and split CDATA
// sections come back as the characters they stood for. The questions' lines are not compared.
TEST(MoodleXmlWriteTest, WhatIsWrittenReadsBackTheSame) {
  const auto questions = testing::HostileQuestions();
  const ExchangeRead read = ReadMoodleXml(Written(questions));
  // The message is evaluated on failure alone, when problems[0] exists.
  ASSERT_TRUE(read.problems.empty()) << read.problems[0].line << ": " << read.problems[0].reason;
  // Ends the test on a different count, since the loop uses one index for both lists.
  ASSERT_EQ(read.questions.size(), questions.size());
  for (std::size_t i = 0; i < questions.size(); ++i) {
    SCOPED_TRACE(questions[i].text);
    EXPECT_EQ(read.questions[i].category, questions[i].topic);
    EXPECT_EQ(read.questions[i].title, questions[i].title);
    EXPECT_EQ(read.questions[i].text, questions[i].text);
    EXPECT_EQ(read.questions[i].answers, questions[i].answers);
  }
}

}  // namespace
}  // namespace qelm::exchange
