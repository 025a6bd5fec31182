#include "results/results_viewer.h"

namespace qelm::results {

void ViewQuizResults() {}

}  // namespace qelm::results
