// The command line's words in the user's language: the real program, run from its build folder,
// finds the catalogue beside it and speaks Russian in a Russian locale (LANGUAGE=ru beside the
// C.UTF-8 locale, which every system has), English otherwise; the FILE:LINE: form stays.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace qelm::e2e {
namespace {

namespace fs = std::filesystem;

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qelm-messages-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = fs::canonical(pattern);
    fs::create_directories(dir_ / "tems");
    // A topic file without its header line: an error of check's.
    std::ofstream(dir_ / "tems" / "101.tem", std::ios::binary) << "no header\r\n";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The program's standard output and error for a command, under the given locale variables
  // (every other one cleared).
  std::string Run(const std::string& locale, const std::string& command) {
    const std::string line = "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " + locale + " '" +
                             std::string(QELM_EDIT_BINARY) + "' -C '" + dir_.string() + "' " +
                             command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    pclose(pipe);
    return out;
  }

  fs::path dir_;
};

TEST_F(MessagesTest, RussianInARussianLocaleEnglishOtherwise) {
  struct Case {
    std::string locale, word;
  } cases[] = {
      {"LANGUAGE=ru LC_ALL=C.UTF-8", ": ошибка: "},
      {"LANGUAGE=ru:en LANG=C.UTF-8", ": ошибка: "},
      {"LC_ALL=C.UTF-8", ": error: "},
      {"LC_ALL=C LANGUAGE=ru", ": error: "},  // the C locale: gettext leaves LANGUAGE aside
      {"", ": error: "},
  };
  for (const Case& c : cases) {
    const std::string out = Run(c.locale, "check");
    EXPECT_NE(out.find("tems/101.tem:1" + c.word), std::string::npos) << c.locale << "\n" << out;
  }
}

}  // namespace
}  // namespace qelm::e2e
