// The command line's words in the user's language, through GNU gettext (glibc's libintl): the
// texts are written in English in the code and looked up in the catalogue of the text domain
// "qelm-edit" (po/ru.po, compiled to <locale dir>/ru/LC_MESSAGES/qelm-edit.mo). The language is
// chosen as gettext chooses it: LANGUAGE, LC_ALL, LC_MESSAGES, LANG. Only what a person reads goes
// through here: JSON keys, codes, CSV column names, statuses and the FILE:LINE:COLUMN: form stay
// the same in every language. The screens' own texts never do.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qelm::toolkit {

inline constexpr const char* kTextDomain = "qelm-edit";

// Binds the text domain to its catalogue and the user's message locale: the catalogue beside
// the program in its build folder (<folder of the program>/locale), else the installed one
// (<folder of the program>/../share/locale, else the folder the build was configured to install
// it in). Only the messages' category is taken from the environment, so that nothing else of the
// commands' work (byte classes, numbers) changes with the locale; the texts come in UTF-8,
// whatever the locale's own character set.
void StartMessages();

// The text in the user's language (msgid itself when the catalogue has none).
const char* Tr(const char* msgid);
// The form for n of a text with plural forms: Russian has three (1 вопрос, 2 вопроса,
// 5 вопросов).
const char* TrN(const char* singular, const char* plural, unsigned long n);

// Fills the placeholders {0}, {1}, ... of a translated text, so that a translation may put the
// parts in another order than the English text.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> parts);

}  // namespace qelm::toolkit

// Marks a text for the catalogue where it stands in a table and is translated later, through Tr.
#define N_(text) text
