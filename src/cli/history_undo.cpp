/*
 * Checks the text of a change number and reads that change's record, turning each failure into a
 * message: the parser hands its text back for the caller to report, while the reader reports its
 * own.
 */
#include "cli/history_undo.h"

#include <cerrno>

#include "toolkit/i18n.h"
#include "toolkit/messages.h"

namespace qelm::cli {

bool ParseChangeNumber(std::string_view text, long long& number, std::string& error) {
  number = 0;
  // Fifteen digits stay within std::stoll's range. Malformed text leaves number at 0, so the one
  // test below refuses it together with a plain "0".
  bool ok = !text.empty() && text.size() <= 15;
  for (const char c : text) ok = ok && c >= '0' && c <= '9';
  if (ok) number = std::stoll(std::string(text));
  if (number <= 0) {
    error = Fill(Tr("a CHANGE is the number of a change ('qelm-edit history' lists them), not "
                    "'{0}'"),
                 {text});
    return false;
  }
  return true;
}

bool ReadChange(long long number, bool headOnly, bank::history::Change& change, Output& err) {
  const int code = bank::history::ReadRecord(number, headOnly, change);
  if (code == 0) return true;
  if (code == ENOENT) {
    Report(err, Fill(Tr("no change {0} in the history ('qelm-edit history' lists the changes it "
                        "keeps)"),
                     {std::to_string(number)}));
  } else {
    ReportFile(err, bank::history::RecordPath(number),
               code == EILSEQ ? std::string(Tr("not a record of the history")) : ErrnoText(code));
  }
  return false;
}

}  // namespace qelm::cli
