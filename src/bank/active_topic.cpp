#include "bank/active_topic.h"

#include <cerrno>

#include "bank/history.h"
#include "bank/topic_directory.h"
#include "bank/topic_files.h"
#include "bank/topic_list.h"
#include "bank/write_lock.h"
#include "console/console.h"
#include "console/textfile.h"
#include "platform/bank_lock.h"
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

  {
    // Replaced whole under the bank's lock, as the quiz program may read it at any moment.
    const platform::BankLock lock = LockBankForScreens();
    platform::RewriteFailure failure;
    StopIfRewriteFailed(
        WriteActiveTopic(Catalogue().TopicFiles[static_cast<std::size_t>(n)], failure), failure);
  }

  SetTextBackground(1);
  SetTextColor(11);
  SetWindow(2, 2, 79, 24);
  ClearWindow();
  SetWindow(29, 10, 51, 10);
  WriteText("Активная тема выбрана!"_cp);
  return widgets::ChoiceBar(widgets::kHorizontal, 36, 12, "  OK. ");
}

int WriteActiveTopic(std::string_view topicFileName, platform::RewriteFailure& failure,
                     std::string_view by) {
  if (const int err = history::RecordActiveTopic(by, topicFileName, failure)) return err;
  std::string line(topicFileName);
  line += text::kLineEnd;
  platform::Rewrite r;
  // An existing file is rewritten (links followed, its mode kept); else one is made.
  int err = platform::BeginRewrite(r, kActiveTopicFile);
  if (err == ENOENT) {
    r.failure = {};
    // Usable by everyone who may write the topics, whatever the umask.
    err = platform::BeginNewFile(r, kActiveTopicFile, NewBankFileMode());
    if (err == 0) GiveBankGroup(r.fd);
  }
  if (err == 0) platform::WriteRewrite(r, line);
  if (err == 0) err = platform::CommitRewrite(r);
  failure = r.failure;
  return err;
}

}  // namespace qelm::bank
