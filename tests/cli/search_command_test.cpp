// search: the questions that hold a text, one line each with the file, the line and the number.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "cli/run_command.h"
#include "support/screen_test.h"

namespace qelm::cli {
namespace {

using qelm::testing::Cp866;
using qelm::testing::MakeDir;
using qelm::testing::ScratchDir;
using qelm::testing::WriteFileBytes;

void MakeBank() {
  MakeDir("tems");
  WriteFileBytes("tems/101.tem", Cp866("Name tem: Физика\r\n"
                                       "@New Vopros@\r\nЕдиница силы тока?\r\nампер;Ампер\r\n"
                                       "@New Vopros@\r\nКто открыл закон   ТЯГОТЕНИЯ?\r\n"
                                       "Ньютон;Доп. ответы не записаны!\r\n"
                                       "@New Vopros@\r\n\"Ёлка\" - дерево?\r\nда;ель\r\n"));
  // LF alone within a line: the editor's line numbers run ahead of the reader's.
  WriteFileBytes("tems/102.tem", Cp866("Name tem: Химия\r\n"
                                       "@New Vopros@\r\nФормула воды?\nпишите\r\nH2O;\r\n"
                                       "@New Vopros@\r\nСила кислоты?\r\nампер;\r\n"
                                       "@New Vopros@\r\nЧто такое ель?\r\nдерево;\r\n"));
  WriteFileBytes("tems/200.tem", "no topic, never searched: \xA0\xAC\xAF\xA5\xE0\r\n");
}

TEST(SearchCommandTest, MatchesAsTheSameQuestionFoldsOneLinePerRecord) {
  ScratchDir scratch;
  MakeBank();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"search", "сила"}, 0, "tems/102.tem:7: 2: Сила кислоты? | ампер\n"},
      {{"search", "закон тяготения"},
       0,
       "tems/101.tem:6: 2: Кто открыл закон   ТЯГОТЕНИЯ? | Ньютон\n"},
      {{"search", "«елка» — дерево"}, 0, "tems/101.tem:9: 3: \"Ёлка\" - дерево? | да; ель\n"},
      {{"search", "--answers", "АМПЕР"},
       0,
       "tems/101.tem:3: 1: Единица силы тока? | ампер; Ампер\n"
       "tems/102.tem:7: 2: Сила кислоты? | ампер\n"},
      {{"search", "--all", "ель"},
       0,
       "tems/101.tem:9: 3: \"Ёлка\" - дерево? | да; ель\n"
       "tems/102.tem:10: 3: Что такое ель? | дерево\n"},
      {{"search", "--all", "дерево", "химия"}, 0, "tems/102.tem:10: 3: Что такое ель? | дерево\n"},
      {{"search", "воды?\nпишите"}, 2, ""},  // a TEXT is one line
      {{"search", "Формула"}, 0, "tems/102.tem:3: 1: Формула воды?◙пишите | H2O\n"},
      {{"search", "--exact", "сил"}, 0, "tems/101.tem:3: 1: Единица силы тока? | ампер; Ампер\n"},
      {{"search", "--exact", "Сила", "2"}, 0, "tems/102.tem:7: 2: Сила кислоты? | ампер\n"},
      {{"search", "записаны", "--answers"}, 1, ""},  // the placeholder is no answer
      {{"search", "New Vopros"}, 1, ""},             // nor a marker a question
      {{"search", "Name tem"}, 1, ""},
      {{"search", "ампер", "--answers", "tems/200.tem"}, 1, ""},
      {{"search", "пример"}, 1, ""},
      {{"search", "☺x"}, 1, ""},  // no topic can hold it: nothing found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const CliOutcome r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // A blank alone: every record is looked at.
  EXPECT_EQ(RunCli({"search", "  ", "физика"}).out,
            "tems/101.tem:3: 1: Единица силы тока? | ампер; Ампер\n"
            "tems/101.tem:6: 2: Кто открыл закон   ТЯГОТЕНИЯ? | Ньютон\n"
            "tems/101.tem:9: 3: \"Ёлка\" - дерево? | да; ель\n");
}

// A topic larger than the parts it is searched in, several at once: every record found once, in
// order, wherever the parts' edges fall.
TEST(SearchCommandTest, ALargeTopicIsSearchedInPartsAndFoundWhole) {
  ScratchDir scratch;
  MakeDir("tems");
  std::string topic = "Name tem: Big\r\n", expected;
  std::size_t line = 2;
  for (int k = 1; k <= 60000; ++k) {
    const std::string n = std::to_string(k);
    const bool found = k % 5 != 0;  // records across the parts' edges among them
    // The matches in the question, in the answers, or in both.
    const std::string question =
        "question " + n + (found && k % 2 == 0 ? " NEEDLE" : "") + std::string(30, '.');
    const std::string answers = "a" + n + ";" + (found && k % 3 != 1 ? "needle" : "x") + ";b";
    topic += "@New Vopros@\r\n" + question + "\r\n" + answers + "\r\n";
    if (found && (k % 2 == 0 || k % 3 != 1)) {
      expected += "tems/1.tem:" + std::to_string(line + 1) + ": " + n + ": " + question + " | a" +
                  n + "; " + (k % 3 != 1 ? "needle" : "x") + "; b\n";
    }
    line += 3;
  }
  ASSERT_GT(topic.size(), 4u << 20);  // parts of 2 MiB
  WriteFileBytes("tems/1.tem", topic);
  const CliOutcome r = RunCli({"search", "--all", "needle"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

TEST(SearchCommandTest, TheMatchIsMarkedAsGrepMarksIt) {
  ScratchDir scratch;
  MakeBank();
  const std::string ms = "\33[01;31m\33[K", end = "\33[m\33[K";
  const std::string place = "\33[35m\33[Ktems/101.tem" + end + "\33[36m\33[K:" + end +
                            "\33[32m\33[K6" + end + "\33[36m\33[K:" + end;
  EXPECT_EQ(RunCli({"search", "--color=always", "закон тяготения"}).out,
            place + " 2: Кто открыл " + ms + "закон   ТЯГОТЕНИЯ" + end + "? | Ньютон\n");
  EXPECT_EQ(RunCli({"search", "--color", "always", "--all", "ампер", "1"}).out.find("\33["),
            std::string::npos);  // a bare --color is auto: no terminal here
  // On a terminal: marked unless NO_COLOR says otherwise, or --color=never.
  for (const char* noColor : {"", "1"}) {
    if (*noColor == '\0') {
      unsetenv("NO_COLOR");
    } else {
      setenv("NO_COLOR", noColor, 1);
    }
    std::string out, err;
    {
      Output o(out, true), e(err);
      RunCommandLine({"search", "закон"}, o, e);
    }
    EXPECT_EQ(out.find(ms) != std::string::npos, *noColor == '\0') << noColor;
  }
  std::string out, err;
  {
    Output o(out, true), e(err);
    RunCommandLine({"search", "--color=always", "закон"}, o, e);  // always beats NO_COLOR
    RunCommandLine({"search", "--color=never", "закон"}, o, e);
  }
  unsetenv("NO_COLOR");
  EXPECT_EQ(out.find(ms), out.rfind(ms));
  EXPECT_NE(out.find(ms), std::string::npos);
}

TEST(SearchCommandTest, ErrorsAreStatusTwo) {
  ScratchDir scratch;
  const CliOutcome none = RunCli({"search", "x"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err.rfind("qelm-edit: tems: no such folder here", 0), 0u) << none.err;
  MakeBank();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"search"}, "qelm-edit: search needs a TEXT\n"},
      {{"search", ""}, "qelm-edit: the TEXT to search for is empty\n"},
      {{"search", "--answers", "--all", "x"},
       "qelm-edit: --answers and --all exclude each other\n"},
      {{"search", "--color=red", "x"},
       "qelm-edit: --color takes auto, always or never, not 'red'\n"},
      {{"search", "x", "tems/missing.tem"},
       "qelm-edit: tems/missing.tem: No such file or directory\n"},
      {{"search", "x", "Биология"}, "qelm-edit: 'Биология' is not a TOPIC"},
  };
  for (const Case& c : cases) {
    const CliOutcome r = RunCli(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

}  // namespace
}  // namespace qelm::cli
