// What the end-to-end tests share: a fresh working directory per test, the editor started in
// a pseudo-terminal there, the bytes of keys and mouse reports, and a screen dump printed when
// a test fails.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_session.h"

namespace qelm::e2e {

// Keys as an xterm-compatible terminal sends them.
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kCtrlC = "\x03";

// SGR mouse reports of the left button, 1-based cells.
std::string MousePress(int column, int row);
std::string MouseRelease(int column, int row);
std::string MouseClick(int column, int row);  // press and release in one piece

// The ANSI palette index that a text-screen colour (0-15) shows as.
int AnsiColour(int dosColour);

// Whether every cell from column c1 to c2 of a row shows in these text-screen colours.
bool RowInColours(const PtySession& s, int row, int c1, int c2, int dosFg, int dosBg);

// The text console's own colours 0-15 as 0xRRGGBB, which a terminal with true colour is sent.
inline constexpr int kConsoleRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Whether the whole main menu shows: the backdrop's ring of 206 cells with the title, the six
// items, and the highlight on the first one.
bool MainMenuDrawn(const PtySession& s);

// Bytes with control characters escaped, for messages.
std::string Printable(std::string_view bytes);

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;     // makes the working directory
  void TearDown() override;  // prints the screen when the test failed; removes the directory

  const std::string& WorkDir() const { return workDir_; }
  // Copies the repository's sample bank (examples/, or a folder below it) into the working
  // directory.
  void CopySampleBank(const std::string& subfolder = {});
  void WriteFile(const std::string& relativePath, std::string_view bytes);
  std::string ReadFile(const std::string& relativePath) const;

  // Starts the editor in the working directory, with TERM=xterm-256color and the entries of env
  // in its environment; the test fails when it cannot start.
  void StartEditor(int columns = 80, int rows = 25, Job job = Job::kProgramLeads,
                   const std::vector<std::string>& env = {});

  // Starts the program with these arguments (a command of the command line) in the working
  // directory, in the same way, in a session of its own (a session runs one program).
  void StartCommand(PtySession& session, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {});

  PtySession session_;

 private:
  std::string workDir_;
};

}  // namespace qelm::e2e
