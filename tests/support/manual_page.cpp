/*
 * Reads a page into lines, and turns a line of font macros into plain text by splitting it into
 * arguments at the spaces outside quotes and joining them as the macro asks.
 */
#include "support/manual_page.h"

#include <fstream>

namespace qelm::test {

std::vector<std::string> ManualPageLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Rendered(const std::string& line) {
  std::vector<std::string> args;
  std::string arg;
  bool quoted = false, inArg = false;
  const std::size_t space = line.find(' ');
  const std::string macro = line.substr(0, space);
  for (std::size_t k = space == std::string::npos ? line.size() : space + 1; k < line.size(); ++k) {
    const char c = line[k];
    if (c == '"') {
      quoted = !quoted;
      // Set before any character arrives, so that "" counts as an argument too.
      inArg = true;
    } else if (c == ' ' && !quoted) {
      if (inArg) args.push_back(arg);
      arg.clear();
      inArg = false;
    } else if (c == '\\' && k + 1 < line.size() && line[k + 1] == '-') {
      arg += '-';
      ++k;
      inArg = true;
    } else {
      arg += c;
      inArg = true;
    }
  }
  if (inArg) args.push_back(arg);
  if (macro != ".B" && macro != ".I" && macro.size() != 3) return line;
  std::string text;
  // With arguments a and b, .B gives "a b" and .RB gives "ab"; the test for empty text keeps a
  // space from the front.
  for (const std::string& a : args) text += (text.empty() || macro.size() == 3 ? "" : " ") + a;
  return text;
}

}  // namespace qelm::test
