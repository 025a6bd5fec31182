// The Russian manual page kept in step with the English one: the same commands in the same
// order, each with the same synopsis and naming the same options as often, and the same program
// options.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "support/manual_page.h"

namespace qelm::cli {
namespace {

using test::ManualPageLines;
using test::Rendered;

struct Page {
  std::vector<std::string> lines;
  std::string commands;  // the heading of the commands' section
  std::string options;   // the heading of the program's options
};

// The lines of the section headed .SH heading.
std::vector<std::string> Section(const Page& page, const std::string& heading) {
  std::vector<std::string> lines;
  bool in = false;
  for (const std::string& line : page.lines) {
    if (line.starts_with(".SH")) in = line == ".SH " + heading;
    if (in) lines.push_back(line);
  }
  return lines;
}

// The options a piece of the page names, and how often: each word that begins with \- (or \-\-)
// after a blank or punctuation, as the page writes an option ("\-\-format" is --format,
// "Ctrl\-C" none).
std::map<std::string, int> OptionsNamed(const std::vector<std::string>& lines) {
  std::map<std::string, int> options;
  auto wordByte = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u >= 0x80 || c == '-';
  };
  for (const std::string& raw : lines) {
    std::string text;
    for (std::size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '\\' && k + 1 < raw.size() && raw[k + 1] == '-') ++k;
      text += raw[k];
    }
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] != '-' || (k > 0 && wordByte(text[k - 1]))) continue;
      std::size_t end = k + (k + 1 < text.size() && text[k + 1] == '-' ? 2 : 1);
      if (end >= text.size() || !std::isalpha(static_cast<unsigned char>(text[end]))) continue;
      while (end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
        ++end;
      }
      ++options[text.substr(k, end - k)];
      k = end;
    }
  }
  return options;
}

struct Command {
  std::string name, synopsis;
  std::map<std::string, int> options;  // each option named, and how often
};

// Each subsection of the commands' section: its name, its synopsis (up to the first .PP) and
// the options it names.
std::vector<Command> Commands(const Page& page) {
  const std::vector<std::string> lines = Section(page, page.commands);
  std::vector<Command> commands;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (!lines[k].starts_with(".SS ")) continue;
    Command command{lines[k].substr(4), "", {}};
    std::size_t end = k + 1;
    for (; end < lines.size() && lines[end] != ".PP"; ++end) {
      command.synopsis += (command.synopsis.empty() ? "" : " ") + Rendered(lines[end]);
    }
    while (end < lines.size() && !lines[end].starts_with(".SS ")) ++end;
    command.options = OptionsNamed(
        {lines.begin() + static_cast<long>(k), lines.begin() + static_cast<long>(end)});
    commands.push_back(command);
    k = end - 1;
  }
  return commands;
}

// The items of the program's options.
std::vector<std::string> ProgramOptions(const Page& page) {
  const std::vector<std::string> lines = Section(page, page.options);
  std::vector<std::string> items;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k] == ".TP") items.push_back(Rendered(lines[k + 1]));
  }
  return items;
}

TEST(ManualPageTranslationTest, RussianPageHasTheEnglishPagesCommandsAndOptions) {
  const Page english{ManualPageLines(QELM_SOURCE_DIR "/doc/qelm-edit.1"), "COMMANDS", "OPTIONS"};
  const Page russian{ManualPageLines(QELM_SOURCE_DIR "/doc/ru/qelm-edit.1"), "КОМАНДЫ",
                     "ПАРАМЕТРЫ"};
  ASSERT_FALSE(english.lines.empty()) << "doc/qelm-edit.1 cannot be read";
  ASSERT_FALSE(russian.lines.empty()) << "doc/ru/qelm-edit.1 cannot be read";

  const std::vector<Command> en = Commands(english), ru = Commands(russian);
  ASSERT_FALSE(en.empty()) << "doc/qelm-edit.1 describes no command";
  std::vector<std::string> enNames, ruNames;
  for (const Command& c : en) enNames.push_back(c.name);
  for (const Command& c : ru) ruNames.push_back(c.name);
  ASSERT_EQ(ruNames, enNames) << "the commands of doc/ru/qelm-edit.1, against doc/qelm-edit.1";
  for (std::size_t k = 0; k < en.size(); ++k) {
    EXPECT_EQ(ru[k].synopsis, en[k].synopsis) << "the synopsis of " << en[k].name;
    EXPECT_EQ(ru[k].options, en[k].options) << "the options that " << en[k].name << " names";
  }
  const std::vector<std::string> enOptions = ProgramOptions(english);
  ASSERT_FALSE(enOptions.empty()) << "doc/qelm-edit.1 has no program options";
  EXPECT_EQ(ProgramOptions(russian), enOptions) << "the program's options";
}

}  // namespace
}  // namespace qelm::cli
