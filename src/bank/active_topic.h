// Choosing the topic that the quiz program puts to its users, recorded in the active-topic file
// (kActiveTopicFile, bank/topic_directory.h).
#pragma once

#include <cstdint>

namespace qelm::bank {

// The result of the confirmation bar: 1 for its item, 0 for Esc (and 0 without a topic).
std::uint8_t ChooseActiveTopic();

}  // namespace qelm::bank
