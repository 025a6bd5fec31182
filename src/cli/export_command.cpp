// export: topics written out as GIFT, Moodle XML, or their own lines as plain text.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bank/topic_directory.h"
#include "bank/topic_format.h"
#include "cli/commands.h"
#include "cli/gift.h"
#include "cli/messages.h"
#include "cli/moodle_xml.h"
#include "cli/options.h"
#include "cli/parallel.h"
#include "cli/text_form.h"
#include "cli/topics.h"
#include "platform/cp866.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"

namespace qelm::cli {

namespace {

enum class Format { Gift, Xml, Text };

// --- The text form, a piece of a file at a time ---

// A large file is converted in pieces of this size, on several threads at once, and written in
// order; a few buffers of this size serve over and over.
constexpr std::size_t kPieceSize = 256 * 1024;
// Files opened at once: the pieces of this many files are in the work at the same time.
constexpr std::size_t kFilesAtOnce = 64;

struct Piece {
  std::size_t file = 0;  // index into the files of the batch
  std::uint64_t offset = 0;
  std::size_t size = 0;
  bool last = false;  // the file's last piece (the size the file had when opened)
};

struct Converted {
  std::string text;    // the text form of the piece
  bool ended = false;  // the file's text ends in it: at a byte 26, or at the file's end
  int error = 0;
};

// Buffers that go from piece to piece, so that their memory is not fresh each time.
struct BufferPool {
  std::mutex mutex;
  std::vector<std::string> free;

  std::string Take() {
    std::lock_guard lock(mutex);
    if (free.empty()) return {};
    std::string buffer = std::move(free.back());
    free.pop_back();
    buffer.clear();
    return buffer;
  }
  void Give(std::string&& buffer) {
    std::lock_guard lock(mutex);
    free.push_back(std::move(buffer));
  }
};

Converted ConvertPiece(const platform::ReadOnlyFile& file, const Piece& piece, BufferPool& pool) {
  thread_local std::string bytes;
  Converted result;
  // The two bytes before the piece tell how its first byte stands to the line before.
  const std::uint64_t before = std::min<std::uint64_t>(piece.offset, 2);
  result.error = platform::ReadFilePart(file, piece.offset - before, piece.size + before, bytes);
  if (result.error != 0) return result;
  result.text = pool.Take();
  std::string_view readable = text::ReadableText(bytes);
  result.ended = piece.last || readable.size() < bytes.size() ||
                 bytes.size() < piece.size + before;  // a byte 26, or a file cut meanwhile
  TextFormState state;
  std::string ignored;
  AppendTextFormPiece(ignored, state,
                      readable.substr(0, std::min<std::size_t>(before, readable.size())));
  readable.remove_prefix(std::min<std::size_t>(before, readable.size()));
  AppendTextFormPiece(result.text, state, readable);
  if (result.ended) FinishTextForm(result.text, state);
  return result;
}

// Writes the text form of the files in order; a file that cannot be read is named on err.
int ExportText(const std::vector<std::string>& paths, Output& out, Output& err) {
  int status = kSuccess;
  BufferPool pool;
  for (std::size_t first = 0; first < paths.size(); first += kFilesAtOnce) {
    const std::size_t count = std::min(kFilesAtOnce, paths.size() - first);
    std::vector<platform::ReadOnlyFile> files(count);
    std::vector<int> openErrors(count);
    std::vector<Piece> pieces;
    for (std::size_t f = 0; f < count; ++f) {
      openErrors[f] = platform::OpenReadOnly(paths[first + f], files[f]);
      const std::uint64_t size = openErrors[f] == 0 ? files[f].size : 0;
      std::uint64_t offset = 0;
      do {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, size - offset));
        pieces.push_back(Piece{f, offset, n, offset + n == size});
        offset += n;
      } while (offset < size);
    }
    std::vector<bool> done(count, false);  // the file is written out, or has failed
    RunInOrder<Converted>(
        pieces.size(),
        [&](std::size_t k) {
          const Piece& piece = pieces[k];
          if (openErrors[piece.file] != 0) return Converted{};
          return ConvertPiece(files[piece.file], piece, pool);
        },
        [&](std::size_t k, Converted& result) {
          const std::size_t f = pieces[k].file;
          const int error = openErrors[f] != 0 ? openErrors[f] : result.error;
          if (!done[f] && error != 0) {
            ReportFile(err, paths[first + f], ErrnoText(error));
            status = kFailure;
            done[f] = true;
          }
          if (!done[f]) {
            out << result.text;
            done[f] = result.ended;
          }
          pool.Give(std::move(result.text));
        });
  }
  return status;
}

// --- GIFT and Moodle XML, a topic at a time ---

// A topic's text for the interchange formats, in UTF-8: every byte as the code page gives it, and
// a control byte as the control character itself, so that a format that cannot carry it refuses
// it (XML has none but the tab; a byte 10 would be a line break).
void AppendExchangeText(std::string& out, std::string_view cp866Text) {
  for (const char ch : cp866Text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) {
      out += ch;
    } else {
      const cp866::Utf8Glyph& g = cp866::kUtf8Glyphs[b];
      out.append(g.bytes, g.size);
    }
  }
}

struct LeftOut {
  std::size_t line = 0;  // the record's marker line, as an editor counts lines
  std::string reason;
};

struct ExportedTopic {
  int error = 0;                 // the file could not be read
  std::string notTaken;          // why the whole topic is left out
  std::string text;              // what goes to standard output
  std::vector<LeftOut> leftOut;  // the records left out
};

ExportedTopic ExportExchange(const std::string& path, Format format) {
  thread_local std::string bytes;
  ExportedTopic result;
  result.error = platform::ReadWholeFile(path, bytes);
  if (result.error != 0) return result;
  const std::string_view readable = text::ReadableText(bytes);
  const bank::TopicText topic = bank::ReadTopicText(readable);
  const std::optional<std::string_view> name = bank::TopicNameOf(topic.header);
  if (!name) {
    result.notTaken = "not exported: no topic (its first line is no header line)";
    return result;
  }
  std::string topicName;
  AppendExchangeText(topicName, *name);
  const std::optional<std::string> refused = format == Format::Gift
                                                 ? AppendGiftCategory(result.text, topicName)
                                                 : AppendMoodleXmlCategory(result.text, topicName);
  if (refused) {
    result.notTaken =
        "not exported to " + std::string(format == Format::Gift ? "GIFT" : "XML") + ": " + *refused;
    return result;
  }
  const std::string_view formatName = format == Format::Gift ? "GIFT" : "XML";
  std::string question, title;
  std::vector<std::string> answers;
  std::vector<std::string_view> answerViews;
  // The editor's line of each record, counted on from the one before.
  std::size_t counted = 0, line = 1;
  for (std::size_t k = 0; k < topic.records.size(); ++k) {
    const bank::TopicRecord& record = topic.records[k];
    const auto at = static_cast<std::size_t>(record.marker.data() - readable.data());
    line += static_cast<std::size_t>(
        std::count(readable.begin() + static_cast<std::ptrdiff_t>(counted),
                   readable.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    counted = at;
    if (record.lines < bank::kLinesPerRecord) {
      result.leftOut.push_back(
          {line, "not exported: the record is cut short at the end of the file"});
      continue;
    }
    title = topicName + " " + std::to_string(k + 1);
    question.clear();
    AppendExchangeText(question, record.question);
    answers.clear();
    for (const std::string_view answer : bank::AcceptedAnswers(record.answers)) {
      AppendExchangeText(answers.emplace_back(), answer);
    }
    answerViews.assign(answers.begin(), answers.end());
    const std::optional<std::string> reason =
        format == Format::Gift ? AppendGiftQuestion(result.text, title, question, answerViews)
                               : AppendMoodleXmlQuestion(result.text, title, question, answerViews);
    if (reason)
      result.leftOut.push_back(
          {line, "not exported to " + std::string(formatName) + ": " + *reason});
  }
  return result;
}

// Writes the topics in GIFT or Moodle XML; what a format cannot carry is named on err.
int ExportExchangeFormat(const std::vector<std::string>& paths, Format format, Output& out,
                         Output& err) {
  int status = kSuccess;
  std::string head;
  if (format == Format::Xml) {
    AppendMoodleXmlStart(head);
    out << head;
  }
  RunInOrder<ExportedTopic>(
      paths.size(), [&](std::size_t k) { return ExportExchange(paths[k], format); },
      [&](std::size_t k, ExportedTopic& result) {
        if (result.error != 0) {
          ReportFile(err, paths[k], ErrnoText(result.error));
          status = kFailure;
          return;
        }
        if (!result.notTaken.empty()) {
          ReportFile(err, paths[k], result.notTaken);
          if (status == kSuccess) status = kProblems;
          return;
        }
        out << result.text;
        for (const LeftOut& left : result.leftOut) {
          ReportLine(err, paths[k], static_cast<long long>(left.line), 0, Severity::Error,
                     left.reason);
          if (status == kSuccess) status = kProblems;
        }
      });
  if (format == Format::Xml) {
    std::string tail;
    AppendMoodleXmlEnd(tail);
    out << tail;
  }
  return status;
}

}  // namespace

int ExportCommand(const Arguments& args, Output& out, Output& err) {
  ParsedOptions options;
  std::string error;
  if (!ParseOptions(args, {{"format", true}}, options, error)) {
    return UsageError(err, "export", error);
  }
  const std::string formatName = options.Value("format", "gift");
  if (!CheckChoice("format", formatName, {"gift", "xml", "text"}, error)) {
    return UsageError(err, "export", error);
  }
  const Format format = formatName == "text"  ? Format::Text
                        : formatName == "xml" ? Format::Xml
                                              : Format::Gift;

  // The topic directory is read when it is needed: for the numbered topics, or a number.
  std::vector<bank::CatalogueEntry> entries;
  bool needEntries = options.operands.empty();
  for (const std::string& topic : options.operands)
    needEntries = needEntries || IsTopicNumber(topic);
  if (needEntries) {
    if (const int code = bank::ReadTopicDirectory(entries); code != 0) {
      ReportFile(err, bank::kTopicDirectory, ErrnoText(code));
      return kFailure;
    }
  }
  std::vector<std::string> paths;
  if (options.operands.empty()) {
    for (const bank::CatalogueEntry& entry : entries) {
      if (entry.number > 0) paths.push_back(bank::TopicPath(entry.file));
    }
    if (paths.empty()) ReportFile(err, bank::kTopicDirectory, "no topics to export");
  }
  for (const std::string& argument : options.operands) {
    TopicArgument topic;
    if (!ResolveTopicArgument(argument, entries, topic, error)) {
      return UsageError(err, "export", error);
    }
    paths.push_back(topic.path);
  }
  return format == Format::Text ? ExportText(paths, out, err)
                                : ExportExchangeFormat(paths, format, out, err);
}

}  // namespace qelm::cli
