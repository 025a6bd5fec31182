#include "platform/pointer.h"

namespace qelm::platform {

namespace {
// Reports that only move the pointer are merged while they wait, so a flood of motion cannot
// grow the queue without bound.
constexpr std::size_t kMaxQueued = 256;
}  // namespace

void PointerTracker::Reset() {
  *this = PointerTracker();
}

void PointerTracker::Add(const MouseReport& report) {
  if (report.left == LeftButton::Unchanged && !queued_.empty() &&
      queued_.back().left == LeftButton::Unchanged) {
    queued_.back() = report;
    return;
  }
  if (queued_.size() >= kMaxQueued) queued_.pop_front();
  queued_.push_back(report);
}

int PointerTracker::MsUntilReady(std::int64_t nowMs) const {
  if (queued_.empty()) return -1;
  if (queued_.front().left != LeftButton::Released || !leftDown_) return 0;
  const std::int64_t wait = pressVisibleSince_ + kMinPressMs - nowMs;
  return wait > 0 ? static_cast<int>(wait) : 0;
}

void PointerTracker::Update(std::int64_t nowMs) {
  while (!queued_.empty()) {
    const MouseReport& r = queued_.front();
    if (r.left == LeftButton::Released && leftDown_ && nowMs - pressVisibleSince_ < kMinPressMs) {
      return;  // the press has not been seen long enough yet
    }
    column_ = r.column;
    row_ = r.row;
    if (r.left == LeftButton::Pressed && !leftDown_) {
      leftDown_ = true;
      pressVisibleSince_ = nowMs;
    } else if (r.left == LeftButton::Released) {
      leftDown_ = false;
    }
    queued_.pop_front();
  }
}

void PointerTracker::CatchUp() {
  for (const MouseReport& r : queued_) {
    column_ = r.column;
    row_ = r.row;
    if (r.left == LeftButton::Pressed) leftDown_ = true;
    if (r.left == LeftButton::Released) leftDown_ = false;
  }
  queued_.clear();
  if (leftDown_) {
    leftDown_ = false;
    queued_.push_back(MouseReport{column_, row_, LeftButton::Pressed});
  }
}

}  // namespace qelm::platform
