// Moodle XML, the XML question format of the learning platforms: short-answer questions read
// from it (through expat, loaded when first needed) and written to it, in UTF-8.
//
// What is written:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <quiz>
//     <question type="category"> <category><text>$course$/<topic name></text></category> ...
//       (the path as GIFT writes it, cli/exchange.h)
//     <question type="shortanswer">
//       <name><text>title</text></name>
//       <questiontext format="plain_text"><text>question</text></questiontext>
//       <usecase>0</usecase>
//       <answer fraction="100" format="plain_text"><text>answer</text></answer>   one per answer
//     </question>
//   </quiz>
// with every text in a CDATA section, <text><![CDATA[...]]></text>, as it stands (a "]]>" in it
// ends one section and begins the next: "]]]]><![CDATA[>"), so that every reader is handed the
// text in one piece, the blanks beside & < > " ' too; "*" in the answers written "\*" (a
// wildcard otherwise). No control character is written (the tab neither).
//
// What is read: the category questions (their path names the category of the questions after
// them, cli/exchange.h) and the shortanswer questions: the first <text> of <name>, of
// <questiontext> and of each <answer>; answers of fraction 100 taken, of fraction 0 (or none)
// left out as they accept nothing; usecase whatever it says. A question text of format "html",
// "moodle_auto_format" or none is turned into plain text; "plain_text" and "markdown" are taken
// as they stand. Line breaks and the blanks around them become one blank, and texts are trimmed.
// Not taken, and reported with the line of its <question>: any other type, a partial fraction, an
// answer with the wildcard "*", a question without text or answer, one that shows more than text
// (an <img> or the like in its HTML, a <file> in its question text, "@@PLUGINFILE@@"), and one
// with an element inside a <text> (HTML is to be written escaped or in CDATA).
// A file that is not well-formed XML, whose root is not <quiz>, or that declares entities gives
// one error with its line and column, and nothing of it is taken.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "exchange/exchange.h"

namespace qelm::exchange {

ExchangeRead ReadMoodleXml(std::string_view bytes);

// Whether Moodle XML can be read here: the XML parser's library (libexpat.so.1) is loaded when XML
// is first read, not at the program's start. When it cannot be, why says so, and ReadMoodleXml
// gives that as one error.
bool MoodleXmlReadable(std::string& why);

// The XML declaration and "<quiz>"; and "</quiz>".
void AppendMoodleXmlStart(std::string& out);
void AppendMoodleXmlEnd(std::string& out);

// Appends the category question of a topic. A name that XML cannot carry (a control character,
// a line break, text that is not UTF-8) is refused with the reason, and nothing is appended.
std::optional<std::string> AppendMoodleXmlCategory(std::string& out, std::string_view topicName);

// Appends one shortanswer question. A question that cannot be carried is refused with the
// reason, and nothing is appended: no question text (or only blanks), no answer, an empty
// answer, a control character (cli/exchange.h), a line break, a noncharacter, text that is not
// UTF-8.
std::optional<std::string> AppendMoodleXmlQuestion(std::string& out, std::string_view title,
                                                   std::string_view text,
                                                   std::span<const std::string_view> answers);

// The same, byte for byte and refusal for refusal, for a question whose title, text and answers
// are in code page 866 as a topic holds them (cli/exchange_cp866.h), written without their UTF-8
// being made first.
std::optional<std::string> AppendMoodleXmlQuestionCp866(std::string& out, std::string_view title,
                                                        std::string_view text,
                                                        std::span<const std::string_view> answers);

}  // namespace qelm::exchange
