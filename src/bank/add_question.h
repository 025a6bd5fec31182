// Adding questions: to a new topic, created under a random file number, or to an existing one.
#pragma once

#include <string_view>

namespace qelm::bank {

void AddQuestionScreen();
void NewTopicScreen();
void QuestionForm(std::string_view fileName);

}  // namespace qelm::bank
