// export: topics written out as GIFT, Moodle XML, or their own lines as plain text.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bank/topic_directory.h"
#include "bank/topic_format.h"
#include "cli/commands.h"
#include "cli/topics.h"
#include "exchange/exchange_cp866.h"
#include "exchange/foreign_encoding.h"
#include "exchange/gift.h"
#include "exchange/moodle_xml.h"
#include "exchange/text_form.h"
#include "platform/cp866.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"
#include "toolkit/options.h"
#include "toolkit/parallel.h"

namespace qelm::cli {

// The interchange formats this command reads and writes.
using namespace qelm::exchange;

namespace {

enum class Format { Gift, Xml, Text };

// --- Files in pieces ---

// Files are converted in pieces of these sizes, on several threads at once, and written in
// order; a few buffers for the pieces serve over and over. GIFT and XML give several times the
// bytes they take: their smaller pieces keep the buffers in flight small enough to stay in the
// processors' caches.
constexpr std::size_t kTextPieceSize = 256 * 1024;
constexpr std::size_t kExchangePieceSize = 128 * 1024;
// Files opened at once: the pieces of this many files are in the work at the same time.
constexpr std::size_t kFilesAtOnce = 64;

struct Piece {
  std::size_t file = 0;  // index into the files of the batch
  std::uint64_t offset = 0;
  std::size_t size = 0;
  bool last = false;  // the file's last piece (the size the file had when opened)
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

// The pieces of a batch of files, opened together.
struct Batch {
  std::vector<platform::ReadOnlyFile> files;
  std::vector<int> openErrors;
  std::vector<Piece> pieces;
};

void OpenBatch(const std::vector<std::string>& paths, std::size_t first, std::size_t count,
               std::size_t pieceSize, Batch& batch) {
  batch.files = std::vector<platform::ReadOnlyFile>(count);
  batch.openErrors.assign(count, 0);
  batch.pieces.clear();
  for (std::size_t f = 0; f < count; ++f) {
    batch.openErrors[f] = platform::OpenReadOnly(paths[first + f], batch.files[f]);
    const std::uint64_t size = batch.openErrors[f] == 0 ? batch.files[f].size : 0;
    std::uint64_t offset = 0;
    do {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, size - offset));
      batch.pieces.push_back(Piece{f, offset, n, offset + n == size});
      offset += n;
    } while (offset < size);
  }
}

// --- The text form ---

struct Converted {
  std::string text;    // the text form of the piece
  bool ended = false;  // the file's text ends in it: at a byte 26, or at the file's end
  int error = 0;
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
  Batch batch;
  for (std::size_t first = 0; first < paths.size(); first += kFilesAtOnce) {
    const std::size_t count = std::min(kFilesAtOnce, paths.size() - first);
    OpenBatch(paths, first, count, kTextPieceSize, batch);
    std::vector<bool> done(count, false);  // the file is written out, or has failed
    RunInOrder<Converted>(
        batch.pieces.size(),
        [&](std::size_t k) {
          const Piece& piece = batch.pieces[k];
          if (batch.openErrors[piece.file] != 0) return Converted{};
          return ConvertPiece(batch.files[piece.file], piece, pool);
        },
        [&](std::size_t k, Converted& result) {
          const std::size_t f = batch.pieces[k].file;
          const int error = batch.openErrors[f] != 0 ? batch.openErrors[f] : result.error;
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

// --- GIFT and Moodle XML ---
//
// A topic's records are found by position: its marker lines are lines 2, 5, 8... A first pass
// over the pieces counts their line ends, so that each piece knows the number of the line it
// starts in; then each piece gives the records whose marker line starts in it, reading on past
// its end for their other lines. The pieces are converted on several threads and written in
// order.

// What the first pass finds in a piece.
struct Counted {
  std::uint64_t lineEnds = 0;   // CRs in its readable bytes
  std::uint64_t lineFeeds = 0;  // LFs there, for the editor's line numbers
  std::uint64_t mark = 0;       // the offset of its first byte 26, when it has one
  bool hasMark = false;
  int error = 0;
};

Counted CountPiece(const platform::ReadOnlyFile& file, const Piece& piece) {
  thread_local std::string bytes;
  Counted result;
  result.error = platform::ReadFilePart(file, piece.offset, piece.size, bytes);
  const std::string_view readable = text::ReadableText(bytes);
  if (readable.size() < bytes.size()) {
    result.hasMark = true;
    result.mark = piece.offset + readable.size();
  }
  const text::LineEndCounts ends = text::CountLineEnds(readable);
  result.lineEnds = ends.crs;
  result.lineFeeds = ends.lfs;
  return result;
}

// What the second pass needs of a file and of each of its pieces.
struct TopicFile {
  int error = 0;
  std::string notTaken;  // why the whole file is left out
  std::uint64_t readableEnd = 0;
  std::string name;      // the topic name in code page 866
  std::string category;  // the format's category of the topic
};
struct PieceStart {
  std::uint64_t lineEnds = 0;  // before the piece, in its file
  std::uint64_t lineFeeds = 0;
};

struct LeftOut {
  std::size_t line = 0;  // the record's marker line, as an editor counts lines
  std::string reason;
};

struct ConvertedRecords {
  std::string text;
  std::vector<LeftOut> leftOut;
  int error = 0;
};

// The bytes of a file from a place on, read further as they are needed, up to the end of its
// readable text. The buffer keeps its size from piece to piece; `have` bytes of it are read.
struct ReadOn {
  const platform::ReadOnlyFile& file;
  std::string& bytes;
  std::uint64_t base;   // the file offset of bytes[0]
  std::uint64_t limit;  // the end of the readable text
  std::size_t have = 0;
  int error = 0;

  // Reads on, at least `atLeast` bytes (as many as there are already, when that is more); false
  // at the end of the readable text (or of the file, cut meanwhile).
  bool ReadMore(std::size_t atLeast = 64 * 1024) {
    const std::uint64_t at = base + have;
    if (at >= limit || error != 0) return false;
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(have, atLeast), limit - at));
    if (bytes.size() < have + n) bytes.resize(have + n);
    std::size_t got = 0;
    error = platform::ReadFilePartInto(file, at, bytes.data() + have, n, got);
    if (error != 0 || got == 0) {
      limit = at;
      return false;
    }
    have += got;
    return true;
  }

  // The readable bytes read so far.
  std::string_view Text() const {
    return {bytes.data(), static_cast<std::size_t>(
                              std::min<std::uint64_t>(have, limit > base ? limit - base : 0))};
  }

  // The line that starts at index i: its text [i, end) and where the next one starts; false when
  // no line starts at i (the readable text ends there).
  bool Line(std::size_t i, std::size_t& end, std::size_t& next) {
    for (;;) {
      const std::string_view text = Text();
      if (i >= text.size()) {
        if (!ReadMore()) return false;
        continue;
      }
      // The first control byte is nearly always the line's CR.
      end = text::FindControlByte(text, i);
      if (end < text.size() && text[end] != '\r') end = text::LineTextEnd(text, end);
      // The byte behind a CR must be there too, to tell a CR LF from a CR alone.
      if (end + 1 >= text.size() && base + text.size() < limit && ReadMore()) continue;
      if (end == text.size()) {
        next = end;  // the readable text ends in the line
      } else {
        next = end + (end + 1 < text.size() && text::EndsAfterCr(text[end + 1]) ? 2 : 1);
      }
      return true;
    }
  }
};

ConvertedRecords ConvertRecords(const platform::ReadOnlyFile& file, const Piece& piece,
                                const TopicFile& topic, const PieceStart& start, Format format,
                                BufferPool& pool) {
  thread_local std::string bytes;
  ConvertedRecords result;
  result.text = pool.Take();
  if (piece.offset == 0) result.text += topic.category;
  const std::uint64_t pieceEnd = std::min(piece.offset + piece.size, topic.readableEnd);
  if (piece.offset >= pieceEnd) return result;

  // The two bytes before the piece tell whether a line starts with it.
  const std::uint64_t before = std::min<std::uint64_t>(piece.offset, 2);
  ReadOn in{file, bytes, piece.offset - before, topic.readableEnd};
  const auto at = [&](std::uint64_t offset) { return static_cast<std::size_t>(offset - in.base); };
  // The piece and a little more, for the lines of its last record.
  if (!in.ReadMore(static_cast<std::size_t>(pieceEnd - in.base) + 4096)) {
    result.error = in.error;
    return result;
  }
  // The first line that starts in the piece, and its number (counted from 0: the header line).
  std::size_t i = at(piece.offset);
  std::uint64_t line = start.lineEnds;
  if (piece.offset > 0) {
    const bool afterCr = bytes[i - 1] == '\r';
    const bool afterCrLf = before == 2 && bytes[i - 2] == '\r' && bytes[i - 1] == '\n';
    if (afterCr) {
      if (i < in.Text().size() && text::EndsAfterCr(bytes[i])) ++i;
    } else if (!afterCrLf) {
      std::size_t end = 0, next = 0;
      if (!in.Line(i, end, next)) return result;
      if (next == end) return result;  // the readable text ends in this line
      i = next;
      ++line;
    }
  }

  const std::string_view formatName = format == Format::Gift ? "GIFT" : "XML";
  std::string title = topic.name + ' ';
  const std::size_t titleStem = title.size();
  std::vector<std::string_view> accepted;  // kept from record to record, with its memory
  std::size_t feedsCounted = at(piece.offset);
  std::uint64_t feeds = start.lineFeeds;
  while (in.base + i < pieceEnd) {
    std::size_t end = 0, next = 0;
    if (!in.Line(i, end, next)) break;
    if (line == 0 || (line - 1) % bank::kLinesPerRecord != 0) {  // not a marker line
      i = next;
      ++line;
      continue;
    }
    // A record: the marker line, the question and the answers line.
    std::size_t lineStarts[3] = {i, 0, 0}, lineEnds[3] = {end, 0, 0};
    std::size_t lines = 1;
    for (std::size_t j = next; lines < 3 && next != lineEnds[lines - 1]; ++lines) {
      if (!in.Line(j, end, next)) break;
      lineStarts[lines] = j;
      lineEnds[lines] = end;
      j = next;
    }
    const std::size_t record = static_cast<std::size_t>((line - 1) / bank::kLinesPerRecord) + 1;
    auto leaveOut = [&](std::string reason) {
      feeds += static_cast<std::uint64_t>(
          std::count(bytes.begin() + static_cast<std::ptrdiff_t>(feedsCounted),
                     bytes.begin() + static_cast<std::ptrdiff_t>(lineStarts[0]), '\n'));
      feedsCounted = lineStarts[0];
      result.leftOut.push_back({static_cast<std::size_t>(feeds + 1), std::move(reason)});
    };
    if (lines < 3) {
      leaveOut(Tr("not exported: the record is cut short at the end of the file"));
    } else {
      const std::string_view text = in.Text();
      title.resize(titleStem);
      title += std::to_string(record);
      // The texts are written from the code page as they stand, converted on the way.
      const std::string_view questionText = text.substr(lineStarts[1], lineEnds[1] - lineStarts[1]);
      bank::AcceptedAnswers(text.substr(lineStarts[2], lineEnds[2] - lineStarts[2]), accepted);
      const std::optional<std::string> reason =
          format == Format::Gift
              ? AppendGiftQuestionCp866(result.text, title, questionText, accepted)
              : AppendMoodleXmlQuestionCp866(result.text, title, questionText, accepted);
      if (reason) leaveOut(Fill(Tr("not exported to {0}: {1}"), {formatName, *reason}));
    }
    if (lines < 3 || next == lineEnds[2]) break;  // the readable text ends in the record
    i = next;
    line += bank::kLinesPerRecord;
  }
  result.error = in.error;
  return result;
}

// Writes the topics in GIFT or Moodle XML; what a format cannot carry is named on err.
int ExportExchangeFormat(const std::vector<std::string>& paths, Format format, Output& out,
                         Output& err) {
  int status = kSuccess;
  auto problem = [&status](int s) { status = std::max(status, s); };
  std::string edge;
  if (format == Format::Xml) {
    AppendMoodleXmlStart(edge);
    out << edge;
  }
  BufferPool pool;
  Batch batch;
  for (std::size_t first = 0; first < paths.size(); first += kFilesAtOnce) {
    const std::size_t count = std::min(kFilesAtOnce, paths.size() - first);
    OpenBatch(paths, first, count, kExchangePieceSize, batch);

    // The first pass: the line ends before each piece, and the end of each file's readable text.
    std::vector<Counted> counted(batch.pieces.size());
    RunEach(batch.pieces.size(), [&](std::size_t k) {
      const Piece& piece = batch.pieces[k];
      if (batch.openErrors[piece.file] == 0)
        counted[k] = CountPiece(batch.files[piece.file], piece);
    });
    std::vector<TopicFile> topics(count);
    std::vector<PieceStart> starts(batch.pieces.size());
    std::vector<bool> marked(count, false);
    for (std::size_t f = 0; f < count; ++f) {
      topics[f].error = batch.openErrors[f];
      topics[f].readableEnd = batch.files[f].size;
    }
    PieceStart running;
    for (std::size_t k = 0; k < batch.pieces.size(); ++k) {
      const std::size_t f = batch.pieces[k].file;
      if (batch.pieces[k].offset == 0) running = PieceStart{};
      starts[k] = running;
      if (marked[f]) continue;
      running.lineEnds += counted[k].lineEnds;
      running.lineFeeds += counted[k].lineFeeds;
      if (topics[f].error == 0) topics[f].error = counted[k].error;
      if (counted[k].hasMark) {
        marked[f] = true;
        topics[f].readableEnd = counted[k].mark;
      }
    }
    // Each file's header line: a topic, its name, and whether the format can carry it.
    std::string header, sample;
    for (std::size_t f = 0; f < count; ++f) {
      TopicFile& topic = topics[f];
      if (topic.error != 0) continue;
      header.clear();
      ReadOn in{batch.files[f], header, 0, topic.readableEnd};
      std::size_t end = 0, next = 0;
      const bool any = in.Line(0, end, next);
      if (in.error != 0) {
        topic.error = in.error;
        continue;
      }
      const std::optional<std::string_view> name =
          bank::TopicNameOf(any ? std::string_view(header).substr(0, end) : std::string_view());
      if (!name) {
        topic.notTaken = Tr("not exported: not a topic (its first line is not a header line)");
        continue;
      }
      // A topic saved in another encoding would give its garbage to the pupils.
      const int sampleError =
          platform::ReadFilePart(batch.files[f], 0,
                                 static_cast<std::size_t>(std::min<std::uint64_t>(
                                     batch.files[f].size, exchange::kEncodingSample + 1)),
                                 sample);
      if (sampleError != 0) {
        topic.error = sampleError;
        continue;
      }
      if (const TopicEncoding encoding = GuessEncoding(sample); encoding != TopicEncoding::Cp866) {
        topic.notTaken = Fill(Tr("not exported: the file is in {0}, not in code page 866 "
                                 "('qelm-edit convert {1}' converts it)"),
                              {EncodingName(encoding), QuotedFileName(paths[first + f])});
        continue;
      }
      std::string buffer;
      topic.name = *name;
      const std::string utf8Name(ExchangeTextIn(buffer, *name));
      const std::optional<std::string> refused =
          format == Format::Gift ? AppendGiftCategory(topic.category, utf8Name)
                                 : AppendMoodleXmlCategory(topic.category, utf8Name);
      if (refused) {
        topic.notTaken = Fill(Tr("not exported to {0}: {1}"),
                              {format == Format::Gift ? "GIFT" : "XML", *refused});
      }
    }

    // The second pass: the records of each piece, written in order.
    std::vector<bool> named(count, false);
    RunInOrder<ConvertedRecords>(
        batch.pieces.size(),
        [&](std::size_t k) {
          const Piece& piece = batch.pieces[k];
          const TopicFile& topic = topics[piece.file];
          if (topic.error != 0 || !topic.notTaken.empty()) return ConvertedRecords{};
          return ConvertRecords(batch.files[piece.file], piece, topic, starts[k], format, pool);
        },
        [&](std::size_t k, ConvertedRecords& result) {
          const std::size_t f = batch.pieces[k].file;
          TopicFile& topic = topics[f];
          if (topic.error == 0 && result.error != 0) topic.error = result.error;
          if (topic.error != 0 || !topic.notTaken.empty()) {
            if (!named[f]) {
              if (topic.error != 0) {
                ReportFile(err, paths[first + f], ErrnoText(topic.error));
                problem(kFailure);
              } else {
                ReportFile(err, paths[first + f], topic.notTaken);
                problem(kProblems);
              }
              named[f] = true;
            }
          } else {
            out << result.text;
            for (const LeftOut& left : result.leftOut) {
              ReportLine(err, paths[first + f], static_cast<long long>(left.line), 0,
                         Severity::Error, left.reason);
              problem(kProblems);
            }
          }
          pool.Give(std::move(result.text));
        });
  }
  if (format == Format::Xml) {
    edge.clear();
    AppendMoodleXmlEnd(edge);
    out << edge;
  }
  return status;
}

}  // namespace

int ExportCommand(const Arguments& options, Output& out, Output& err) {
  const std::string formatName = options.Value("format", "gift");
  const Format format = formatName == "text"  ? Format::Text
                        : formatName == "xml" ? Format::Xml
                                              : Format::Gift;

  // The topic directory is read when it is needed: for the numbered topics, a number or a name.
  std::vector<bank::CatalogueEntry> entries;
  std::vector<std::string> paths;
  if (const int status = ResolveTopicPaths("export", options.operands, options.operands.empty(),
                                           entries, paths, err)) {
    return status;
  }
  if (options.operands.empty() && paths.empty()) {
    ReportFile(err, bank::kTopicDirectory, Tr("no topics to export"));
  }
  return format == Format::Text ? ExportText(paths, out, err)
                                : ExportExchangeFormat(paths, format, out, err);
}

}  // namespace qelm::cli
