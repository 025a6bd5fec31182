#include "bank/delete_questions.h"

namespace qelm::bank {

void DeleteQuestions() {}

}  // namespace qelm::bank
