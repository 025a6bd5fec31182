/*
 * Counts the processors in the process's affinity mask, or else the hardware's, and keeps the
 * result between 1 and 32.
 */
#include "toolkit/parallel.h"

#include <sched.h>

namespace qelm::toolkit {

std::size_t WorkerCount() {
  constexpr std::size_t kMostThreads = 32;
  cpu_set_t set;
  CPU_ZERO(&set);
  std::size_t n = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<std::size_t>(CPU_COUNT(&set));
  if (n == 0) n = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(n, 1, kMostThreads);
}

}  // namespace qelm::toolkit
