// Feeds the readers of topic files arbitrary topic files: the catalogue, the browse screen and
// the delete screen, the screens driven through the scripted terminal with keys from the input.
//
// Input: a count byte and that many keys for the browse screen (at most 15), a count byte and
// that many decisions for the delete screen (at most 15; the low two bits: next question,
// delete, leave by Esc, leave by the bar's last item), a padding control byte (see
// PadToBufferBoundary: the bytes behind the header line go to a buffer boundary), then the
// bytes of the topic file.
//
// Checked against a model of the reading rules (fuzz_support.h): nothing crashes, hangs or
// stops the program; the catalogue lists the file exactly when it starts with the header
// prefix, under the rest of its first line; browsing leaves the file as it was and waits for a
// key on as many pages as the file has records; the delete screen returns where the model does
// and leaves the topic file as the model does: the lines of the file less exactly the three
// lines of each record deleted, counted by position, every line then ended by CR LF; a deletion
// that removes no line leaves both files as they were. The scratch copy holds every line of the
// topic as it was before the last deletion that removed something. The tools read the file as
// the model does too: their catalogue lists it as the screens' does; check finds a topic exactly
// when the screens do, with as many records, and the same in whatever pieces the file comes; the
// text form holds the model's lines, and gives back the file byte for byte when check finds
// nothing that spoils it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/browse_questions.h"
#include "bank/delete_questions.h"
#include "bank/history.h"
#include "bank/topic_directory.h"
#include "bank/topic_files.h"
#include "cli/topic_check.h"
#include "console/console.h"
#include "console/stop.h"
#include "console/textfile.h"
#include "exchange/text_form.h"
#include "fuzz_support.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "support/fake_terminal.h"

namespace {

using qelm::fuzz::Check;
using qelm::testing::FakeTerminal;

constexpr const char* kTopic = "tems/101.tem";
constexpr const char* kScratch = "Mirzot";
constexpr std::string_view kPrefix = "Name tem: ";

// How a screen run ended.
enum class End { Returned, WaitingForInput };

template <class F>
End RunScreen(FakeTerminal& term, F&& screen) {
  qelm::console::StartConsole(term);
  End end = End::Returned;
  try {
    if (!qelm::testing::RunScript(screen)) end = End::WaitingForInput;
  } catch (const qelm::console::ProgramStop&) {
    Check(false, "the program stopped");
  }
  qelm::console::StopConsole();
  Check(qelm::console::IoResult() == 0, "a file error was left recorded");
  return end;
}

// --- The catalogue ---

void CheckCatalogue(std::string_view bytes) {
  const bool listed = qelm::bank::LoadTopicCatalogue();
  const auto& catalogue = qelm::bank::Catalogue();
  const bool header = bytes.substr(0, kPrefix.size()) == kPrefix;
  Check(listed == header && catalogue.TopicCount == (header ? 1 : 0), "catalogue listing");
  if (!header) return;
  std::string_view name = bytes.substr(kPrefix.size());
  name = name.substr(0, name.find_first_of(std::string_view("\r\x1a", 2)));
  name = name.substr(0, qelm::console::kMaxLineText);
  Check(catalogue.TopicNames[1] == name && catalogue.TopicFiles[1] == "101.tem", "catalogue entry");
}

// --- Browsing ---

void CheckBrowse(std::string_view bytes, std::string_view keys) {
  const std::size_t lines = qelm::fuzz::SplitLines(qelm::fuzz::ReadableText(bytes)).size();
  const std::size_t pages = lines <= 4 ? 1 : (lines - 1 + 2) / 3;

  End expected = End::WaitingForInput;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto key = static_cast<std::uint8_t>(keys[i]);
    if (key == 27 || i + 1 == pages) {
      expected = End::Returned;
      break;
    }
  }

  FakeTerminal term;
  for (const char key : keys) term.Key(static_cast<std::uint8_t>(key));
  const End end = RunScreen(term, [] { qelm::bank::ShowTopicQuestions("101.tem"); });
  Check(end == expected, "browse: pages shown");
  Check(qelm::fuzz::ReadFileBytes(kTopic) == std::string(bytes), "browse changed the file");
}

// --- Deleting ---

enum class Decision { Next, Delete, Leave, LeaveByItem };

struct DeleteOutcome {
  End end = End::Returned;
  std::string topic;                   // the topic file's bytes
  std::optional<std::string> scratch;  // the scratch copy, when a deletion made one
};

// The delete screen as the reading rules make it behave.
DeleteOutcome ModelDelete(std::string_view bytes, const std::vector<Decision>& decisions) {
  DeleteOutcome out;
  out.topic = bytes;
  if (bytes.substr(0, kPrefix.size()) != kPrefix) return out;  // no topic to choose

  std::vector<std::string> lines = qelm::fuzz::SplitLines(qelm::fuzz::ReadableText(bytes));
  std::size_t read = 1;  // lines read so far: the header line
  std::size_t position = 0;
  std::size_t next = 0;
  bool leave = false;
  do {
    ++position;
    read = std::min(read + 3, lines.size());  // marker, question, answers
    if (next == decisions.size()) {
      out.end = End::WaitingForInput;
      return out;
    }
    switch (decisions[next++]) {
      case Decision::Next:
        break;
      case Decision::Delete: {
        // A deletion that removes no line writes neither file.
        const std::size_t from = 1 + 3 * (position - 1);
        if (from < lines.size()) {
          out.scratch = qelm::fuzz::JoinLines(lines);
          const std::size_t to = std::min(from + 3, lines.size());
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from),
                      lines.begin() + static_cast<std::ptrdiff_t>(to));
          out.topic = qelm::fuzz::JoinLines(lines);
        }
        read = std::min(from, lines.size());
        --position;
        break;
      }
      case Decision::Leave:
      case Decision::LeaveByItem:
        leave = true;
        break;
    }
  } while (!leave && read < lines.size());
  return out;
}

// Nothing but the topic, its folder, the scratch copy, the lock file and the history's records:
// no new file of a deletion is left.
bool OnlyTheBanksFiles() {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    const std::string path = entry.path().lexically_relative(".").string();
    // The bank's lock file is the writers' own, and empty; the history's records are the bank's.
    const std::string history = std::string(qelm::bank::history::kFolder);
    const bool record = path.starts_with(history + "/") && path.ends_with(".chg") &&
                        path[history.size() + 1] != '.';
    if (path != "tems" && path != kTopic && path != kScratch && path != ".qelm-lock" &&
        path != history && !record) {
      return false;
    }
  }
  return true;
}

void CheckDelete(std::string_view bytes, std::string_view decisionBytes) {
  std::vector<Decision> decisions;
  FakeTerminal term;
  term.Type("1").Enter();  // the one topic
  for (const char b : decisionBytes) {
    const auto d = static_cast<Decision>(static_cast<std::uint8_t>(b) & 3u);
    decisions.push_back(d);
    switch (d) {
      case Decision::Next:
        term.Enter();
        break;
      case Decision::Delete:
        term.Down().Enter();
        break;
      case Decision::Leave:
        term.Esc();
        break;
      case Decision::LeaveByItem:
        term.Up().Enter();
        break;
    }
  }
  const DeleteOutcome expected = ModelDelete(bytes, decisions);
  const End end = RunScreen(term, [] { qelm::bank::DeleteQuestions(); });
  Check(end == expected.end, "delete: where the screen ended");
  Check(qelm::fuzz::ReadFileBytes(kTopic) == expected.topic, "delete: the topic file");
  Check(qelm::fuzz::ReadFileBytes(kScratch) == expected.scratch, "delete: the scratch copy");
  Check(OnlyTheBanksFiles(), "delete: a new file left behind");
}

}  // namespace

// --- The tools ---

std::vector<std::string> Described(const qelm::cli::TopicCheck& c) {
  std::vector<std::string> out;
  for (const qelm::cli::Finding& f : c.findings) {
    out.push_back(std::to_string(f.line) + ":" + std::to_string(f.column) + ":" +
                  std::to_string(static_cast<int>(f.kind)) + ":" + f.message);
  }
  return out;
}

void CheckTools(std::string_view bytes, std::uint8_t padding) {
  const std::string_view readable = qelm::fuzz::ReadableText(bytes);
  const std::vector<std::string> lines =
      readable.empty() ? std::vector<std::string>{} : qelm::fuzz::SplitLines(readable);
  const bool header = bytes.substr(0, kPrefix.size()) == kPrefix;

  std::vector<qelm::bank::CatalogueEntry> entries;
  Check(qelm::bank::ReadTopicDirectory(entries) == 0 && entries.size() == 1, "tools' catalogue");
  Check(entries[0].number == (header ? 1 : 0), "tools' catalogue: the topic's number");
  if (header) {
    const qelm::bank::TopicCatalogue& screens = qelm::bank::Catalogue();
    Check(entries[0].name == screens.TopicNames[1], "tools' catalogue: the topic's name");
  }

  const qelm::cli::TopicCheck whole = qelm::cli::CheckTopic(bytes);
  Check(whole.topic == header, "check: a topic exactly when the screens list it");
  if (header) {
    const std::size_t records = lines.size() <= 1 ? 0 : (lines.size() - 1 + 2) / 3;
    Check(whole.records == records && whole.name == entries[0].name, "check: records and name");
  }
  // In pieces, as a file is read.
  const std::size_t size = 1 + padding % 61;
  qelm::cli::TopicChecker first;
  for (std::size_t k = 0; k < bytes.size(); k += size) first.Feed(bytes.substr(k, size));
  qelm::cli::TopicCheck pieces = first.Finish();
  if (!pieces.repeatedQuestions.empty()) {
    qelm::cli::TopicChecker second(pieces.repeatedQuestions);
    for (std::size_t k = 0; k < bytes.size(); k += size) second.Feed(bytes.substr(k, size));
    qelm::cli::AddRepeatedQuestions(pieces, second.Finish());
  }
  Check(Described(pieces) == Described(whole), "check: the same findings in pieces");

  std::string text, model;
  qelm::exchange::AppendTextForm(text, bytes);
  for (const std::string& line : lines) model += qelm::cp866::ToUtf8(line) + "\n";
  Check(text == model, "text form: the file's lines");
  bool promised = header;
  for (const qelm::cli::Finding& f : whole.findings) {
    promised = promised && !qelm::cli::SpoilsTextRoundTrip(f.kind);
  }
  if (promised) {
    std::string back;
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = text.find('\n', from);
      back += qelm::cp866::FromUtf8(std::string_view(text).substr(from, end - from)) + "\r\n";
      from = end + 1;
    }
    Check(back == std::string(bytes), "text form: the file back byte for byte");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qelm::fuzz::InputReader in{std::string_view(reinterpret_cast<const char*>(data), size)};
  const std::string_view browseKeys = in.Take(in.Byte() % 16u);
  const std::string_view decisions = in.Take(in.Byte() % 16u);
  const std::uint8_t padding = in.Byte();
  std::string bytes(in.rest);
  // The filler goes behind the header line, so that the file stays a topic.
  const std::size_t headerEnd = bytes.find('\r');
  bytes = qelm::fuzz::PadToBufferBoundary(
      std::move(bytes), headerEnd == std::string::npos ? bytes.size() : headerEnd + 1, padding);

  const qelm::fuzz::InScratchDir scratch;
  if (scratch.fresh()) std::filesystem::create_directory("tems");
  qelm::platform::fsys::ClearFaults();
  std::filesystem::remove(kScratch);
  std::filesystem::remove_all(qelm::bank::history::kFolder);  // each input's deletions alone
  qelm::fuzz::WriteFileBytes(kTopic, bytes);

  CheckCatalogue(bytes);
  CheckTools(bytes, padding);
  CheckBrowse(bytes, browseKeys);
  CheckDelete(bytes, decisions);
  return 0;
}
