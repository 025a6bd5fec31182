/*
 * Draws the topic catalogue as a numbered list and reads a number back against the same catalogue.
 * Numbers are the catalogue's own indexes, from 1, so an accepted number picks its name directly,
 * provided the catalogue has not changed since it was drawn.
 */
#include "bank/topic_list.h"

#include "bank/parse_integer.h"
#include "bank/topic_files.h"
#include "console/console.h"
#include "console/frames.h"
#include "platform/cp866.h"

namespace qelm::bank {

using namespace console;

void ClearWorkArea() {
  SetTextBackground(1);
  SetWindow(2, 2, 79, 24);
  ClearWindow();
  SetTextColor(11);
}

void ShowTopicList() {
  PaintTopicListFrame();
  SetWindow(30, 2, 50, 2);
  WriteText(" Существующие темы: "_cp);
  SetWindow(26, 22, 56, 22);
  WriteText("     Записать новый вопрос в:"_cp);
  SetWindow(3, 3, 78, 19);
  const TopicCatalogue& cat = Catalogue();
  for (int k = 1; k <= cat.TopicCount; ++k) {
    WriteNumber(k);
    WriteText(") ");
    WriteLine(cat.TopicNames[static_cast<std::size_t>(k)]);
  }
}

int AskTopicNumber() {
  SetTextBackground(1);
  SetWindow(2, 21, 79, 24);
  ClearWindow();
  WriteLine();
  WriteText(" Введите номер темы: "_cp);
  SetTextColor(10);
  SetTextBackground(7);
  // The field is three columns wide, matching the three characters that ReadLine is asked for.
  SetWindow(23, 22, 25, 22);
  for (;;) {
    ClearWindow();
    const ParsedInteger n = ParseInteger(ReadLine(3));
    // The only way out of the loop: with an empty catalogue no number passes.
    if (n.ok && n.value >= 1 && n.value <= Catalogue().TopicCount) return n.value;
  }
}

}  // namespace qelm::bank
