// The bank commands as the real program, run by other programs: git showing a bank's topics in
// its diffs through `export --format text`, as the README sets it up.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cp866.h"

namespace qelm::e2e {
namespace {

namespace fs = std::filesystem;

class GitDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qelm-git-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = fs::canonical(pattern);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void Write(const fs::path& relative, std::string_view bytes) {
    fs::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative, std::ios::binary) << bytes;
  }

  // Runs a shell script in the folder, with git kept from every configuration but the
  // repository's own and the program's folder first on the PATH; its status and its output.
  std::pair<int, std::string> Shell(const fs::path& in, const std::string& script) {
    const std::string bin = fs::path(QELM_EDIT_BINARY).parent_path().string();
    const std::string full =
        "cd '" + (dir_ / in).string() + "' && export HOME='" + dir_.string() +
        "' GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_PAGER=cat PAGER=cat "
        "GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.org GIT_COMMITTER_NAME=t "
        "GIT_COMMITTER_EMAIL=t@example.org PATH='" +
        bin + "':\"$PATH\" && " + script + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }

  // The two lines of the README, then a topic committed, changed, and committed again.
  void DiffATopic(const fs::path& repository, const fs::path& topic) {
    fs::create_directories(dir_ / repository);
    auto [status, out] = Shell(repository,
                               "git init -q . && echo '*.tem diff=qelm' > .gitattributes && "
                               "git config diff.qelm.textconv \"qelm-edit export --format text\"");
    ASSERT_EQ(status, 0) << out;
    const std::string before = cp866::FromUtf8(
        "Name tem: География\r\n@New Vopros@\r\nСтолица России?\r\nМосква;москва\r\n");
    Write(repository / topic, before);
    std::tie(status, out) = Shell(repository, "git add -A && git commit -qm one");
    ASSERT_EQ(status, 0) << out;
    Write(
        repository / topic,
        before + cp866::FromUtf8("@New Vopros@\r\nСамая длинная река Европы?\r\nВолга;волга\r\n"));

    // The working file against the committed one.
    std::tie(status, out) = Shell(repository, "git diff");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\n+@New Vopros@\n+Самая длинная река Европы?\n+Волга;волга\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n Москва;москва\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Binary"), std::string::npos) << out;

    // Two committed versions, both handed over as files of git's own.
    std::tie(status, out) = Shell(repository, "git commit -qam two && git log -p -1 --format=");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\n+Самая длинная река Европы?\n"), std::string::npos) << out;
  }

  fs::path dir_;
};

TEST_F(GitDiffTest, ARepositoryOfTheBankShowsItsTopicsAsText) {
  DiffATopic("bank", "tems/101.tem");
}

TEST_F(GitDiffTest, ARepositoryOfTheTopicFolderItselfShowsItsTopicsAsText) {
  // git hands the filter the bare name of a topic at the repository's top.
  DiffATopic("tems", "101.tem");
}

}  // namespace
}  // namespace qelm::e2e
