/*
 * Locates the message catalogues relative to the running program and binds gettext's text domain
 * to them, which has to happen before the first look-up that should come out translated.
 */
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
  // readlink cuts a long path silently, so a result that fills the whole buffer counts as unknown.
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string CatalogueFolder() {
  const std::string folder = ProgramFolder();
  if (!folder.empty()) {
    for (const std::string& candidate : {folder + "/locale", folder + "/../share/locale"}) {
      // Looking for the Russian subfolder keeps an unrelated "locale" folder from being chosen.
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

}  // namespace qelm::toolkit
