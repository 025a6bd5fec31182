// export: topics written out as GIFT, Moodle XML, or their own lines as plain text.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bank/topic_directory.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/parallel.h"
#include "cli/text_form.h"
#include "cli/topics.h"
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
  if (format != Format::Text) {
    Report(err, "export: --format " + formatName + " is not built yet");
    return kFailure;
  }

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
  return ExportText(paths, out, err);
}

}  // namespace qelm::cli
