// Writing JSON: strings escaped, so that any text a file holds gives valid JSON.
#pragma once

#include <string>
#include <string_view>

namespace qelm::toolkit {

// Appends utf8 as a JSON string, quotes included. Control characters are escaped; bytes that
// are not valid UTF-8 are written as U+FFFD.
void AppendJsonString(std::string& out, std::string_view utf8);

}  // namespace qelm::toolkit
