#include "bank/write_lock.h"

#include <string>

#include "bank/active_topic.h"
#include "bank/scratch_file.h"
#include "bank/topic_directory.h"
#include "platform/rewrite.h"

namespace qelm::bank {

namespace {

// The restore's file beside the scratch file (cli/restore).
constexpr std::string_view kRestoreFile = "Mirzot.new";

}  // namespace

platform::RewriteFailure RemoveBankLeftovers() {
  platform::RewriteFailure failure;
  failure.step = platform::RewriteStep::ListFolder;
  failure.path = kTopicDirectory;
  failure.err = platform::RemoveLeftoversIn(kTopicDirectory, [](std::string_view name) {
    return name.size() > kTopicExtension.size() && name.ends_with(kTopicExtension);
  });
  if (failure.err != 0) return failure;
  failure.path = ".";
  failure.err = platform::RemoveLeftoversIn(".", [](std::string_view name) {
    return name == kScratchFile || name == kRestoreFile || name == kActiveTopicFile;
  });
  return failure;
}

int LockBankForWriting(platform::BankLock& lock, const std::function<void(long)>& waiting,
                       platform::RewriteFailure* leftovers) {
  const int err = platform::LockBank(lock, kLockFile, kTopicDirectory,
                                     platform::LockWaitMilliseconds(), waiting);
  if (err == 0) {
    const platform::RewriteFailure failure = RemoveBankLeftovers();
    if (leftovers != nullptr) *leftovers = failure;
  }
  return err;
}

}  // namespace qelm::bank
