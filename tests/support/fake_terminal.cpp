/*
 * Plays a queue of scripted steps to code that polls a terminal, on a clock that moves only inside
 * Poll. The calls that script input go through Add, which puts a step at the back of script_ with
 * the delay that Wait has gathered, and Poll takes at most one step from the front. Present keeps
 * the last frame given and checks it against the one before. Waiting too long on an empty script
 * ends in ScriptExhausted, which RunScript turns into false.
 */
#include "support/fake_terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/cp866.h"
#include "platform/key_decoder.h"

namespace qelm::testing {

using platform::InputEvent;
using platform::LeftButton;
using platform::MouseReport;

namespace {
// How long the code under test may wait on an empty script before the test gives up on it.
constexpr std::int64_t kIdleBudgetMs = 5000;
// Stops code that looks without waiting in an endless loop: such polls move no time, so
// kIdleBudgetMs would never end them.
constexpr int kMaxPolls = 5'000'000;

InputEvent Mouse(int column, int row, LeftButton left) {
  return InputEvent::MouseMoved(
      MouseReport{static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row), left});
}
}  // namespace

FakeTerminal& FakeTerminal::Add(std::vector<InputEvent> events) {
  script_.push_back(Step{std::move(events), nextDelay_, {}});
  // The gathered delay belongs to one step: Wait(100).Wait(50).Type("ab") holds back the first
  // character by 150 ms and the second by none.
  nextDelay_ = 0;
  return *this;
}

FakeTerminal& FakeTerminal::Key(std::uint8_t code) {
  return Add({InputEvent::KeyCode(code)});
}
FakeTerminal& FakeTerminal::Extended(std::uint8_t scanCode) {
  return Add({InputEvent::ExtendedKey(scanCode)});
}
FakeTerminal& FakeTerminal::Type(std::string_view utf8) {
  for (const char ch : cp866::FromUtf8(utf8)) Key(static_cast<std::uint8_t>(ch));
  return *this;
}
FakeTerminal& FakeTerminal::Line(std::string_view utf8) {
  return Type(utf8).Enter();
}
FakeTerminal& FakeTerminal::Paste(std::string_view bytes) {
  platform::KeyDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed(bytes, now_, events);
  // Time moves on for this decoder alone; now_ stays as it is, and the step takes its delay from
  // Wait like the others.
  decoder.Tick(now_ + platform::KeyDecoder::kStaleSequenceMs, events);
  return Add(std::move(events));
}
FakeTerminal& FakeTerminal::Press(int column, int row) {
  return Add({Mouse(column, row, LeftButton::Pressed)});
}
FakeTerminal& FakeTerminal::Release(int column, int row) {
  return Add({Mouse(column, row, LeftButton::Released)});
}
FakeTerminal& FakeTerminal::MoveTo(int column, int row) {
  return Add({Mouse(column, row, LeftButton::Unchanged)});
}
FakeTerminal& FakeTerminal::RightPress(int column, int row) {
  return MoveTo(column, row);
}
FakeTerminal& FakeTerminal::Click(int column, int row) {
  return Add({Mouse(column, row, LeftButton::Pressed), Mouse(column, row, LeftButton::Released)});
}
FakeTerminal& FakeTerminal::Break() {
  return Add({InputEvent::BreakKey()});
}
FakeTerminal& FakeTerminal::Quit(int status) {
  return Add({InputEvent::QuitWith(status)});
}
FakeTerminal& FakeTerminal::Wait(int ms) {
  nextDelay_ += ms;
  return *this;
}
FakeTerminal& FakeTerminal::Events(std::vector<InputEvent> events) {
  return Add(std::move(events));
}
FakeTerminal& FakeTerminal::Do(std::function<void()> action) {
  Add({});
  script_.back().action = std::move(action);
  return *this;
}

void FakeTerminal::Present(const platform::Frame& frame) {
  // A real terminal compares only the rows a frame names: a changed row left unnamed would stay
  // on its screen as it was. Every frame of every test (and fuzz input) is held to that; a
  // frame that breaks it ends the run at once, naming the row.
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    // Rows count from 1, cells and bits from 0: row 3 starts at cell 2 * kScreenColumns and is bit
    // 2 of changedRows.
    const auto first = static_cast<std::ptrdiff_t>((row - 1) * platform::kScreenColumns);
    const bool named = (frame.changedRows >> (row - 1) & 1) != 0;
    if (!named && !std::equal(shown_.cells.begin() + first,
                              shown_.cells.begin() + first + platform::kScreenColumns,
                              frame.cells.begin() + first)) {
      std::fprintf(stderr, "fake terminal: row %d changed, but the frame does not name it\n", row);
      std::abort();
    }
  }
  shown_ = frame;
  ++presents_;
}

// A timeout of 0 is a look, a negative one waits without limit. Events are added to out, and what
// it already holds stays.
void FakeTerminal::Poll(int timeoutMs, std::vector<InputEvent>& out) {
  if (++polls_ > kMaxPolls) throw ScriptExhausted{};
  if (script_.empty()) {
    if (timeoutMs == 0) return;
    // A wait without limit spends the whole budget at once, while waits of 1000 ms in a row throw
    // on the fifth.
    const std::int64_t step = timeoutMs < 0 ? kIdleBudgetMs : timeoutMs;
    now_ += step;
    idleSinceEmpty_ += step;
    if (idleSinceEmpty_ >= kIdleBudgetMs) throw ScriptExhausted{};
    return;
  }
  Step& head = script_.front();
  if (head.action && timeoutMs == 0) return;
  if (head.delayMs > 0) {
    // A delay of 100 ms polled with a timeout of 30 leaves 70, 40 and 10; the fourth poll moves
    // the clock by 10 and delivers.
    const std::int64_t step =
        timeoutMs < 0 ? head.delayMs : std::min<std::int64_t>(timeoutMs, head.delayMs);
    now_ += step;
    head.delayMs -= step;
    if (head.delayMs > 0) return;
  }
  // The step leaves the queue before its action runs, so the action may script further steps and
  // ScriptDone no longer counts this one.
  const Step taken = std::move(head);
  script_.pop_front();
  if (taken.action) taken.action();
  for (const InputEvent& e : taken.events) out.push_back(e);
  idleSinceEmpty_ = 0;
}

}  // namespace qelm::testing
