// The fixed single-line frames of the question-bank screens, painted cell by cell past the
// console's window, cursor and colours; the inside of a frame keeps what was there.
#pragma once

#include <cstdint>

namespace qelm::console {

// A single-line box from column left, row top to column right, row bottom.
void PaintBox(int left, int top, int right, int bottom, std::uint8_t attr);

void PaintTopicListFrame();   // list box 2..79 x 2..20 (26), prompt box 25..59 x 21..24 (31)
void PaintNewTopicFrame();    // 3..78 x 7..12 (31)
void PaintSavePromptFrame();  // 26..51 x 16..19 (31)
void PaintNoticeFrame();      // 22..58 x 9..15 (26)

}  // namespace qelm::console
