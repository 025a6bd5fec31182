/*
 * Appends text to a buffer as a quoted JSON string, copying valid UTF-8 unchanged and escaping
 * what JSON does not allow bare.
 */
#include "toolkit/json.h"

#include <cstdio>

#include "platform/cp866.h"

namespace qelm::toolkit {

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b >= 0x80) {
      char32_t c = 0;
      const std::size_t len = cp866::DecodeUtf8(utf8, i, c);
      if (len == 0) {
        // An undecodable byte becomes U+FFFD, and only that byte is skipped, so a valid character
        // right after it survives.
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(utf8.substr(i, len));
        i += len;
      }
      continue;
    }
    ++i;
    switch (b) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
          out += escaped;
        } else {
          out += static_cast<char>(b);
        }
    }
  }
  out += '"';
}

}  // namespace qelm::toolkit
