/*
 * Runs the program on standard input and output; its result becomes the exit status.
 */
#include <unistd.h>

#include "app/program.h"

int main(int argc, char** argv) {
  return qelm::app::RunProgram(argc, argv, STDIN_FILENO, STDOUT_FILENO);
}
