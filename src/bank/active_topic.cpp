#include "bank/active_topic.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "bank/history.h"
#include "bank/topic_files.h"
#include "bank/topic_list.h"
#include "bank/write_lock.h"
#include "console/console.h"
#include "console/textfile.h"
#include "platform/bank_lock.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "platform/rewrite.h"
#include "widgets/choice_bar.h"

namespace qelm::bank {

using namespace console;
namespace fsys = platform::fsys;

void WriteActiveTopic(std::string_view fileName, std::string_view by) {
  platform::RewriteFailure failure;
  StopIfRewriteFailed(history::RecordActiveTopic(by, fileName, failure), failure);
  std::string line(fileName);
  line += "\r\n";
  platform::Rewrite r;
  int err = platform::BeginRewrite(r, kActiveTopicFile);
  if (err == ENOENT) {
    err = platform::BeginNewFile(r, kActiveTopicFile, NewBankFileMode());
    if (err == 0) GiveBankGroup(r.fd);
  }
  StopIfRewriteFailed(err, r.failure);
  StopIfRewriteFailed(platform::WriteRewrite(r, line), r.failure);
  StopIfRewriteFailed(platform::CommitRewrite(r), r.failure);
}

std::uint8_t ChooseActiveTopic() {
  ClearWorkArea();
  if (!LoadTopicCatalogue()) return 0;
  ShowTopicList();
  const int n = AskTopicNumber();

  {
    // Replaced whole, as the quiz program may read it at any moment.
    const platform::BankLock lock = LockBankForScreens();
    WriteActiveTopic(Catalogue().TopicFiles[static_cast<std::size_t>(n)]);
  }

  SetTextBackground(1);
  SetTextColor(11);
  SetWindow(2, 2, 79, 24);
  ClearWindow();
  SetWindow(29, 10, 51, 10);
  WriteText("Активная тема выбрана!"_cp);
  return widgets::ChoiceBar(widgets::kHorizontal, 36, 12, "  OK. ");
}

}  // namespace qelm::bank
