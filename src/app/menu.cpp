/*
 * Draws the fixed 80 by 25 frame and runs the main menu on it. Each pass of the loop rebuilds the
 * whole screen, waits for a choice and calls the chosen screen directly, so a screen may leave any
 * window or colours behind when it returns. Leaving the loop returns to RunScreens, which also
 * catches a console::ProgramStop that passes through here.
 */
#include "app/menu.h"

#include <string_view>

#include "bank/active_topic.h"
#include "bank/add_question.h"
#include "bank/browse_questions.h"
#include "bank/delete_questions.h"
#include "console/console.h"
#include "platform/cp866.h"
#include "results/results_viewer.h"
#include "widgets/choice_bar.h"

namespace qelm::app {

namespace {

constexpr std::uint8_t kFrameAttr = 0x1F;   // white on blue
constexpr std::uint8_t kTitleAttr = 0x1A;   // light green on blue
constexpr std::uint8_t kCreditAttr = 0x17;  // light grey on blue

constexpr std::string_view kTitle = " Программа для создания вопросов к программе QELM "_cp;
constexpr std::string_view kCredit = "  qelm-edit: редактор вопросов и тем для программы QELM  "_cp;
// The columns in PaintBackdrop are written out for these lengths: the title fills 15 to 64 (15 +
// 50 = 65, where the line resumes) and the credit 12 to 68.
static_assert(kTitle.size() == 50);
static_assert(kCredit.size() == 57);

// The order of the items fixes the case numbers in MainMenu, so a new or moved item means
// renumbering there.
constexpr std::string_view kMenuItems =
    " Записать новый вопрос; Просмотреть вопросы; Выбрать активную тему ; Просмотр тестов;"
    " Удалить вопрос; Выход"_cp;

void PutRun(int column, int row, int count, std::uint8_t ch, std::uint8_t attr) {
  for (int k = 0; k < count; ++k) console::PutCell(column + k, row, ch, attr);
}

// One cell per byte, so the text must already be in CP866; in UTF-8 a Cyrillic letter would take
// two cells.
void PutText(int column, int row, std::string_view text, std::uint8_t attr) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    console::PutCell(column + static_cast<int>(k), row, static_cast<std::uint8_t>(text[k]), attr);
  }
}

}  // namespace

void PaintBackdrop() {
  console::PutCell(1, 1, 0xC9, kFrameAttr);
  PutRun(2, 1, 13, 0xCD, kFrameAttr);
  PutText(15, 1, kTitle, kTitleAttr);
  PutRun(65, 1, 15, 0xCD, kFrameAttr);
  console::PutCell(80, 1, 0xBB, kFrameAttr);
  for (int row = 2; row <= 24; ++row) {
    console::PutCell(1, row, 0xBA, kFrameAttr);
    console::PutCell(80, row, 0xBA, kFrameAttr);
  }
  console::PutCell(1, 25, 0xC8, kFrameAttr);
  PutRun(2, 25, 9, 0xCD, kFrameAttr);
  console::PutCell(11, 25, 0xB5, kFrameAttr);
  PutText(12, 25, kCredit, kCreditAttr);
  console::PutCell(69, 25, 0xC6, kFrameAttr);
  PutRun(70, 25, 10, 0xCD, kFrameAttr);
  console::PutCell(80, 25, 0xBC, kFrameAttr);
}

void MainMenu() {
  for (;;) {
    console::SetTextBackground(1);
    console::SetWindow(2, 2, 79, 24);
    console::ClearWindow();
    PaintBackdrop();
    // Columns 15 to 66 give 52 cells for the 50 characters of the title.
    console::SetWindow(15, 1, 66, 1);
    console::SetTextColor(10);
    console::WriteText(kTitle);
    switch (widgets::ChoiceBar(widgets::kVertical, 28, 8, kMenuItems)) {
      case 1:
        bank::AddQuestionScreen();
        break;
      case 2:
        bank::BrowseQuestions();
        break;
      case 3:
        bank::ChooseActiveTopic();
        break;
      case 4:
        results::ViewQuizResults();
        break;
      case 5:
        bank::DeleteQuestions();
        break;
      default:  // " Выход" or Esc
        return;
    }
  }
}

}  // namespace qelm::app
