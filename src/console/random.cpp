/*
 * One generator serves every caller of Random; until it is seeded it gives the library's fixed
 * default sequence, so seeding has to come first.
 */
#include "console/random.h"

#include <sys/time.h>

#include <ctime>
#include <random>

namespace qelm::console {

namespace {
std::mt19937 gGenerator;
}

void SeedRandom(std::uint32_t seed) {
  gGenerator.seed(seed);
}

void SeedRandomFromTimeOfDay() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm local{};
  const std::time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &local);
  const auto hundredths = static_cast<std::uint32_t>(tv.tv_usec / 10000);
  // Hundredths of a second since local midnight: 00:01:02.50 gives 62 * 100 + 50 = 6250.
  SeedRandom(
      ((static_cast<std::uint32_t>(local.tm_hour) * 60 + static_cast<std::uint32_t>(local.tm_min)) *
           60 +
       static_cast<std::uint32_t>(local.tm_sec)) *
          100 +
      hundredths);
}

int Random(int n) {
  if (n <= 0) return 0;
  std::uniform_int_distribution<int> pick(0, n - 1);
  return pick(gGenerator);
}

}  // namespace qelm::console
