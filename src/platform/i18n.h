// Texts in the user's language, through GNU gettext (glibc's libintl): the texts are written in
// English in the code and looked up in the catalogue of the text domain "qelm-edit" (po/ru.po).
// Here, at the bottom, so that the command line's every folder (exchange/ as well as toolkit/ and
// cli/) words what reaches its users in their language; the command line binds the domain to its
// catalogue and the user's locale at its start (toolkit/i18n.h). Until then every text is the
// English one; the screens bind it only once they are done, for the line a file-error stop writes
// on standard error (its reason, platform/fsys.h ErrorText). Only what a person reads goes through
// here: JSON keys, codes, CSV column names, statuses and the FILE:LINE:COLUMN: form stay the same
// in every language.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qelm::platform {

inline constexpr const char* kTextDomain = "qelm-edit";

// The text in the user's language (msgid itself when the catalogue has none).
const char* Tr(const char* msgid);
// The form for n of a text with plural forms: Russian has three (1 вопрос, 2 вопроса,
// 5 вопросов).
const char* TrN(const char* singular, const char* plural, unsigned long n);
// The same for a text that another place words otherwise in a translation: told apart by the
// context, a word the catalogue keeps beside it (gettext's msgctxt).
const char* TrNC(const char* context, const char* singular, const char* plural, unsigned long n);

// Fills the placeholders {0}, {1}, ... of a translated text, so that a translation may put the
// parts in another order than the English text.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> parts);

}  // namespace qelm::platform

// Marks a text for the catalogue where it stands in a table and is translated later, through Tr.
#ifndef N_
#define N_(text) text
#endif
