// import: what GIFT and Moodle XML files give the bank's topics, what is not taken and why, the
// summary, and the statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bank/topic_format.h"
#include "cli/run_command.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::cli {
namespace {

namespace fs = std::filesystem;
using qelm::testing::Cp866;
using qelm::testing::FileExists;
using qelm::testing::MakeDir;
using qelm::testing::ReadFileBytes;
using qelm::testing::ScratchDir;
using qelm::testing::WriteFileBytes;

// A topic file of records given as question and answers line, in UTF-8.
std::string Topic(std::string_view name,
                  const std::vector<std::pair<std::string, std::string>>& records = {}) {
  // The result is in code page 866, ready to compare with ReadFileBytes or to write as it is. Rec
  // and the maps of ImportCase stay in UTF-8 instead, so the two forms must not be mixed.
  std::string t = Cp866("Name tem: " + std::string(name) + "\r\n");
  for (const auto& [question, answers] : records) {
    t += "@New Vopros@\r\n" + Cp866(question) + "\r\n" + Cp866(answers) + "\r\n";
  }
  return t;
}

// The entries of tems/, each with its content in UTF-8 (control bytes as themselves).
std::map<std::string, std::string> Bank() {
  // The map sorts by file name, so the order in which the directory iterator yields the entries
  // has no effect on a comparison.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator("tems")) {
    const std::string name = e.path().filename().string();
    std::string utf8;
    // Converting one byte at a time works because code page 866 is a single-byte encoding.
    for (const char c : ReadFileBytes("tems/" + name)) {
      const auto b = static_cast<unsigned char>(c);
      // Control bytes skip the conversion so that expected contents can be written with plain
      // escapes: a line end stays \r\n and an end-of-file byte stays \x1A.
      if (b < 0x20) {
        utf8 += c;
      } else {
        utf8 += qelm::testing::Utf8(std::string(1, c));
      }
    }
    files[name] = utf8;
  }
  return files;
}

// Stands as the second answer of a question that has just one: {=a} is stored as "a;" plus this
// text, while {=a =b} is stored as "a;b". Its 24 characters count towards the 255 of an answers
// line, so a single answer may have 230 characters (230 + 1 + 24 = 255), and one of 231 is
// refused.
constexpr char kPlaceholder[] = "Доп. ответы не записаны!";

// One record in UTF-8, for the before and after maps. The answers come already joined by ';', with
// the placeholder added by the caller where a question has a single answer.
std::string Rec(std::string_view question, std::string_view answers) {
  return "@New Vopros@\r\n" + std::string(question) + "\r\n" + std::string(answers) + "\r\n";
}

// --- What the questions give ---

struct ImportCase {
  // Shown by SCOPED_TRACE when a check fails; it has no part in the run.
  std::string name;
  std::string file;  // the file imported, and its content
  // Written to disk unconverted, so what the import reads is UTF-8, unlike the topics in before,
  // which RunCase turns into code page 866.
  std::string in;
  std::map<std::string, std::string> before;  // tems/ before (UTF-8)
  // Compared with the entire folder: an entry missing here, such as a leftover or an unexpected
  // new topic, fails the case.
  std::map<std::string, std::string> after;   // tems/ after (UTF-8), all of it
  // The exact text of standard error, empty when no question is refused. Its line numbers count
  // from 1 in the imported file, blank lines included.
  std::string err;
  // 0 when every question was taken, 1 when at least one was refused while the import still ran to
  // its end.
  int status;
};

// Runs one import in a scratch folder of its own, so no case sees the topics of another. The
// options in extra go between the command and the file name. Standard output is not checked here;
// tests that care about the summary call RunCli themselves.
void RunCase(const ImportCase& c, const std::vector<std::string>& extra = {}) {
  SCOPED_TRACE(c.name);
  ScratchDir scratch;
  // Made even when before is empty, because an import does not create the folder and ends with
  // status 2 without it.
  MakeDir("tems");
  for (const auto& [name, content] : c.before) WriteFileBytes("tems/" + name, Cp866(content));
  WriteFileBytes(c.file, c.in);
  std::vector<std::string> args = {"import"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(c.file);
  const CliOutcome r = RunCli(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(Bank(), c.after);
}

TEST(ImportCommandTest, GiftQuestionsBecomeRecordsAsTheAddScreenWritesThem) {
  // A std::string rather than the char array, since "a;" + p would not compile with two plain
  // character pointers.
  const std::string p = kPlaceholder;
  // In the first case 102.tem holds just "x" and is no topic, yet the new file becomes 103.tem:
  // the number goes behind that entry too. In the third case Q1 and Q3 come from two category
  // lines whose last part is the same, so both land in 105.tem, in file order, while a//b names a
  // single topic "a/b".
  const ImportCase cases[] = {
      {"no category: a new topic named after the file, numbered behind the listed topics",
       "lessons.gift",
       "Сколько будет 2+2?{=4 =четыре}\n\n::title::[html]<p>Столица <b>России</b>?</p>{=Москва}\n\n"
       "// a comment\nQ\n  on two lines {\n=a\n=b\n=c }\n",
       {{"100.tem", "Name tem: Старая\r\n"}, {"102.tem", "x"}},
       {{"100.tem", "Name tem: Старая\r\n"},
        {"102.tem", "x"},
        {"103.tem", "Name tem: lessons\r\n" + Rec("Сколько будет 2+2?", "4;четыре") +
                        Rec("Столица России?", "Москва;" + p) + Rec("Q on two lines", "a;b;c")}},
       "",
       0},
      {"no number sorts behind the listed topics: the first free one",
       "t.gift",
       "$CATEGORY: Новая\n\nQ{=a}\n",
       {{"100.tem", "Name tem: A\r\n"}, {"998.tem", "Name tem: B\r\n"}},
       {{"100.tem", "Name tem: A\r\n"},
        {"998.tem", "Name tem: B\r\n"},
        {"101.tem", "Name tem: Новая\r\n" + Rec("Q", "a;" + p)}},
       "",
       0},
      {"a category: the one topic of that name, its content kept; then a new one",
       "t.gift",
       "$CATEGORY: $course$/Наука/Физика\n\nQ1{=a}\n\n$CATEGORY: $course$/a//b\n\nQ2{=b}\n\n"
       "$CATEGORY: $course$/Физика\n\nQ3{=c =d}\n",
       {{"105.tem", "Name tem: Физика\r\n" + Rec("old", "x;y")}},
       {{"105.tem",
         "Name tem: Физика\r\n" + Rec("old", "x;y") + Rec("Q1", "a;" + p) + Rec("Q3", "c;d")},
        {"106.tem", "Name tem: a/b\r\n" + Rec("Q2", "b;" + p)}},
       "",
       0},
      {"plain forms of typographic characters; control characters and their glyphs refused",
       "t.gift",
       "«Война и мир» — роман…{=‘да’}\n\nESC\x1B[2J{=a}\n\nQ{=a\x07}\n\nQ{=☺x}\n\n"
       "$CATEGORY: Bad\x1B]0;x\n\nQ{=a}\n",
       {},
       {{"100.tem", "Name tem: t\r\n" + Rec("\"Война и мир\" - роман...", "'да';" + p)}},
       "t.gift:3: error: not taken: the question holds U+001B, a control character that the "
       "screens cannot type\n"
       "t.gift:5: error: not taken: an answer holds U+0007, a control character that the screens "
       "cannot type\n"
       "t.gift:7: error: not taken: an answer holds '☺' (U+263A), which would be the control "
       "byte 1 that the screens cannot type\n"
       "t.gift:11: error: not taken: the topic name 'Bad\\x1B]0;x' holds U+001B, a control "
       "character that the screens cannot type\n",
       1},
      {"what a topic file cannot hold",
       "t.gift",
       "Über{=x}\n\nA → B{=y}\n\nline ◙ feed{=y}\n\nQ{=a € b}\n\nQ{=a\\;b}\n\nQ{=a ♪}\n\n" +
           std::string(256, 'q') + "{=a}\n\n" + std::string(255, 'q') +
           "{=a}\n\nQ{=" + std::string(231, 'a') + "}\n\nQ{=" + std::string(230, 'a') +
           "}\n\nQ{=a =" + std::string(254, 'b') + "}\n",
       {},
       {{"100.tem", "Name tem: t\r\n" + Rec(std::string(255, 'q'), "a;" + p) +
                        Rec("Q", std::string(230, 'a') + ";" + p)}},
       "t.gift:1: error: not taken: the question holds 'Ü' (U+00DC), which code page 866 lacks\n"
       "t.gift:3: error: not taken: the question holds '→' (U+2192), which would be the control "
       "byte 26: the end of the file to its readers\n"
       "t.gift:5: error: not taken: the question holds '◙' (U+25D9), which would be the control "
       "byte 10: a line end in the topic file\n"
       "t.gift:7: error: not taken: an answer holds '€' (U+20AC), which code page 866 lacks\n"
       "t.gift:9: error: not taken: an answer holds ';', which separates the answers in a topic "
       "file\n"
       "t.gift:11: error: not taken: an answer holds '♪' (U+266A), which would be the control "
       "byte 13: a line end in the topic file\n"
       "t.gift:13: error: not taken: the question would be 256 characters long in the topic "
       "file; a reader keeps 255 of a line\n"
       "t.gift:17: error: not taken: the answers line would be 256 characters long in the topic "
       "file; a reader keeps 255 of a line\n"
       "t.gift:21: error: not taken: the answers line would be 256 characters long in the topic "
       "file; a reader keeps 255 of a line\n",
       1},
      {"what is no short-answer question, and syntax errors, among those that are",
       "t.gift",
       "Q{~a =b}\n\nQ{T}\n\nQ{=a -> 1 =b -> 2}\n\nQ{#3}\n\nQ{}\n\nJust words\n\nQ{=%50%a}\n\n"
       "Q{=a\n\nfine{=ok}\n",
       {},
       {{"100.tem", "Name tem: t\r\n" + Rec("fine", "ok;" + p)}},
       "t.gift:1: error: not taken: a multiple-choice question\n"
       "t.gift:3: error: not taken: a true/false question\n"
       "t.gift:5: error: not taken: a matching question\n"
       "t.gift:7: error: not taken: a numerical question\n"
       "t.gift:9: error: not taken: an essay question (no answers)\n"
       "t.gift:11: error: not taken: a description (a text without answers)\n"
       "t.gift:13: error: not taken: an answer worth 50% (only answers worth 100% are taken)\n"
       "t.gift:15:2: error: '{' without its '}'\n",
       1},
      {"a category's name cut to 71 characters for a new topic; found whole or cut",
       "t.gift",
       "$CATEGORY: " + std::string(80, 'L') + "\n\nQ1{=a}\n\n$CATEGORY: " + std::string(75, 'M') +
           "\n\nQ2{=b}\n\n$CATEGORY: " + std::string(75, 'N') + "\n\nQ3{=c}\n",
       {{"110.tem", "Name tem: " + std::string(80, 'L') + "\r\n"},
        {"111.tem", "Name tem: " + std::string(71, 'M') + "\r\n"}},
       {{"110.tem", "Name tem: " + std::string(80, 'L') + "\r\n" + Rec("Q1", "a;" + p)},
        {"111.tem", "Name tem: " + std::string(71, 'M') + "\r\n" + Rec("Q2", "b;" + p)},
        {"112.tem", "Name tem: " + std::string(71, 'N') + "\r\n" + Rec("Q3", "c;" + p)}},
       "",
       0},
      {"several topics of the name: not taken",
       "t.gift",
       "$CATEGORY: Физика\n\nQ1{=a}\n\nQ2{=b}\n\n$CATEGORY: Химия\n\nQ3{=c}\n",
       {{"101.tem", "Name tem: Физика\r\n"},
        {"102.tem", "Name tem: Физика\r\n"},
        {"103.tem", "Name tem: Химия\r\n"}},
       {{"101.tem", "Name tem: Физика\r\n"},
        {"102.tem", "Name tem: Физика\r\n"},
        {"103.tem", "Name tem: Химия\r\n" + Rec("Q3", "c;" + p)}},
       "t.gift:3: error: not taken: 2 topics are named 'Физика' (tems/101.tem and "
       "tems/102.tem): which one is meant?\n"
       "t.gift:5: error: not taken: 2 topics are named 'Физика' (tems/101.tem and "
       "tems/102.tem): which one is meant?\n",
       1},
      {"an existing topic: a byte 26 in its last 128 bytes cut off, a missing line end given",
       "t.gift",
       "$CATEGORY: A\n\nQa{=a}\n\n$CATEGORY: B\n\nQb{=b}\n",
       {{"101.tem", "Name tem: A\r\n" + Rec("old", "x;y") + "\x1A" + std::string(127, 'z')},
        {"102.tem", "Name tem: B\r\n@New Vopros@\r\nold\r\nx;y"}},
       {{"101.tem", "Name tem: A\r\n" + Rec("old", "x;y") + Rec("Qa", "a;" + p)},
        {"102.tem", "Name tem: B\r\n" + Rec("old", "x;y") + Rec("Qb", "b;" + p)}},
       "",
       0},
      {"an existing topic that cannot take records: left as it is",
       "t.gift",
       "$CATEGORY: A\n\nQa{=a}\n\n$CATEGORY: B\n\nQb{=b}\n",
       {{"101.tem", "Name tem: A\r\n" + Rec("old", "x;y") + "\x1A" + std::string(128, 'z')},
        {"102.tem", "Name tem: B\r\n@New Vopros@\r\nold\r\n"}},
       {{"101.tem", "Name tem: A\r\n" + Rec("old", "x;y") + "\x1A" + std::string(128, 'z')},
        {"102.tem", "Name tem: B\r\n@New Vopros@\r\nold\r\n"}},
       "t.gift:3: error: not taken: tems/101.tem: a byte 26 stands 129 bytes before the file's "
       "end, and readers stop there: what follows it would be lost (check shows it)\n"
       "t.gift:7: error: not taken: tems/102.tem: its last record is cut short, and the records "
       "added behind it would be read out of step (check shows it)\n",
       1},
  };
  // The two cases about byte 26 differ by one byte. With 127 characters behind it, the byte stands
  // 128 from the end, so the tail is cut off and the record takes its place. With 128 behind it,
  // it stands 129 from the end, and the topic is refused and left untouched. The length cases work
  // alike: a question of 255 characters is stored, one of 256 is not.
  for (const ImportCase& c : cases) RunCase(c);
}

TEST(ImportCommandTest, MoodleXmlQuestionsAndCategoriesAlike) {
  const std::string p = kPlaceholder;
  // A fraction of 100 marks a fully correct answer, the only kind that an import takes.
  const std::string answer = "<answer fraction=\"100\"><text>a</text></answer>";
  const auto q = [&](std::string_view text, std::string_view more = "") {
    return "<question type=\"shortanswer\"><questiontext><text>" + std::string(text) +
           "</text></questiontext>" + std::string(more) + answer + "</question>\n";
  };
  const ImportCase cases[] = {
      {"categories, HTML turned into text, what is not taken",
       "quiz.XML",
       "<?xml version=\"1.0\"?>\n<quiz>\n" + q("Q0") +
           "<question type=\"category\"><category><text>$course$/Физика</text></category>"
           "</question>\n" +
           q("&lt;p&gt;Q1 &amp;amp; «x»&lt;/p&gt;",
             "<answer fraction=\"100\"><text>b</text></answer>") +
           "<question type=\"multichoice\"></question>\n" + q("Über") +
           q("&lt;img src=\"x.png\"&gt;") + "</quiz>\n",
       {{"101.tem", "Name tem: Физика\r\n"}},
       {{"101.tem", "Name tem: Физика\r\n" + Rec("Q1 & \"x\"", "b;a")},
        {"102.tem", "Name tem: quiz\r\n" + Rec("Q0", "a;" + p)}},
       "quiz.XML:6: error: not taken: a question of type 'multichoice' (only short-answer "
       "questions are taken)\n"
       "quiz.XML:7: error: not taken: the question holds 'Ü' (U+00DC), which code page 866 lacks\n"
       "quiz.XML:8: error: not taken: the question shows more than text (<img>)\n",
       1},
      {"not well-formed: nothing taken",
       "bad.xml",
       "<quiz>\n" + q("Q0") + "<question>\n</quiz>\n",
       {},
       {},
       "bad.xml:4:3: error: mismatched tag\n",
       1},
  };
  for (const ImportCase& c : cases) RunCase(c);
}

TEST(ImportCommandTest, TheFormatFromTheOptionElseFromTheExtension) {
  const std::string p = kPlaceholder;
  // The extension alone would have this file read as XML. The option is given here as two
  // arguments and in the next run as one with '=', so both spellings are covered.
  RunCase({"GIFT in a .xml file, by --format",
           "a.xml",
           "Q{=a}\n",
           {},
           {{"100.tem", "Name tem: a\r\n" + Rec("Q", "a;" + p)}},
           "",
           0},
          {"--format", "gift"});
  // The new topic is named "b", the file name without its extension, whatever that extension is.
  RunCase({"XML in a .txt file, by --format",
           "b.txt",
           "<quiz><question type=\"shortanswer\"><questiontext><text>Q</text></questiontext>"
           "<answer fraction=\"100\"><text>a</text></answer></question></quiz>",
           {},
           {{"100.tem", "Name tem: b\r\n" + Rec("Q", "a;" + p)}},
           "",
           0},
          {"--format=xml"});
}

// --- Where questions without a category go, and how many topics the folder takes ---

TEST(ImportCommandTest, IntoATopicGivenOrNamedAfterTheFile) {
  const std::string p = kPlaceholder;
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic("A"));
  WriteFileBytes("tems/102.tem", Topic("B"));
  WriteFileBytes("in.gift", "Q1{=a}\n\n$CATEGORY: B\n\nQ2{=b}\n");
  // The number is the one the screens show, counted from 1, so "1" means tems/101.tem. It applies
  // to Q1 alone, because Q2 stands behind a category line and follows that.
  CliOutcome r = RunCli({"import", "--into", "1", "in.gift"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "tems/101.tem: 1 question added (A)\n"
            "tems/102.tem: 1 question added (B)\n"
            "2 questions added to 2 topics\n");
  // Compared as raw bytes in code page 866, so the line ends and the encoding are checked along
  // with the text.
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), Topic("A", {{"Q1", "a;" + p}}));
  EXPECT_EQ(ReadFileBytes("tems/102.tem"), Topic("B", {{"Q2", "b;" + p}}));

  // --into a topic that the category also names: one rewrite, in the order of the questions.
  r = RunCli({"import", "--duplicates", "--into", "102.tem", "in.gift"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The bare name 102.tem was enough to find the file in tems/. Both questions are counted in one
  // line because they are gathered for the topic before it is written.
  EXPECT_EQ(r.out, "tems/102.tem: 2 questions added (B)\n2 questions added to 1 topic\n");
  // Q2 stands here twice: once from the first import and once from this one, which --duplicates
  // allows. Without that option the second Q2 would be skipped as held already.
  EXPECT_EQ(ReadFileBytes("tems/102.tem"),
            Topic("B", {{"Q2", "b;" + p}, {"Q1", "a;" + p}, {"Q2", "b;" + p}}));

  // --into something that is no topic, or none at all: nothing is read or written.
  WriteFileBytes("notes.tem", "notes\r\n");
  // Covers tems/ only; notes.tem lies outside it, so it is absent from the comparison.
  const std::map<std::string, std::string> before = Bank();
  struct Refused {
    std::string into, err;
  };
  // A number that no topic has counts as a usage error and brings the usage line. A path that
  // turns out to be no topic, or to be missing, brings "nothing was changed" instead.
  for (const Refused& c :
       {Refused{"3",
                "qelm-edit: topic 3: no topic has that number (the screens number the topics "
                "1 to 2)\nusage: qelm-edit [-C DIR] import [--format gift|xml] [--into "
                "TOPIC] [--dry-run] [--duplicates] FILE...\n"},
        Refused{"./notes.tem",
                "qelm-edit: ./notes.tem: not a topic (its first line is not a header line)\n"
                "qelm-edit: nothing was changed\n"},
        Refused{"tems/none.tem",
                "qelm-edit: tems/none.tem: No such file or directory\n"
                "qelm-edit: nothing was changed\n"}}) {
    r = RunCli({"import", "--into", c.into, "in.gift"});
    // Status 2 means that the import as a whole was given up, unlike status 1, where single
    // questions are refused and the others are added.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Bank(), before);
  }
}

// Standard input as "-": its questions without a category need --into.
TEST(ImportCommandTest, StandardInput) {
  const std::string p = kPlaceholder;
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic("A"));
  WriteFileBytes("in", "Q1{=a}\n\n$CATEGORY: A\n\nQ2{=b}\n");
  // Keeps a second descriptor for the test program's own standard input, so it can be put back
  // after each run.
  const int saved = dup(STDIN_FILENO);
  // Runs a command with the file "in" as its standard input. The file is opened anew for each
  // call, so each run reads it from the start. The original input is back before the result is
  // checked.
  const auto fromFile = [&](const std::vector<std::string>& args) {
    const int fd = open("in", O_RDONLY);
    // After this, descriptor 0 refers to the open file by itself, so fd can be closed without
    // ending the input.
    dup2(fd, STDIN_FILENO);
    close(fd);
    const CliOutcome r = RunCli(args);
    dup2(saved, STDIN_FILENO);
    return r;
  };
  // Q1 is refused for want of a topic, but Q2 has a category and is still added, hence status 1
  // rather than 2.
  CliOutcome r = fromFile({"import", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "<stdin>:1: error: not taken: the question has no category, and standard input names "
            "no topic: give --into TOPIC\n");
  EXPECT_EQ(r.out,
            "tems/101.tem: 1 question added (A)\n1 question added to 1 topic, 1 not taken\n");
  r = fromFile({"import", "--duplicates", "--into", "1", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The first Q2 is left from the run before. Q1 now has a topic through --into, and --duplicates
  // lets Q2 in again.
  EXPECT_EQ(ReadFileBytes("tems/101.tem"),
            Topic("A", {{"Q2", "b;" + p}, {"Q1", "a;" + p}, {"Q2", "b;" + p}}));
  close(saved);
}

// A text far longer than any the bank can hold is refused as soon as the line passes the bound,
// from a file or from standard input that never ends; nothing is changed.
TEST(ImportCommandTest, AnOverlongLineIsRefusedAsItIsRead) {
  ScratchDir scratch;
  MakeDir("tems");
  const std::string before = Topic("A");
  WriteFileBytes("tems/101.tem", before);
  // The %s is not for printf: the lambda below replaces it with the name of the input, which is
  // <stdin> for standard input.
  const std::string refused =
      "qelm-edit: %s: a line longer than 65536 bytes: no text the bank can hold is so long\n"
      "qelm-edit: nothing was changed\n";
  const auto message = [&](const std::string& name) {
    std::string m = refused;
    return m.replace(m.find("%s"), 2, name);
  };
  // 65537 bytes pass the bound by one even before the answer is reached.
  WriteFileBytes("long.gift", std::string(65537, 'x') + "{=a}\n");
  CliOutcome r = RunCli({"import", "--into", "1", "long.gift"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, message("long.gift"));
  // The text alone fits exactly, but the four bytes of {=a} belong to the same line and make it
  // 65540.
  WriteFileBytes("long.gift", std::string(65536, 'x') + "{=a}\n");
  r = RunCli({"import", "--into", "1", "long.gift"});
  EXPECT_EQ(r.status, 2) << "the line of the question, with its answer, is longer still";
  // 65532 + 4 = 65536, exactly the bound, which shows that the line end is not counted. The line
  // is read, and the question is then refused because it is longer than the 255 characters a topic
  // file line can hold: status 1, not 2.
  WriteFileBytes("edge.gift", std::string(65532, 'x') + "{=a}\n");
  r = RunCli({"import", "--into", "1", "edge.gift"});
  EXPECT_EQ(r.status, 1) << "within the bound: read, and not taken for its length";
  // Grows just past 16 MiB in short lines, so the bound on a single line cannot be what stops it;
  // the separate bound on text without a blank line has to.
  std::string blankless;
  while (blankless.size() <= 16 * 1024 * 1024) blankless += "// a comment with no blank line\n";
  WriteFileBytes("blankless.gift", blankless);
  r = RunCli({"import", "--into", "1", "blankless.gift"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "qelm-edit: blankless.gift: more than 16777216 bytes without a blank line: no question "
            "the bank can hold is so long\nqelm-edit: nothing was changed\n");

  const int saved = dup(STDIN_FILENO);
  // Yields zero bytes without end and never a line end. A reader that waited for the whole line or
  // the whole input before checking the length would not return.
  const int zero = open("/dev/zero", O_RDONLY);
  ASSERT_GE(zero, 0);
  dup2(zero, STDIN_FILENO);
  close(zero);
  r = RunCli({"import", "--into", "1", "-"});
  // Put back before the checks, so that the rest of the test program has its own input again.
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, message("<stdin>"));
  // Checked once, after the last run: no import above, refused as a whole or in its single
  // question, may have touched the topic.
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), before);
}

// A file far larger than the pieces it is read in gives what it gives read whole: every
// question, the lines of the messages counted from the file's start, and for text that is not
// UTF-8 anywhere in it, that one error alone.
TEST(ImportCommandTest, ALargeFileIsTakenAsAWhole) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic("A"));
  std::string gift = "$CATEGORY: A\n\n";
  constexpr int kQuestions = 120000;  // about 6 MiB
  for (int k = 0; k < kQuestions; ++k) gift += "Question " + std::to_string(k) + "? {=a}\n\n";
  const long lastLine = 2 + 2L * kQuestions + 1;
  WriteFileBytes("big.gift", gift + "True or false? {T}\n");
  // A dry run leaves the topic empty, so the last check can still expect just its header.
  CliOutcome r = RunCli({"import", "--dry-run", "big.gift"});
  EXPECT_EQ(r.status, 1);
  // With a start position of 0, rfind can match only at the beginning, which makes this a test for
  // the prefix.
  EXPECT_EQ(r.err.rfind("big.gift:" + std::to_string(lastLine) + ":", 0), 0u) << r.err;
  // Only the summary is searched for, since a dry run also lists every question; on failure just
  // the last 200 characters are shown.
  EXPECT_NE(
      r.out.find(std::to_string(kQuestions) + " questions would be added to 1 topic, 1 not taken"),
      std::string::npos)
      << r.out.substr(r.out.size() - 200);

  // The byte 0xFF cannot occur in UTF-8. It stands behind all the valid questions, so an import
  // that wrote as it read would have added them before meeting it.
  WriteFileBytes("big.gift", gift + "Broken \xFF?{=a}\n");
  r = RunCli({"import", "big.gift"});
  EXPECT_EQ(r.status, 1);
  // Holds when the first line end is also the last character, so there is a single message. An
  // empty text would pass too, as both sides would be npos, but the prefix check that follows
  // rules it out.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one message: " << r.err.substr(0, 300);
  EXPECT_EQ(r.err.rfind("big.gift:" + std::to_string(lastLine) + ":", 0), 0u) << r.err;
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), Topic("A"));
}

// A new topic that the screens would never list, or that would push a listed topic out, is not
// made; one that pushes out an entry that is no topic is; the topics there still take theirs.
TEST(ImportCommandTest, ANewTopicOnlyWhereTheScreensListIt) {
  const std::string p = kPlaceholder;
  ScratchDir scratch;
  MakeDir("tems");
  // With notes.tem these 14 topics make 15 entries, and the screens look at 16. New1 takes the
  // last place, and New2 pushes out notes.tem, which sorts last and is no topic. New3 would push
  // out a real topic, so it is refused.
  for (int k = 1; k <= 14; ++k)
    WriteFileBytes("tems/" + std::to_string(200 + k) + ".tem", Topic("T"));
  WriteFileBytes("tems/notes.tem", "notes\r\n");  // an entry that is no topic: pushed out
  WriteFileBytes("in.gift",
                 "$CATEGORY: New1\n\nQ1{=a}\n\n$CATEGORY: New2\n\nQ2{=b}\n\n"
                 "$CATEGORY: New3\n\nQ3{=c}\n\nQ4{=d}\n");
  CliOutcome r = RunCli({"import", "in.gift"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "tems/100.tem: 1 question added, a new topic (New1)\n"
            "tems/101.tem: 1 question added, a new topic (New2)\n"
            "2 questions added to 2 topics (2 new), 2 not taken\n");
  const std::string full =
      "not taken: no topic is named 'New3', and the screens would list no new one: it would "
      "stand behind the 16 entries of tems/ they look at (with the new topics of this import), "
      "or push one of their 16 topics out\n";
  // The refusal is repeated for each question of the category, at that question's own line: Q3 on
  // 11 and Q4 on 13.
  EXPECT_EQ(r.err, "in.gift:11: error: " + full + "in.gift:13: error: " + full);
  EXPECT_EQ(ReadFileBytes("tems/100.tem"), Topic("New1", {{"Q1", "a;" + p}}));
  // 14 topics, notes.tem and the two new ones: an entry pushed off the list stays in the folder.
  EXPECT_EQ(Bank().size(), 17u);
  // New1 is there now: it takes its question again.
  r = RunCli({"import", "--duplicates", "in.gift"});
  // Still 1, because there is no more room for New3 than before.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFileBytes("tems/100.tem"), Topic("New1", {{"Q1", "a;" + p}, {"Q1", "a;" + p}}));
}

// A number taken by what the topic list does not show is passed over, and a new topic replaces
// nothing; it gets the add screen's permission bits, less the umask.
TEST(ImportCommandTest, ANewTopicTakesTheFirstFreeNumber) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/100.tem", "Name tem: A\r\n");
  // No process writes to this FIFO, so opening it for plain reading would block. The import has to
  // recognise it without doing that.
  ASSERT_EQ(mkfifo("tems/101.tem", 0644), 0);        // not listed, but its name is taken
  ASSERT_EQ(symlink("nowhere", "tems/102.tem"), 0);  // a dangling link: listed
  WriteFileBytes("in.gift", "Q{=a}\n");
  // Set explicitly, because the mode given when a folder is made is reduced by the umask.
  ASSERT_EQ(chmod("tems", 0775), 0);  // a folder that the group may write in
  // This mask would take the group's and others' bits away, so a result of 0600 would show that it
  // had been applied to the new topic.
  const mode_t oldMask = umask(077);
  const CliOutcome r = RunCli({"import", "in.gift"});
  // The umask belongs to the whole process, so it is put back before any check can end the test.
  umask(oldMask);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "tems/103.tem: 1 question added, a new topic (in)\n"
            "1 question added to 1 topic (1 new)\n");
  // The word struct is needed, because a function of the same name hides the type.
  struct stat st {};
  // lstat looks at the entry itself, as the check is whether that is still a FIFO.
  ASSERT_EQ(lstat("tems/101.tem", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The link must still be there with its old target: writing through it would have created
  // "nowhere" instead of a topic in tems/.
  EXPECT_EQ(fs::read_symlink("tems/102.tem"), "nowhere");
  // Usable by everyone who may write the topics, whatever the umask.
  ASSERT_EQ(stat("tems/103.tem", &st), 0);
  // Read and write for owner and group, read for others, in spite of the mask of 077.
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("tems")) names.push_back(e.path().filename());
  // The entries 100 to 103; a temporary file left from the writing would make a fifth.
  EXPECT_EQ(names.size(), 4u) << "no hidden file left";
}

// --- A dry run, and failures ---

TEST(ImportCommandTest, ADryRunTellsWhatWouldGoWhereAndWritesNothing) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic("Физика"));
  WriteFileBytes(
      "in.gift",
      "$CATEGORY: Физика\n\nСила тока?{=ампер}\n\nQ{~a =b}\n\n$CATEGORY: Новая\n\nQ2{=b}\n");
  const std::map<std::string, std::string> before = Bank();
  const CliOutcome r = RunCli({"import", "--dry-run", "in.gift"});
  // A dry run gives the status that the real import would give: one question is refused, so it is
  // 1.
  EXPECT_EQ(r.status, 1);
  // Each question is listed with the file and line it comes from. The topic still to be made is
  // shown without a file name, as "a new topic".
  EXPECT_EQ(r.out,
            "tems/101.tem: 1 question would be added (Физика)\n"
            "    in.gift:3: Сила тока?\n"
            "a new topic: 1 question would be added (Новая)\n"
            "    in.gift:9: Q2\n"
            "dry run: 2 questions would be added to 2 topics (1 new), 1 not taken; nothing was "
            "written\n");
  EXPECT_EQ(r.err, "in.gift:5: error: not taken: a multiple-choice question\n");
  EXPECT_EQ(Bank(), before);
}

TEST(ImportCommandTest, UsageErrorsAndFilesThatCannotBeReadChangeNothing) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic("A"));
  WriteFileBytes("good.gift", "$CATEGORY: A\n\nQ{=a}\n");
  // A folder with the extension of a GIFT file: its name passes, but its content cannot be read.
  MakeDir("dir.gift");
  const std::map<std::string, std::string> before = Bank();
  const std::string usage =
      "usage: qelm-edit [-C DIR] import [--format gift|xml] [--into TOPIC] [--dry-run] "
      "[--duplicates] FILE...\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The first three are usage errors and end with the usage line. In the last, good.gift could be
  // imported, but one unreadable file stops the whole command; both bad files are reported, not
  // just the first.
  const Case cases[] = {
      {{"import"}, "qelm-edit: import needs a FILE\n" + usage},
      {{"import", "--format", "csv", "good.gift"},
       "qelm-edit: --format takes gift or xml, not 'csv'\n" + usage},
      {{"import", "--dry-run=yes", "good.gift"},
       "qelm-edit: option '--dry-run' takes no value\n" + usage},
      {{"import", "good.gift", "missing.gift", "dir.gift"},
       "qelm-edit: missing.gift: No such file or directory\n"
       "qelm-edit: dir.gift: Is a directory\n"
       "qelm-edit: nothing was changed\n"},
  };
  for (const Case& c : cases) {
    const CliOutcome r = RunCli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Bank(), before);
  }
  // New topics need the topic folder, which the program never makes.
  fs::remove_all("tems");
  // Runs last in this test, because the cases above need the folder that has just been removed.
  // The category A now matches no topic, so one would have to be made.
  const CliOutcome r = RunCli({"import", "good.gift"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "qelm-edit: tems: No such file or directory (the folder where new topics are made)\n"
            "qelm-edit: nothing was changed\n");
  EXPECT_FALSE(FileExists("tems"));
}

// A topic that cannot be rewritten (several hard links, here) is found before any topic is
// written: nothing is changed.
TEST(ImportCommandTest, ATopicThatCannotBeWrittenChangesNothing) {
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic("A"));
  WriteFileBytes("tems/102.tem", Topic("B"));
  // The second name lies outside tems/, so it adds no entry to the bank, but it raises the file's
  // link count to 2.
  ASSERT_EQ(link("tems/102.tem", "other-name"), 0);
  // A comes before the topic that cannot be written. An import that found the trouble only on
  // reaching B would already have changed A.
  WriteFileBytes("in.gift",
                 "$CATEGORY: A\n\nQ1{=a}\n\n$CATEGORY: B\n\nQ2{=b}\n\n$CATEGORY: C\n\nQ3{=c}\n");
  const std::map<std::string, std::string> before = Bank();
  const CliOutcome r = RunCli({"import", "in.gift"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The wording comes from the library's own table, so this test does not break when that text
  // changes.
  EXPECT_EQ(r.err, "qelm-edit: tems/102.tem: checking the file: " +
                       platform::fsys::ErrorText(platform::fsys::kSeveralLinks) +
                       "\nqelm-edit: nothing was changed\n");
  EXPECT_EQ(Bank(), before);
}

// Each file-system call of an import fails in turn: every topic is then its old content or its
// new content, whole; nothing else stands in tems/; a status 2 names exactly the topics that
// were changed.
TEST(ImportCommandTest, AQuestionTheTopicHoldsIsNotAddedAgain) {
  ScratchDir scratch;
  MakeDir("tems");
  const std::string p = kPlaceholder;
  // Held already, as the same question: other case, ё, blanks, the answers in another order.
  WriteFileBytes("tems/101.tem", Topic("Физика", {{"Сила  тока в ЁЛКЕ?", "Ампер;а"}}));
  // The first question matches the held one. The third has the same text but only one of the two
  // answers, so it counts as a different question and is added.
  WriteFileBytes("in.gift",
                 "$CATEGORY: Физика\n\nсила тока в елке?{=а =ампер}\n\nНапряжение?{=вольт}\n\n"
                 "сила тока в елке?{=ампер}\n");
  CliOutcome r = RunCli({"import", "in.gift"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "tems/101.tem: 2 questions added, 1 held already (Физика)\n"
            "2 questions added to 1 topic, 1 question held already\n");
  // The old record keeps its spelling and its double blank; the comparison ignores these
  // differences but does not rewrite them.
  const std::string once = Topic("Физика", {{"Сила  тока в ЁЛКЕ?", "Ампер;а"},
                                            {"Напряжение?", "вольт;" + p},
                                            {"сила тока в елке?", "ампер;" + p}});
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), once);
  // Run again: nothing is added, and nothing written.
  r = RunCli({"import", "in.gift"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The third question is recognised although it is stored with the placeholder as its second
  // answer, so that text does not make a question count as different.
  EXPECT_EQ(r.out,
            "tems/101.tem: no questions added: the topic holds all 3 questions already (Физика)\n"
            "0 questions added to 0 topics, 3 questions held already\n");
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), once);
  // --duplicates adds them all the same.
  r = RunCli({"import", "--duplicates", "in.gift"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "tems/101.tem: 3 questions added (Физика)\n3 questions added to 1 topic\n");
}

TEST(ImportCommandTest, AnImportStoppedPartWayIsFinishedByRunningItAgain) {
  namespace fsys = platform::fsys;
  const std::string p = kPlaceholder;
  ScratchDir scratch;
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Topic("A", {{"a0", "x;y"}}));
  WriteFileBytes("tems/102.tem", Topic("B"));
  WriteFileBytes("in.gift",
                 "$CATEGORY: A\n\na1{=1}\n\n$CATEGORY: B\n\nb1{=2}\n\n$CATEGORY: C\n\nc1{=5}\n");
  // The faults and their counts are shared by the whole program, so whatever an earlier test left
  // is dropped before the fourth rename is counted.
  fsys::ClearFaults();
  // A is written, then B fails (each topic's rename comes after its history record's).
  fsys::FailNth(fsys::Op::Rename, 4, EIO);
  // With two renames for a topic, the first two belong to A, the third to the history record of B,
  // and the fourth, which fails, to B itself. A is complete at that point, and C has not been
  // started.
  CliOutcome r = RunCli({"import", "in.gift"});
  fsys::ClearFaults();
  // An assertion that ends the test, because the second run shows nothing unless the first one
  // really stopped.
  ASSERT_EQ(r.status, 2) << r.err;
  r = RunCli({"import", "in.gift"});
  EXPECT_EQ(r.status, 0) << r.err;
  // No special recovery is needed: a1 is found in A and skipped, while B and C are added as in a
  // first run.
  EXPECT_EQ(r.out,
            "tems/101.tem: no questions added: the topic holds the question already (A)\n"
            "tems/102.tem: 1 question added (B)\n"
            "tems/103.tem: 1 question added, a new topic (C)\n"
            "2 questions added to 2 topics (1 new), 1 question held already\n");
  EXPECT_EQ(Bank(), (std::map<std::string, std::string>{
                        {"101.tem",
                         "Name tem: A\r\n@New Vopros@\r\na0\r\nx;y\r\n@New Vopros@\r\n"
                         "a1\r\n1;" +
                             p + "\r\n"},
                        {"102.tem", "Name tem: B\r\n@New Vopros@\r\nb1\r\n2;" + p + "\r\n"},
                        {"103.tem", "Name tem: C\r\n@New Vopros@\r\nc1\r\n5;" + p + "\r\n"}}));
}

TEST(ImportCommandTest, AFailureAtAnyCallLeavesEveryTopicWhole) {
  namespace fsys = platform::fsys;
  const std::string p = kPlaceholder;
  ScratchDir scratch;
  MakeDir("tems");
  // The only contents that count as whole. Each file read back later is compared with one of these
  // byte for byte, so a half-written topic matches none of them.
  const std::string oldA = Topic("A", {{"a0", "x;y"}}), oldB = Topic("B");
  const std::string newA = Topic("A", {{"a0", "x;y"}, {"a1", "1;" + p}});
  // b1 and b2 stand under two separate category lines with C between them, yet they reach B
  // together. There is therefore no valid state in which B holds b1 alone.
  const std::string newB = Topic("B", {{"b1", "2;" + p}, {"b2", "3;4"}});
  const std::string newC = Topic("C", {{"c1", "5;" + p}});
  WriteFileBytes("in.gift",
                 "$CATEGORY: A\n\na1{=1}\n\n$CATEGORY: B\n\nb1{=2}\n\n$CATEGORY: C\n\nc1{=5}\n\n"
                 "$CATEGORY: B\n\nb2{=3 =4}\n");
  const fsys::Op kinds[] = {fsys::Op::Open,  fsys::Op::Read,   fsys::Op::Write, fsys::Op::Close,
                            fsys::Op::Fsync, fsys::Op::Rename, fsys::Op::Stat,  fsys::Op::Chmod,
                            fsys::Op::Chown, fsys::Op::Unlink};
  int failures = 0;
  for (const fsys::Op op : kinds) {
    // Has no end condition: for each kind of call, nth rises until a run makes fewer calls than
    // that and so finishes undisturbed.
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(op)) + " " + std::to_string(nth));
      // Keeps the loop finite should the call count grow without limit or the fault never be
      // passed.
      ASSERT_LT(nth, 60);
      // Every run starts from the same two topics; otherwise questions added by an earlier run
      // would be skipped as held already, and fewer calls would be made.
      fs::remove_all("tems");
      fs::remove_all(".qelm-history");  // each run records its import afresh
      MakeDir("tems");
      WriteFileBytes("tems/101.tem", oldA);
      WriteFileBytes("tems/102.tem", oldB);
      fsys::ClearFaults();
      fsys::FailNth(op, nth, EIO);
      const CliOutcome r = RunCli({"import", "in.gift"});
      // Tells whether the chosen call took place at all. It is read before the faults are cleared,
      // while the count is still that of this run.
      const bool reached = fsys::CallCount(op) >= nth;
      fsys::ClearFaults();
      // Read back only after the faults are cleared, so that the test's own access to the files
      // cannot be made to fail.
      std::map<std::string, std::string> files;
      for (const auto& e : fs::directory_iterator("tems")) {
        files[e.path().filename().string()] = ReadFileBytes(e.path().string());
      }
      // The import ran without meeting the fault, so it must have succeeded in full, and there are
      // no further calls of this kind to try.
      if (!reached) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(files, (std::map<std::string, std::string>{
                             {"101.tem", newA}, {"102.tem", newB}, {"103.tem", newC}}));
        break;
      }
      // Whatever the failure, each topic is old or new, whole; a new topic is whole or absent.
      std::vector<std::string> changed;
      for (const auto& [name, bytes] : files) {
        if (name == "101.tem") {
          EXPECT_TRUE(bytes == oldA || bytes == newA) << bytes;
          if (bytes == newA) changed.push_back("tems/101.tem (1 question)");
        } else if (name == "102.tem") {
          EXPECT_TRUE(bytes == oldB || bytes == newB) << bytes;
          if (bytes == newB) changed.push_back("tems/102.tem (2 questions)");
        } else {
          // A topic whose header could not be read is no match: its category makes a new
          // topic then, whole all the same.
          EXPECT_TRUE(bytes == newC || bytes == Topic("A", {{"a1", "1;" + p}}) ||
                      bytes == Topic("B", {{"b1", "2;" + p}, {"b2", "3;4"}}))
              << name << ": " << bytes;
          // Three digits and the extension make 7 characters, as in 103.tem; a temporary file
          // under another name would fail here.
          EXPECT_TRUE(name.size() == 7 && name.ends_with(".tem")) << "a leftover: " << name;
          changed.push_back("tems/" + name + (bytes == newC ? " (1 question, a new topic)" : ""));
        }
      }
      if (r.status == 2) {
        ++failures;
        // Standard output names the topics written before the failure, and only those.
        std::size_t lines = 0;
        // Counts line ends, one for each topic reported; the ++at steps past the one just found so
        // that the search moves on.
        for (std::size_t at = 0; (at = r.out.find('\n', at)) != std::string::npos; ++at) ++lines;
        // At most as many, because a topic may be changed without having been reported when the
        // failure strikes, but none may be reported that was not changed.
        EXPECT_LE(lines, changed.size()) << r.out;
        if (changed.empty()) {
          EXPECT_NE(r.err.find("qelm-edit: nothing was changed\n"), std::string::npos) << r.err;
        } else {
          for (const std::string& c : changed) {
            // Only the part before the first blank, the path, is looked for; the counts in
            // brackets are not compared.
            EXPECT_NE(r.err.find(c.substr(0, c.find(' '))), std::string::npos) << r.err;
          }
          EXPECT_NE(r.err.find("; nothing else was changed\n"), std::string::npos) << r.err;
        }
      } else {
        // A failure that changes only what is found (a catalogue entry that cannot be read):
        // the import goes on and says what it did.
        EXPECT_LE(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("questions added to"), std::string::npos) << r.out;
      }
    }
  }
  // Guards against the test passing for nothing: if the faults no longer reached the calls of an
  // import, each kind would end after its first run and no failure would be seen.
  EXPECT_GT(failures, 20);
}

}  // namespace
}  // namespace qelm::cli
