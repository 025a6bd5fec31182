// Choosing the topic that the quiz program puts to its users, recorded in the active-topic file
// (kActiveTopicFile, bank/topic_directory.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "bank/history.h"
#include "platform/rewrite.h"

namespace qelm::bank {

// The result of the confirmation bar: 1 for its item, 0 for Esc (and 0 without a topic).
std::uint8_t ChooseActiveTopic();

// Makes the topic file of that name in "tems" the active topic: "activtem" holds the name and
// CR LF, nothing else, replaced whole (platform/rewrite.h), so that the quiz program reads the
// old choice or the new one and never a part. An existing file keeps its permission bits, and a
// symbolic link stays one; a new one gets the permission bits and the group that let everyone
// who may write the topics replace it (bank/write_lock.h), whatever the umask. The one write of
// "activtem", for the screens and for the command line; the caller holds the bank's write lock.
// The history records the change first, made by `by` (nothing when activtem names the topic
// already). Returns 0 or an errno; failure says which step failed.
int WriteActiveTopic(std::string_view topicFileName, platform::RewriteFailure& failure,
                     std::string_view by = history::kByActiveTopicScreen);

}  // namespace qelm::bank
