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

// Russian's three plural forms, chosen by the count: check's summary of n files with an error
// each (named as operands, so that no entry past the screens' first ones is warned about).
TEST_F(MessagesTest, CountsTakeRussiansPluralForms) {
  struct Case {
    int n;
    std::string summary;
  } cases[] = {
      {1, "проверен 1 файл: 1 ошибка, 0 предупреждений"},
      {2, "проверено 2 файла: 2 ошибки, 0 предупреждений"},
      {5, "проверено 5 файлов: 5 ошибок, 0 предупреждений"},
      {11, "проверено 11 файлов: 11 ошибок, 0 предупреждений"},
      {21, "проверен 21 файл: 21 ошибка, 0 предупреждений"},
      {22, "проверено 22 файла: 22 ошибки, 0 предупреждений"},
  };
  for (int k = 102; k < 124; ++k) {
    std::ofstream(dir_ / "tems" / (std::to_string(k) + ".tem"), std::ios::binary) << "x\r\n";
  }
  for (const Case& c : cases) {
    std::string files;
    for (int k = 0; k < c.n; ++k) files += " tems/" + std::to_string(101 + k) + ".tem";
    const std::string out = Run("LANGUAGE=ru LC_ALL=C.UTF-8", "check" + files);
    EXPECT_NE(out.find("\n" + c.summary + "\n"), std::string::npos) << c.n << "\n" << out;
  }
  // The same in English, one form for one and another for the rest.
  EXPECT_NE(Run("LC_ALL=C", "check tems/101.tem").find("\nchecked 1 file: 1 error, 0 warnings\n"),
            std::string::npos);
}

// A text whose parts a translation puts in its own order, with Russian quotation marks.
TEST_F(MessagesTest, PlaceholdersAndQuotationMarks) {
  EXPECT_NE(Run("LANGUAGE=ru LC_ALL=C.UTF-8", "results 32.01")
                .find("«32.01» — не дата: дата (DATE) — это день года в виде ДД.ММ или ДДММ\n"),
            std::string::npos);
  // The help too, with the usage line's synopsis as it stands.
  const std::string help = Run("LANGUAGE=ru LC_ALL=C.UTF-8", "--help");
  EXPECT_EQ(help.rfind("использование: qelm-edit [-C DIR] [COMMAND [ARGS...]]\n", 0), 0u) << help;
  EXPECT_NE(help.find("\nКоманды:\n"), std::string::npos) << help;
  EXPECT_NE(Run("LC_ALL=C", "results 32.01")
                .find("'32.01' is not a date: a DATE is a day of the year as DD.MM or DDMM\n"),
            std::string::npos);
}

// The system's reasons in the program's own words, in the user's language.
TEST_F(MessagesTest, SystemErrorsInTheUsersLanguage) {
  EXPECT_NE(Run("LANGUAGE=ru LC_ALL=C.UTF-8", "check tems/none.tem")
                .find("qelm-edit: tems/none.tem: Нет такого файла или каталога\n"),
            std::string::npos);
  EXPECT_NE(Run("LC_ALL=C", "check tems/none.tem")
                .find("qelm-edit: tems/none.tem: No such file or directory\n"),
            std::string::npos);
}

// The history's summaries are put into words when they are shown, in the reader's language;
// the JSON keys and the codes stay the same.
TEST_F(MessagesTest, HistorySummariesInTheReadersLanguage) {
  std::ofstream(dir_ / "tems" / "102.tem", std::ios::binary) << "Name tem: Fizika\r\n";
  ASSERT_EQ(Run("LANGUAGE=ru LC_ALL=C.UTF-8", "active 102.tem"), "1 102.tem Fizika\n");
  const std::string english = Run("LC_ALL=C", "history --format json");
  EXPECT_NE(english.find(R"("by": "active", "topic": "activtem", "added": 0, "removed": 0, )"
                         R"("summary": "active topic: 102.tem"})"),
            std::string::npos)
      << english;
  const std::string russian = Run("LANGUAGE=ru LC_ALL=C.UTF-8", "history --format json");
  EXPECT_NE(russian.find(R"("by": "active", "topic": "activtem", "added": 0, "removed": 0, )"
                         R"("summary": "активная тема: 102.tem"})"),
            std::string::npos)
      << russian;
  EXPECT_NE(Run("LANGUAGE=ru LC_ALL=C.UTF-8", "history").find(" активная тема: 102.tem\n"),
            std::string::npos);
  EXPECT_NE(Run("LC_ALL=C", "history").find(" active topic: 102.tem\n"), std::string::npos);
  // Its undo names it in the reader's language too.
  Run("LC_ALL=C", "undo --yes");
  EXPECT_NE(Run("LANGUAGE=ru LC_ALL=C.UTF-8", "history")
                .find(" отмена изменения 1: активная тема: 102.tem\n"),
            std::string::npos);
}

}  // namespace
}  // namespace qelm::e2e
