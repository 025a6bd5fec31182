// Reading a day's results journal written by the quiz program, two records to a page.
#pragma once

namespace qelm::results {

// Asks for the day, opens that day's journal and shows its records two to a page, numbered on
// across the pages, with the shares of correct and wrong answers in per cent. A date that is
// not of the form DD.MM, or a day without a journal, gives a notice. A record with no questions
// shows its counts with "(-)" in place of the shares.
void ViewQuizResults();

}  // namespace qelm::results
