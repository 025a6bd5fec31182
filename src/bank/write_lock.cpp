/*
 * Guards changes to the bank: a writer takes the lock, and what killed writers left is cleared
 * before it goes on. Two helpers fit the files it adds to the topic folder's permissions and
 * group, both read from the folder at each call.
 */
#include "bank/write_lock.h"

#include <sys/stat.h>
#include <unistd.h>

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

mode_t NewBankFileMode() {
  struct stat folder {};
  if (::stat(std::string(kTopicDirectory).c_str(), &folder) != 0) return 0644;
  // Only read and write bits are wanted, not the folder's search bits: a folder of mode 0750 adds
  // group read below and nothing for others.
  mode_t mode = platform::SharedFileMode(folder.st_mode) | S_IRUSR | S_IWUSR;
  if ((folder.st_mode & S_IRGRP) != 0) mode |= S_IRGRP;
  if ((folder.st_mode & S_IROTH) != 0) mode |= S_IROTH;
  return mode;
}

void GiveBankGroup(int fd) {
  struct stat folder {};
  struct stat file {};
  if (::stat(std::string(kTopicDirectory).c_str(), &folder) != 0 || ::fstat(fd, &file) != 0 ||
      file.st_gid == folder.st_gid) {
    return;
  }
  // An owner of -1 leaves the owner as it is, so only the group is changed.
  if (::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0) {
    // Not a member: the file keeps the user's group.
  }
}

platform::RewriteFailure RemoveBankLeftovers() {
  platform::RewriteFailure failure;
  failure.step = platform::RewriteStep::ListFolder;
  failure.path = kTopicDirectory;
  failure.err = platform::RemoveLeftoversIn(kTopicDirectory, [](std::string_view name) {
    // The size test turns down a name that is nothing but the extension.
    return name.size() > kTopicExtension.size() && name.ends_with(kTopicExtension);
  });
  if (failure.err != 0) return failure;
  // Set before the second search so that a failure names the folder it happened in; a failure in
  // the first one returns before this folder is looked at.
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
  // The cleanup must come after the lock, or it could take away the new file of a writer still at
  // work. When the lock fails, *leftovers keeps the caller's value.
  if (err == 0) {
    const platform::RewriteFailure failure = RemoveBankLeftovers();
    if (leftovers != nullptr) *leftovers = failure;
  }
  return err;
}

}  // namespace qelm::bank
