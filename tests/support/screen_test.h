// What most tests of screens share: a console on a scripted terminal, a scratch working
// directory, and ways to read the cells back as UTF-8.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/textfile.h"
#include "platform/fsys.h"
#include "support/fake_terminal.h"

namespace qelm::testing {

// The characters of row `row` from column c1 to c2 (inclusive), as UTF-8.
std::string RowText(int row, int c1 = 1, int c2 = 80);
// The attribute of every cell from column c1 to c2 of a row, when they are all the same;
// -1 when they differ.
int RowAttr(int row, int c1, int c2);
std::uint8_t AttrAt(int column, int row);
std::string Cp866(std::string_view utf8);  // the code page 866 bytes of a UTF-8 text
std::string Utf8(std::string_view cp866);

// A fresh empty directory made the current one for the life of the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Files in the current directory, byte for byte.
void WriteFileBytes(const std::string& path, std::string_view bytes);
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
void MakeDir(const std::string& path);
struct stat LstatOf(const std::string& path);                 // a failure is a test failure
std::vector<std::string> Entries(const std::string& folder);  // the names in it, sorted

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    console::StopConsole();
  }
  // A fresh console, no recorded file error (a caught stop leaves its code), no planned faults.
  void Reset() {
    console::StartConsole(term);
    console::IoResult();
    platform::fsys::ClearFaults();
  }
  FakeTerminal term;
};

// A console test in a scratch working directory.
class ScreenTest : public ConsoleTest {
 protected:
  ScratchDir dir;
};

}  // namespace qelm::testing
