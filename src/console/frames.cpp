/*
 * Draws single-line boxes one cell at a time through PutCell; the screen frames are fixed calls of
 * PaintBox, so a change to its loops shows in each of them.
 */
#include "console/frames.h"

#include "console/console.h"

namespace qelm::console {

namespace {
constexpr std::uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9,
                       kHorizontal = 0xC4, kVertical = 0xB3;
// The high digit is the background, the low one the text colour: 0x1F is 15 on 1.
constexpr std::uint8_t kWhiteOnBlue = 0x1F, kGreenOnBlue = 0x1A;
}  // namespace

void PaintBox(int left, int top, int right, int bottom, std::uint8_t attr) {
  PutCell(left, top, kTopLeft, attr);
  PutCell(right, top, kTopRight, attr);
  PutCell(left, bottom, kBottomLeft, attr);
  PutCell(right, bottom, kBottomRight, attr);
  // Runs strictly between the corners: left 5 and right 6 give no horizontal cells.
  for (int c = left + 1; c < right; ++c) {
    PutCell(c, top, kHorizontal, attr);
    PutCell(c, bottom, kHorizontal, attr);
  }
  for (int r = top + 1; r < bottom; ++r) {
    PutCell(left, r, kVertical, attr);
    PutCell(right, r, kVertical, attr);
  }
}

void PaintTopicListFrame() {
  PaintBox(2, 2, 79, 20, kGreenOnBlue);
  PaintBox(25, 21, 59, 24, kWhiteOnBlue);
}

void PaintNewTopicFrame() {
  PaintBox(3, 7, 78, 12, kWhiteOnBlue);
}
void PaintSavePromptFrame() {
  PaintBox(26, 16, 51, 19, kWhiteOnBlue);
}
void PaintNoticeFrame() {
  PaintBox(22, 9, 58, 15, kGreenOnBlue);
}

}  // namespace qelm::console
