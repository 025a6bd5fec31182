#include "bank/active_topic.h"

#include "bank/history.h"
#include "bank/topic_files.h"
#include "bank/topic_list.h"
#include "console/console.h"
#include "console/textfile.h"
#include "platform/cp866.h"
#include "widgets/choice_bar.h"

namespace qelm::bank {

using namespace console;

std::uint8_t ChooseActiveTopic() {
  ClearWorkArea();
  if (!LoadTopicCatalogue()) return 0;
  ShowTopicList();
  const int n = AskTopicNumber();

  const std::string& chosen = Catalogue().TopicFiles[static_cast<std::size_t>(n)];
  platform::RewriteFailure failure;
  StopIfRewriteFailed(history::RecordActiveTopic(history::kByActiveTopicScreen, chosen, failure),
                      failure);
  TextFile file;
  CreateForWriting(file, kActiveTopicFile);
  WriteFileLine(file, chosen);
  CloseFile(file);

  SetTextBackground(1);
  SetTextColor(11);
  SetWindow(2, 2, 79, 24);
  ClearWindow();
  SetWindow(29, 10, 51, 10);
  WriteText("Активная тема выбрана!"_cp);
  return widgets::ChoiceBar(widgets::kHorizontal, 36, 12, "  OK. ");
}

}  // namespace qelm::bank
