#include "bank/browse_questions.h"

namespace qelm::bank {

void BrowseQuestions() {}
void ShowTopicQuestions(std::string_view) {}

}  // namespace qelm::bank
