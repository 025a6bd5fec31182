// The main menu: the backdrop with its title and credit rows, six items, and the loop that runs
// the screen of the item taken and paints everything afresh when it returns.
#pragma once

namespace qelm::app {

// The outer ring of the screen: the double frame, the title on row 1 and the credit on row 25.
// Writes 206 cells and changes neither the window, the cursor nor the text attribute.
void PaintBackdrop();
// Returns when the user leaves the program (" Выход" or Esc).
void MainMenu();

}  // namespace qelm::app
