// The command line's words in the user's language: the look-ups of platform/i18n.h (GNU gettext's
// text domain "qelm-edit", compiled from po/ru.po to <locale dir>/ru/LC_MESSAGES/qelm-edit.mo),
// and the start that binds them to the catalogue and the user's message locale. The language is
// chosen as gettext chooses it: LANGUAGE, LC_ALL, LC_MESSAGES, LANG. The screens' own texts never
// go through it.
#pragma once

#include "platform/i18n.h"

namespace qelm::toolkit {

using platform::Fill;
using platform::kTextDomain;
using platform::Tr;
using platform::TrN;

// Binds the text domain to its catalogue and the user's message locale: the catalogue beside
// the program in its build folder (<folder of the program>/locale), else the installed one
// (<folder of the program>/../share/locale, else the folder the build was configured to install
// it in). Only the messages' category is taken from the environment, so that nothing else of the
// commands' work (byte classes, numbers) changes with the locale; the texts come in UTF-8,
// whatever the locale's own character set.
void StartMessages();

}  // namespace qelm::toolkit
