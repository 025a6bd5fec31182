#include "bank/active_topic.h"

#include <cerrno>

#include "bank/topic_directory.h"
#include "bank/topic_files.h"
#include "bank/topic_list.h"
#include "console/console.h"
#include "console/textfile.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "platform/text_lines.h"
#include "widgets/choice_bar.h"

namespace qelm::bank {

using namespace console;

std::uint8_t ChooseActiveTopic() {
  ClearWorkArea();
  if (!LoadTopicCatalogue()) return 0;
  ShowTopicList();
  const int n = AskTopicNumber();

  platform::RewriteFailure failure;
  StopIfRewriteFailed(
      WriteActiveTopic(Catalogue().TopicFiles[static_cast<std::size_t>(n)], failure), failure);

  SetTextBackground(1);
  SetTextColor(11);
  SetWindow(2, 2, 79, 24);
  ClearWindow();
  SetWindow(29, 10, 51, 10);
  WriteText("Активная тема выбрана!"_cp);
  return widgets::ChoiceBar(widgets::kHorizontal, 36, 12, "  OK. ");
}

int WriteActiveTopic(std::string_view topicFileName, platform::RewriteFailure& failure) {
  std::string line(topicFileName);
  line += text::kLineEnd;
  platform::Rewrite r;
  // An existing file is rewritten (links followed, its mode kept); else one is made.
  int err = platform::BeginRewrite(r, kActiveTopicFile);
  if (err == ENOENT) {
    r.failure = {};
    constexpr mode_t kNewFileMode = 0666;
    err =
        platform::BeginNewFile(r, kActiveTopicFile, kNewFileMode & ~platform::fsys::CurrentUmask());
  }
  if (err == 0) platform::WriteRewrite(r, line);
  if (err == 0) err = platform::CommitRewrite(r);
  failure = r.failure;
  return err;
}

}  // namespace qelm::bank
