#include "bank/add_question.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "bank/topic_files.h"
#include "console/console.h"
#include "console/random.h"
#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::bank {
namespace {

using testing::AttrAt;
using testing::Cp866;
using testing::FakeTerminal;
using testing::FileExists;
using testing::MakeDir;
using testing::ReadFileBytes;
using testing::RowAttr;
using testing::RowText;
using testing::RunScript;
using testing::WriteFileBytes;
namespace fsys = platform::fsys;

constexpr std::uint8_t kLabel = 0x1B;  // light cyan on blue
constexpr std::uint8_t kField = 0x7F;  // white on light grey
// A field cleared before its colour is set: light cyan on light grey, until its entry is taken.
constexpr std::uint8_t kFreshField = 0x7B;
constexpr std::uint8_t kSelected = 0x4E;  // the bar's yellow on red
constexpr std::uint8_t kPlain = 0x1F;     // the bar's white on blue

const std::string kBlank76(76, ' ');

std::string Header(std::string_view name) {
  return Cp866("Name tem: ") + Cp866(name) + "\r\n";
}

std::string Record(std::string_view question, std::string_view answers) {
  return "@New Vopros@\r\n" + Cp866(question) + "\r\n" + Cp866(answers) + "\r\n";
}

// The files of the topic directory with their bytes.
std::map<std::string, std::string> TopicDirectory() {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("tems", ec)) {
    const std::string name = e.path().filename().string();
    files[name] = e.is_fifo() ? "(fifo)" : ReadFileBytes("tems/" + name);
  }
  return files;
}

// The files that `after` has and `before` lacks.
std::map<std::string, std::string> NewFiles(const std::map<std::string, std::string>& before,
                                            const std::map<std::string, std::string>& after) {
  std::map<std::string, std::string> added;
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name)) added[name] = bytes;
  }
  return added;
}

// A cell of the work area outside the fields: blue behind whatever colour.
bool OnBlue(int column, int row) {
  return (AttrAt(column, row) & 0x70) == 0x10;
}

bool IsTopicFileName(const std::string& name) {
  if (name.size() != 7 || !name.ends_with(".tem")) return false;
  const int k = std::stoi(name.substr(0, 3));
  return k >= 100 && k <= 998 && std::to_string(k) + ".tem" == name;
}

class AddQuestion : public testing::ScreenTest {
 protected:
  // The new-topic screen reads the catalogue of the last load: each test starts without one.
  void SetUp() override {
    ScreenTest::SetUp();
    Catalogue() = TopicCatalogue{};
  }

  // Two topics on disk: 201.tem "Физика" with one question, 202.tem "Химия" with none.
  void TwoTopics() {
    MakeDir("tems");
    WriteFileBytes("tems/201.tem", Header("Физика") + Record("Что такое сила?", "Вектор;F"));
    WriteFileBytes("tems/202.tem", Header("Химия"));
  }

  // Every number from 100 to 998 but `freeNumber` taken, by FIFOs: entries that the topic
  // list leaves out, so that the folder is not too full for a new topic to be listed.
  void TakeNumbers(int freeNumber) {
    MakeDir("tems");
    for (int k = 100; k <= 998; ++k) {
      if (k == freeNumber) continue;
      ASSERT_EQ(::mkfifo(("tems/" + std::to_string(k) + ".tem").c_str(), 0644), 0);
    }
  }
};

TEST_F(AddQuestion, EveryEntryEmptyIntoANewTopic) {
  MakeDir("tems");
  // No topic on disk: straight to the new topic's name. Then "Создать", three empty entries,
  // "Да", and "Нет" on the notice.
  term.Enter().Enter().Enter().Enter().Enter().Enter().Right().Enter();
  EXPECT_TRUE(RunScript(AddQuestionScreen));
  EXPECT_TRUE(term.ScriptDone());
  const auto files = TopicDirectory();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(IsTopicFileName(files.begin()->first)) << files.begin()->first;
  EXPECT_EQ(files.begin()->second,
            Header("Имя темы неопределено!") +
                Record("Вопрос не записан!", "Ответ не записан!;Доп. ответы не записаны!"));
}

// A new topic is usable by everyone who may write the topics' folder, whatever the umask.
TEST_F(AddQuestion, ANewTopicIsSharedAsItsFolderIs) {
  MakeDir("tems");
  ASSERT_EQ(::chmod("tems", 0770), 0);
  const mode_t mask = ::umask(077);
  term.Line("Общая").Enter().Enter().Enter().Enter().Enter().Right().Enter();
  EXPECT_TRUE(RunScript(NewTopicScreen));
  ::umask(mask);
  const auto files = TopicDirectory();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(testing::LstatOf("tems/" + files.begin()->first).st_mode & 07777, 0660u);
}

TEST_F(AddQuestion, TheNewTopicScreen) {
  MakeDir("tems");
  EXPECT_FALSE(RunScript(AddQuestionScreen));          // waiting for the name
  EXPECT_EQ(RowText(2, 2, 79), std::string(78, ' '));  // no topic list
  EXPECT_EQ(console::CellAt(3, 7), (console::Cell{0xDA, 0x1F}));
  EXPECT_EQ(console::CellAt(78, 12), (console::Cell{0xD9, 0x1F}));
  EXPECT_EQ(RowText(8, 27, 54), "Введите название новой темы:");
  EXPECT_EQ(RowAttr(8, 27, 54), kLabel);
  EXPECT_EQ(RowAttr(9, 5, 76), kFreshField);
  EXPECT_TRUE(OnBlue(4, 9));
  EXPECT_TRUE(OnBlue(77, 9));
  EXPECT_EQ(console::CursorColumn(), 5);
  EXPECT_EQ(console::CursorRow(), 9);

  // A name of 80 characters: the field shows the 71 that will be stored.
  const std::string name = "Механика твёрдого тела и жидкостей, " + std::string(44, 'x');
  const std::string kept = "Механика твёрдого тела и жидкостей, " + std::string(35, 'x');
  Reset();
  term.Line(name);
  EXPECT_FALSE(RunScript(AddQuestionScreen));  // waiting on the bar
  EXPECT_EQ(RowText(9, 5, 76), kept + " ");
  EXPECT_EQ(RowAttr(9, 5, 76), 0x70);  // black on light grey
  EXPECT_EQ(RowText(11, 32, 48), " Создать  Отмена ");
  EXPECT_EQ(RowAttr(11, 32, 40), kSelected);
  EXPECT_EQ(RowAttr(11, 41, 48), kPlain);
  EXPECT_TRUE(TopicDirectory().empty());

  Reset();
  term.Line(name).Enter();
  EXPECT_FALSE(RunScript(AddQuestionScreen));  // in the question form
  const auto files = TopicDirectory();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->second, Header(kept));  // no question saved: the header alone
}

TEST_F(AddQuestion, TheTopicChoice) {
  TwoTopics();
  EXPECT_FALSE(RunScript(AddQuestionScreen));
  EXPECT_EQ(RowText(2, 30, 49), " Существующие темы: ");
  EXPECT_EQ(RowText(22, 26, 54), "     Записать новый вопрос в:");
  EXPECT_EQ(RowText(23, 26, 58), " новую тему    существующую тему ");
  EXPECT_EQ(RowAttr(23, 26, 38), kSelected);
  EXPECT_EQ(RowAttr(23, 39, 58), kPlain);
  const std::set<std::string> listed = {RowText(3, 3, 11), RowText(4, 3, 11)};
  EXPECT_EQ(listed, (std::set<std::string>{"1) Физика", "2) Химия "}));
}

TEST_F(AddQuestion, LeavingBeforeCreatingWritesNothing) {
  struct Case {
    const char* name;
    bool topics;
    std::function<void(FakeTerminal&)> keys;
  };
  const Case cases[] = {
      {"esc on the topic choice", true, [](auto& t) { t.Esc(); }},
      {"new topic, then cancel", true, [](auto& t) { t.Enter().Line("Физика").Right().Enter(); }},
      {"new topic, then esc", true, [](auto& t) { t.Enter().Line("Физика").Esc(); }},
      {"no topic, cancel", false, [](auto& t) { t.Line("Физика").Right().Enter(); }},
      {"no topic, esc", false, [](auto& t) { t.Enter().Esc(); }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("tems");
    if (c.topics) {
      TwoTopics();
    } else {
      MakeDir("tems");
    }
    const auto before = TopicDirectory();
    Reset();
    c.keys(term);
    EXPECT_TRUE(RunScript(AddQuestionScreen)) << c.name;
    EXPECT_TRUE(term.ScriptDone()) << c.name;
    EXPECT_EQ(TopicDirectory(), before) << c.name;
  }
}

TEST_F(AddQuestion, SavingOrNotIntoAnExistingTopic) {
  struct Case {
    bool save;
    std::string notice;
  };
  const Case cases[] = {
      {true, " Предыдущий вопрос был записан!    "},
      {false, " Предыдущий вопрос не был записан! "},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("tems");
    TwoTopics();
    const auto before = TopicDirectory();
    Reset();
    // Topic 2 of the list, further answers with ";".
    term.Right().Enter().Line("2").Line("Формула воды?").Line("H2O").Line("вода;HOH");
    if (c.save) {
      term.Enter();
    } else {
      term.Right().Enter();
    }
    EXPECT_FALSE(RunScript(AddQuestionScreen));  // waiting on the notice
    auto want = before;
    if (c.save) want[Catalogue().TopicFiles[2]] += Record("Формула воды?", "H2O;вода;HOH");
    EXPECT_EQ(TopicDirectory(), want) << c.save;

    EXPECT_EQ(RowText(5, 3, 20), std::string(18, ' '));  // the form is gone
    EXPECT_EQ(console::CellAt(22, 9), (console::Cell{0xDA, 0x1A}));
    EXPECT_EQ(console::CellAt(58, 15), (console::Cell{0xD9, 0x1A}));
    EXPECT_EQ(RowText(10, 23, 57), c.notice);
    EXPECT_EQ(RowAttr(10, 23, 57), kLabel);
    EXPECT_EQ(RowText(11, 23, 57), std::string(35, ' '));
    EXPECT_EQ(RowText(12, 23, 57), "   Хотите еще записать вопрос?     ");
    EXPECT_EQ(RowText(14, 32, 43), "  Да    Нет ");
    EXPECT_EQ(RowAttr(14, 32, 37), kSelected);
    EXPECT_EQ(RowAttr(14, 38, 43), kPlain);
  }
}

TEST_F(AddQuestion, AnotherQuestionGoesToTheSameTopic) {
  TwoTopics();
  const auto before = TopicDirectory();
  // Topic 1 of the list; two questions, "Да" on the first notice, "Нет" on the second.
  const auto firstQuestion = [&] {
    term.Right().Enter().Line("1").Line("Первый?").Line("Да").Line("").Enter().Enter();
  };
  firstQuestion();
  term.Line("").Line("Нет").Line("а;б;в").Enter().Right().Enter();
  EXPECT_TRUE(RunScript(AddQuestionScreen));
  EXPECT_TRUE(term.ScriptDone());
  auto want = before;
  want[Catalogue().TopicFiles[1]] +=
      Record("Первый?", "Да;Доп. ответы не записаны!") + Record("Вопрос не записан!", "Нет;а;б;в");
  EXPECT_EQ(TopicDirectory(), want);

  // The second pass starts from an empty form.
  Reset();
  firstQuestion();
  EXPECT_FALSE(RunScript(AddQuestionScreen));
  EXPECT_EQ(RowText(5, 3, 17), "Введите вопрос:");
  for (int row : {6, 7, 13, 14}) {
    EXPECT_EQ(RowText(row, 3, 78), kBlank76) << row;
    EXPECT_EQ(RowAttr(row, 3, 78), kFreshField) << row;
  }
  EXPECT_EQ(RowText(10, 3, 29), std::string(27, ' '));
  EXPECT_EQ(console::CellAt(26, 16).ch, ' ');            // no save frame yet
  EXPECT_EQ(RowText(10, 30, 57), std::string(28, ' '));  // nor the notice
}

TEST_F(AddQuestion, TheQuestionForm) {
  MakeDir("tems");
  WriteFileBytes("tems/300.tem", Header("Т"));
  EXPECT_FALSE(RunScript([] { QuestionForm("300.tem"); }));  // waiting for the question
  struct Label {
    int row, c1;
    std::string text;
  };
  const Label labels[] = {
      {5, 3, "Введите вопрос:"},
      {9, 3, "Введите правильный ответ:"},
      {12, 3, "Через точку с запятой - \";\" введите дополнительные ответы:"},
  };
  for (const Label& l : labels) {
    const int c2 = l.c1 + static_cast<int>(Cp866(l.text).size()) - 1;
    EXPECT_EQ(RowText(l.row, l.c1, c2), l.text);
    EXPECT_EQ(RowAttr(l.row, l.c1, c2), kLabel) << l.row;
  }
  struct Field {
    int row, c1, c2;
  };
  for (const Field& f :
       {Field{6, 3, 78}, Field{7, 3, 78}, Field{10, 3, 29}, Field{13, 3, 78}, Field{14, 3, 78}}) {
    EXPECT_EQ(RowAttr(f.row, f.c1, f.c2), kFreshField) << f.row;
    EXPECT_TRUE(OnBlue(f.c1 - 1, f.row)) << f.row;
    EXPECT_TRUE(OnBlue(f.c2 + 1, f.row)) << f.row;
  }
  EXPECT_EQ(console::CursorColumn(), 3);
  EXPECT_EQ(console::CursorRow(), 6);

  // Three empty entries: each field shows its default text; then the save prompt.
  Reset();
  term.Enter().Enter().Enter();
  EXPECT_FALSE(RunScript([] { QuestionForm("300.tem"); }));
  EXPECT_EQ(RowText(6, 3, 20), "Вопрос не записан!");
  EXPECT_EQ(RowText(10, 3, 19), "Ответ не записан!");
  EXPECT_EQ(RowText(13, 3, 26), "Доп. ответы не записаны!");
  for (int row : {6, 7, 13, 14}) EXPECT_EQ(RowAttr(row, 3, 78), kField) << row;
  EXPECT_EQ(RowAttr(10, 3, 29), kField);
  EXPECT_EQ(console::CellAt(26, 16), (console::Cell{0xDA, 0x1F}));
  EXPECT_EQ(console::CellAt(51, 19), (console::Cell{0xD9, 0x1F}));
  EXPECT_EQ(RowText(17, 28, 49), "Сохранить этот вопрос:");
  EXPECT_EQ(RowAttr(17, 28, 49), kLabel);
  EXPECT_EQ(RowText(18, 32, 43), "  Да    Нет ");
  EXPECT_EQ(RowAttr(18, 32, 37), kSelected);
  EXPECT_EQ(RowAttr(18, 38, 43), kPlain);
  EXPECT_EQ(ReadFileBytes("tems/300.tem"), Header("Т"));
}

// --- Creating the new topic's file ---

TEST_F(AddQuestion, ADrawnNumberInUseIsDrawnAgain) {
  MakeDir("tems");
  // The numbers that the first three draws give are taken.
  console::SeedRandom(4711);
  std::map<std::string, std::string> taken;
  for (int k = 0; k < 3; ++k) {
    const std::string name = std::to_string(100 + console::Random(899)) + ".tem";
    taken[name] = Header("Занято " + name) + Record("Старый?", "да;нет");
    WriteFileBytes("tems/" + name, taken[name]);
  }
  console::SeedRandom(4711);
  term.Line("Новая").Enter();
  EXPECT_FALSE(RunScript(NewTopicScreen));  // in the form of the new topic
  const auto files = TopicDirectory();
  const auto added = NewFiles(taken, files);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(IsTopicFileName(added.begin()->first));
  EXPECT_EQ(added.begin()->second, Header("Новая"));
  for (const auto& [name, bytes] : taken) EXPECT_EQ(files.at(name), bytes) << name;
}

TEST_F(AddQuestion, WhenTheDrawsKeepMissingTheFreeNumberIsFound) {
  TakeNumbers(777);
  const auto before = TopicDirectory();
  console::SeedRandom(1);
  term.Line("Последняя").Enter();
  EXPECT_FALSE(RunScript(NewTopicScreen));
  const auto files = TopicDirectory();
  EXPECT_EQ(NewFiles(before, files),
            (std::map<std::string, std::string>{{"777.tem", Header("Последняя")}}));
  for (const auto& [name, bytes] : before) EXPECT_EQ(files.at(name), bytes) << name;
}

TEST_F(AddQuestion, TopicNotCreated) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string notice;
  };
  const std::string noDirectory = " Тема не создана: нет каталога tems. OK! ";
  const std::string notWritable = " Тема не создана: запись в каталог tems невозможна. OK! ";
  const Case cases[] = {
      {"no topic directory", [] {}, noDirectory},
      {"tems is a file", [] { WriteFileBytes("tems", "x"); }, noDirectory},
      {"no permission",
       [] {
         MakeDir("tems");
         fsys::FailNthOn(fsys::Op::Open, "tems/", 1, EACCES);
       },
       notWritable},
      {"disk full",
       [] {
         MakeDir("tems");
         fsys::FailNthOn(fsys::Op::Open, "tems/", 1, ENOSPC);
       },
       notWritable},
      {"read-only file system",
       [] {
         MakeDir("tems");
         fsys::FailNthOn(fsys::Op::Open, "tems/", 1, EROFS);
       },
       notWritable},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("tems");
    Reset();
    c.setup();
    fsys::KeepCallLog(true);
    const bool hadDirectory = std::filesystem::is_directory("tems");
    term.Line("Тема").Enter().Enter();  // the name, "Создать", then OK on the notice
    EXPECT_TRUE(RunScript(NewTopicScreen)) << c.name;
    EXPECT_TRUE(term.ScriptDone()) << c.name;
    const auto& log = fsys::CallLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const fsys::Call& call) {
                              return call.op == fsys::Op::Open && call.path.starts_with("tems/");
                            }),
              1)
        << c.name;  // no second try
    fsys::KeepCallLog(false);
    const int x = 4 + (74 - static_cast<int>(Cp866(c.notice).size())) / 2;
    const int end = x + static_cast<int>(Cp866(c.notice).size()) - 1;
    EXPECT_EQ(RowText(11, x, end), c.notice) << c.name;
    EXPECT_EQ(RowAttr(11, x, end), kSelected) << c.name;
    EXPECT_EQ(RowText(11, 4, x - 1) + RowText(11, end + 1, 77),
              std::string(74 - (end - x + 1), ' '))
        << c.name;
    EXPECT_EQ(RowText(9, 5, 8), "Тема") << c.name;
    EXPECT_EQ(console::CellAt(3, 11).ch, 0xB3) << c.name;  // the frame stays around it
    EXPECT_EQ(console::CellAt(78, 11).ch, 0xB3) << c.name;
    EXPECT_TRUE(TopicDirectory().empty()) << c.name;
    EXPECT_EQ(std::filesystem::is_directory("tems"), hadDirectory) << c.name;  // never made here
  }
}

// A new topic is made only where the catalogue lists it without losing a topic: among its first
// 16 entries, pushing out no topic. Else the notice comes at once, before the name is asked, and
// says what is there.
TEST_F(AddQuestion, ANewTopicOnlyWhereTheCatalogueListsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> topics, others;  // file names: topics, and .tem entries that are not
    std::string notice;                       // "" when the new topic is made
    std::function<void(FakeTerminal&)> keys;
    bool esc = false;  // the notice refused: its item no longer highlighted
  };
  const auto files = [](const std::string& prefix, int from, int count) {
    std::vector<std::string> names;
    for (int k = from; k < from + count; ++k) names.push_back(prefix + std::to_string(k) + ".tem");
    return names;
  };
  const std::string topicsFull = " Тема не создана: в каталоге tems уже 16 тем. OK! ";
  const auto newTopicThenOk = [](FakeTerminal& t) { t.Enter().Enter(); };
  const auto created = [](FakeTerminal& t) { t.Enter().Line("Новая").Enter(); };
  const auto createdFirst = [](FakeTerminal& t) { t.Line("Новая").Enter(); };  // no topic list
  const Case cases[] = {
      {"sixteen topics", files("", 300, 16), {}, topicsFull, newTopicThenOk},
      {"sixteen topics, esc on the notice",
       files("", 300, 16),
       {},
       topicsFull,
       [](FakeTerminal& t) { t.Enter().Esc(); },
       true},
      {"seventeen topics", files("", 300, 17), {}, topicsFull, newTopicThenOk},
      // The sixteenth entry is a topic, which any number before it would push out.
      {"one topic behind fifteen other entries",
       {"999.tem"},
       files("0", 10, 15),
       " Тема не создана: в каталоге tems уже 16 файлов .tem (тем: 1). OK! ",
       newTopicThenOk},
      // Every number would stand behind the sixteen entries.
      {"sixteen entries before every number, none a topic",
       {},
       files("0", 10, 16),
       " Тема не создана: в каталоге tems уже 16 файлов .tem (тем: 0). OK! ",
       [](FakeTerminal& t) { t.Enter(); }},
      // The new topic pushes out an entry that is no topic.
      {"one topic among fifteen other entries", {"300.tem"}, files("n", 10, 15), "", created},
      {"four topics among twenty entries", files("", 300, 4), files("n", 10, 16), "", created},
      {"sixteen entries, none a topic", {}, files("n", 10, 16), "", createdFirst},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("tems");
    MakeDir("tems");
    for (const std::string& f : c.topics) WriteFileBytes("tems/" + f, Header("Т" + f));
    for (const std::string& f : c.others) WriteFileBytes("tems/" + f, "no topic\r\n");
    const auto before = TopicDirectory();
    Reset();
    c.keys(term);
    if (!c.notice.empty()) {
      const int x = 4 + (74 - static_cast<int>(Cp866(c.notice).size())) / 2;
      const int end = x + static_cast<int>(Cp866(c.notice).size()) - 1;
      EXPECT_TRUE(RunScript(AddQuestionScreen)) << c.name;
      EXPECT_TRUE(term.ScriptDone()) << c.name;
      EXPECT_EQ(TopicDirectory(), before) << c.name;
      EXPECT_EQ(RowText(11, x, end), c.notice) << c.name;
      EXPECT_EQ(RowAttr(11, x, end), c.esc ? kPlain : kSelected) << c.name;
      EXPECT_EQ(console::CellAt(3, 7).ch, 0xDA) << c.name;  // in the new topic's frame
      EXPECT_EQ(console::CellAt(78, 11).ch, 0xB3) << c.name;
      EXPECT_EQ(RowText(8, 4, 77), std::string(74, ' ')) << c.name;  // no name was asked
      EXPECT_TRUE(OnBlue(5, 9)) << c.name;
      continue;
    }
    EXPECT_FALSE(RunScript(AddQuestionScreen)) << c.name;  // in the new topic's question form
    const auto added = NewFiles(before, TopicDirectory());
    ASSERT_EQ(added.size(), 1u) << c.name;
    EXPECT_EQ(added.begin()->second, Header("Новая")) << c.name;
    // Listed among the first sixteen, and every topic listed before still is.
    ASSERT_TRUE(LoadTopicCatalogue());
    const std::vector<CatalogueEntry>& entries = Catalogue().Entries;
    EXPECT_EQ(NumberedTopicCount(entries), static_cast<int>(c.topics.size()) + 1) << c.name;
  }
}

TEST_F(AddQuestion, FifteenEntriesStillTakeANewTopic) {
  MakeDir("tems");
  for (int k = 0; k < 15; ++k) {
    WriteFileBytes("tems/" + std::to_string(300 + k) + ".tem", Header("Т" + std::to_string(k)));
  }
  const auto before = TopicDirectory();
  term.Enter().Line("Шестнадцатая").Enter();
  EXPECT_FALSE(RunScript(AddQuestionScreen));  // in the new topic's question form
  const auto added = NewFiles(before, TopicDirectory());
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added.begin()->second, Header("Шестнадцатая"));
  // The next time the sixteenth entry is there.
  Reset();
  term.Enter().Enter();
  EXPECT_TRUE(RunScript(AddQuestionScreen));
  EXPECT_EQ(NewFiles(before, TopicDirectory()).size(), 1u);
}

TEST_F(AddQuestion, NoTopicDirectoryFromTheMenuItem) {
  // No "tems": no topic, so the new-topic screen; the notice; back to the menu.
  term.Line("").Enter().Esc();
  EXPECT_TRUE(RunScript(AddQuestionScreen));
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_FALSE(FileExists("tems"));
}

TEST_F(AddQuestion, EveryNumberTaken) {
  TakeNumbers(0);
  const auto before = TopicDirectory();
  ASSERT_EQ(before.size(), 899u);
  term.Line("Лишняя").Enter().Enter();
  EXPECT_TRUE(RunScript(NewTopicScreen));
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(TopicDirectory(), before);
  const std::string notice = " Тема не создана: все номера тем заняты. OK! ";
  const int x = 4 + (74 - static_cast<int>(Cp866(notice).size())) / 2;
  EXPECT_EQ(RowText(11, x, x + static_cast<int>(Cp866(notice).size()) - 1), notice);
}

}  // namespace
}  // namespace qelm::bank
