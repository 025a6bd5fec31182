// "The same question", defined once for every place that looks for duplicates (check, within a
// topic and across topics; import, which adds no question a topic already holds), and the
// folding of text that it rests on, which search matches by too.
//
// Two records hold the same question when their question texts fold to the same text and their
// answers lines accept the same set of answers, each answer folded (bank::AcceptedAnswers: the
// pieces between ';', without the empty ones and the add screen's placeholder). Folding takes a
// code page 866 text as a Russian teacher reads it:
//   - letters of either case as one, Cyrillic (Ё, Є, Ї and Ў too) and Latin;
//   - ё as е;
//   - runs of blanks (spaces, tabs, the no-break space) as one space.
// Typographic quotation marks and dashes, which the code page lacks, reach a text only through
// cp866::EncodeText, which puts their plain forms in their place; so "«а» — б" from a command's
// argument folds as "\"а\" - б" in a topic does. In a question and in each answer the blanks at
// the ends are dropped too: GIFT and Moodle XML drop them, so that an exported question imported
// again is still the same question.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::bank {

// The byte each code page 866 byte folds to, before runs of blanks are joined; every blank gives
// ' '. Line ends (CR, LF) and the byte 26 stay what they are.
extern const std::array<unsigned char, 256> kFoldedBytes;

// text folded: each byte by kFoldedBytes, each run of blanks as one ' '.
std::string FoldText(std::string_view text);
// The same, appended to out; returns the size of what it appended.
std::size_t AppendFoldedText(std::string& out, std::string_view text);
// FoldText, with the offset in text of the first byte behind each folded byte: the folded bytes
// from i to j (j > i) stand for text's bytes from starts[i] to ends[j - 1]. For marking a match
// of folded text in the text as it stands.
std::string FoldTextMapped(std::string_view text, std::vector<std::size_t>& starts,
                           std::vector<std::size_t>& ends);

// The parts of a record's key as they stand: parts[0] the question folded, then each accepted
// answer folded, in the line's order (an answer as often as it stands), each without blanks at
// its ends. The views point into folded. For a reader that makes a key of its own from them, such
// as a hash; the same question gives the same question part and the same set of answer parts.
void FoldQuestionParts(std::string_view question, std::string_view answersLine, std::string& folded,
                       std::vector<std::string_view>& parts);

// What two records holding the same question have in common, and no two others: the folded
// question, and the set of its folded accepted answers.
std::string QuestionKey(std::string_view question, std::string_view answersLine);
// The same into key, which keeps its capacity (for many records in turn).
void QuestionKey(std::string_view question, std::string_view answersLine, std::string& key);

// Whether two records hold the same question.
bool SameQuestion(std::string_view question1, std::string_view answersLine1,
                  std::string_view question2, std::string_view answersLine2);

}  // namespace qelm::bank
