// The user's terminal: raw mode, the alternate screen, mouse reporting, drawing the cells as
// UTF-8 with SGR colours, keys and mouse reports decoded, signals turned into events. Every
// way out gives the terminal back as it was.
//
// The colours are the text console's own, in 24-bit SGR, where the environment's COLORTERM says
// that the terminal has true colour ("truecolor" or "24bit"); elsewhere the terminal's 16.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/render.h"
#include "platform/terminal.h"

namespace qelm::platform {

// For a program that ends with a status of its own on a hang-up (129), SIGTERM (143) and SIGQUIT
// (131): from this call on, each of them ends the process at once with that status whenever no
// RealTerminal is open (an open one takes them as events, and gives this back when it closes;
// one that came while it gave the terminal back is delivered again then). Called before Open,
// no moment is left at which one of them would kill the process by the signal instead.
void EndOnEndingSignalsWithTheirStatus();

// The colour mode for a value of COLORTERM (nullptr: not set).
ColourMode ColourModeFor(const char* colorterm);

class RealTerminal final : public Terminal {
 public:
  // Takes over the terminal on inFd/outFd. Returns nullptr and an error text when they are no
  // terminal or raw mode cannot be set.
  static std::unique_ptr<RealTerminal> Open(int inFd, int outFd, std::string& error);
  ~RealTerminal() override;  // Restore()

  void Present(const Frame& frame) override;
  void Poll(int timeoutMs, std::vector<InputEvent>& out) override;
  void Beep() override;
  std::int64_t NowMs() override;

  // Mouse reporting off, attributes reset, cursor shown, main screen back, termios as saved;
  // input still arriving is read away. Safe to call more than once.
  void Restore();

 private:
  RealTerminal(int inFd, int outFd, const termios& saved);
  bool EnterRawMode();  // raw termios and the start sequences; false when termios is refused
  void LeaveTerminal(bool drainInput);  // the end sequences and the saved termios
  void DrainInput();
  void ReadSize();  // the terminal's size into the renderer
  void Redraw();    // everything again: after a resize or a continue
  void Suspend();   // stops the process with the terminal given back; returns on continue
  void Resume();    // raw mode again, the size read again, everything drawn again
  void HandleSignals(std::vector<InputEvent>& out);
  // Drops the keys and mouse reports from out[from] on: they came while only the notice of a
  // too small window showed.
  static void DropUnseenInput(std::vector<InputEvent>& out, std::size_t from);
  void WriteAll(const std::string& bytes);

  int inFd_, outFd_;
  termios saved_{};
  bool active_ = false;
  bool hungUp_ = false;
  KeyDecoder decoder_;
  std::int64_t quietAtMs_ = 0;  // when a look last found no input waiting
  Renderer renderer_;
  Frame last_{};
  bool havePresented_ = false;
};

}  // namespace qelm::platform
