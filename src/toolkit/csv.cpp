#include "toolkit/csv.h"

namespace qelm::toolkit {

void AppendCsvField(std::string& out, std::string_view text) {
  bool special = false;  // looked at byte by byte without a branch, which compilers vectorise
  for (const char c : text) special |= (c == ',') | (c == '"') | (c == '\r') | (c == '\n');
  if (!special) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace qelm::toolkit
