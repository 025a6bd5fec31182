// The two halves of the benchmark: the program as a user's terminal sees it, and the file work
// of the screens at scale, timed inside this process through the library.
#pragma once

#include <string>

#include "report.h"

namespace qelm::bench {

struct Options {
  std::string editor;      // the qelm-edit executable
  std::string echo;        // the raw echo program
  std::string sourceDir;   // the repository: examples/ is copied from there
  std::string scratchDir;  // fixtures and working folders are made below it
  int sessions = 5;        // start-ups and lone-Esc exits, each in its own session
  int keySessions = 3;     // sessions of keys, each of `keys` keys
  int keys = 50;
  int idleSessions = 3;  // sessions that measure every waiting state
  int idleSeconds = 5;
  int fileRuns = 7;  // timed runs of each piece of file work
  bool terminal = true;
  bool files = true;
  std::string filePart;  // only this piece of file work: delete, journal, catalogue, results,
                         // commands or import
};

// Each adds its figures to the report; false when it could not measure at all.
bool MeasureTerminal(const Options& options, Report& report);
bool MeasureFileWork(const Options& options, Report& report);

}  // namespace qelm::bench
