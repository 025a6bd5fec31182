// The program's pseudo-random generator, seeded once at start from the time of day.
#pragma once

#include <cstdint>

namespace qelm::console {

void SeedRandom(std::uint32_t seed);
// From the hour, minute, second and hundredth of a second of the local time.
void SeedRandomFromTimeOfDay();
// An integer from 0 to n - 1, every value alike likely (0 when n <= 0).
int Random(int n);

}  // namespace qelm::console
