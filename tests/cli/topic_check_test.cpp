// What check finds in a topic file: a table of files and their findings, the same whatever pieces
// the file comes in, and the text form's promise for the files it passes.
#include "cli/topic_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bank/topic_format.h"
#include "exchange/text_form.h"
#include "platform/cp866.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"
#include "support/screen_test.h"

namespace qelm::cli {

// The interchange formats that these tests hold the command to.
using namespace qelm::exchange;
namespace {

// Turns a finding's kind into the word that the expected strings use, as in "4:3 EmptyPiece". The
// switch has no default, so a kind that is added but not listed here comes out as "?", and a
// comparison with its expected word fails.
std::string KindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::NoHeader:
      return "NoHeader";
    case FindingKind::MarkerExpected:
      return "MarkerExpected";
    case FindingKind::CutShort:
      return "CutShort";
    case FindingKind::NoAnswersLine:
      return "NoAnswersLine";
    case FindingKind::WrongEncoding:
      return "WrongEncoding";
    case FindingKind::NoFinalLineEnd:
      return "NoFinalLineEnd";
    case FindingKind::LfLineEnd:
      return "LfLineEnd";
    case FindingKind::NoSuchTopic:
      return "NoSuchTopic";
    case FindingKind::CrLineEnd:
      return "CrLineEnd";
    case FindingKind::LongLine:
      return "LongLine";
    case FindingKind::NoSeparator:
      return "NoSeparator";
    case FindingKind::EmptyCorrect:
      return "EmptyCorrect";
    case FindingKind::EmptyPiece:
      return "EmptyPiece";
    case FindingKind::SameAnswer:
      return "SameAnswer";
    case FindingKind::SameQuestion:
      return "SameQuestion";
    case FindingKind::ControlByte:
      return "ControlByte";
    case FindingKind::MarkerText:
      return "MarkerText";
    case FindingKind::EndMark:
      return "EndMark";
    case FindingKind::EmptyQuestion:
      return "EmptyQuestion";
    case FindingKind::Blanks:
      return "Blanks";
    case FindingKind::Placeholder:
      return "Placeholder";
    case FindingKind::Arrow:
      return "Arrow";
  }
  return "?";
}

// "LINE:COLUMN Kind", one per finding.
std::vector<std::string> Describe(const std::vector<Finding>& findings) {
  // The findings keep their order, so a comparison with an expected list fails on a wrong order as
  // well as on a missing or an extra finding.
  std::vector<std::string> out;
  for (const Finding& f : findings) {
    out.push_back(std::to_string(f.line) + ":" + std::to_string(f.column) + " " + KindName(f.kind));
  }
  return out;
}

// The findings with their words, for comparing passes.
std::vector<std::string> Full(const TopicCheck& c) {
  // Describe gives one entry per finding, so index k below means the same finding in both lists.
  // The messages are joined on after that.
  std::vector<std::string> out = Describe(c.findings);
  for (std::size_t k = 0; k < out.size(); ++k) out[k] += " " + c.findings[k].message;
  // One more entry holds the record count, the topic flag and the name. It makes two passes over a
  // file without findings differ if they disagree on any of these.
  out.push_back("records " + std::to_string(c.records) + " topic " + std::to_string(c.topic) +
                " name " + c.name);
  return out;
}

// The file fed in pieces of the given size, and the second pass where hashes repeat.
TopicCheck CheckInPieces(std::string_view bytes, std::size_t size) {
  // The size must be above 0, or the loop would not advance. Empty bytes lead to no Feed at all,
  // only to Finish. The last piece may be shorter, since substr stops at the end of the text.
  TopicChecker first;
  for (std::size_t k = 0; k < bytes.size(); k += size) first.Feed(bytes.substr(k, size));
  TopicCheck result = first.Finish();
  // Hashes that repeat only point to possible duplicates. The second checker starts from those
  // hashes and has to be fed the same bytes again from the beginning, and its findings are then
  // merged into the first result.
  if (!result.repeatedQuestions.empty()) {
    TopicChecker second(result.repeatedQuestions);
    for (std::size_t k = 0; k < bytes.size(); k += size) second.Feed(bytes.substr(k, size));
    AddRepeatedQuestions(result, second.Finish());
  }
  return result;
}

const std::string kHead = "Name tem: T\r\n";
const std::string kMarker = "@New Vopros@\r\n";

// Gives the three lines of one record, each ended by CR LF. The texts go in unchanged, so a caller
// can pass bytes of any encoding, or a lone LF to upset the line count.
std::string Record(std::string_view question, std::string_view answers) {
  return kMarker + std::string(question) + "\r\n" + std::string(answers) + "\r\n";
}

// One row of the table: a label printed when the row fails, the raw bytes of the file, and the
// findings as Describe writes them, in order. An empty list says that the file must pass without
// findings.
struct Case {
  const char* what;
  std::string bytes;
  std::vector<std::string> findings;
};

std::vector<Case> Cases() {
  // Columns count bytes from 1, and 0 stands for the line as a whole. In "a;;b;" the pieces start
  // at columns 1, 3, 4 and 6, so the two empty ones are reported at 3 and 6. A missing final line
  // end is placed one past the last byte: column 4 for "a;b". Cyrillic literals not passed through
  // Cp866 stay in UTF-8, which the WrongEncoding rows rely on.
  return {
      {"a sound topic",
       kHead + Record("q1", "a;b") +
           Record("q2", qelm::testing::Cp866("c;Доп. ответы не записаны!")),
       {}},
      // Saved in another encoding: told from the letters the bytes give.
      {"a topic in UTF-8",
       "Name tem: Химия\r\n" + Record("Вопрос", "ответ;да"),
       {"1:0 WrongEncoding"}},
      {"a topic in Windows-1251",
       "Name tem: \xD5\xE8\xEC\xE8\xFF\r\n" + Record("\xC2\xEE\xEF\xF0\xEE\xF1", "a;b"),
       {"1:0 WrongEncoding"}},
      {"a topic in KOI8-R",
       "Name tem: \xE8\xC9\xCD\xC9\xD1\r\n" + Record("\xF7\xCF\xD0\xD2\xCF\xD3", "a;b"),
       {"1:0 WrongEncoding"}},
      {"a topic in UTF-8 with a byte-order mark",
       "\xEF\xBB\xBFName tem: Химия\r\n" + Record("q", "a;b"),
       {"1:0 WrongEncoding"}},
      {"a few letters tell nothing", "Name tem: \xF0\xA6\r\n", {}},
      {"no question yet", kHead, {}},
      {"empty file", "", {"1:0 NoHeader"}},
      {"only an end mark", "\x1a", {"1:0 NoHeader"}},
      {"no header", "Name tem:x\r\n" + Record("q", "a;b"), {"1:0 NoHeader"}},
      {"small letter", "name tem: x\r\n", {"1:0 NoHeader"}},
      {"a marker line missing, the rest in step",
       kHead + "@new vopros@\r\nq\r\na;b\r\n" + Record("q2", "a;b"),
       {"2:0 MarkerExpected"}},
      {"a line too many: out of step",
       kHead + Record("q", "a;b") + "extra\r\n" + Record("q2", "c;d"),
       {"5:0 MarkerExpected"}},
      {"an empty line at the end", kHead + Record("q", "a;b") + "\r\n", {"5:0 MarkerExpected"}},
      {"cut after the marker", kHead + kMarker, {"2:0 CutShort"}},
      {"cut after the question", kHead + kMarker + "q\r\n", {"2:0 CutShort"}},
      {"no line end at the end", kHead + kMarker + "q\r\na;b", {"4:4 NoFinalLineEnd"}},
      {"a header without a line end", "Name tem: T", {"1:12 NoFinalLineEnd"}},
      {"LF alone everywhere", "Name tem: T\n@New Vopros@\nq\na;b\n", {"1:12 LfLineEnd"}},
      // The question and what follows its LF are one line to readers: the records stay in step.
      {"one LF alone inside",
       kHead + kMarker + "q\nq\r\na;b\r\n" + Record("q3", "x;y"),
       {"3:2 LfLineEnd"}},
      // The next marker line is then taken for the answers line, and the records go out of step.
      {"an LF alone that joins two lines",
       kHead + kMarker + "q\na;b\r\n" + Record("q3", "x;y"),
       {"3:0 NoAnswersLine", "3:2 LfLineEnd"}},
      // Found by its cause, not by the records after it.
      {"a record without its answers line",
       kHead + Record("q1", "a;b") + kMarker + "q2\r\n" + Record("q3", "x;y") + Record("q4", "z;w"),
       {"6:0 NoAnswersLine"}},
      {"a CR alone", kHead + kMarker + "q\ra;b\r\n", {"3:2 CrLineEnd"}},
      {"a long question", kHead + Record(std::string(300, 'q'), "a;b"), {"3:256 LongLine"}},
      {"a long header", "Name tem: " + std::string(250, 'n') + "\r\n", {"1:256 LongLine"}},
      {"no separator", kHead + Record("q", "abc"), {"4:0 NoSeparator"}},
      {"an empty answers line", kHead + Record("q", ""), {"4:0 EmptyCorrect"}},
      {"an empty correct answer", kHead + Record("q", ";b"), {"4:1 EmptyCorrect"}},
      {"empty pieces", kHead + Record("q", "a;;b;"), {"4:3 EmptyPiece", "4:6 EmptyPiece"}},
      {"nothing after the separator", kHead + Record("q", "a;"), {"4:3 EmptyPiece"}},
      {"the same answer twice",
       kHead + Record("q", "a;b;a;b"),
       {"4:5 SameAnswer", "4:7 SameAnswer"}},
      {"the correct answer again", kHead + Record("q", "a;a"), {"4:3 SameAnswer"}},
      // The same question text and the same set of answers, folded (bank/same_question.h).
      {"the same question twice",
       kHead + Record("q  x", "a;b") + Record("r", "a;b") + Record("q x", "c;d") +
           Record("Q X", "B;A"),
       {"12:0 SameQuestion"}},
      {"a control byte",
       kHead + Record("q\tq\x01", "a;b\x7f"),
       {"3:2 ControlByte", "4:4 ControlByte"}},
      {"a control byte in the name", "Name tem: a\x07\r\n", {"1:12 ControlByte"}},
      {"a question that reads like a marker",
       kHead + Record("@New Vopros@", "a;b"),
       {"3:0 MarkerText"}},
      {"an answers line that reads like a marker",
       kHead + Record("q", "@New Vopros@"),
       {"4:0 MarkerText"}},
      {"an answers line that reads like a marker, a record after it",
       kHead + Record("q", "@New Vopros@") + Record("q2", "a;b"),
       {"4:0 MarkerText"}},
      {"an end mark at the end", kHead + Record("q", "a;b") + "\x1a", {"5:1 EndMark"}},
      {"an end mark before the end", kHead + "\x1a" + Record("q", "a;b"), {"2:1 EndMark"}},
      {"an end mark inside a line", kHead + kMarker + "q\x1a", {"2:0 CutShort", "3:2 EndMark"}},
      // What GIFT and Moodle XML would not give back as it stands.
      {"an empty question", kHead + Record("", "a;b"), {"3:0 EmptyQuestion"}},
      {"a question of blanks", kHead + Record("  ", "a;b"), {"3:0 EmptyQuestion"}},
      {"blanks around the question", kHead + Record(" q", "a;b"), {"3:0 Blanks"}},
      {"blanks around an answer", kHead + Record("q", "a; b"), {"4:3 Blanks"}},
      {"an answer of blanks", kHead + Record("q", "a;  "), {"4:3 Blanks"}},
      {"the placeholder as the correct answer",
       kHead + Record("q", qelm::testing::Cp866("Доп. ответы не записаны!;x")),
       {"4:1 Placeholder"}},
      {"the placeholder among further answers",
       kHead + Record("q", qelm::testing::Cp866("a;b;Доп. ответы не записаны!")),
       {"4:5 Placeholder"}},
      {"an answer that GIFT takes for a matching question",
       kHead + Record("q", "a->b;c"),
       {"4:2 Arrow"}},
      // To an editor the line runs on after a CR alone: the answers line starts in line 3.
      {"lines run on after a CR alone keep their columns",
       kHead + kMarker + "q\rx\ty\r\n",
       {"3:0 NoSeparator", "3:2 CrLineEnd", "3:4 ControlByte"}},
  };
}

// Checks each row in a single call, with the whole file at hand. The tests that cut files into
// pieces or parts take this same CheckTopic result as their yardstick.
TEST(TopicCheckTest, FindsWhatTheQuizProgramAndTheScreensWouldTripOver) {
  for (const Case& c : Cases()) {
    const TopicCheck result = CheckTopic(c.bytes);
    EXPECT_EQ(Describe(result.findings), c.findings) << c.what;
    for (const Finding& f : result.findings) EXPECT_FALSE(f.message.empty());
  }
}

TEST(TopicCheckTest, TheWordsOfAFindingSayWhatAndWhere) {
  // The second question differs from the first in letter case, and its answers in order, case and
  // one repetition, yet the two count as the same question. So a repeated answer doesn't change
  // the set of answers that is compared.
  const TopicCheck dup = CheckTopic(kHead + Record("ВОПРОС"_cp, "ответ;b"_cp) +
                                    Record("Вопрос"_cp, "b;Ответ;Ответ"_cp));
  ASSERT_EQ(dup.findings.size(), 2u);
  EXPECT_EQ(dup.findings[0].message, "the same question as on line 3");
  EXPECT_EQ(dup.findings[1].message,
            "the answer \"Ответ\" stands twice in the line (first at column 3)");
  const TopicCheck step = CheckTopic(kHead + Record("q", "a;b") + "extra\r\n" + Record("q", "a;b"));
  EXPECT_EQ(step.findings[0].message,
            "\"@New Vopros@\" expected here, not \"extra\"; the next one stands on line 6: readers "
            "take every record from here on out of step");
  EXPECT_EQ(CheckTopic(kHead + Record("q", "a;b") + kMarker + "q2\r\n" + Record("q", "a;b"))
                .findings[0]
                .message,
            "the question on line 6 has no answers line: the next record's \"@New Vopros@\" "
            "follows it, and readers take every record from here on out of step");
  // Each of the five letters takes two bytes in UTF-8, so code page 866 shows ten characters for
  // the name. The message itself is UTF-8 and can hold both readings.
  EXPECT_EQ(CheckTopic("Name tem: Химия\r\n" + Record("Вопрос", "ответ;да")).findings[0].message,
            "the file is in UTF-8, not in code page 866: the screens and the quiz program show its "
            "topic name \"Химия\" as \"╨е╨╕╨╝╨╕╤П\"");
  EXPECT_EQ(CheckTopic(kHead + "x\r\n").findings[0].message,
            "\"@New Vopros@\" expected here, not \"x\"; none follows");
  // The literal is split after \x1a because a, b and c are hex digits too: written together they
  // would be read as part of the escape. The split leaves one byte 26 and three bytes after it,
  // the 3 in the message.
  EXPECT_EQ(CheckTopic(kHead + "\x1a"
                               "abc")
                .findings[0]
                .message,
            "a byte 26 (Ctrl-Z) before the end of the file: readers ignore the 3 bytes after it");
  EXPECT_EQ(CheckTopic(kHead + Record("q", "a\tb;c")).findings[0].message,
            "a control byte (0x09) in the answers line, shown as \"\u25CB\"");
}

TEST(TopicCheckTest, TheTopicsNameAndRecordsAreThoseTheScreensSee) {
  // The lone marker at the end starts a second record that has no question or answers, and it
  // still counts, hence the 2 expected below.
  const TopicCheck r =
      CheckTopic(qelm::testing::Cp866("Name tem: Физика\r\n") + Record("q", "a;b") + kMarker);
  EXPECT_TRUE(r.topic);
  // The name is kept in the file's own bytes, so it is compared with a code page 866 literal,
  // unlike the messages, which are compared with UTF-8.
  EXPECT_EQ(r.name, "Физика"_cp);
  EXPECT_EQ(r.records, 2u);
  EXPECT_FALSE(CheckTopic("x\r\n").topic);
  // A name of 300 bytes is cut to its first 255. The cut counts the name alone, without the "Name
  // tem: " before it.
  EXPECT_EQ(CheckTopic("Name tem: " + std::string(300, 'n')).name, std::string(255, 'n'));
}

TEST(TopicCheckTest, PiecesCutAnywhereGiveTheSameFindings) {
  for (const Case& c : Cases()) {
    const std::vector<std::string> whole = Full(CheckTopic(c.bytes));
    // Size 1 puts a cut between all bytes, so CR and LF, the markers and the answers are each
    // split somewhere. The last size gives the file in one piece.
    for (std::size_t size = 1; size <= c.bytes.size(); ++size) {
      // Full compares the messages as well, so the line and column numbers quoted in the words
      // must also survive the cuts. The assertion ends the test at the first difference, which
      // spares a long run of similar failures.
      ASSERT_EQ(Full(CheckInPieces(c.bytes, size)), whole) << c.what << ", pieces of " << size;
    }
  }
}

// The file checked in parts of the given size, the last first, and the second pass where hashes
// repeat.
TopicCheck CheckInParts(std::string_view bytes, std::size_t size) {
  TopicParts parts(bytes, size);
  // Going from the last part to the first shows that a part's check can't lean on the parts before
  // it. The index is unsigned, so the test comes before the decrement: the loop ends after part 0
  // and isn't entered when there are no parts.
  for (std::size_t k = parts.Count(); k-- > 0;) parts.CheckPart(k);
  TopicCheck result = parts.Finish();
  // There is one list of hashes, so its repeats are in repeated[0]. They must be stored before
  // NameRepeatedQuestions, which gets the bytes again to find the questions behind the hashes.
  result.repeatedQuestions = FindRepeatedHashes({&result.hashes}).repeated[0];
  NameRepeatedQuestions(result, bytes);
  return result;
}

TEST(TopicCheckTest, PartsCutAnywhereGiveTheSameFindings) {
  // The added cases leave their findings empty because this test doesn't read that member: it
  // compares the parts with CheckTopic over the same bytes.
  std::vector<Case> cases = Cases();
  // Records in step and out of step, between parts of every size.
  const std::string records = Record("Q1", "a;b") + Record("q2 ", "a;a") + Record("q1", "b;a");
  // "Q1" with "a;b" and "q1" with "b;a" are the same question, so the pair can land in different
  // parts. The line "extra" then puts the records out of step, and the marker and question without
  // answers shift them once more.
  cases.push_back({"records out of step in the middle",
                   kHead + records + "extra\r\n" + records + kMarker + "q\r\n" + records,
                   {}});
  // The second marker in a row sits in the place of the answers, and the records after it stay in
  // step. The byte 26 ends what readers see, so the records behind it must add nothing, whichever
  // part they fall in.
  cases.push_back({"a marker line as an answers line",
                   kHead + records + kMarker + "q\r\n" + kMarker + records + "\x1a" + records,
                   {}});
  cases.push_back({"no header", "x\r\n" + records + records, {}});
  cases.push_back(
      {"LF alone, CR alone",
       kHead + records + "@New Vopros@\n" + records + "@New Vopros@\rq\r\na;b" + records,
       {}});
  for (const Case& c : cases) {
    const std::vector<std::string> whole = Full(CheckTopic(c.bytes));
    // The size goes one past the length of the file, so a part larger than the file is tried too,
    // and the empty file is checked once, with size 1.
    for (std::size_t size = 1; size <= c.bytes.size() + 1; ++size) {
      ASSERT_EQ(Full(CheckInParts(c.bytes, size)), whole) << c.what << ", parts of " << size;
    }
  }
}

TEST(TopicCheckTest, RepeatedHashesAreTheOnesTwiceInAListOrInTwoLists) {
  const std::vector<std::uint64_t> a = {5, 7, 5, 9, 5}, b = {7, 8, 8}, c = {9, 7, 1};
  // 5 is in the first list three times but is reported once, and only as repeated, since no other
  // list has it. 7 is in all three lists and 9 in the first and third, so these are shared. 1
  // occurs once and is in neither result.
  const RepeatedHashes found = FindRepeatedHashes({&a, &b, &c});
  EXPECT_EQ(found.repeated, (std::vector<std::vector<std::uint64_t>>{{5}, {8}, {}}));
  std::vector<std::vector<std::uint64_t>> shared = found.shared;
  // Sorting a copy keeps the test from depending on the order in which the shared hashes are
  // given.
  for (auto& list : shared) std::sort(list.begin(), list.end());
  EXPECT_EQ(shared, (std::vector<std::vector<std::uint64_t>>{{7, 9}, {7}, {7, 9}}));
}

TEST(TopicCheckTest, TheSecondPassNamesOnlyQuestionsThatReallyStandTwice) {
  const std::string twice = kHead + Record("q", "a;b") + Record("Q", "b;a");
  TopicChecker first;
  first.Feed(twice);
  const TopicCheck result = first.Finish();
  ASSERT_EQ(result.repeatedQuestions.size(), 1u);
  // The same hashes over a file where the question stands once: nothing is named.
  TopicChecker second(result.repeatedQuestions);
  // The first record has the hash handed over, but here no other record matches it: "p" has the
  // same answers and another question. A hash known to repeat is thus not enough for a finding.
  second.Feed(kHead + Record("q", "a;b") + Record("p", "b;a"));
  EXPECT_TRUE(second.Finish().findings.empty());
}

// --- The text form's promise ---

// What the later edit writes back from a text form: each character to its byte, LF to CR LF.
std::string FromTextForm(std::string_view text) {
  // Works line by line: "a\nb\n" becomes "a\r\nb\r\n". The text must end in LF, as otherwise find
  // gives npos, end + 1 wraps round to 0 and the loop starts over. An empty text gives no bytes.
  std::string bytes;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    bytes += cp866::FromUtf8(text.substr(from, end - from));
    bytes += "\r\n";
    from = end + 1;
  }
  return bytes;
}

// One finding of a spoiling kind withdraws the promise. Findings of other kinds leave it standing,
// so a file can have findings and still be held to a byte-for-byte return.
bool PromisesRoundTrip(const TopicCheck& c) {
  for (const Finding& f : c.findings) {
    if (SpoilsTextRoundTrip(f.kind)) return false;
  }
  return true;
}

void ExpectRoundTrip(const std::string& bytes, const std::string& what) {
  const TopicCheck c = CheckTopic(bytes);
  // Files without the promise are passed over in silence, so this function alone can't show that
  // the promise is ever given. The generated topics below count the files that have it for that
  // reason.
  if (!PromisesRoundTrip(c)) return;
  std::string text;
  // The form is appended to what the string holds, so it has to start out empty.
  AppendTextForm(text, bytes);
  EXPECT_EQ(FromTextForm(text), bytes) << what;
}

TEST(TopicCheckTest, TheTextFormGivesBackTheSampleBankByteForByte) {
  const std::filesystem::path tems = std::filesystem::path(QELM_SOURCE_DIR) / "examples" / "tems";
  int topics = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tems)) {
    std::string bytes;
    // ReadWholeFile returns 0 on success. The assertion stops here, since checking the bytes of a
    // file that wasn't read would mean nothing.
    ASSERT_EQ(platform::ReadWholeFile(entry.path().string(), bytes), 0);
    const TopicCheck c = CheckTopic(bytes);
    // The first finding is only looked up when the expectation fails, which means that the list
    // has at least one, so the index holds.
    EXPECT_TRUE(c.findings.empty()) << entry.path() << ": " << c.findings[0].message;
    std::string text;
    AppendTextForm(text, bytes);
    EXPECT_EQ(FromTextForm(text), bytes) << entry.path();
    ++topics;
  }
  // Without a lower bound the test would also pass on a folder with no files in it, having checked
  // nothing.
  EXPECT_GE(topics, 4);
}

TEST(TopicCheckTest, TheTextFormGivesBackTheFuzzedTopicFilesThatCheckPasses) {
  const std::filesystem::path corpus =
      std::filesystem::path(QELM_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "topic_file";
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::string bytes;
    ASSERT_EQ(platform::ReadWholeFile(entry.path().string(), bytes), 0);
    ExpectRoundTrip(bytes, entry.path().string());
    const std::vector<std::string> whole = Full(CheckTopic(bytes));
    // Small sizes are enough to split CR from LF and to cut through the markers, at a far lower
    // cost than trying each size on each corpus file.
    for (const std::size_t size : {1u, 2u, 3u, 5u, 64u}) {
      EXPECT_EQ(Full(CheckInPieces(bytes, size)), whole) << entry.path();
    }
  }
}

// Topics made of pieces that the faults are made of, so that both sides of the promise are met
// often: files that check passes must come back whole, and sound files must be passed.
TEST(TopicCheckTest, GeneratedTopicsThatCheckPassesComeBackFromTheirTextForm) {
  // The fixed seed repeats the same random sequence on each run, so the round number in a failure
  // leads back to the same file.
  std::mt19937 random(20261231);
  // Code page 866 bytes; the first four are all that sound files are made of.
  const std::vector<std::string> parts = {"a",
                                          qelm::testing::Cp866("вопрос"),
                                          " ",
                                          ";",
                                          ";;",
                                          "@New Vopros@",
                                          "\r\n",
                                          "\r",
                                          "\n",
                                          "\t",
                                          "\x1a",
                                          std::string(1, '\0'),
                                          "\x7f",
                                          "\xff",
                                          std::string(120, 'x'),
                                          qelm::testing::Cp866("Доп. ответы не записаны!")};
  // Both ends are included, which is why the callers pass the last index and not the size. The
  // generator is taken by reference, so each call moves the one sequence on.
  auto pick = [&](std::size_t from, std::size_t to) {
    return std::uniform_int_distribution<std::size_t>(from, to)(random);
  };
  int passed = 0, sound = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = qelm::testing::Cp866("Name tem: Тема") + "\r\n";
    // Odd rounds draw from all the parts and even rounds from the first four, which gives 1500
    // rounds of each sort.
    const bool faulty = round % 2 == 1;
    const std::size_t records = pick(0, 6);
    for (std::size_t r = 0; r < records; ++r) {
      bytes += kMarker;
      for (int line = 0; line < 2; ++line) {
        // A line gets one to four parts. The run of 120 letters goes over the limit of 255 bytes
        // only when it is drawn at least three times: two make 240, three make 360.
        for (std::size_t k = pick(1, 4); k > 0; --k)
          bytes += parts[pick(0, faulty ? parts.size() - 1 : 3)];
        bytes += "\r\n";
      }
    }
    // About a quarter of the faulty files lose 0 to 3 bytes at the end: one byte leaves a bare CR,
    // two take the whole line end, three reach into the text. The header is longer than that, so
    // the size can't go below zero.
    if (faulty && pick(0, 3) == 0) bytes.resize(bytes.size() - pick(0, 3));
    const TopicCheck c = CheckTopic(bytes);
    // A sound file may still have findings, such as blanks around an answer or a missing
    // separator. What it mustn't have is one that spoils the way back from the text form.
    if (!faulty) {
      EXPECT_TRUE(PromisesRoundTrip(c)) << bytes;
      ++sound;
    }
    if (PromisesRoundTrip(c)) ++passed;
    ExpectRoundTrip(bytes, "round " + std::to_string(round));
    // Checked for faulty files too: the checker's count must agree with the bank's over the
    // readable text, even where records are broken or cut short.
    EXPECT_EQ(c.records, bank::CountRecords(text::ReadableText(bytes)));
  }
  // All sound files are expected to pass, so this holds only if at least one faulty file passed
  // too. It would fail for a checker that withdrew the promise at the slightest fault.
  EXPECT_GT(passed, sound);  // faulty files that the promise covers too
}

}  // namespace
}  // namespace qelm::cli
