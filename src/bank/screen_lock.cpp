// The screens' way of taking the bank's write lock: a notice while they wait.
#include <array>
#include <cstdint>

#include "bank/write_lock.h"
#include "console/console.h"
#include "console/frames.h"
#include "console/stop.h"
#include "console/textfile.h"
#include "platform/cp866.h"
#include "platform/rewrite.h"

namespace qelm::bank {

namespace {

// A screen waits this long without a word before it says that it waits.
constexpr long kQuietWaitMilliseconds = 1000;
// While the notice shows, the screen looks at the terminal this often.
constexpr int kNoticeLookMilliseconds = 20;

// The notice's box, as the screens' other notices stand (console/frames.h).
constexpr int kBoxLeft = 22, kBoxTop = 9, kBoxRight = 58, kBoxBottom = 15;

// The cells, window, colours and cursor under the notice, given back when it goes.
struct SavedNotice {
  bool shown = false;
  std::array<console::Cell, (kBoxRight - kBoxLeft + 1) * (kBoxBottom - kBoxTop + 1)> cells{};
  console::Window window;
  std::uint8_t attr = 0;
  int column = 1, row = 1;

  void Show() {
    window = console::CurrentWindow();
    attr = console::TextAttribute();
    column = console::CursorColumn();
    row = console::CursorRow();
    std::size_t k = 0;
    for (int r = kBoxTop; r <= kBoxBottom; ++r) {
      for (int c = kBoxLeft; c <= kBoxRight; ++c) cells[k++] = console::CellAt(c, r);
    }
    shown = true;
    console::SetTextBackground(1);
    console::SetTextColor(11);
    console::SetWindow(kBoxLeft + 1, kBoxTop + 1, kBoxRight, kBoxBottom);
    console::ClearWindow();
    console::PaintNoticeFrame();
    console::WriteLine(" Вопросы сейчас записывает"_cp);
    console::WriteLine(" другая программа."_cp);
    console::WriteLine();
    console::WriteText(" Подождите, пожалуйста..."_cp);
  }

  void Hide() {
    if (!shown) return;
    std::size_t k = 0;
    for (int r = kBoxTop; r <= kBoxBottom; ++r) {
      for (int c = kBoxLeft; c <= kBoxRight; ++c) {
        const console::Cell cell = cells[k++];
        console::PutCell(c, r, cell.ch, cell.attr);
      }
    }
    console::SetWindow(window.x1, window.y1, window.x2, window.y2);
    console::SetTextColor(attr & 0x0F);
    console::SetTextBackground((attr >> 4) & 0x07);
    console::MoveCursor(column, row);
    shown = false;
  }
};

}  // namespace

platform::BankLock LockBankForScreens() {
  platform::BankLock lock;
  SavedNotice notice;
  platform::RewriteFailure leftovers;
  const int err = LockBankForWriting(
      lock,
      [&notice](long waited) {
        if (waited < kQuietWaitMilliseconds) return;
        if (!notice.shown) notice.Show();
        console::WaitWithoutInput(kNoticeLookMilliseconds);
      },
      &leftovers);
  notice.Hide();
  if (err != 0) {
    const int code = err == platform::kLockTimedOut || err == platform::kNoLocks
                         ? console::io::kAccessDenied
                         : console::io::CodeOfErrno(err, true);
    console::RuntimeErrorStop(code, console::Site::current(),
                              console::FileErrorLine(kLockFile, err, &platform::LockErrorText));
  }
  console::StopIfRewriteFailed(leftovers.err, leftovers);
  return lock;
}

}  // namespace qelm::bank
