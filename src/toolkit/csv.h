// Writing CSV as RFC 4180 has it: fields separated by commas, records ended by CR LF, a field
// that holds a comma, a double quote, a CR or an LF put in double quotes, with its double quotes
// doubled.
#pragma once

#include <string>
#include <string_view>

namespace qelm::toolkit {

inline constexpr std::string_view kCsvRecordEnd = "\r\n";
// The byte-order mark that some spreadsheets need in front of UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A text cell that a spreadsheet would take for a formula (one that begins with "=", "+", "-",
// "@", a TAB or a CR) is guarded, as is the usual practice, by a "'" in front of it, which the
// spreadsheet shows as no part of the text.
inline constexpr char kFormulaGuard = '\'';
constexpr bool StartsLikeFormula(std::string_view text) {
  if (text.empty()) return false;
  const char c = text.front();
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

enum class CsvText : bool { Guarded, Raw };

// Appends one field, quoted when it must be; no separator. Guarded, a field that starts like a
// formula gets the guard in front (inside the quotes); raw, it stays as it is (numbers).
void AppendCsvField(std::string& out, std::string_view text, CsvText mode = CsvText::Raw);

}  // namespace qelm::toolkit
