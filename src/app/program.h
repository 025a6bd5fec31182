// The program's entry: takes over the terminal, runs the main menu, and gives the terminal
// back however the program ends before it prints a stop's message.
#pragma once

namespace qelm::app {

int RunProgram(int argc, char** argv, int inFd, int outFd);

}  // namespace qelm::app
