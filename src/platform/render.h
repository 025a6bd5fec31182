// Works out the bytes that bring a terminal from the picture it shows to a new frame: cursor
// moves, SGR attributes and UTF-8 text, only for the cells that changed.
#pragma once

#include <string>

#include "platform/terminal.h"

namespace qelm::platform {

class Renderer {
 public:
  // The terminal's size; smaller than 80 x 25 shows a one-line notice instead of the screen.
  void SetTerminalSize(int columns, int rows);
  // Forget what the terminal shows: the next Render draws everything.
  void Invalidate();
  // The bytes that show frame, given what was rendered before.
  std::string Render(const Frame& frame);

 private:
  CellGrid shown_{};
  bool valid_ = false;
  int columns_ = 80, rows_ = 25;
  int cursorColumn_ = 0, cursorRow_ = 0;  // where the terminal's cursor stands; 0 = unknown
  int sgrAttr_ = -1;                      // the attribute the terminal draws with; -1 = unknown
  int cursorVisible_ = -1;                // -1 = unknown
  bool noticeShown_ = false;
};

}  // namespace qelm::platform
