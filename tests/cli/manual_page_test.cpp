// The manual page held to the command table: the commands it describes, in the order of the
// help, each with the usage line its --help gives, and the program's own options.
#include "support/manual_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace qelm::cli {
namespace {

using test::Rendered;

std::vector<std::string> ManualPageLines() {
  return test::ManualPageLines(QELM_SOURCE_DIR "/doc/qelm-edit.1");
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The long options a usage names: "--format" of "[--format table|json]".
std::vector<std::string> OptionsNamed(const std::string& usage) {
  std::vector<std::string> names;
  for (std::size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at)) {
    const std::size_t end = usage.find_first_of(" =[]|", at);
    names.push_back(usage.substr(at, end - at));
    at = end;
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

TEST(ManualPageTest, DescribesEveryCommandWithItsUsage) {
  const std::vector<std::string> lines = ManualPageLines();
  ASSERT_FALSE(lines.empty()) << "doc/qelm-edit.1 cannot be read";
  // Each subsection of COMMANDS: its name, and its synopsis (the lines up to the first .PP),
  // forms of its own after a .br.
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> synopses;
  bool inCommands = false;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].starts_with(".SH")) inCommands = lines[k] == ".SH COMMANDS";
    if (!inCommands || !lines[k].starts_with(".SS ")) continue;
    names.push_back(lines[k].substr(4));
    std::vector<std::string> forms(1);
    for (++k; k < lines.size() && lines[k] != ".PP"; ++k) {
      if (lines[k] == ".br") {
        forms.emplace_back();
      } else {
        forms.back() += (forms.back().empty() ? "" : " ") + Rendered(lines[k]);
      }
    }
    synopses.push_back(forms);
  }
  std::vector<std::string> commands, usages;
  std::vector<std::vector<std::string>> options;  // each command's, as OptionsNamed gives them
  for (const Command& c : CommandTable()) {
    if (c.hidden) continue;
    commands.push_back(std::string(c.name));
    usages.push_back("qelm-edit [-C DIR] " + CommandUsage(c));
    std::string named;
    for (const OptionSpec& o : c.options) named += " --" + std::string(o.name);
    options.push_back(OptionsNamed(named));
  }
  ASSERT_EQ(names, commands) << "the manual page's COMMANDS, against the command table";
  for (std::size_t k = 0; k < usages.size(); ++k) {
    // The manual page writes the placeholders in italics and small letters. A synopsis in
    // several forms is held to name the command's options, those of the table.
    if (synopses[k].size() == 1) {
      EXPECT_EQ(Lower(synopses[k].front()), Lower(usages[k])) << "the synopsis of " << names[k];
    } else {
      std::string all;
      for (const std::string& form : synopses[k]) all += form + " ";
      EXPECT_EQ(OptionsNamed(all), options[k]) << "the synopses of " << names[k];
    }
    // The usage line names no option that the table lacks.
    for (const std::string& named : OptionsNamed(usages[k])) {
      EXPECT_TRUE(std::binary_search(options[k].begin(), options[k].end(), named))
          << named << " in the usage line of " << names[k];
    }
  }
}

TEST(ManualPageTest, DescribesTheProgramsOptions) {
  const std::vector<std::string> lines = ManualPageLines();
  std::vector<std::string> described;
  bool inOptions = false;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k].starts_with(".SH")) inOptions = lines[k] == ".SH OPTIONS";
    if (inOptions && lines[k] == ".TP") described.push_back(Lower(Rendered(lines[k + 1])));
  }
  std::vector<std::string> options;
  for (const OptionSpec& o : ProgramOptions()) options.push_back(Lower(OptionLabel(o)));
  EXPECT_EQ(described, options);
}

}  // namespace
}  // namespace qelm::cli
