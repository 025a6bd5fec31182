/*
 * Builds message texts and writes them to an Output: the Report functions put the place in front
 * and the reason behind, and end with a line feed. File names pass through QuotedFileName, which
 * first scans the name and returns it unchanged unless some byte needs escaping.
 * ReportRewriteFailure joins a step and an errno text and hands both to ReportFile.
 */
#include "toolkit/messages.h"

#include "platform/fsys.h"
#include "toolkit/i18n.h"

namespace qelm::toolkit {

namespace {

// In UTF-8 these characters are 0xC2 followed by 0x80 to 0x9F. A 0xC2 that ends the name is not
// one, and the length test keeps the read inside the view.
bool IsC1Control(std::string_view s, std::size_t i) {
  return s[i] == '\xC2' && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(s[i + 1]) < 0xA0;
}

}  // namespace

std::string QuotedFileName(std::string_view name) {
  bool quote = false;
  for (std::size_t i = 0; i < name.size() && !quote; ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    quote = b < 0x20 || b == 0x7F || b == '"' || b == '\\' || IsC1Control(name, i);
  }
  if (!quote) return std::string(name);
  constexpr std::string_view kNamed = "abtnvfr";  // bytes 7 to 13
  std::string out = "\"";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    const bool c1 = IsC1Control(name, i);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b >= 7 && b <= 13) {
      out += '\\';
      // The index stays in range because this branch holds b to 7 to 13: a tab, byte 9, takes
      // kNamed[2], 't'.
      out += kNamed[b - 7];
    } else if (b < 0x20 || b == 0x7F || c1) {
      // Both bytes of a two-byte control are written, so U+009B becomes \302\233. Always giving
      // three digits keeps a digit that follows in the name apart from the escape.
      for (std::size_t k = 0; k < (c1 ? 2u : 1u); ++k) {
        const auto octet = static_cast<unsigned char>(name[i + k]);
        out += '\\';
        out += static_cast<char>('0' + (octet >> 6));
        out += static_cast<char>('0' + ((octet >> 3) & 7));
        out += static_cast<char>('0' + (octet & 7));
      }
      // Steps over the second byte, which would otherwise be written again, raw.
      if (c1) ++i;
    } else {
      out += static_cast<char>(b);
    }
  }
  out += '"';
  return out;
}

void ReportLine(Output& err, std::string_view file, long long line, long long column,
                Severity severity, std::string_view what) {
  err << QuotedFileName(file) << ':' << line;
  if (column > 0) err << ':' << column;
  // TRANSLATORS: the words of FILE:LINE: error: ..., as the compilers' catalogues have them.
  err << ": " << (severity == Severity::Error ? Tr("error") : Tr("warning")) << ": " << what
      << '\n';
}

void ReportFile(Output& err, std::string_view file, std::string_view what) {
  err << kProgramName << ": " << QuotedFileName(file) << ": " << what << '\n';
}

void Report(Output& err, std::string_view what) {
  err << kProgramName << ": " << what << '\n';
}

void ReportRewriteFailure(Output& err, const platform::RewriteFailure& failure) {
  // The steps' texts are marked for the catalogue where platform/rewrite.cpp writes them.
  const std::string_view step = platform::StepText(failure.step);
  ReportFile(err, failure.path,
             Fill(Tr("{0}: {1}"),
                  {step.empty() ? step : Tr(std::string(step).c_str()), ErrnoText(failure.err)}));
}

std::string Questions(std::size_t n) {
  return Fill(TrN("{0} question", "{0} questions", n), {std::to_string(n)});
}

std::string ErrnoText(int err) {
  return platform::fsys::ErrorText(err);
}

}  // namespace qelm::toolkit
