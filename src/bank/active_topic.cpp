#include "bank/active_topic.h"

namespace qelm::bank {

std::uint8_t ChooseActiveTopic() { return 0; }

}  // namespace qelm::bank
