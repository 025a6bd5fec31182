// A fresh, empty working folder per test: the test runs inside it and returns to the folder it
// came from afterwards, when the folder is removed.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/textfile.h"
#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::bank::fixture {

// The names of a directory's entries in the order the file system gives them, without "."
// and "..".
inline std::vector<std::string> DirectoryOrder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  // A stop leaves its code recorded; the next test starts clean.
  void TearDown() override { Clean(); }
  static void Clean() {
    platform::fsys::ClearFaults();
    console::IoResult();
  }

  testing::ScratchDir dir_;
};

}  // namespace qelm::bank::fixture
