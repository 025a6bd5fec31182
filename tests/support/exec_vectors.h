// The argument and environment vectors of a child program, made before the fork (nothing is
// allocated between fork and exec).
#pragma once

#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace qelm::testing {

// Strings and the null-ended array of pointers to them that execve takes.
class ExecVector {
 public:
  explicit ExecVector(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  ExecVector(const ExecVector&) = delete;
  ExecVector& operator=(const ExecVector&) = delete;

  char** data() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Variables of this process's environment that a child never inherits, because they change
// what the program under test draws: it gets them only from the changes.
inline constexpr const char* kNotInherited[] = {"COLORTERM"};

// This process's environment with the NAME=value entries of changes in place of those of the
// same names, and without the variables of kNotInherited.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const char* name : kNotInherited) replaced = replaced || nameOf(entry) == name;
    for (const std::string& change : changes)
      replaced = replaced || nameOf(change) == nameOf(entry);
    if (!replaced) entries.push_back(entry);
  }
  entries.insert(entries.end(), changes.begin(), changes.end());
  return entries;
}

}  // namespace qelm::testing
