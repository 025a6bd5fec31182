// The least a terminal program can do for a key: read a byte in raw mode and write one back.
// The benchmark times it beside the editor, in the same kind of pseudo-terminal. It writes "+"
// once it is ready and ends after echoing a "q".
#include <termios.h>
#include <unistd.h>

int main() {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  termios raw = saved;
  cfmakeraw(&raw);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return 1;
  if (write(STDOUT_FILENO, "+", 1) != 1) return 1;
  char c = 0;
  while (read(STDIN_FILENO, &c, 1) == 1) {
    if (write(STDOUT_FILENO, &c, 1) != 1 || c == 'q') break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
