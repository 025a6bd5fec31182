// GIFT, the plain-text question format of the learning platforms: short-answer questions read
// from it and written to it, in UTF-8.
//
// What is written, one topic after another:
//   $CATEGORY: $course$/<topic name>         ("/" in the name written "//"; cli/exchange.h)
//
//   ::<title>::[plain]<question>{=%100%<answer 1> =%100%<answer 2> ...}
//
// every line ended by LF and every item followed by a blank line. In the title, the question
// and the answers "\" is written "\\" and each of ~ = # { } : is written with a backslash before
// it; in the answers "*" is written "\*" as well, since it is a wildcard there otherwise. Every
// question text is marked "[plain]", as the bank holds plain text: it cannot be taken for HTML,
// a format tag, a comment or the mark of the file. An answer that begins with a format tag is
// written behind a "[plain]" of its own, which readers drop. No control character is written.
//
// What is read: the questions, separated by blank lines, each of them on one line or several:
//   - "//" at the start of a line (after blanks) makes the line a comment, which is dropped;
//   - a "$CATEGORY: <path>" line sends the questions after it to the category that the path
//     names (cli/exchange.h); the rest of its block, if any, is read as a question;
//   - a question is an optional "::title::", an optional format tag ([html], [moodle], [plain],
//     [markdown]), the text and one set of answers in braces. Text after the braces makes a
//     missing-word question: the text is taken with "_____" where the braces stood, and a
//     warning (a problem marked so) names the line of that text ("// ..." there is no comment);
//   - the answers: each marked "=" with an optional weight "%100%", feedback after "#" and
//     general feedback after "####" dropped, a format tag in front of an answer dropped; a
//     single answer may stand without its "=" ("{Paris}"). Answers worth 0% accept nothing and
//     are left out;
//   - escapes are undone (\\ \~ \= \# \{ \} \: and \n, a line break); any other backslash is
//     kept with what follows it; line breaks and the blanks around them become one blank;
//     texts are trimmed; the text of an [html] question is turned into plain text;
//   - not taken, and reported with the line the question starts on: multiple choice ("~"),
//     true/false ({T} {F} {TRUE} {FALSE}), matching ("->"), numerical ({#...}), essay ({}),
//     description (no braces), answers worth other than 100% or 0%, answers with the wildcard
//     "*", questions without text or without an answer, and questions that show an image;
//   - syntax errors, reported with their line and column: a "}" without its "{", a "{" without
//     its "}", a "{" inside the answers, a second set of answers (a blank line missing between
//     two questions?), a title without its closing "::", text before the first "=" of the
//     answers. The question is not taken; the questions around it are.
//   - a byte-order mark at the start is skipped; lines end with LF, CR LF or CR. Input that is not
//     UTF-8 is an error at the first byte that is not, and nothing is taken.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/exchange.h"

namespace qelm::exchange {

ExchangeRead ReadGift(std::string_view utf8);

// --- In pieces ---
// A large file is read in pieces, on several threads. A piece is a run of whole lines that ends
// with a blank line (or at the file's end): since a blank line ends every question, the pieces
// read as the whole file reads, but for what a piece cannot know of those before it, the number
// of its first line and the category in force where it starts. PlaceGiftPiece gives it that.
struct GiftPiece {
  ExchangeRead read;  // its lines counted from 1 at the piece's first line
  long lines = 0;     // how many lines the piece holds
  // Its first questions, read before any "$CATEGORY:" line of its own: their category is the one
  // in force where the piece starts ("" until placed). Questions handed to a taker count too.
  std::size_t inheriting = 0;
  std::optional<std::string> category;  // the category in force at its end, when it sets one
  // The piece is no UTF-8 text: read holds that error alone. Nothing of the file is then taken.
  bool notUtf8 = false;
};

// Where a GIFT file may be cut: the ends of its pieces, each at least pieceSize bytes long but
// the last, which ends where the file ends.
std::vector<std::size_t> GiftPieceEnds(std::string_view utf8, std::size_t pieceSize);

// Reads one piece; atFileStart: it starts the file, so that a byte-order mark is skipped.
// With take, each question is handed to it as it is read rather than kept in read.questions: the
// question handed over is made anew in the same place for the next one, whose texts use its
// memory again, so that a large file costs no memory for each question.
using GiftQuestionTaker = std::function<void(const ExchangeQuestion&)>;
GiftPiece ReadGiftPiece(std::string_view piece, bool atFileStart,
                        const GiftQuestionTaker* take = nullptr);

// What the pieces before give the next one: the lines they hold and the category in force.
struct GiftPieces {
  long lines = 0;
  std::string category;
};
// Takes the next piece, in the file's order, into the whole: its lines numbered on from those
// before it, its first questions given the category in force; before then covers it too.
// Returns what stood before the piece, for the questions handed to a taker, which it cannot
// reach: their lines are to be moved on by its lines, and the first `inheriting` of them given
// its category.
GiftPieces PlaceGiftPiece(GiftPieces& before, GiftPiece& piece);

// Appends the "$CATEGORY:" line of a topic and a blank line. A name that GIFT cannot carry (a
// line break or another control character in it, or text that is not UTF-8) is refused with the
// reason, and nothing is appended.
std::optional<std::string> AppendGiftCategory(std::string& out, std::string_view topicName);

// Appends one short-answer question and a blank line; an empty title is left out. A question
// that GIFT cannot carry is refused with the reason, and nothing is appended: no question text
// (or only blanks), no answer, an empty answer, an answer containing "->" (it would read as a
// matching question), a line break or another control character, text that is not UTF-8.
std::optional<std::string> AppendGiftQuestion(std::string& out, std::string_view title,
                                              std::string_view text,
                                              std::span<const std::string_view> answers);

// The same, byte for byte and refusal for refusal, for a question whose title, text and answers
// are in code page 866 as a topic holds them (cli/exchange_cp866.h), written without their UTF-8
// being made first.
std::optional<std::string> AppendGiftQuestionCp866(std::string& out, std::string_view title,
                                                   std::string_view text,
                                                   std::span<const std::string_view> answers);

}  // namespace qelm::exchange
