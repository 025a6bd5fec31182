/*
 * Asks for a day on the text screen and pages through that day's journal. The journal is read
 * twice: once to count its records for the heading, then again from the start to show them. The
 * second pass relies on the file position alone, so the date line has to be read before the first
 * record.
 */
#include "results/results_viewer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/textfile.h"
#include "platform/cp866.h"
#include "results/journal.h"
#include "widgets/choice_bar.h"

namespace qelm::results {

using console::AtEnd;
using console::ClearWindow;
using console::CloseFile;
using console::OpenForReading;
using console::ReadLine;
using console::ReadLineText;
using console::SetTextBackground;
using console::SetTextColor;
using console::SetWindow;
using console::TextFile;
using console::TryOpenForReading;
using console::WriteLine;
using console::WriteNumber;
using console::WriteText;

namespace {

constexpr int kLabelColour = 11;    // light cyan
constexpr int kValueColour = 10;    // light green
constexpr int kHeadingColour = 13;  // light magenta
constexpr int kBlue = 1;

constexpr std::string_view kPromptFirst = "Для просмотра результата проведенного теста,"_cp;
constexpr std::string_view kPromptSecond =
    "введите дату его проведения (в формате \"ДД.ММ\" = \"25.06\"):"_cp;
// The input field starts at column 61: 58 characters from column 2 end at column 59 and leave
// column 60 blank. A longer prompt would run into the field.
static_assert(kPromptSecond.size() == 58);
constexpr std::string_view kNoJournal = " Тест в этот день не проводился. OK! "_cp;
constexpr std::string_view kGoOn = " Для продолжения нажмите Enter, для выхода ESC. "_cp;
// A record with no questions has no shares: each count is followed by this in their place.
constexpr std::string_view kNoShare = " (-)";

// Asks for the day and returns the typed text, at most five characters.
std::string AskDate() {
  SetTextBackground(kBlue);
  SetWindow(2, 2, 79, 24);
  ClearWindow();
  SetTextColor(kLabelColour);
  WriteLine(kPromptFirst);
  WriteText(kPromptSecond);
  SetTextBackground(8);  // black: the background keeps three bits
  SetWindow(61, 3, 67, 3);
  ClearWindow();
  SetTextColor(kValueColour);
  return ReadLine(5);
}

void WriteLabel(std::string_view label) {
  SetTextColor(kLabelColour);
  WriteText(label);
  SetTextColor(kValueColour);
}

void ShowText(std::string_view label, std::string_view text) {
  WriteLabel(label);
  WriteLine(text);
}

void ShowShare(std::uint16_t part, std::uint16_t total) {
  WriteNumber(part);
  if (const std::optional<std::uint32_t> share = Percentage(part, total)) {
    WriteText(" (");
    WriteNumber(*share);
    WriteLine("%)");
  } else {
    WriteLine(kNoShare);
  }
}

void ShowRecord(TextFile& journal, std::uint16_t& shown) {
  std::array<std::string, kRecordLines> lines;
  const ResultRecord record = ReadRecord(journal, lines);

  WriteLine();
  // Raised before it is written, so numbering starts at 1; the caller holds the counter, which
  // carries it across pages.
  ++shown;
  SetTextColor(kLabelColour);
  WriteText("                             Запись "_cp);
  WriteNumber(shown);
  WriteLine();

  ShowText("Тема: "_cp, record.topic);
  ShowText("Фамилия, Имя: "_cp, record.person);
  ShowText("Время начала теста: "_cp, record.start);

  // A count that is no number reads as 0, without a word.
  const std::uint16_t total = record.total.value;
  WriteLabel("Всего вопросов: "_cp);
  WriteNumber(total);
  WriteLine();

  WriteLabel("Правильных ответов: "_cp);
  ShowShare(record.correct.value, total);

  WriteLabel("Не правильных ответов: "_cp);
  ShowShare(record.wrong.value, total);

  ShowText("Оценка за тест: "_cp, record.mark);
}

}  // namespace

void ViewQuizResults() {
  const std::string typed = AskDate();

  TextFile journal;
  const std::optional<std::string> path = JournalPath(typed);
  // The path is tested first because it is dereferenced next; a malformed date and a journal that
  // does not open end in the same notice.
  if (!path || TryOpenForReading(journal, *path) != 0) {
    widgets::ChoiceBar(widgets::kHorizontal, 5, 5, kNoJournal);
    return;
  }

  const std::uint16_t count = CountRecords(journal);
  // Counting moves the reading position, so the file is opened afresh to get back to the date
  // line.
  CloseFile(journal);
  OpenForReading(journal, *path);

  SetTextBackground(kBlue);
  SetWindow(2, 2, 79, 3);
  ClearWindow();
  SetTextColor(kHeadingColour);
  const std::string date = ReadLineText(journal);
  WriteText("Дата проведения теста: "_cp);
  WriteText(date);
  WriteText(". Всего записей: "_cp);
  WriteNumber(count);

  std::uint16_t shown = 0;
  for (;;) {
    // Starts below the two heading rows, so clearing a page leaves the heading. A record writes 9
    // lines, so two take 18 of the 21 rows unless a long line wraps.
    SetWindow(2, 4, 79, 24);
    ClearWindow();
    for (int slot = 0; slot < 2; ++slot) {
      // Tested per slot: 3 records make pages of 2 and 1.
      if (AtEnd(journal)) break;
      ShowRecord(journal, shown);
    }
    const std::uint8_t answer = widgets::ChoiceBar(widgets::kVertical, 5, 23, kGoOn);
    // Tested after the bar, so the last page waits for an answer too, and a journal with only its
    // date line still gives one empty page.
    if (AtEnd(journal) || answer == 0) break;
  }
  CloseFile(journal);
}

}  // namespace qelm::results
