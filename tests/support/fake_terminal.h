// A scripted terminal for the tests: it hands the console keys and mouse reports from a script,
// one step per poll, on a virtual clock, and keeps the last frame it was given.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace qelm::testing {

// Thrown by a poll that would wait while the script has nothing more to give: the code under
// test is waiting for input that the test did not script.
struct ScriptExhausted {};

class FakeTerminal final : public platform::Terminal {
 public:
  // --- The script: each call adds one step, delivered by one poll ---
  FakeTerminal& Key(std::uint8_t code);
  FakeTerminal& Extended(std::uint8_t scanCode);
  FakeTerminal& Type(std::string_view utf8);  // one step per character, as code page 866
  FakeTerminal& Line(std::string_view utf8);  // Type, then Enter
  // Bytes as a terminal sends them, all in one read as a paste arrives: one step of the events
  // that the terminal's key decoder makes of them.
  FakeTerminal& Paste(std::string_view bytes);
  FakeTerminal& Enter() { return Key(13); }
  FakeTerminal& Esc() { return Key(27); }
  FakeTerminal& Up() { return Extended(72); }
  FakeTerminal& Down() { return Extended(80); }
  FakeTerminal& Left() { return Extended(75); }
  FakeTerminal& Right() { return Extended(77); }
  FakeTerminal& Press(int column, int row);
  FakeTerminal& Release(int column, int row);
  FakeTerminal& MoveTo(int column, int row);
  FakeTerminal& RightPress(int column, int row);  // another button: never the left one
  FakeTerminal& Click(int column, int row);       // press and release in one read
  FakeTerminal& Break();
  FakeTerminal& Quit(int status);
  FakeTerminal& Wait(int ms);  // the next step comes this much later
  FakeTerminal& Events(std::vector<platform::InputEvent> events);
  // A step that gives no input but runs the action when the code under test waits for input
  // there (a look that does not wait passes it by): the test changes the world at that moment,
  // as when a file vanishes while a screen waits for a key.
  FakeTerminal& Do(std::function<void()> action);
  // The steps behind this one come only when the code under test waits for input: not to a
  // look that does not wait, such as the one at the pointer as it is when a choice bar starts.
  // A click scripted behind it is made while the bar waits.
  FakeTerminal& Later() {
    return Do([] {});
  }

  bool ScriptDone() const { return script_.empty(); }

  // --- Observations ---
  const platform::Frame& shown() const { return shown_; }
  int presents() const { return presents_; }
  int beeps() const { return beeps_; }
  int polls() const { return polls_; }

  // --- platform::Terminal ---
  void Present(const platform::Frame& frame) override;
  void Poll(int timeoutMs, std::vector<platform::InputEvent>& out) override;
  void Beep() override { ++beeps_; }
  std::int64_t NowMs() override { return now_; }

 private:
  struct Step {
    std::vector<platform::InputEvent> events;
    std::int64_t delayMs = 0;
    std::function<void()> action;
  };
  FakeTerminal& Add(std::vector<platform::InputEvent> events);

  std::deque<Step> script_;
  std::int64_t nextDelay_ = 0;
  std::int64_t now_ = 1000;
  std::int64_t idleSinceEmpty_ = 0;
  platform::Frame shown_{};
  int presents_ = 0;
  int beeps_ = 0;
  int polls_ = 0;
};

// Runs code that waits for input until the script runs out. Returns true when the code returned
// by itself, false when it was still waiting for input at the end of the script.
template <class F>
bool RunScript(F&& f) {
  try {
    f();
    return true;
  } catch (const ScriptExhausted&) {
    return false;
  }
}

}  // namespace qelm::testing
