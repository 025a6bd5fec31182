#include "bank/browse_questions.h"

#include <string>

#include "bank/topic_files.h"
#include "bank/topic_list.h"
#include "console/console.h"
#include "console/textfile.h"
#include "platform/cp866.h"

namespace qelm::bank {

using namespace console;

namespace {

void LabelColours() {
  SetTextBackground(7);
  SetTextColor(0);
}

void ValueColours() {
  SetTextBackground(1);
  SetTextColor(11);
}

void WriteOrNotWritten(const std::string& text) {
  WriteText(text.empty() ? std::string_view("не записан!"_cp) : std::string_view(text));
}

}  // namespace

void BrowseQuestions() {
  ClearWorkArea();
  if (!LoadTopicCatalogue()) return;
  ShowTopicList();
  const int n = AskTopicNumber();
  ShowTopicQuestions(Catalogue().TopicFiles[static_cast<std::size_t>(n)]);
}

void ShowTopicQuestions(std::string_view fileName) {
  ClearWorkArea();
  SetTextBackground(13);  // keeps its low bits: magenta
  SetWindow(2, 24, 79, 24);
  ClearWindow();
  WriteText(" Для просмотра следующего вопроса нажмите Enter, для выхода - ESC."_cp);
  SetTextBackground(1);

  TextFile file;
  OpenForReading(file, TopicPath(fileName));
  ReadText(file, kTopicHeaderPrefix.size());
  const std::string name = ReadLineText(file);
  SetWindow(2, 2, 79, 3);
  LabelColours();
  WriteText(" Просмотр темы: "_cp);
  ValueColours();
  WriteLine(name);

  SetWindow(2, 4, 79, 23);
  for (long page = 1;; ++page) {
    // Each page shows the topic as it is when the page is drawn: a topic that another writer
    // replaced meanwhile is read anew, from the same question on.
    if (page > 1 && !StateOfTopicFile(fileName).SameFile(StateOfOpenFile(file))) {
      OpenTopicAtRecord(file, fileName, static_cast<int>(page - 1));
      if (AtEnd(file)) break;
    }
    SkipLine(file);  // the marker line
    LabelColours();
    WriteText(" Вопрос - "_cp);
    WriteNumber(page);
    WriteText(": ");
    ValueColours();
    WriteOrNotWritten(ReadLineText(file));
    WriteLine();

    // The correct answer runs up to the first ";" of the answers line. A line without one
    // (a hand-edited file, or the end of the file) ends the answer at its end.
    LabelColours();
    WriteText(" Правильный ответ: "_cp);
    ValueColours();
    bool lineEnded = false;
    for (;;) {
      const std::string ch = ReadText(file, 1);
      if (ch.empty()) {
        lineEnded = true;
        break;
      }
      if (ch.front() == kAnswerSeparator) break;
      WriteText(ch);
    }
    WriteLine();

    LabelColours();
    WriteText(" Дополнительные ответы: "_cp);
    ValueColours();
    std::string rest;
    if (lineEnded) {
      SkipLine(file);
    } else {
      rest = ReadLineText(file);
    }
    WriteOrNotWritten(rest);
    WriteLine();

    const std::uint8_t key = ReadKey();
    WriteLine();
    if (AtEnd(file) || key == 27) break;
  }
  CloseFile(file);
}

}  // namespace qelm::bank
