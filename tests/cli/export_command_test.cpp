// export: the topics' text form (their own lines in UTF-8), in order, whole whatever their size.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "bank/topic_format.h"
#include "cli/run_command.h"
#include "exchange/gift.h"
#include "exchange/moodle_xml.h"
#include "exchange/text_form.h"
#include "platform/cp866.h"
#include "platform/text_lines.h"
#include "support/screen_test.h"

namespace qelm::cli {

// The interchange formats that these tests hold the command to.
using namespace qelm::exchange;
namespace {

using qelm::testing::MakeDir;
using qelm::testing::ScratchDir;
using qelm::testing::WriteFileBytes;

// Text export takes its topics in two ways: with no names it goes through the numbered topics, and
// with names it follows the order of the arguments.
TEST(ExportCommandTest, TheTextFormOfTheNumberedTopicsOrOfThoseNamed) {
  ScratchDir scratch;
  MakeDir("tems");
  // Topic files hold CP866 bytes while the command's output is UTF-8, so the same Cyrillic words
  // are encoded here and stay plain in the expected text.
  WriteFileBytes("tems/101.tem",
                 qelm::testing::Cp866("Name tem: Физика\r\n@New Vopros@\r\nq\r\na;б\r\n"));
  // With no header line this file gets no topic number, so 103.tem is topic 2. Named by its path
  // it is still exported as text.
  WriteFileBytes("tems/102.tem", "no topic\r\n");
  WriteFileBytes("tems/103.tem", "Name tem: B\r\n");
  // The LF here has no CR before it, so it ends no line: the export shows it as the glyph U+25D9
  // and then closes the line itself.
  WriteFileBytes("elsewhere.tem", "Name tem: C\n");
  const std::string first = "Name tem: Физика\n@New Vopros@\nq\na;б\n";

  CliOutcome r = RunCli({"export", "--format", "text"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, first + "Name tem: B\n");  // the topics the screens list, in their order
  EXPECT_EQ(r.err, "");

  // Mixes the ways to name a topic: a number, a bare file name looked up in tems, and paths with a
  // slash taken from the current folder.
  r = RunCli({"export", "--format=text", "2", "101.tem", "./elsewhere.tem", "tems/102.tem"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Name tem: B\n" + first + "Name tem: C\u25D9\nno topic\n");
}

TEST(ExportCommandTest, ALargeTopicComesWholeThroughItsPieces) {
  ScratchDir scratch;
  MakeDir("tems");
  // CR LF pairs and CRs alone at every offset, so that some stand across the pieces' borders;
  // then a byte 26, behind which nothing is exported.
  std::string bytes = "Name tem: big\r\n";
  // Runs of 0 to 36 bytes, all from 0x80 to 0xBF, so no filler byte is a CR, LF or 26. The test
  // for 5 comes before the one for 7: k = 7 ends with an LF alone, k = 35 with a CR alone, k = 1
  // with CR LF.
  for (int k = 0; bytes.size() < 700 * 1024; ++k) {
    bytes += std::string(static_cast<std::size_t>(k % 37), static_cast<char>(0x80 + k % 64));
    bytes += k % 5 == 0 ? "\r" : k % 7 == 0 ? "\n" : "\r\n";
  }
  // Copied before byte 26 is added, so the expected text is made from exactly the part that may be
  // exported.
  const std::string readable = bytes;
  bytes += '\x1a';
  // The tail is longer than one piece, so an export that noticed byte 26 only within its own piece
  // would let some of these letters through.
  bytes += std::string(300 * 1024, 'z');
  WriteFileBytes("tems/big.tem", bytes);
  std::string expected;
  // The expected text comes from a single call over the whole content, which knows no borders
  // between pieces.
  AppendTextForm(expected, readable);
  // Naming the topic twice must give it twice. The second pass also shows that the end reached at
  // byte 26 in the first does not carry over.
  const CliOutcome r = RunCli({"export", "--format", "text", "big.tem", "big.tem"});
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out.size(), 2 * expected.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both strings, each well over a
  // megabyte.
  EXPECT_TRUE(r.out == expected + expected);
}

TEST(ExportCommandTest, AFileThatCannotBeReadIsNamedAndTheOthersStillGo) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", "Name tem: A\r\n");
  // A folder with a topic's name gives a path that exists but cannot be read as a file, a
  // different error from the missing one.
  MakeDir("tems/102.tem");
  // The good topic stands both before and after the bad ones, so stopping at the first failure
  // would lose its second copy.
  const CliOutcome r =
      RunCli({"export", "--format", "text", "101.tem", "102.tem", "missing.tem", "101.tem"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Name tem: A\nName tem: A\n");
  EXPECT_EQ(r.err,
            "qelm-edit: tems/102.tem: Is a directory\n"
            "qelm-edit: tems/missing.tem: No such file or directory\n");
}

TEST(ExportCommandTest, WhatIsNoTopicOrNoFormatIsAUsageErrorAndNothingIsWritten) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", "Name tem: A\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // In the first case a valid topic 1 precedes the bad argument. Empty output then means that the
  // arguments are all checked before the first topic is written.
  const Case cases[] = {
      {{"export", "--format", "text", "1", "Физика"},
       "qelm-edit: 'Физика' is not a TOPIC: give a topic's number, its name as list shows it, a "
       "file name ending in .tem, or a path with a '/'\n"},
      {{"export", "--format", "text", "2"},
       "qelm-edit: topic 2: no topic has that number (the screens number the topics 1 to 1)\n"},
      {{"export", "--format", "pdf"}, "qelm-edit: --format takes gift, xml or text, not 'pdf'\n"},
  };
  for (const Case& c : cases) {
    const CliOutcome r = RunCli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              c.line + "usage: qelm-edit [-C DIR] export [--format gift|xml|text] [TOPIC...]\n");
  }
  // A second scratch folder, without tems, becomes the current one. Having nothing to export is
  // told on the error stream but is no failure, hence status 0.
  ScratchDir empty;
  const CliOutcome r = RunCli({"export", "--format", "text"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "qelm-edit: tems: no topics to export\n");
}

// --- GIFT and Moodle XML ---

std::string Rec(std::string_view question, std::string_view answers) {
  // Builds one complete record of three CR LF lines: marker, question, answers. The arguments are
  // taken as bytes, so Cyrillic must already be in CP866.
  return "@New Vopros@\r\n" + std::string(question) + "\r\n" + std::string(answers) + "\r\n";
}

TEST(ExportCommandTest, GiftByDefaultWithACategoryPerTopicAndAQuestionPerRecord) {
  ScratchDir scratch;
  MakeDir("tems");
  // The empty answer between the two semicolons is dropped, and so is the note about unsaved extra
  // answers, which leaves three accepted answers in the first record and one in the second.
  WriteFileBytes(
      "tems/101.tem",
      qelm::testing::Cp866("Name tem: Физика/Механика\r\n") +
          Rec(qelm::testing::Cp866("Сила тока?"), qelm::testing::Cp866("ампер;А;;Ампер")) +
          Rec("2+2=?", qelm::testing::Cp866("4;Доп. ответы не записаны!")) +
          Rec("{x}: *", "a*b;c"));
  WriteFileBytes("tems/102.tem", "Name tem: Empty\r\n");
  const CliOutcome r = RunCli({"export"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A slash inside the topic's name is doubled because a single one separates category levels. The
  // star is escaped only in the answer, where Moodle would take it as a wildcard. A topic without
  // records still gets its category line.
  EXPECT_EQ(r.out,
            "$CATEGORY: $course$/Физика//Механика\n\n"
            "::Физика/Механика 1::[plain]Сила тока?{=%100%ампер =%100%А =%100%Ампер}\n\n"
            "::Физика/Механика 2::[plain]2+2\\=?{=%100%4}\n\n"
            "::Физика/Механика 3::[plain]\\{x\\}\\: *{=%100%a\\*b =%100%c}\n\n"
            "$CATEGORY: $course$/Empty\n\n");
  // Read back, the questions are the records: their texts and accepted answers.
  const ExchangeRead back = ReadGift(r.out);
  EXPECT_TRUE(back.problems.empty());
  ASSERT_EQ(back.questions.size(), 3u);
  EXPECT_EQ(back.questions[0].category, "Физика/Механика");
  EXPECT_EQ(back.questions[0].text, "Сила тока?");
  EXPECT_EQ(back.questions[0].answers, (std::vector<std::string>{"ампер", "А", "Ампер"}));
  EXPECT_EQ(back.questions[1].answers, (std::vector<std::string>{"4"}));
  EXPECT_EQ(back.questions[2].text, "{x}: *");
  EXPECT_EQ(back.questions[2].answers, (std::vector<std::string>{"a*b", "c"}));
}

TEST(ExportCommandTest, MoodleXmlWithTheSameQuestionsInOneQuiz) {
  ScratchDir scratch;
  MakeDir("tems");
  // The name, question and answers hold the characters XML reserves, so reading them back shows
  // whether they were escaped or wrapped properly.
  WriteFileBytes("tems/101.tem", qelm::testing::Cp866("Name tem: Тема <1>\r\n") +
                                     Rec("a & b?", "\"x\";'y'") + Rec("q2", "z"));
  WriteFileBytes("tems/102.tem", "Name tem: Two\r\n" + Rec("q3", "w;v"));
  const CliOutcome r = RunCli({"export", "--format", "xml"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // beginning of the output.
  EXPECT_EQ(r.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n", 0), 0u) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 8), "</quiz>\n");
  EXPECT_NE(r.out.find("<text><![CDATA[a & b?]]></text>"), std::string::npos) << r.out;
  const ExchangeRead back = ReadMoodleXml(r.out);
  EXPECT_TRUE(back.problems.empty()) << back.problems[0].reason;
  ASSERT_EQ(back.questions.size(), 3u);
  EXPECT_EQ(back.questions[0].category, "Тема <1>");
  EXPECT_EQ(back.questions[0].title, "Тема <1> 1");
  EXPECT_EQ(back.questions[0].text, "a & b?");
  EXPECT_EQ(back.questions[0].answers, (std::vector<std::string>{"\"x\"", "'y'"}));
  EXPECT_EQ(back.questions[1].answers, (std::vector<std::string>{"z"}));
  EXPECT_EQ(back.questions[2].category, "Two");
}

TEST(ExportCommandTest, WhatAFormatCannotCarryIsLeftOutAndNamedWithStatusOne) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", "Name tem: T\r\n" + Rec("fine", "a") + Rec("arrow", "a->b") +
                                     Rec("", "a") + Rec("bell\a", "a") + Rec("lf\nq", "a") +
                                     Rec("no answers", ";;") + Rec("last", "b") +
                                     "@New Vopros@\r\ncut\r\n");
  WriteFileBytes("tems/102.tem", "not a topic\r\n");
  CliOutcome r = RunCli({"export", "1", "102.tem"});
  // Status 1 means that the export ran but left something out; a file that cannot be read gives 2.
  EXPECT_EQ(r.status, 1);
  // The last good record is titled 7, not 2: records that are refused keep their numbers, so
  // titles match positions in the topic.
  EXPECT_EQ(
      r.out,
      "$CATEGORY: $course$/T\n\n::T 1::[plain]fine{=%100%a}\n\n::T 7::[plain]last{=%100%b}\n\n");
  EXPECT_EQ(
      r.err,
      "tems/101.tem:5: error: not exported to GIFT: an answer containing '->', which GIFT "
      "reads as a matching question\n"
      "tems/101.tem:8: error: not exported to GIFT: no question text\n"
      "tems/101.tem:11: error: not exported to GIFT: the question holds the control "
      "character U+0007, which is not exported\n"
      "tems/101.tem:14: error: not exported to GIFT: the question holds a line break\n"
      "tems/101.tem:18: error: not exported to GIFT: no answer\n"
      "tems/101.tem:24: error: not exported: the record is cut short at the end of the file\n"
      "qelm-edit: tems/102.tem: not exported: not a topic (its first line is not a header line)\n");

  r = RunCli({"export", "--format", "xml", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("<text><![CDATA[T 2]]></text>"), std::string::npos);  // '->' is no problem
  EXPECT_EQ(r.out.find("bell"), std::string::npos);  // a control character is, in both formats
  EXPECT_NE(r.err.find("tems/101.tem:11: error: not exported to XML: the question holds the "
                       "control character U+0007, which is not exported\n"),
            std::string::npos)
      << r.err;
}

// What export gives for one topic, made the plain way: the whole file taken apart by position.
struct Expected {
  std::string out, err;
};

// Control bytes pass through unchanged instead of becoming glyphs as in the text form, so that the
// format writers can see them and refuse the question.
std::string ExchangeText(std::string_view cp866Text) {
  std::string out;
  for (const char ch : cp866Text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) {
      out += ch;
    } else {
      cp866::AppendGlyphUtf8(out, b);
    }
  }
  return out;
}

Expected ModelExport(std::string_view path, std::string_view bytes, bool gift) {
  Expected e;
  const std::string_view readable = text::ReadableText(bytes);
  const bank::TopicText topic = bank::ReadTopicText(readable);
  // The name is dereferenced unchecked, so the model may be used only on content that starts with
  // a topic header.
  const std::string name = ExchangeText(*bank::TopicNameOf(topic.header));
  if (gift) {
    AppendGiftCategory(e.out, name);
  } else {
    AppendMoodleXmlStart(e.out);
    AppendMoodleXmlCategory(e.out, name);
  }
  for (std::size_t k = 0; k < topic.records.size(); ++k) {
    const bank::TopicRecord& r = topic.records[k];
    // The marker is a view into the readable text, so the distance between the two pointers is the
    // record's offset. Both must refer to the same buffer.
    const std::string_view before = readable.substr(0, r.marker.data() - readable.data());
    const std::string line = std::to_string(1 + std::count(before.begin(), before.end(), '\n'));
    if (r.lines < 3) {
      e.err += std::string(path) + ":" + line +
               ": error: not exported: the record is cut short at the end of the file\n";
      continue;
    }
    std::vector<std::string> answers;
    for (const std::string_view a : bank::AcceptedAnswers(r.answers))
      answers.push_back(ExchangeText(a));
    // The views point into the strings of the vector above, so they are made only once it is full;
    // a later push_back could move the strings and leave them dangling.
    const std::vector<std::string_view> views(answers.begin(), answers.end());
    const std::string title = name + " " + std::to_string(k + 1);
    // A returned string is the reason for refusing the question; an empty optional means that it
    // was written.
    const std::optional<std::string> refused =
        gift ? AppendGiftQuestion(e.out, title, ExchangeText(r.question), views)
             : AppendMoodleXmlQuestion(e.out, title, ExchangeText(r.question), views);
    if (refused) {
      e.err += std::string(path) + ":" + line + ": error: not exported to " +
               (gift ? "GIFT" : "XML") + ": " + *refused + "\n";
    }
  }
  if (!gift) AppendMoodleXmlEnd(e.out);
  return e;
}

TEST(ExportCommandTest, ALargeTopicInPiecesGivesWhatTheWholeTopicGives) {
  ScratchDir scratch;
  MakeDir("tems");
  // Records long and short, lines ended by CR LF, by a CR alone, and run on by an LF alone, some
  // of them not to be carried, so that records, line ends and the editor's lines stand across
  // the borders of the pieces (256 KiB) at every place; a byte 26 near the end.
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string bytes = qelm::testing::Cp866("Name tem: Большая {тема}\r\n");
  // At 1200 KiB the topic crosses four borders between pieces.
  while (bytes.size() < 1200 * 1024) {
    const int kind = pick(40);
    const std::string end = kind == 0 ? "\r" : "\r\n";
    std::string question = qelm::testing::Cp866("Вопрос ") + std::to_string(bytes.size());
    // Kind 1 fills the question with up to 299 LFs, so it is refused for its line break and shifts
    // the line numbers of all later messages.
    question += std::string(static_cast<std::size_t>(pick(300)), kind == 1 ? '\n' : 'x');
    // Kind 2 is refused by GIFT alone, kinds 3 and 4 by both formats, so the two runs differ in
    // what they leave out.
    std::string answers = kind == 2 ? "a->b;c" : kind == 3 ? ";;" : kind == 4 ? "a\x07;b" : "a;b c";
    bytes += "@New Vopros@" + end + question + end + answers + end;
  }
  // Byte 26 falls before the answers line, so this record counts as cut short and both formats end
  // with status 1. The text behind it must not complete the record.
  bytes += "@New Vopros@\r\nlast\r\n\x1a@New Vopros@\r\nbehind\r\na\r\n";
  WriteFileBytes("tems/big.tem", bytes);
  for (const bool gift : {true, false}) {
    const Expected e = ModelExport("tems/big.tem", bytes, gift);
    const CliOutcome r = RunCli({"export", "--format", gift ? "gift" : "xml", "big.tem"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out == e.out) << (gift ? "GIFT" : "XML") << ": " << r.out.size() << " bytes, not "
                                << e.out.size();
    EXPECT_EQ(r.err, e.err);
  }
}

}  // namespace
}  // namespace qelm::cli
