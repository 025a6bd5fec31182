/*
 * Reads the console's cells back as text and attributes, and gives tests a working directory and
 * files of their own. ScratchDir changes the current directory of the whole process, so relative
 * paths given to the file helpers land inside it while it lives.
 */
#include "support/screen_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/cp866.h"

namespace qelm::testing {

std::string RowText(int row, int c1, int c2) {
  std::string bytes;
  for (int c = c1; c <= c2; ++c) bytes += static_cast<char>(console::CellAt(c, row).ch);
  return cp866::ToUtf8(bytes);
}

int RowAttr(int row, int c1, int c2) {
  const int first = console::CellAt(c1, row).attr;
  for (int c = c1; c <= c2; ++c) {
    if (console::CellAt(c, row).attr != first) return -1;
  }
  return first;
}

std::uint8_t AttrAt(int column, int row) {
  return console::CellAt(column, row).attr;
}
std::string Cp866(std::string_view utf8) {
  return cp866::FromUtf8(utf8);
}
std::string Utf8(std::string_view cp866Text) {
  return cp866::ToUtf8(cp866Text);
}

ScratchDir::ScratchDir() {
  previous_ = std::filesystem::current_path().string();
  std::string pattern = (std::filesystem::temp_directory_path() / "qelm-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so pattern is the real path only after
  // this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The old directory comes back before the scratch one is removed. Owner rights are added again
  // because a test may have taken them from the folder, which would stop remove_all; the
  // error_code forms keep failures from throwing out of the destructor.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) ADD_FAILURE() << "cannot write " << path;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  return std::filesystem::exists(path);
}
void MakeDir(const std::string& path) {
  std::filesystem::create_directories(path);
}

struct stat LstatOf(const std::string& path) {
  struct stat st {};
  // Does not follow a link. After a failure the test goes on with the zeroed structure.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename());
  }
  // A directory iterator promises no order, so sorting is what lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qelm::testing
