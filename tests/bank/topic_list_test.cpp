/*
 * Checks the topic list and its number prompt as they appear on a simulated console. Tests put
 * topics straight into the shared catalogue, clear the work area, draw the list, and then compare
 * cells, colours and the cursor. Prompt tests script the keys before AskTopicNumber runs, and the
 * list must already be drawn by then.
 */
#include "bank/topic_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/topic_files.h"
#include "console/console.h"
#include "support/screen_test.h"

namespace qelm::bank {
namespace {

using testing::AttrAt;
using testing::Cp866;
using testing::RowAttr;
using testing::RowText;

class TopicList : public testing::ScreenTest {
 protected:
  // A catalogue of `count` topics named "Тема 1", "Тема 2", ... (or as given).
  void SetTopics(int count) {
    TopicCatalogue& cat = Catalogue();
    // The catalogue outlives a test, so it is emptied first; names left by a longer list would
    // otherwise remain.
    cat = TopicCatalogue();
    cat.TopicCount = count;
    for (int k = 1; k <= count; ++k) {
      cat.TopicNames[static_cast<std::size_t>(k)] = Cp866("Тема " + std::to_string(k));
      cat.TopicFiles[static_cast<std::size_t>(k)] = std::to_string(100 + k) + ".tem";
    }
  }
};

TEST_F(TopicList, ThePanel) {
  SetTopics(12);
  Catalogue().TopicNames[3] = Cp866("Физика");
  Catalogue().TopicNames[12] = "";
  ClearWorkArea();
  ShowTopicList();
  EXPECT_EQ(console::CellAt(2, 2), (console::Cell{0xDA, 0x1A}));
  EXPECT_EQ(RowText(2, 30, 49), " Существующие темы: ");
  EXPECT_EQ(RowAttr(2, 30, 49), 0x1B);
  EXPECT_EQ(RowText(22, 26, 54), "     Записать новый вопрос в:");
  EXPECT_EQ(RowText(3, 3, 12), "1) Тема 1 ");
  EXPECT_EQ(RowText(5, 3, 11), "3) Физика");
  // Ten columns hold only the start of "10) Тема 10": its last 0 is the eleventh character, in
  // column 13.
  EXPECT_EQ(RowText(12, 3, 12), "10) Тема 1");
  EXPECT_EQ(RowText(14, 3, 8), "12)   ");  // an empty name: the number and ") " alone
  EXPECT_EQ(RowAttr(3, 3, 10), 0x1B);
  EXPECT_EQ(console::CurrentWindow(), (console::Window{3, 3, 78, 19}));
}

TEST_F(TopicList, SixteenTopicsFillRowsThreeToEighteen) {
  SetTopics(16);
  ClearWorkArea();
  ShowTopicList();
  // Topic k stands on row k + 2, so the sixteenth ends on row 18 and row 19 stays blank.
  EXPECT_EQ(RowText(18, 3, 12), "16) Тема 1");
  EXPECT_EQ(RowText(19, 3, 12), "          ");
}

TEST_F(TopicList, AskTopicNumberTakesOnlyANumberOfATopic) {
  struct Case {
    int topics;
    std::vector<std::string> typed;  // the rejected entries first, the taken one last
    int want;
  };
  // "$" starts a hexadecimal number, so "$A" is 10. 257 must be refused, though cut to one byte it
  // would be 1, a topic.
  const Case cases[] = {
      {5, {"3"}, 3},
      {5, {"0", "6", "-1", "256", "257", "4 ", "", "abc", "1.5", "1,5", " 4"}, 4},
      {5, {"+2"}, 2},
      {5, {"0012"}, 1},        // only the first three characters count: 001
      {5, {"12345", "5"}, 5},  // 123 is no topic
      {12, {"$A"}, 10},
      {12, {"$c"}, 12},
      {16, {"17", "16"}, 16},
  };
  for (const Case& c : cases) {
    console::StartConsole(term);
    SetTopics(c.topics);
    for (const std::string& t : c.typed) term.Line(t);
    ClearWorkArea();
    ShowTopicList();
    EXPECT_EQ(AskTopicNumber(), c.want) << c.typed.back();
    // Had a bad entry been taken, later lines would be left in the script.
    EXPECT_TRUE(term.ScriptDone()) << c.typed.back();
  }
}

TEST_F(TopicList, ThePromptBelowTheList) {
  SetTopics(2);
  ClearWorkArea();
  ShowTopicList();
  // No Enter follows the 7, so the prompt is still waiting when the script ends and can be
  // examined half filled.
  term.Type("7");
  EXPECT_FALSE(testing::RunScript(AskTopicNumber));
  EXPECT_EQ(RowText(21, 2, 79), std::string(78, ' '));  // the small box and caption are gone
  EXPECT_EQ(RowText(22, 2, 22), " Введите номер темы: ");
  EXPECT_EQ(RowAttr(22, 2, 22), 0x1B);
  EXPECT_EQ(RowText(22, 23, 25), "7  ");
  EXPECT_EQ(RowAttr(22, 23, 25), 0x7A);  // light green on light grey
  EXPECT_EQ(console::CursorColumn(), 24);
  EXPECT_EQ(console::CursorRow(), 22);
  EXPECT_EQ(AttrAt(26, 22), 0x1B);
}

}  // namespace
}  // namespace qelm::bank
