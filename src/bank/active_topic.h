// Choosing the topic that the quiz program puts to its users, recorded in "activtem".
#pragma once

#include <cstdint>
#include <string_view>

namespace qelm::bank {

// The active-topic file in the current directory: one line, the topic's file name in "tems".
inline constexpr std::string_view kActiveTopicFile = "activtem";

// The result of the confirmation bar: 1 for its item, 0 for Esc (and 0 without a topic).
std::uint8_t ChooseActiveTopic();

}  // namespace qelm::bank
