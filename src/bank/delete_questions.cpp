#include "bank/delete_questions.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bank/topic_files.h"
#include "bank/topic_list.h"
#include "console/console.h"
#include "platform/cp866.h"
#include "platform/rewrite.h"
#include "widgets/choice_bar.h"

namespace qelm::bank {

using namespace console;

namespace {

using platform::Rewrite;

constexpr std::string_view kScratchFile = "Mirzot";
constexpr std::int64_t kLinesPerQuestion = 3;
// The header line's characters from the tenth on make the topic's part of the title.
constexpr std::size_t kTitleFrom = 9;
constexpr mode_t kPermissionBits = 0777;

// A line-by-line copy of a topic, made a block of bytes at a time: the scratch file receives
// every line, the rewrite file every line but those from dropFrom to dropTo - 1 (counted from
// 0, the header line). A line ends at its CR and takes one LF directly behind it; every line
// is written followed by CR LF, so a CR without its LF gains one, and a last line without a
// line end gets one. Runs of bytes that need no change go out as they are.
struct LineCopy {
  Rewrite& scratch;
  Rewrite& rewrite;
  std::int64_t dropFrom;
  std::int64_t dropTo;
  std::int64_t line = 0;       // the line being copied
  bool lineOpen = false;       // some of its text is written, its end is not
  bool afterCr = false;        // its CR is written; an LF that belongs to it may come next
  std::int64_t rewritten = 0;  // bytes given to the rewrite file
  std::int64_t resumeAt = -1;  // where line dropFrom starts in the rewrite file, once known
};

bool Dropped(const LineCopy& c, std::int64_t line) {
  return line >= c.dropFrom && line < c.dropTo;
}

// Bytes of the current line (its line end included).
void Emit(LineCopy& c, std::string_view bytes) {
  if (bytes.empty()) return;
  StopIfRewriteFailed(platform::WriteRewrite(c.scratch, bytes), c.scratch.failure);
  if (!Dropped(c, c.line)) {
    StopIfRewriteFailed(platform::WriteRewrite(c.rewrite, bytes), c.rewrite.failure);
    c.rewritten += static_cast<std::int64_t>(bytes.size());
  }
}

// Every line before the next one has been emitted whole when this is called.
void NextLine(LineCopy& c) {
  ++c.line;
  if (c.line == c.dropFrom) c.resumeAt = c.rewritten;
  c.lineOpen = false;
  c.afterCr = false;
}

void CopyBlock(LineCopy& c, std::string_view block) {
  std::size_t written = 0;  // block[0, written) has gone out
  std::size_t seen = 0;     // block[0, seen) has been looked at
  if (c.afterCr) {
    if (block.front() == '\n') {
      Emit(c, block.substr(0, 1));
      written = seen = 1;
    } else {
      Emit(c, "\n");
    }
    NextLine(c);
  }
  while (seen < block.size()) {
    const void* cr = std::memchr(block.data() + seen, '\r', block.size() - seen);
    if (cr == nullptr) {
      c.lineOpen = true;
      break;
    }
    std::size_t end = static_cast<std::size_t>(static_cast<const char*>(cr) - block.data()) + 1;
    if (end == block.size()) {  // whether an LF follows, the next block tells
      c.afterCr = true;
      break;
    }
    if (block[end] == '\n') {
      ++end;
    } else {
      Emit(c, block.substr(written, end - written));
      written = end;
      Emit(c, "\n");
    }
    // Everything written at once belongs to lines that all go to the rewrite file, or all not.
    if (Dropped(c, c.line) != Dropped(c, c.line + 1)) {
      Emit(c, block.substr(written, end - written));
      written = end;
    }
    NextLine(c);
    seen = end;
  }
  Emit(c, block.substr(written));
}

// The end of the topic's readable text. A topic with no byte at all gives one empty line.
void FinishCopy(LineCopy& c) {
  if (c.afterCr) {
    Emit(c, "\n");
    NextLine(c);
  } else if (c.lineOpen || c.line == 0) {
    Emit(c, "\r\n");
    NextLine(c);
  }
}

void ShowTitle(std::string_view header) {
  SetTextBackground(1);
  SetWindow(2, 2, 79, 3);
  ClearWindow();
  SetTextColor(13);
  WriteText("Вопросы из темы: "_cp);
  if (header.size() > kTitleFrom) WriteText(header.substr(kTitleFrom));
}

void WriteLabel(std::string_view label) {
  SetTextColor(11);
  WriteLine(label);
}

// One question on the page area: its number, the question, the correct answer (the answers
// line up to its first ";") and the further answers (the rest behind that ";").
void ShowPage(int pageNumber, std::string_view question, std::string_view answers) {
  SetWindow(2, 4, 79, 24);
  ClearWindow();
  SetTextColor(11);
  WriteText("Вопрос "_cp);
  WriteNumber(pageNumber);
  WriteLine(":");
  SetTextColor(10);
  WriteLine(question);
  WriteLine();
  const AnswerParts parts = SplitAnswers(answers);
  WriteLabel("Правильный ответ: "_cp);
  SetTextColor(10);
  WriteLine(parts.correct);
  WriteLine();
  WriteLabel("Дополнительные ответы: "_cp);
  SetTextColor(10);
  WriteText(parts.further);
}

}  // namespace

void RemoveQuestion(TextFile& topic, std::string_view fileName, int p) {
  const std::string topicPath = TopicPath(fileName);
  std::int64_t resumeAt = 0;
  CloseFile(topic);
  {
    // A topic that cannot be rewritten (no regular file, several links, one the user may not
    // write) stops the program here, before anything is written.
    Rewrite rewrite;
    StopIfRewriteFailed(platform::BeginRewrite(rewrite, topicPath), rewrite.failure);
    OpenForReading(topic, topicPath);
    // The scratch copy is made anew too, never through whatever stands at its name, and is as
    // private as the topic. When it cannot be made, nothing is written.
    Rewrite scratch;
    StopIfRewriteFailed(
        platform::BeginNewFile(scratch, kScratchFile, rewrite.mode & kPermissionBits,
                               platform::Durability::Unsynced),
        scratch.failure);

    const std::int64_t dropFrom = 1 + kLinesPerQuestion * (p - 1);
    LineCopy copy{scratch, rewrite, dropFrom, dropFrom + kLinesPerQuestion};
    for (std::string_view block = ReadBlock(topic); !block.empty(); block = ReadBlock(topic)) {
      CopyBlock(copy, block);
    }
    FinishCopy(copy);
    // The lines before the removed ones are the same in the new topic: where the question
    // that now holds position p starts is known (the end, when the topic is shorter).
    resumeAt = copy.resumeAt >= 0 ? copy.resumeAt : copy.rewritten;
    CloseFile(topic);
    StopIfRewriteFailed(platform::CommitRewrite(scratch), scratch.failure);
    // The topic file is replaced only by a whole new topic that is on the disk.
    StopIfRewriteFailed(platform::CommitRewrite(rewrite), rewrite.failure);
  }
  // What deletions killed part way left behind.
  platform::RewriteFailure failure;
  StopIfRewriteFailed(platform::RemoveRewriteLeftovers(topicPath, &failure), failure);
  StopIfRewriteFailed(platform::RemoveRewriteLeftovers(kScratchFile, &failure), failure);

  // On at the question that now holds position p: where skipping the header line and the
  // lines of the p - 1 questions before it, or all lines, would stop.
  OpenForReading(topic, topicPath);
  SetReadPosition(topic, resumeAt);
}

void DeleteQuestions() {
  ClearWorkArea();
  if (!LoadTopicCatalogue()) return;
  ShowTopicList();
  const int n = AskTopicNumber();
  const std::string fileName = Catalogue().TopicFiles[static_cast<std::size_t>(n)];

  TextFile topic;
  OpenForReading(topic, TopicPath(fileName));
  ShowTitle(ReadLineText(topic));

  int pageNumber = 0;
  int position = 0;  // of the question on the page, in the topic file as it now stands
  bool leave = false;
  do {
    ++pageNumber;
    ++position;
    SkipLine(topic);  // the marker line
    const std::string question = ReadLineText(topic);
    const std::string answers = ReadLineText(topic);
    ShowPage(pageNumber, question, answers);
    switch (widgets::ChoiceBar(widgets::kVertical, 5, 14,
                               " Просмотреть следующий вопрос ; Удалить этот вопрос; Выйти"_cp)) {
      case 1:
        break;
      case 2:
        RemoveQuestion(topic, fileName, position);
        --position;  // the questions behind it moved up one place
        break;
      default:
        leave = true;
        break;
    }
  } while (!leave && !AtEnd(topic));
  CloseFile(topic);
}

}  // namespace qelm::bank
