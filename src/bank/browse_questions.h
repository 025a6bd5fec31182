// Browsing a topic's questions page by page; nothing is changed.
#pragma once

#include <string_view>

namespace qelm::bank {

void BrowseQuestions();
void ShowTopicQuestions(std::string_view fileName);

}  // namespace qelm::bank
