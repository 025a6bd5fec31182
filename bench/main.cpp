// qelm_bench: what a user of the editor feels and pays for, measured against targets. It prints
// PASS or MISS for each target and exits 0 whatever they say (a figure it could not take counts
// as missed): it is a measurement, not a test.
//
//   qelm_bench [--quick] [--terminal | --files[=PART]] [--editor FILE] [--json FILE] [--keep]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench.h"

namespace {

// Goes to stderr, so stdout carries nothing but the report; main then returns 2.
void Usage() {
  std::fputs(
      "usage: qelm_bench [--quick] [--terminal | --files[=PART]] [--editor FILE] [--json FILE]\n"
      "                  [--keep]\n"
      "  --quick     one session of each kind, 1 s per waiting state, 3 file runs\n"
      "  --terminal  only the measurements through the pseudo-terminal\n"
      "  --files     only the file work; --files=delete, =journal, =catalogue, =results,\n"
      "              =commands, =search, =import or =bounded one piece\n"
      "  --editor FILE  the program to measure, to compare another build of it (by default\n"
      "              this build's; the file work timed inside the benchmark stays this build's)\n"
      "  --json FILE also write the JSON line to FILE\n"
      "  --keep      keep the scratch folder (its path is printed)\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  qelm::bench::Options o;
  o.editor = QELM_EDIT_BINARY;
  o.echo = QELM_BENCH_ECHO;
  o.sourceDir = QELM_SOURCE_DIR;
  std::string jsonFile;
  bool keep = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--quick") {
      o.sessions = 1;
      o.keySessions = 1;
      o.idleSessions = 1;
      o.idleSeconds = 1;
      o.fileRuns = 3;
    } else if (arg == "--terminal") {
      o.files = false;
    } else if (arg == "--files") {
      o.terminal = false;
    } else if (arg.rfind("--files=", 0) == 0) {
      // The prefix has 8 characters, so --files=delete leaves "delete" in filePart. The name of
      // the part is not checked here.
      o.terminal = false;
      o.filePart = arg.substr(8);
    } else if (arg == "--editor" && k + 1 < argc) {
      // Takes the next argument as the value and steps over it. With nothing after it, the option
      // fails the test above and ends in Usage.
      o.editor = argv[++k];
    } else if (arg == "--json" && k + 1 < argc) {
      jsonFile = argv[++k];
    } else if (arg == "--keep") {
      keep = true;
    } else {
      Usage();
      return 2;
    }
  }

  // An empty TMPDIR counts as unset; otherwise the folder would be made in the root directory.
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qelm-bench-XXXXXX";
  // mkdtemp replaces the six X's in place, so it needs the writable buffer, and scratch holds the
  // real name afterwards.
  if (mkdtemp(scratch.data()) == nullptr) {
    std::fprintf(stderr, "qelm_bench: cannot make a scratch folder: %s\n", std::strerror(errno));
    return 1;
  }
  o.scratchDir = scratch;

  qelm::bench::Report report;
  bool ok = true;
  // The call stands left of &&, so it runs whatever ok already is; in the other order a failure
  // here would skip the file work below.
  if (o.terminal) ok = qelm::bench::MeasureTerminal(o, report) && ok;
  if (o.files) ok = qelm::bench::MeasureFileWork(o, report) && ok;

  // Taken once, so that the table and the JSON file carry the same date.
  const qelm::bench::Machine machine = qelm::bench::DescribeMachine();
  report.Print(machine);
  if (!jsonFile.empty()) std::ofstream(jsonFile) << report.Json(machine) << '\n';
  if (keep) {
    std::fprintf(stderr, "scratch folder kept: %s\n", scratch.c_str());
  } else {
    // With an error_code, remove_all does not throw on a file system error, and a folder left
    // behind does not change the exit status.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  }
  if (!ok) std::fputs("qelm_bench: some of the file work could not be measured\n", stderr);
  return 0;
}
