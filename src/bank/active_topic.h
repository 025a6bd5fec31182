// Choosing the topic that the quiz program puts to its users, recorded in "activtem".
#pragma once

#include <cstdint>
#include <string_view>

#include "bank/history.h"

namespace qelm::bank {

// The active-topic file in the current directory: one line, the topic's file name in "tems".
inline constexpr std::string_view kActiveTopicFile = "activtem";

// Replaces "activtem" whole (platform/rewrite.h) by the line of fileName and CR LF: the quiz
// program, which takes no lock, reads the old line or the new one, never a part. An activtem that
// is a symbolic link stays one; a new one gets the permission bits that let everyone who may
// write the topics replace it. The caller holds the bank's write lock. Failures stop the program.
// The history records the change first, made by `by`.
void WriteActiveTopic(std::string_view fileName,
                      std::string_view by = history::kByActiveTopicScreen);

// The result of the confirmation bar: 1 for its item, 0 for Esc (and 0 without a topic).
std::uint8_t ChooseActiveTopic();

}  // namespace qelm::bank
