// What the import makes of the questions that GIFT and Moodle XML give (cli/exchange.h): the
// records of a topic file in code page 866, the names of the topics they go to, and what of an
// existing topic stays in front of the records added to it. Pure: UTF-8 and bytes in, code page
// bytes, or the reason something cannot be stored, out; nothing here touches a file.
//
// On the way in, the typographic characters that the code page lacks become their plain forms
// (platform/cp866.h); a character that would give a control byte is refused, since the screens
// cannot type it (and bytes 10, 13 and 26 would break the file's lines).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "exchange/exchange.h"

namespace qelm::exchange {

// The bytes that no imported text may give: the control bytes, 0 to 31 and 127, which the
// screens cannot type (the line ends and the end-of-file byte among them, which would break the
// file's lines). Whether a raw control character or the glyph that shows one ("☺"), it is refused.
inline constexpr char kRefusedBytes[] =
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x7F;";
// The bytes refused in a question and a topic name; an answer refuses ';' as well.
inline constexpr std::string_view kRefusedInTopics(kRefusedBytes, 33);
inline constexpr std::string_view kRefusedInAnswers(kRefusedBytes, 34);

// The answers line as the import writes it, as the add screen writes one: the answers (code page
// 866, none empty) joined by ';', and a single answer followed by ';' and the placeholder of the
// further answers left empty, "Доп. ответы не записаны!".
std::string ImportedAnswersLine(std::span<const std::string_view> answers);

// Appends the record of a question to lines: its marker line, its question and its answers line,
// each followed by CR LF. Returns the reason ("not taken: ...") and appends nothing when a topic
// file cannot hold the question: no text, no answer, an answer containing ';' (the separator of
// the answers), a character that the code page lacks or that would give byte 10, 13 or 26, a
// question or an answers line longer than the 255 characters a reader keeps of a line.
std::optional<std::string> AppendImportedRecord(std::string& lines,
                                                const ExchangeQuestion& question);

// The name of a topic as the import names it from a category or a file name, in code page 866
// (whole: an existing topic is found by it; a new topic gets its first kMaxNewTopicName
// characters, as the add screen cuts a new name). The reason ("not taken: ...") when it cannot
// be stored: empty, a character that the code page lacks or that would give byte 10, 13 or 26.
std::optional<std::string> ImportedTopicName(std::string_view utf8, std::string& name);

// What of an existing topic file stays when records are added behind it: its readable text (a
// byte 26 within its last 128 bytes cut off, as the add screen cuts it), then a CR LF when its
// last line has none, so that the first record starts a line of its own.
struct AppendPoint {
  std::size_t keep = 0;  // the bytes kept, from the file's start
  bool lineEnd = false;  // a CR LF goes behind them first
};
// Returns the reason the records cannot be added to the file's bytes ("no topic (...)"): no
// header line; a byte 26 further from the end (what stands behind it would be lost); a last record
// cut short (the records behind it would be read out of step).
std::optional<std::string> FindAppendPoint(std::string_view bytes, AppendPoint& point);

}  // namespace qelm::exchange
