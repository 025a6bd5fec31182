// Deleting questions: a topic's questions one per page, the one shown deleted on request.
#pragma once

namespace qelm::bank {

void DeleteQuestions();

}  // namespace qelm::bank
