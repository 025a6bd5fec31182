// Adding questions: to a new topic, created under a random file number, or to an existing one.
#pragma once

#include <string_view>

namespace qelm::bank {

// The main menu's " Записать новый вопрос": a new or an existing topic, then the question form.
void AddQuestionScreen();
// Reads the new topic's name (at most 71 characters), creates its file under a number from 100
// to 998 that no file uses yet, and opens the question form on it. When no file can be made (no
// topic directory, no permission, a full disk, every number taken), a notice says so and
// nothing is written. When the catalogue of the last LoadTopicCatalogue (the one that
// AddQuestionScreen has just made) counted 16 entries or more, a notice says so at once, before
// the name is asked, and nothing is made: no screen would ever list a further topic.
void NewTopicScreen();
// Takes one question at a time into the existing topic file fileName, until the user wants no
// further question.
void QuestionForm(std::string_view fileName);

}  // namespace qelm::bank
