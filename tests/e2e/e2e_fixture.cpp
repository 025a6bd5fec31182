/*
 * Gives the end-to-end tests their shared ground: a temporary directory for each test, the program
 * run in it through a pseudo-terminal session, and checks on the screen that session shows. SetUp
 * must succeed first, as the file helpers and both start methods work inside workDir_. The free
 * functions build mouse input or judge a session's cells, so a test can pass MainMenuDrawn to a
 * wait as its condition. TearDown reports on session_ and then removes the directory.
 */
#include "e2e/e2e_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace qelm::e2e {

namespace fs = std::filesystem;

// Button 0 in an SGR report, where the final letter alone tells press from release: column 5, row
// 3 gives ESC [<0;5;3M here and a small m in MouseRelease.
std::string MousePress(int column, int row) {
  return "\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

std::string MouseRelease(int column, int row) {
  return "\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + "m";
}

std::string MouseClick(int column, int row) {
  return MousePress(column, row) + MouseRelease(column, row);
}

// Text-screen colours keep blue in bit 0 and red in bit 2, ANSI the other way round, so the table
// swaps those bits and the bright half stays 8 higher: 14 has low bits 6, which map to 3, and
// gives 11.
int AnsiColour(int dosColour) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[dosColour & 7] + (dosColour >= 8 ? 8 : 0);
}

bool RowInColours(const PtySession& s, int row, int c1, int c2, int dosFg, int dosBg) {
  for (int column = c1; column <= c2; ++column) {
    const ScreenCell cell = s.CellAt(column, row);
    // A reversed cell fails even when its stored colours match, since it would show them swapped.
    if (cell.fg != AnsiColour(dosFg) || cell.bg != AnsiColour(dosBg) || cell.reverse) {
      return false;
    }
  }
  return true;
}

bool MainMenuDrawn(const PtySession& s) {
  auto repeat = [](std::string_view glyph, int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out += glyph;
    return out;
  };
  if (s.ScreenText(1) != "╔" + repeat("═", 13) +
                             " Программа для создания вопросов к программе QELM " +
                             repeat("═", 15) + "╗") {
    return false;
  }
  // The bottom border is checked in two pieces, columns 1-11 and 69-80; the 57 cells between them
  // are checked for colour only.
  if (s.TextAt(1, 25, 11) != "╚" + repeat("═", 9) + "╡" ||
      s.TextAt(69, 25, 12) != "╞" + repeat("═", 10) + "╝") {
    return false;
  }
  for (int column = 12; column <= 68; ++column) {
    if (!RowInColours(s, 25, column, column, 7, 1)) return false;  // the credit text's cells
  }
  for (int row = 2; row <= 24; ++row) {
    if (s.CellAt(1, row).ch != "║" || s.CellAt(80, row).ch != "║") return false;
  }
  static constexpr std::string_view kItems[] = {" Записать новый вопрос",  " Просмотреть вопросы",
                                                " Выбрать активную тему ", " Просмотр тестов",
                                                " Удалить вопрос",         " Выход"};
  for (int k = 0; k < 6; ++k) {
    const std::string row = s.ScreenText(8 + k);
    if (row.find(kItems[k]) == std::string::npos) return false;
    // Only a highlight on the first item passes (14 on 4, the others 15 on 1), so the menu stops
    // matching once the selection moves down.
    if (!RowInColours(s, 8 + k, 28, 50, k == 0 ? 14 : 15, k == 0 ? 4 : 1)) return false;
  }
  return true;
}

std::string Printable(std::string_view bytes) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up do not compare as negative and get escaped; UTF-8 text
  // passes through readable.
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void EditorTest::SetUp() {
  // mkdtemp replaces the XXXXXX in place, hence a writable string.
  std::string pattern = (fs::temp_directory_path() / "qelm-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot make a working directory";
  workDir_ = fs::canonical(pattern).string();
}

void EditorTest::TearDown() {
  if (HasFailure()) {
    const std::string& raw = session_.RawOutput();
    const std::size_t tail = raw.size() > 400 ? raw.size() - 400 : 0;
    std::cout << "The screen at the failure:\n"
              << session_.Dump(true) << "The last bytes of output: " << Printable(raw.substr(tail))
              << "\n";
  }
  if (!workDir_.empty()) {
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(workDir_, ignored);
  }
}

void EditorTest::CopySampleBank(const std::string& subfolder) {
  const fs::path from = fs::path(QELM_SOURCE_DIR) / "examples" / subfolder;
  ASSERT_TRUE(fs::is_directory(from)) << from << " is missing";
  // The folder's contents land directly in the working directory and replace files of the same
  // name already there.
  fs::copy(from, workDir_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void EditorTest::WriteFile(const std::string& relativePath, std::string_view bytes) {
  const fs::path path = fs::path(workDir_) / relativePath;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A file that cannot be opened reads as an empty string, just like an empty one.
std::string EditorTest::ReadFile(const std::string& relativePath) const {
  std::ifstream in(fs::path(workDir_) / relativePath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void EditorTest::StartEditor(int columns, int rows, Job job, const std::vector<std::string>& env) {
  std::vector<std::string> environment = {"TERM=xterm-256color"};
  environment.insert(environment.end(), env.begin(), env.end());
  ASSERT_TRUE(session_.Start({QELM_EDIT_BINARY}, workDir_, environment, columns, rows, job))
      << session_.StartError();
}

// TearDown dumps session_ only, so a test passing its own session has to print that screen itself.
void EditorTest::StartCommand(PtySession& session, const std::vector<std::string>& args,
                              const std::vector<std::string>& env) {
  std::vector<std::string> argv = {QELM_EDIT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> environment = {"TERM=xterm-256color"};
  environment.insert(environment.end(), env.begin(), env.end());
  ASSERT_TRUE(session.Start(argv, workDir_, environment)) << session.StartError();
}

}  // namespace qelm::e2e
