#include "toolkit/csv.h"

namespace qelm::toolkit {

void AppendCsvField(std::string& out, std::string_view text, CsvText mode) {
  bool special = false;  // looked at byte by byte without a branch, which compilers vectorise
  for (const char c : text) special |= (c == ',') | (c == '"') | (c == '\r') | (c == '\n');
  const bool guard = mode == CsvText::Guarded && StartsLikeFormula(text);
  if (!special) {
    if (guard) out += kFormulaGuard;
    out += text;
    return;
  }
  out += '"';
  if (guard) out += kFormulaGuard;
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace qelm::toolkit
