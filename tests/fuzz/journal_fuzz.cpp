// Feeds the results journal's readers arbitrary journals: the text reader line by line, the
// record count, and the results viewer's page loop driven through the scripted terminal.
//
// Input: a count byte and that many keys for the viewer's pages (at most 31), a padding control
// byte (see PadToBufferBoundary: the bytes behind the date line go to a buffer boundary), then
// the bytes of the journal.
//
// Checked against a model of the reading rules (fuzz_support.h): nothing crashes, hangs or
// stops the program; the reader gives every line's first 255 characters and is at the end
// exactly after the last line; the count is that of the lines that start with the topic prefix;
// the viewer shows two records of seven lines a page and returns where the model does (after
// Esc, or Enter on the last page), leaving the journal as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/stop.h"
#include "console/textfile.h"
#include "fuzz_support.h"
#include "platform/fsys.h"
#include "results/journal.h"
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
  CheckViewer(lines.size(), keys, bytes);
  return 0;
}
