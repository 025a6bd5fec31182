// Feeds the results journal's readers arbitrary journals: the text reader line by line, the
// record count (through the text files' blocks, and in pieces of every size), the journal taken
// apart whole as the commands take it, and the results viewer's page loop driven through the
// scripted terminal.
//
// Input: a count byte and that many keys for the viewer's pages (at most 31), a padding control
// byte (see PadToBufferBoundary: the bytes behind the date line go to a buffer boundary), then
// the bytes of the journal.
//
// Checked against a model of the reading rules (fuzz_support.h): nothing crashes, hangs or
// stops the program; the reader gives every line's first 255 characters and is at the end
// exactly after the last line; the count is that of the lines that start with the topic prefix,
// whatever blocks or pieces the bytes come in; the whole journal gives the model's date line and
// records of seven lines, their fields and their problems; the viewer shows two records of seven
// lines a page and returns where the model does (after Esc, or Enter on the last page), leaving the
// journal as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bank/parse_integer.h"
#include "console/console.h"
#include "console/stop.h"
#include "console/textfile.h"
#include "fuzz_support.h"
#include "platform/fsys.h"
#include "results/journal.h"
#include "results/journal_format.h"
#include "results/results_viewer.h"
#include "support/fake_terminal.h"

namespace {

using qelm::fuzz::Check;
using qelm::testing::FakeTerminal;

constexpr const char* kJournal = "user/0101.txt";

void CheckReader(const std::vector<std::string>& lines, bool noText) {
  qelm::console::TextFile f;
  qelm::console::OpenForReading(f, kJournal);
  std::size_t k = 0;
  while (!qelm::console::AtEnd(f)) {
    Check(k < lines.size(), "reader: more lines than the file has");
    const std::string text = qelm::console::ReadLineText(f);
    Check(text == std::string_view(lines[k]).substr(0, qelm::console::kMaxLineText),
          "reader: the text of a line");
    ++k;
  }
  Check(k == (noText ? 0 : lines.size()), "reader: at the end too soon");
  qelm::console::CloseFile(f);

  std::size_t records = 0;
  for (const std::string& line : lines) {
    if (line.starts_with(qelm::results::kTopicPrefix)) ++records;
  }
  qelm::console::OpenForReading(f, kJournal);
  Check(qelm::results::CountRecords(f) == static_cast<std::uint16_t>(records), "record count");
  Check(qelm::console::AtEnd(f), "the count reads to the end");
  qelm::console::CloseFile(f);
}

// The count of the pure counter fed the text in pieces of the sizes the control byte picks.
void CheckPieces(std::string_view text, std::size_t records, std::uint8_t control) {
  constexpr std::size_t kSizes[] = {1, 2, 3, 7, 9, 10, 11, 31, 32, 33, 64, 100};
  qelm::results::RecordCounter counter;
  std::size_t k = control;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = kSizes[k++ % std::size(kSizes)];
    counter.Add(text.substr(at, size));
    at += size;
  }
  Check(counter.Count() == records, "record count in pieces");
  Check(qelm::results::CountRecordLines(text) == records, "record count of the whole text");
}

std::string_view Kept(std::string_view line) {
  return line.substr(0, qelm::console::kMaxLineText);
}

// The journal taken apart whole, against the model's lines: line 1 the date, then records of
// seven lines by position, the last one perhaps cut short.
void CheckWhole(std::string_view text, const std::vector<std::string>& lines) {
  using qelm::results::JournalProblem;
  using qelm::results::kRecordLines;
  const qelm::results::JournalText j = qelm::results::ReadJournalText(text);
  Check(j.date == Kept(lines[0]), "the date line");
  const std::size_t recordLines = lines.size() - 1;
  Check(j.records.size() == (recordLines + kRecordLines - 1) / kRecordLines, "record count");
  std::size_t cut = 0, noNumber = 0, noPrefix = 0, lineFeeds = 0, outOfRange = 0, tooMany = 0;
  for (const std::string& line : lines) lineFeeds += line.find('\n') != std::string::npos;
  for (std::size_t r = 0; r < j.records.size(); ++r) {
    const qelm::results::ResultRecord& rec = j.records[r];
    const std::size_t first = 1 + r * kRecordLines;  // index into lines
    const std::size_t held = std::min(kRecordLines, lines.size() - first);
    const auto line = [&](std::size_t k) -> std::string_view {
      return k < held ? std::string_view(lines[first + k]) : std::string_view();
    };
    Check(rec.number == r + 1 && rec.line == first + 1 && rec.lines == held, "record place");
    const std::string_view topicLine = line(0);
    Check(rec.topic == (topicLine.size() > 10 ? Kept(topicLine.substr(10)) : std::string_view()),
          "topic");
    Check(rec.prefixed == topicLine.starts_with(qelm::results::kTopicPrefix), "prefix");
    Check(rec.person == Kept(line(1)) && rec.start == Kept(line(2)) && rec.mark == Kept(line(6)),
          "text fields");
    const qelm::results::Count counts[] = {rec.total, rec.correct, rec.wrong};
    qelm::bank::ParsedInteger n[3];
    bool inRange = true;
    for (std::size_t k = 0; k < 3; ++k) {
      n[k] = qelm::bank::ParseInteger(Kept(line(3 + k)));
      Check(counts[k].isNumber == n[k].ok &&
                counts[k].value == static_cast<std::uint16_t>(n[k].value),
            "count");
      const bool kept = n[k].value >= 0 && n[k].value <= 0xFFFF;
      inRange = inRange && kept;
      if (held == kRecordLines && !n[k].ok) ++noNumber;
      if (held == kRecordLines && !kept) ++outOfRange;
    }
    const bool tooManyAnswers =
        n[0].ok && ((n[1].ok && n[1].value > n[0].value) || (n[2].ok && n[2].value > n[0].value) ||
                    (n[1].ok && n[2].ok && n[1].value + n[2].value > n[0].value));
    if (held == kRecordLines && inRange && tooManyAnswers) ++tooMany;
    Check(qelm::results::CountsCanBeRight(rec) == (inRange && !tooManyAnswers), "counts right");
    if (held < kRecordLines) {
      ++cut;
    } else if (!rec.prefixed) {
      ++noPrefix;
    }
  }
  std::size_t seen[6] = {};
  std::size_t previousLine = 0;
  for (const JournalProblem& p : j.problems) {
    ++seen[static_cast<std::size_t>(p.kind)];
    Check(p.line >= previousLine && p.line >= 1 && p.line <= lines.size(), "problem lines");
    previousLine = p.line;
  }
  Check(seen[static_cast<std::size_t>(JournalProblem::Kind::CutShort)] == cut, "cut records");
  Check(seen[static_cast<std::size_t>(JournalProblem::Kind::NoNumber)] == noNumber, "no numbers");
  Check(seen[static_cast<std::size_t>(JournalProblem::Kind::NoPrefix)] == noPrefix, "no prefix");
  Check(seen[static_cast<std::size_t>(JournalProblem::Kind::LoneLineFeed)] == lineFeeds,
        "lone line feeds");
  Check(seen[static_cast<std::size_t>(JournalProblem::Kind::OutOfRange)] == outOfRange,
        "counts out of range");
  Check(seen[static_cast<std::size_t>(JournalProblem::Kind::TooMany)] == tooMany,
        "too many answers");
}

enum class End { Returned, WaitingForInput };

End ModelViewer(std::size_t lines, std::string_view keys) {
  std::size_t read = 1;  // the date line
  std::size_t next = 0;
  for (;;) {
    for (int slot = 0; slot < 2 && read < lines; ++slot) {
      read = std::min(read + qelm::results::kRecordLines, lines);
    }
    // The bar's one item: Enter takes it, Esc leaves, every other key is looked at and dropped.
    bool esc = false;
    for (;;) {
      if (next == keys.size()) return End::WaitingForInput;
      const auto key = static_cast<std::uint8_t>(keys[next++]);
      if (key == 27 || key == 13) {
        esc = key == 27;
        break;
      }
    }
    if (read >= lines || esc) return End::Returned;
  }
}

void CheckViewer(std::size_t lines, std::string_view keys, const std::string& bytes) {
  FakeTerminal term;
  term.Type("01.01").Enter();
  for (const char key : keys) term.Key(static_cast<std::uint8_t>(key));
  const End expected = ModelViewer(lines, keys);

  qelm::console::StartConsole(term);
  End end = End::Returned;
  try {
    if (!qelm::testing::RunScript([] { qelm::results::ViewQuizResults(); })) {
      end = End::WaitingForInput;
    }
  } catch (const qelm::console::ProgramStop&) {
    Check(false, "the program stopped");
  }
  qelm::console::StopConsole();
  Check(qelm::console::IoResult() == 0, "a file error was left recorded");
  Check(end == expected, "viewer: where the page loop ended");
  Check(qelm::fuzz::ReadFileBytes(kJournal) == bytes, "the viewer changed the journal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qelm::fuzz::InputReader in{std::string_view(reinterpret_cast<const char*>(data), size)};
  const std::string_view keys = in.Take(in.Byte() % 32u);
  const std::uint8_t padding = in.Byte();
  std::string bytes(in.rest);
  const std::size_t dateEnd = bytes.find('\r');
  bytes = qelm::fuzz::PadToBufferBoundary(
      std::move(bytes), dateEnd == std::string::npos ? bytes.size() : dateEnd + 1, padding);

  const qelm::fuzz::InScratchDir scratch;
  if (scratch.fresh()) std::filesystem::create_directory("user");
  qelm::platform::fsys::ClearFaults();
  qelm::fuzz::WriteFileBytes(kJournal, bytes);
  const std::string_view text = qelm::fuzz::ReadableText(bytes);
  const std::vector<std::string> lines = qelm::fuzz::SplitLines(text);

  CheckReader(lines, text.empty());
  std::size_t records = 0;
  for (const std::string& line : lines) records += line.starts_with(qelm::results::kTopicPrefix);
  CheckPieces(text, records, padding);
  CheckWhole(text, lines);
  CheckViewer(lines.size(), keys, bytes);
  return 0;
}
