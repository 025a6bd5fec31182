#include "bank/delete_questions.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "bank/history.h"
#include "bank/scratch_file.h"
#include "bank/topic_files.h"
#include "bank/topic_format.h"
#include "bank/topic_list.h"
#include "bank/write_lock.h"
#include "console/console.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "platform/rewrite.h"
#include "platform/whole_file.h"
#include "widgets/choice_bar.h"

namespace qelm::bank {

using namespace console;

namespace {

using platform::Rewrite;

constexpr auto kLinesPerQuestion = static_cast<std::int64_t>(kLinesPerRecord);
// The header line's characters from the tenth on make the topic's part of the title.
constexpr std::size_t kTitleFrom = 9;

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

// A failed write of the copy stops the program with the failure of the file it wrote.
void StopIfCopyFailed(int err, const LineCopy& copy) {
  if (err != 0) StopIfRewriteFailed(err, copy.failed->failure);
}

// The history's record of the deletion of question p, made before either file is written: what
// the copy read (its bytes and their hash) and gave the rewrite, and the lines it dropped with
// those beside them. Where the copy changed more than the dropped lines (line ends it mended,
// bytes from a byte 26 on), the record keeps the whole old topic instead.
void RecordDeletion(const std::string& topicPath, int p, const LineCopy& copy,
                    const history::Hasher& read, std::int64_t readBytes,
                    const history::Hasher& written, const LineCopy::Captured& captured) {
  history::FileChange f;
  f.path = history::BankPath(topicPath);
  f.topic = true;
  f.before = history::State{true, static_cast<std::uint64_t>(readBytes), read.Finish()};
  f.after = history::State{true, static_cast<std::uint64_t>(copy.rewritten), written.Finish()};
  struct stat st {};
  if (platform::fsys::Stat(topicPath.c_str(), &st) != 0) {
    StopIfRewriteFailed(errno,
                        platform::RewriteFailure{errno, platform::RewriteStep::Resolve, topicPath});
  }
  if (st.st_size == readBytes && copy.copied == readBytes) {
    f.offset = static_cast<std::uint64_t>(copy.resumeAt);
    f.oldBytes = captured.dropped;
  } else {
    std::optional<std::string> old;
    int err = platform::ReadExistingFile(topicPath, old);
    if (err == 0 && !old) err = ENOENT;
    StopIfRewriteFailed(err,
                        platform::RewriteFailure{err, platform::RewriteStep::Resolve, topicPath});
    f.before = history::StateOf(old);
    f.whole = true;
    f.oldBytes = std::move(*old);
  }
  f.at = static_cast<std::uint64_t>(p - 1);
  f.removed.push_back(captured.dropped);
  if (!captured.before.empty()) f.neighbourBefore = captured.before;
  if (!captured.after.empty()) f.neighbourAfter = captured.after;
  history::Summary summary{std::string(history::kSummaryDelete),
                           {std::to_string(p), topicPath,
                            history::SummaryQuestion(history::QuestionOf(captured.dropped))}};
  platform::RewriteFailure failure;
  const int err =
      history::RecordFile(history::kByDeleteScreen, std::move(summary), std::move(f), failure);
  StopIfRewriteFailed(err, failure);
}

// The topic changed since its page was read: the question shown was not deleted. A one-item
// notice below the page's choice bar.
void ShowTopicChanged() {
  constexpr std::string_view kText = " Тема изменена другой программой, вопрос не удален. OK! "_cp;
  SetTextBackground(1);
  SetTextColor(11);
  SetWindow(2, 18, 79, 18);
  ClearWindow();
  widgets::ChoiceBar(widgets::kHorizontal, 2 + (78 - static_cast<int>(kText.size())) / 2, 18,
                     kText);
}

}  // namespace

bool RemoveQuestion(TextFile& topic, std::string_view fileName, int p, const TopicFileState* seen) {
  const std::string topicPath = TopicPath(fileName);
  std::int64_t resumeAt = 0;
  CloseFile(topic);
  {
    const platform::BankLock lock = LockBankForScreens();
    if (seen != nullptr && StateOfTopicFile(fileName) != *seen) {
      // Changed since the page was read: the question at position p may be another one.
      OpenTopicAtRecord(topic, fileName, p - 1);
      return false;
    }
    // A topic that cannot be rewritten (no regular file, several links, one the user may not
    // write) stops the program here, before anything is written.
    Rewrite rewrite;
    StopIfRewriteFailed(platform::BeginRewrite(rewrite, topicPath), rewrite.failure);
    OpenForReading(topic, topicPath);
    // The scratch copy is made anew too, never through whatever stands at its name, and is as
    // private as the topic. When it cannot be made, nothing is written.
    Rewrite scratch;
    StopIfRewriteFailed(BeginScratchFile(scratch, rewrite.mode), scratch.failure);

    const std::int64_t dropFrom = 1 + kLinesPerQuestion * (p - 1);
    LineCopy copy{scratch, &rewrite, dropFrom, dropFrom + kLinesPerQuestion};
    history::Hasher read, written;
    LineCopy::Captured captured;
    const bool recording = history::Recording();
    if (recording) {
      copy.rewriteHash = &written;
      copy.captured = &captured;
    }
    std::int64_t readBytes = 0;
    for (std::string_view block = ReadBlock(topic); !block.empty(); block = ReadBlock(topic)) {
      if (recording) read.Add(block);
      readBytes += static_cast<std::int64_t>(block.size());
      StopIfCopyFailed(CopyLines(copy, block), copy);
    }
    StopIfCopyFailed(FinishLineCopy(copy), copy);
    // A topic too short to hold question p loses no line: neither file is written (the new
    // ones go when their rewrites go out of scope), the scratch copy of the last deletion that
    // removed something stays, and the topic keeps its bytes. It is read to its end already.
    if (!DroppedAnyLine(copy)) return true;
    // The lines before the removed ones are the same in the new topic: where the question
    // that now holds position p starts is known.
    resumeAt = copy.resumeAt;
    CloseFile(topic);
    // Both new files are written in full before either takes its name, and the topic goes
    // first: a topic that cannot be written leaves the scratch copy as it was.
    StopIfRewriteFailed(platform::FinishRewriteContent(scratch), scratch.failure);
    StopIfRewriteFailed(platform::FinishRewriteContent(rewrite), rewrite.failure);
    // The history's record goes first, once nothing but the renames is left to do.
    if (recording) RecordDeletion(topicPath, p, copy, read, readBytes, written, captured);
    StopIfRewriteFailed(platform::CommitRewrite(rewrite), rewrite.failure);
    StopIfRewriteFailed(platform::CommitRewrite(scratch), scratch.failure);
  }

  // On at the question that now holds position p: where skipping the header line and the
  // lines of the p - 1 questions before it would stop.
  OpenForReading(topic, topicPath);
  SetReadPosition(topic, resumeAt);
  return true;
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
    // Each page shows the topic as it is when the page is drawn: a topic that another writer
    // replaced meanwhile is read anew, from the same position on.
    if (!StateOfTopicFile(fileName).SameFile(StateOfOpenFile(topic))) {
      OpenTopicAtRecord(topic, fileName, position - 1);
      if (position > 1 && AtEnd(topic)) break;
    }
    const TopicFileState seen = StateOfOpenFile(topic);
    SkipLine(topic);  // the marker line
    const std::string question = ReadLineText(topic);
    const std::string answers = ReadLineText(topic);
    ShowPage(pageNumber, question, answers);
    switch (widgets::ChoiceBar(widgets::kVertical, 5, 14,
                               " Просмотреть следующий вопрос ; Удалить этот вопрос; Выйти"_cp)) {
      case 1:
        break;
      case 2:
        if (!RemoveQuestion(topic, fileName, position, &seen)) ShowTopicChanged();
        --position;  // the questions behind it moved up one place, or it is shown anew
        break;
      default:
        leave = true;
        break;
    }
  } while (!leave && !AtEnd(topic));
  CloseFile(topic);
}

}  // namespace qelm::bank
