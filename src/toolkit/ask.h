// Yes/no questions to the user, asked on the terminal itself (/dev/tty), whatever standard
// input and output are: a command whose output goes to a file or a pipe still asks its user, and
// a command run without a terminal (from cron, a script) gets no answer and takes it as no.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::toolkit {

enum class Answer : std::uint8_t {
  Yes,
  No,
  NoTerminal,  // there is no terminal to ask on: the caller takes it as no
};

// Writes the question and " [y/N] " on the terminal and reads a line from it. "y" and "yes" (in
// any letter case), and the Russian "д" and "да", are yes; anything else, an empty line and the
// end of input are no.
Answer AskOnTerminal(std::string_view question);

// Answers given in place of the terminal, for the tests: each question asked is kept, in order,
// and takes the next answer; with none left the answer is NoTerminal.
struct TerminalStandIn {
  std::vector<Answer> answers;
  std::vector<std::string> questions;
};
// standIn answers every question from now on; nullptr gives the questions to the terminal again.
void AnswerFrom(TerminalStandIn* standIn);

// Whether a line typed in answer means yes (without its line end).
bool MeansYes(std::string_view reply);

}  // namespace qelm::toolkit
