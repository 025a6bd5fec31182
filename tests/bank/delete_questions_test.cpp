#include "bank/delete_questions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bank/bank_fixture.h"
#include "console/console.h"
#include "support/screen_test.h"

namespace qelm::bank {
namespace {

using testing::Cp866;
using testing::FakeTerminal;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::RowAttr;
using testing::RowText;
using testing::WriteFileBytes;

constexpr const char* kTopic = "tems/101.tem";
const std::string kHeader = Cp866("Name tem: Физика\r\n");

struct Question {
  std::string question;  // UTF-8
  std::string answers;
};

std::string Record(const Question& q) {
  return Cp866("@New Vopros@\r\n" + q.question + "\r\n" + q.answers + "\r\n");
}

const std::vector<Question> kThree = {
    {"Что такое сила?", "Векторная величина;вектор"},
    {"Единица силы?", "Ньютон;Н;newton"},
    {"Второй закон?", "F=ma;"},
};

// The header and the given questions of kThree (numbered from 1).
std::string TopicWith(const std::vector<int>& kept) {
  std::string bytes = kHeader;
  for (int k : kept) bytes += Record(kThree[static_cast<std::size_t>(k - 1)]);
  return bytes;
}

class DeleteScreen : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    testing::MakeDir("tems");
  }
  // Picks topic 1, then runs the given keys over the pages; true when the screen returned.
  bool Run(const std::function<void(FakeTerminal&)>& keys) {
    term.Line("1");
    keys(term);
    return testing::RunScript(DeleteQuestions);
  }
};

FakeTerminal& Next(FakeTerminal& t) {
  return t.Enter();
}
FakeTerminal& Delete(FakeTerminal& t) {
  return t.Down().Enter();
}
FakeTerminal& Leave(FakeTerminal& t) {
  return t.Down().Down().Enter();
}

TEST_F(DeleteScreen, DeletionsLeaveTheOtherQuestionsAndTheRightNextPage) {
  struct Case {
    const char* name;
    std::function<void(FakeTerminal&)> keys;
    std::vector<int> kept;
    int nextPage;  // 0: the screen has ended
    int nextQuestion;
    std::vector<int> scratch;  // the topic before the last deletion
  };
  const Case cases[] = {
      {"page 1", [](FakeTerminal& t) { Delete(t); }, {2, 3}, 2, 2, {1, 2, 3}},
      {"page 2", [](FakeTerminal& t) { Delete(Next(t)); }, {1, 3}, 3, 3, {1, 2, 3}},
      {"pages 1 and 2", [](FakeTerminal& t) { Delete(Delete(t)); }, {3}, 3, 3, {2, 3}},
      {"page 1, then page 3", [](FakeTerminal& t) { Delete(Next(Delete(t))); }, {2}, 0, 0, {2, 3}},
      {"the last one", [](FakeTerminal& t) { Delete(Next(Next(t))); }, {1, 2}, 0, 0, {1, 2, 3}},
      {"all three", [](FakeTerminal& t) { Delete(Delete(Delete(t))); }, {}, 0, 0, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::StartConsole(term);
    WriteFileBytes(kTopic, TopicWith({1, 2, 3}));
    const bool ended = Run(c.keys);
    EXPECT_EQ(ReadFileBytes(kTopic), TopicWith(c.kept));
    EXPECT_EQ(ReadFileBytes("Mirzot"), TopicWith(c.scratch));
    EXPECT_EQ(ended, c.nextPage == 0);
    if (c.nextPage != 0) {
      EXPECT_EQ(RowText(4, 2, 12), "Вопрос " + std::to_string(c.nextPage) + ":  ");
      const Question& q = kThree[static_cast<std::size_t>(c.nextQuestion - 1)];
      EXPECT_EQ(RowText(5, 2, 1 + static_cast<int>(Cp866(q.question).size())), q.question);
    }
  }
}

TEST_F(DeleteScreen, LeavingOrGoingOnChangesNothing) {
  const std::function<void(FakeTerminal&)> ways[] = {
      [](FakeTerminal& t) { Leave(t); }, [](FakeTerminal& t) { t.Esc(); },
      [](FakeTerminal& t) { Leave(Next(t)); },
      [](FakeTerminal& t) { Next(Next(Next(t))); },  // on past the last page
  };
  for (const auto& keys : ways) {
    console::StartConsole(term);
    WriteFileBytes(kTopic, TopicWith({1, 2, 3}));
    EXPECT_TRUE(Run(keys));
    EXPECT_EQ(ReadFileBytes(kTopic), TopicWith({1, 2, 3}));
    EXPECT_FALSE(FileExists("Mirzot"));
  }
}

TEST_F(DeleteScreen, DeletingTheOnlyQuestionLeavesTheHeader) {
  WriteFileBytes(kTopic, TopicWith({2}));
  EXPECT_TRUE(Run([](FakeTerminal& t) { Delete(t); }));
  EXPECT_EQ(ReadFileBytes(kTopic), kHeader);
}

TEST_F(DeleteScreen, NoTopicsReturnsAtOnce) {
  EXPECT_TRUE(testing::RunScript(DeleteQuestions));
  EXPECT_EQ(RowText(2, 2, 79), std::string(78, ' '));
}

TEST_F(DeleteScreen, ThePage) {
  WriteFileBytes(kTopic, kHeader + Record({"Что такое сила?", "a;b;c"}));
  EXPECT_FALSE(Run([](FakeTerminal&) {}));
  // The title: two blanks between the caption and the name.
  EXPECT_EQ(RowText(2, 2, 25), "Вопросы из темы:  Физика");
  EXPECT_EQ(RowAttr(2, 2, 25), 0x1D);
  EXPECT_EQ(RowText(3, 2, 79), std::string(78, ' '));
  // The page: labels light cyan, texts light green.
  const struct {
    int row;
    std::string text;
    int attr;
  } rows[] = {
      {4, "Вопрос 1:", 0x1B},
      {5, "Что такое сила?", 0x1A},
      {6, "", -1},
      {7, "Правильный ответ: ", 0x1B},
      {8, "a", 0x1A},
      {9, "", -1},
      {10, "Дополнительные ответы: ", 0x1B},
      {11, "b;c", 0x1A},
      {12, "", -1},
  };
  for (const auto& r : rows) {
    const int width = static_cast<int>(Cp866(r.text).size());
    EXPECT_EQ(RowText(r.row, 2, 79),
              r.text + std::string(static_cast<std::size_t>(78 - width), ' '))
        << r.row;
    if (r.attr >= 0) {
      EXPECT_EQ(RowAttr(r.row, 2, 1 + width), r.attr) << r.row;
    }
  }
  // The bar: vertical at (5, 14), the first item selected.
  EXPECT_EQ(RowText(14, 5, 34), " Просмотреть следующий вопрос ");
  EXPECT_EQ(RowText(15, 5, 24), " Удалить этот вопрос");
  EXPECT_EQ(RowText(16, 5, 10), " Выйти");
  EXPECT_EQ(RowAttr(14, 5, 34), 0x4E);
  EXPECT_EQ(RowAttr(15, 5, 34), 0x1F);
  EXPECT_EQ(RowAttr(16, 5, 34), 0x1F);
}

TEST_F(DeleteScreen, EmptyAndOddAnswersLines) {
  const struct {
    std::string answers;
    std::string correct;
    std::string further;
  } cases[] = {
      {"", "", ""},
      {";", "", ""},
      {"a;b;c", "a", "b;c"},
      {";b", "", "b"},
      {"только ответ", "только ответ", ""},  // no ";": the whole line is the correct answer
  };
  for (const auto& c : cases) {
    console::StartConsole(term);
    WriteFileBytes(kTopic, kHeader + Record({"?", c.answers}));
    EXPECT_FALSE(Run([](FakeTerminal&) {}));
    EXPECT_EQ(RowText(8, 2, 79), c.correct + std::string(78 - Cp866(c.correct).size(), ' '))
        << c.answers;
    EXPECT_EQ(RowText(11, 2, 79), c.further + std::string(78 - Cp866(c.further).size(), ' '))
        << c.answers;
  }
}

TEST_F(DeleteScreen, AHeaderOnlyTopicShowsOneEmptyPage) {
  for (const auto& keys :
       {std::function<void(FakeTerminal&)>(Delete), std::function<void(FakeTerminal&)>(Next)}) {
    console::StartConsole(term);
    WriteFileBytes(kTopic, kHeader);
    EXPECT_FALSE(Run([](FakeTerminal&) {}));
    EXPECT_EQ(RowText(4, 2, 11), "Вопрос 1: ");
    EXPECT_EQ(RowText(5, 2, 79), std::string(78, ' '));
    EXPECT_EQ(RowText(7, 2, 19), "Правильный ответ: ");
    EXPECT_EQ(RowText(8, 2, 79), std::string(78, ' '));
    EXPECT_EQ(RowText(11, 2, 79), std::string(78, ' '));

    console::StartConsole(term);
    EXPECT_TRUE(Run(keys));
    EXPECT_EQ(ReadFileBytes(kTopic), kHeader);
    EXPECT_FALSE(FileExists("Mirzot"));
  }
}

// A deletion on a page that holds no question removes no line, and writes nothing: the copy
// that the last real deletion left stays, and the topic keeps its bytes even where a rewrite
// would have mended its line ends or cut what lies behind a byte 26.
TEST_F(DeleteScreen, ADeletionThatRemovesNoLineWritesNothing) {
  const std::string lastCopy = TopicWith({1, 2, 3});
  for (const std::string& topic : {kHeader, Cp866("Name tem: Физика\r"), Cp866("Name tem: Физика"),
                                   kHeader + "\x1A" + "junk"}) {
    SCOPED_TRACE(testing::Utf8(topic));
    console::StartConsole(term);
    WriteFileBytes("Mirzot", lastCopy);
    WriteFileBytes(kTopic, topic);
    EXPECT_TRUE(Run([](FakeTerminal& t) { Delete(t); }));
    EXPECT_EQ(ReadFileBytes(kTopic), topic);
    EXPECT_EQ(ReadFileBytes("Mirzot"), lastCopy);
    EXPECT_EQ(fixture::DirectoryOrder("tems"), std::vector<std::string>{"101.tem"});
    EXPECT_EQ(fixture::DirectoryOrder(".").size(), 3u);  // tems/, Mirzot and the lock file
  }
}

// A text that reads exactly like the marker line does not shift the deletion: the question
// deleted is the one the page showed.
TEST_F(DeleteScreen, AMarkerLikeTextDeletesByPosition) {
  const std::vector<Question> cases[] = {
      {{"@New Vopros@", "a;b"}, {"Второй", "c;d"}, {"Третий", "e;f"}},
      {{"Первый", "@New Vopros@"}, {"Второй", "c;d"}, {"Третий", "e;f"}},
      {{"Первый", "a;b"}, {"@New Vopros@", "@New Vopros@"}, {"Третий", "e;f"}},
  };
  for (const auto& questions : cases) {
    console::StartConsole(term);
    WriteFileBytes(kTopic,
                   kHeader + Record(questions[0]) + Record(questions[1]) + Record(questions[2]));
    EXPECT_FALSE(Run([](FakeTerminal& t) { Delete(Next(t)); }));
    EXPECT_EQ(ReadFileBytes(kTopic), kHeader + Record(questions[0]) + Record(questions[2]))
        << questions[0].question;
    EXPECT_EQ(RowText(4, 2, 10), "Вопрос 3:");
    EXPECT_EQ(RowText(5, 2, 7), "Третий");
  }
}

// The copies are made line by line: every line ends in CR LF, a lone CR too, and a last line
// without its line end gets one. Nothing behind a byte 26 is read. Long lines are kept whole.
TEST_F(DeleteScreen, LinesAreCopiedWholeWithCrLf) {
  const std::string longQuestion(300, 'x');
  const std::string old = kHeader + Record(kThree[0]) + "@New Vopros@\r\nA\rB\nC\r\n;" +
                          "\r\n@New Vopros@\r\n" + longQuestion + "\r\nlast;x\x1A" + "junk";
  WriteFileBytes(kTopic, old);
  EXPECT_FALSE(Run([](FakeTerminal& t) { Delete(t); }));
  const std::string lines =
      "@New Vopros@\r\nA\r\nB\nC\r\n;\r\n@New Vopros@\r\n" + longQuestion + "\r\nlast;x\r\n";
  EXPECT_EQ(ReadFileBytes("Mirzot"), kHeader + Record(kThree[0]) + lines);
  EXPECT_EQ(ReadFileBytes(kTopic), kHeader + lines);
  EXPECT_EQ(RowText(5, 2, 2), "A");
}

TEST_F(DeleteScreen, TheScratchFileIsReplacedByEachDeletion) {
  WriteFileBytes("Mirzot", std::string(5000, 'z'));
  WriteFileBytes(kTopic, TopicWith({1, 2}));
  EXPECT_FALSE(Run([](FakeTerminal& t) { Delete(t); }));
  EXPECT_EQ(ReadFileBytes("Mirzot"), TopicWith({1, 2}));
  EXPECT_EQ(ReadFileBytes(kTopic), TopicWith({2}));
}

// The lines of a topic file by the reading rules, taken the plain way: a line ends before its CR,
// one LF behind the CR belongs to it, a byte 26 ends the file, and there is at least one line.
std::vector<std::string> LinesOf(std::string bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t at = 0;
  do {
    const std::size_t cr = bytes.find('\r', at);
    lines.push_back(bytes.substr(at, cr == std::string::npos ? std::string::npos : cr - at));
    at = cr == std::string::npos ? bytes.size() : cr + 1;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  } while (at < bytes.size());
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

class RemoveQuestionTest : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    testing::MakeDir("tems");
  }
  // Deletes question p of a topic file holding `bytes`, whose lines are `lines`, and checks the
  // files and the position against the plain model.
  void Check(const std::string& bytes, const std::vector<std::string>& lines, int p) {
    SCOPED_TRACE("p = " + std::to_string(p));
    WriteFileBytes(kTopic, bytes);
    std::filesystem::remove("Mirzot");
    console::TextFile topic;
    console::OpenForReading(topic, kTopic);
    RemoveQuestion(topic, "101.tem", p);
    const std::size_t first = 1 + 3 * static_cast<std::size_t>(p - 1);
    std::vector<std::string> kept;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k < first || k >= first + 3) kept.push_back(lines[k]);
    }
    if (first < lines.size()) {
      ASSERT_EQ(ReadFileBytes("Mirzot"), Joined(lines));
      ASSERT_EQ(ReadFileBytes(kTopic), Joined(kept));
    } else {  // no line to remove: nothing is written
      ASSERT_FALSE(FileExists("Mirzot"));
      ASSERT_EQ(ReadFileBytes(kTopic), bytes);
    }
    // The file is open at the line that now stands where the deleted question began.
    if (first < kept.size()) {
      EXPECT_EQ(console::ReadLineText(topic, std::string::npos), kept[first]);
    } else {
      EXPECT_TRUE(console::AtEnd(topic));
    }
    console::CloseFile(topic);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("tems")) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"101.tem"});
  }
};

TEST_F(RemoveQuestionTest, OddFilesFollowTheReadingRules) {
  const std::string cases[] = {
      "",
      "\x1A",
      "Name tem: x",
      "Name tem: x\r",
      "Name tem: x\r\n@New Vopros@\r\nq\r\na;b",
      "Name tem: x\r\n@New Vopros@\r\nq\r",
      "Name tem: x\r\r\n\n\r\n\r\ra\nb\r\n\r\n;\r\n\n",
      "Name tem: x\r\n@New Vopros@\r\nq\x1A\r\na;b\r\n",
      "Name tem: x\r\n@New Vopros@\r\nq\r\n",  // a question without its answers line
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::Utf8(bytes));
    for (int p : {1, 2, 3}) Check(bytes, LinesOf(bytes), p);
  }
}

// Larger than the file buffers, with line ends falling on and across their edges.
TEST_F(RemoveQuestionTest, RandomFilesAcrossBufferEdges) {
  std::mt19937 random(866);
  const std::string alphabet = "ab;\r\r\n\n\n";
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string bytes = "Name tem: x\r\n";
    const std::size_t size = round < 4 ? 200 : 64 * 1024 * (1 + round % 3) + 3;
    while (bytes.size() < size) bytes += alphabet[random() % alphabet.size()];
    // The first read takes 4 KiB and each later one 64 KiB: a read ends after a CR, on its LF,
    // or after both.
    for (const std::size_t edge : {std::size_t{4096}, std::size_t{4096 + 64 * 1024}}) {
      if (size <= edge) continue;
      if (round % 4 == 1) bytes[edge - 1] = '\r', bytes[edge] = 'z';
      if (round % 4 == 2) bytes[edge - 1] = '\r', bytes[edge] = '\n';
      if (round % 4 == 3) bytes[edge - 2] = '\r', bytes[edge - 1] = '\n';
    }
    const std::vector<std::string> lines = LinesOf(bytes);
    const int count = static_cast<int>(lines.size());
    for (int p : {1, count / 6, (count - 1) / 3, (count + 2) / 3}) {
      if (p >= 1) Check(bytes, lines, p);
    }
  }
}

}  // namespace
}  // namespace qelm::bank
