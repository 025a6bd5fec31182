/*
 * Runs numbered items through RunInOrder, which also hands each result on in item order, and
 * through RunEach, which only does the work. Both are checked with no items, a few and many,
 * against WorkerCount as the limit on items running at once, and with an exception thrown partway.
 * The counters that the work touches are atomic, since items may overlap.
 */
#include "toolkit/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qelm::toolkit {
namespace {

TEST(ParallelTest, ResultsAreHandedOnInOrderWhateverOrderTheyAreReadyIn) {
  EXPECT_GE(WorkerCount(), 1u);
  for (const std::size_t count : {0u, 1u, 2u, 7u, 200u}) {
    std::vector<std::size_t> handed;
    std::atomic<int> running{0}, most{0};
    RunInOrder<std::string>(
        count,
        [&](std::size_t k) {
          const int now = ++running;
          // Raises most to now unless it is already as high. A failed exchange reloads seen, so
          // the loop ends once another thread has stored a peak at least as large.
          for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
          }
          // The early items take longest, so that later ones are ready first.
          if (k % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          --running;
          return std::to_string(k);
        },
        [&](std::size_t k, std::string& result) {
          EXPECT_EQ(result, std::to_string(k));
          // The vector has no lock, so the test relies on results being handed on one at a time.
          handed.push_back(k);
        });
    ASSERT_EQ(handed.size(), count);
    for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(handed[k], k);
    EXPECT_LE(static_cast<std::size_t>(most.load()), WorkerCount());
  }
}

TEST(ParallelTest, AFailureInTheWorkOrInTheHandingOnIsThrownOnOnceTheThreadsHaveEnded) {
  for (const bool inWork : {true, false}) {
    std::atomic<int> done{0};
    std::size_t handed = 0;
    EXPECT_THROW(RunInOrder<int>(
                     100,
                     [&](std::size_t k) {
                       if (inWork && k == 30) throw std::runtime_error("work");
                       ++done;
                       return static_cast<int>(k);
                     },
                     [&](std::size_t k, int&) {
                       if (!inWork && k == 30) throw std::runtime_error("done");
                       ++handed;
                     }),
                 std::runtime_error);
    // A failed item stops the work: nothing at or behind it is handed on.
    if (inWork) {
      EXPECT_LE(handed, 30u);
    } else {
      // Item 30 throws before it is counted, so exactly items 0 to 29 were handed on.
      EXPECT_EQ(handed, 30u);
    }
    // Failing work never counts item 30. When the handing on fails, no item's work throws, so this
    // holds only if the work stops before all 100 items have run.
    EXPECT_LT(done.load(), 100);
  }
}

TEST(ParallelTest, EachItemRunsOnceAndAFailureIsThrownOnOnceTheThreadsHaveEnded) {
  for (const std::size_t count : {0u, 1u, 2u, 7u, 500u}) {
    std::vector<std::atomic<int>> runs(count);
    std::atomic<int> running{0}, most{0};
    RunEach(count, [&](std::size_t k) {
      const int now = ++running;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      ++runs[k];
      --running;
    });
    for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(runs[k].load(), 1) << k;
    EXPECT_LE(static_cast<std::size_t>(most.load()), WorkerCount());
  }
  std::atomic<int> done{0};
  EXPECT_THROW(RunEach(1000,
                       [&](std::size_t k) {
                         if (k == 10) throw std::runtime_error("work");
                         ++done;
                       }),
               std::runtime_error);
  EXPECT_LT(done.load(), 1000);  // the failed item, at least, did not count
}

}  // namespace
}  // namespace qelm::toolkit
