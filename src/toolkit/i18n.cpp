#include "toolkit/i18n.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>

namespace qelm::toolkit {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder that holds the running program, or "" when the system does not say.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string CatalogueFolder() {
  const std::string folder = ProgramFolder();
  if (!folder.empty()) {
    for (const std::string& candidate : {folder + "/locale", folder + "/../share/locale"}) {
      if (IsFolder(candidate + "/ru/LC_MESSAGES")) return candidate;
    }
  }
  return QELM_LOCALE_DIR;
}

}  // namespace

void StartMessages() {
  std::setlocale(LC_MESSAGES, "");
  bindtextdomain(kTextDomain, CatalogueFolder().c_str());
  bind_textdomain_codeset(kTextDomain, "UTF-8");
}

const char* Tr(const char* msgid) {
  return dgettext(kTextDomain, msgid);
}

const char* TrN(const char* singular, const char* plural, unsigned long n) {
  return dngettext(kTextDomain, singular, plural, n);
}

std::string Fill(std::string_view text, std::initializer_list<std::string_view> parts) {
  std::string out;
  out.reserve(text.size() + 32);
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '{' && k + 2 < text.size() && text[k + 2] == '}' && text[k + 1] >= '0' &&
        text[k + 1] <= '9') {
      const std::size_t index = static_cast<std::size_t>(text[k + 1] - '0');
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

}  // namespace qelm::toolkit
