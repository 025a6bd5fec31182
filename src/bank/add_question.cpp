#include "bank/add_question.h"

namespace qelm::bank {

void AddQuestionScreen() {}
void NewTopicScreen() {}
void QuestionForm(std::string_view) {}

}  // namespace qelm::bank
