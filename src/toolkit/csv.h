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

// Appends one field, quoted when it must be; no separator.
void AppendCsvField(std::string& out, std::string_view text);

}  // namespace qelm::toolkit
