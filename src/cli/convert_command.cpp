// convert: a topic file saved in another encoding (UTF-8, Windows-1251, KOI8-R) rewritten in the
// bank's code page 866, all or nothing.
#include <string>
#include <vector>

#include "bank/history.h"
#include "bank/topic_directory.h"
#include "bank/topic_format.h"
#include "cli/commands.h"
#include "cli/topics.h"
#include "cli/write_lock.h"
#include "exchange/foreign_encoding.h"
#include "platform/bank_lock.h"
#include "platform/rewrite.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"

namespace qelm::cli {

using exchange::TopicEncoding;

namespace {

// Converts the named topics one at a time while a single bank lock is held. ConvertCommand settles
// the source encoding, takes the lock, resolves the operands to paths and hands each path to
// ConvertTopic. There the bytes are read, converted in memory, checked for a header line and
// recorded in the history, and only then written over the topic. All or nothing holds for each
// topic by itself: topics converted earlier in a run stay converted when a later one fails.
constexpr std::string_view kCommand = "convert";
constexpr std::size_t kProblemsShown = 20;

// Converts one topic file; the status it gives.
int ConvertTopic(const std::string& path, bool given, TopicEncoding from, Output& err) {
  // Begun before the file is read, so that a topic that cannot be rewritten is refused before any
  // conversion work; the returns ahead of the commit leave the topic as it was.
  platform::Rewrite rewrite;
  if (platform::BeginRewrite(rewrite, path) != 0) {
    ReportRewriteFailure(err, rewrite.failure);
    return kFailure;
  }
  std::string bytes;
  if (const int code = platform::ReadWholeFile(path, bytes); code != 0) {
    ReportFile(err, path, ErrnoText(code));
    return kFailure;
  }
  const TopicEncoding guessed = exchange::GuessEncoding(bytes);
  // With --from the guess is ignored, even when it says code page 866.
  if (!given) {
    if (guessed == TopicEncoding::Cp866) {
      ReportFile(err, path,
                 Tr("already in code page 866 as far as its letters tell: nothing converted "
                    "(--from names the encoding it is in)"));
      return kSuccess;
    }
    // The parameter is a copy, so the guess for this topic does not carry over to the next.
    from = guessed;
  }
  std::string converted;
  std::vector<exchange::ConversionProblem> problems;
  if (!exchange::ConvertToCp866(bytes, from, converted, problems)) {
    // With 50 problems, 20 get a line of their own and the message below still counts 50.
    for (std::size_t k = 0; k < problems.size() && k < kProblemsShown; ++k) {
      ReportLine(err, path, static_cast<long long>(problems[k].line),
                 static_cast<long long>(problems[k].column), Severity::Error, problems[k].what);
    }
    ReportFile(
        err, path,
        Fill(TrN("{0} character cannot be converted from {1}: nothing converted",
                 "{0} characters cannot be converted from {1}: nothing converted", problems.size()),
             {std::to_string(problems.size()), EncodingName(from)}));
    return kProblems;
  }
  // This view points into the converted bytes, which must stay unchanged until the records are
  // counted for the last message.
  const std::string_view readable = text::ReadableText(converted);
  if (!bank::TopicNameOf(readable.substr(0, text::LineTextEnd(readable, 0)))) {
    ReportFile(err, path,
               Tr("not a topic (its first line is not a header line): nothing converted"));
    return kProblems;
  }
  {
    // The history records the conversion before it is made.
    platform::RewriteFailure failure;
    if (bank::history::RecordContents(
            bank::history::kByConvert,
            {std::string(bank::history::kSummaryConvert), {path, std::string(EncodingName(from))}},
            path, bytes, converted, true, failure) != 0) {
      ReportRewriteFailure(err, failure);
      ReportFile(err, path, Tr("the change cannot be recorded in the history: nothing converted"));
      return kFailure;
    }
  }
  // The commit runs only after the write has succeeded, so half-written contents do not take the
  // topic's name.
  if (platform::WriteRewrite(rewrite, converted) != 0 || platform::CommitRewrite(rewrite) != 0) {
    ReportRewriteFailure(err, rewrite.failure);
    return kFailure;
  }
  ReportFile(err, path,
             Fill(Tr("converted from {0} to code page 866 ({1})"),
                  {EncodingName(from), Questions(bank::CountRecords(readable))}));
  return kSuccess;
}

}  // namespace

int ConvertCommand(const Arguments& options, Output& /*out*/, Output& err) {
  // Without --from this value is a placeholder that ConvertTopic replaces with its guess.
  TopicEncoding from = TopicEncoding::Utf8;
  const bool given = options.Has("from");  // then one of the names the command table gives
  if (given) exchange::ForeignEncodingOf(options.Value("from"), from);
  if (options.operands.empty()) return UsageError(err, kCommand, Tr("convert needs a TOPIC"));
  // The topics found, read and rewritten under the bank's lock: a topic's number names the
  // topic that the rewrite meets.
  platform::BankLock lock;
  if (!LockForCommand(lock, err)) {
    Report(err, Tr("nothing converted"));
    return kFailure;
  }
  std::vector<bank::CatalogueEntry> entries;
  std::vector<std::string> paths;
  if (const int status =
          ResolveTopicPaths(kCommand, options.operands, false, entries, paths, err)) {
    return status;
  }
  int status = kSuccess;
  // A failed topic does not stop the rest, and the highest status is kept, so a later success
  // cannot hide it.
  for (const std::string& path : paths)
    status = std::max(status, ConvertTopic(path, given, from, err));
  return status;
}

}  // namespace qelm::cli
