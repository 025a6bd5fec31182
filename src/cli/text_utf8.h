// Code page 866 text as UTF-8 for the commands' output: every byte as its screen glyph, as
// cp866::ToUtf8 gives it, appended through a table of the glyphs' UTF-8 bytes made once while
// compiling, for output of many fields.
#pragma once

#include <string>
#include <string_view>

namespace qelm::cli {

// Appends cp866Text as UTF-8 to out.
void AppendAsUtf8(std::string& out, std::string_view cp866Text);

}  // namespace qelm::cli
