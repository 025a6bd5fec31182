// The folders of src/ stand on each other in one direction only, and the command line never
// reaches the console, the widgets or the program's start, not even through a header it
// includes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(QELM_SOURCE_DIR) / "src";

// The files of src/ by their name below it ("bank/topic_files.h"), with what they include of
// src/ ("console/stop.h").
std::map<std::string, std::vector<std::string>> ReadIncludes() {
  std::map<std::string, std::vector<std::string>> includes;
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string name = fs::relative(entry.path(), kSource).generic_string();
    std::ifstream in(entry.path());
    std::vector<std::string>& list = includes[name];
    for (std::string line; std::getline(in, line);) {
      const std::string directive = "#include \"";
      if (line.rfind(directive, 0) != 0) continue;
      const std::size_t end = line.find('"', directive.size());
      list.push_back(line.substr(directive.size(), end - directive.size()));
    }
  }
  return includes;
}

std::string Folder(const std::string& file) {
  const std::size_t slash = file.find('/');
  return slash == std::string::npos ? "" : file.substr(0, slash);
}

TEST(LayeringTest, FoldersStandOnThoseBelowThemOnly) {
  // What each folder may include besides itself.
  const std::map<std::string, std::set<std::string>> allowed = {
      {"platform", {}},
      {"console", {"platform"}},
      {"widgets", {"console", "platform"}},
      {"bank", {"widgets", "console", "platform"}},
      {"results", {"bank", "widgets", "console", "platform"}},
      // The interchange formats (GIFT, Moodle XML, the text form) know the bank's records and
      // nothing of the commands that use them.
      {"exchange", {"bank", "platform"}},
      // The command line's toolkit: options, output, tables, CSV, JSON, threads, prompts.
      {"toolkit", {"platform"}},
      {"cli", {"exchange", "toolkit", "bank", "results", "platform"}},
      {"app", {"cli", "bank", "results", "widgets", "console", "platform"}},
      {"", {"app"}},  // main.cpp
  };
  for (const auto& [file, list] : ReadIncludes()) {
    const std::string from = Folder(file);
    ASSERT_TRUE(allowed.count(from)) << "a folder with no place in the layers: " << file;
    for (const std::string& included : list) {
      const std::string to = Folder(included);
      EXPECT_TRUE(to == from || allowed.at(from).count(to)) << file << " includes " << included;
    }
  }
}

TEST(LayeringTest, TheCommandLineNeverReachesTheConsole) {
  const auto includes = ReadIncludes();
  for (const auto& [file, list] : includes) {
    const std::string folder = Folder(file);
    if (folder != "cli" && folder != "exchange" && folder != "toolkit") continue;
    std::set<std::string> seen;
    std::vector<std::string> todo = list;
    while (!todo.empty()) {
      const std::string header = todo.back();
      todo.pop_back();
      if (!seen.insert(header).second) continue;
      const std::string to = Folder(header);
      EXPECT_TRUE(to != "console" && to != "widgets" && to != "app")
          << file << " reaches " << header;
      const auto it = includes.find(header);
      if (it != includes.end()) todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
  }
}

}  // namespace
