// Reading a day's results journal written by the quiz program, two records to a page.
#pragma once

namespace qelm::results {

void ViewQuizResults();

}  // namespace qelm::results
