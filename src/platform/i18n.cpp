/*
 * Looks texts up in the gettext catalogue and puts values into the result, which Fill scans once,
 * so braces inside a part stay literal.
 */
#include "platform/i18n.h"

#include <libintl.h>

namespace qelm::platform {

const char* Tr(const char* msgid) {
  return dgettext(kTextDomain, msgid);
}

const char* TrN(const char* singular, const char* plural, unsigned long n) {
  return dngettext(kTextDomain, singular, plural, n);
}

const char* TrNC(const char* context, const char* singular, const char* plural, unsigned long n) {
  // The catalogue's key: the context, the byte 4, the text.
  const std::string key = std::string(context) + '\004' + singular;
  const char* text = dngettext(kTextDomain, key.c_str(), plural, n);
  // Without a translation dngettext hands back its own argument, here the local key: returning it
  // would dangle and show the context.
  if (text == key.c_str()) return n == 1 ? singular : plural;
  return text;
}

std::string Fill(std::string_view text, std::initializer_list<std::string_view> parts) {
  std::string out;
  out.reserve(text.size() + 32);
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '{' && k + 2 < text.size() && text[k + 2] == '}' && text[k + 1] >= '0' &&
        text[k + 1] <= '9') {
      const std::size_t index = static_cast<std::size_t>(text[k + 1] - '0');
      // A number without a part stays as written: {2} with two parts is copied literally.
      if (index < parts.size()) {
        out += *(parts.begin() + index);
        k += 2;
        continue;
      }
    }
    out += text[k];
  }
  return out;
}

}  // namespace qelm::platform
