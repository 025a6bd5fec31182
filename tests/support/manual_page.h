// A hand-written manual page read as its lines, and a line of font macros as its reader sees it.
#pragma once

#include <string>
#include <vector>

namespace qelm::test {

// The lines of the page at path; none when it cannot be read.
std::vector<std::string> ManualPageLines(const std::string& path);

// A line of font macros as the reader sees it: ".RB [ \-\-format " " table | json ]" is
// "[--format table|json]" (the alternating macros join their arguments, .B and .I put spaces
// between them, \- is a -); other lines are taken as they are.
std::string Rendered(const std::string& line);

}  // namespace qelm::test
