// The pointer service over a terminal's mouse reports: where the pointer is and whether the
// left button is held, as a driver would answer at any moment.
//
// A fast click can arrive as a press and its release in one read. So that a polling loop that
// looks at the button now and then still sees every press, a release takes effect only once its
// press has been visible for kMinPressMs.
//
// The reports queued while nobody looked (no choice bar waited) are history: CatchUp drops it,
// so that a loop that starts looking sees the pointer as it is now.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/terminal.h"

namespace qelm::platform {

class PointerTracker {
 public:
  static constexpr int kMinPressMs = 30;

  void Reset();
  // Queues a report as it arrived.
  void Add(const MouseReport& report);
  // Applies the queued reports in order, up to a release that must still wait.
  void Update(std::int64_t nowMs);
  // Applies every queued report at once: the pointer where the last one put it, a press and
  // release among them gone. A button still held stays queued as one press, seen (and its
  // release held back) from the next Update on.
  void CatchUp();
  // -1: nothing queued; 0: a report can be applied now; else the milliseconds until the
  // held-back release may be applied.
  int MsUntilReady(std::int64_t nowMs) const;
  // Whether reports wait to be applied (without it, Update has nothing to do and needs no time).
  bool HasQueued() const { return !queued_.empty(); }

  std::uint16_t column() const { return column_; }
  std::uint16_t row() const { return row_; }
  bool leftDown() const { return leftDown_; }

 private:
  std::deque<MouseReport> queued_;
  std::uint16_t column_ = 1;
  std::uint16_t row_ = 1;
  bool leftDown_ = false;
  std::int64_t pressVisibleSince_ = 0;
};

}  // namespace qelm::platform
