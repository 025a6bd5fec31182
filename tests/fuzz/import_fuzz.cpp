// Feeds the import arbitrary input, through the command line as a user runs it, in a scratch
// folder, twice over:
//   - as a topic file, exported as GIFT and as Moodle XML and imported into an empty bank: when
//     check finds no error in it, every record that no warning names comes back byte for byte,
//     in its order (a topic without any warning comes back whole);
//   - as a GIFT file imported into a bank with one topic: the topic keeps its readable text in
//     front of what is added to it; what is added, there and in new topics, is whole records
//     whose lines hold no line end and no byte 26 and at most 255 characters, every new topic
//     has its header line and nothing that check takes for an error, and the summary counts the
//     questions the files hold.
// Nothing crashes, hangs or stops the program; the statuses are 0 or 1.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bank/topic_format.h"
#include "cli/cli.h"
#include "cli/topic_check.h"
#include "fuzz_support.h"
#include "platform/text_lines.h"

namespace {

namespace fs = std::filesystem;
using qelm::fuzz::Check;

// Runs the command line in a folder and comes back; returns the status.
int Run(const char* folder, const std::vector<std::string>& args, std::string& out) {
  std::string err;
  out.clear();
  const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Check(back >= 0 && ::chdir(folder) == 0, "cannot enter the folder");
  int status = 0;
  {
    qelm::toolkit::Output o(out);
    qelm::toolkit::Output e(err);
    const qelm::cli::Start start = qelm::cli::RunCommandLine(args, o, e);
    Check(!start.screens, "a command started the screens");
    status = start.status;
  }
  Check(::fchdir(back) == 0, "cannot come back");
  ::close(back);
  return status;
}

std::string Read(const fs::path& path) {
  const std::optional<std::string> bytes = qelm::fuzz::ReadFileBytes(path.c_str());
  Check(bytes.has_value(), "a file of the bank cannot be read");
  return *bytes;
}

// A whole record of a topic file: its lines as an editor counts them (by LF, as check's findings
// name them), and its bytes.
struct Record {
  std::size_t first, last;
  std::string bytes;
};

std::vector<Record> RecordsOf(std::string_view bytes) {
  const std::string_view readable = qelm::text::ReadableText(bytes);
  const auto lineAt = [&](const char* at) {
    const std::string_view before =
        readable.substr(0, static_cast<std::size_t>(at - readable.data()));
    return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  };
  std::vector<Record> records;
  for (const qelm::bank::TopicRecord& r : qelm::bank::ReadTopicText(readable).records) {
    if (r.lines == 3) {
      records.push_back({lineAt(r.marker.data()), lineAt(r.answers.data() + r.answers.size()),
                         std::string(r.marker) + "\r\n" + std::string(r.question) + "\r\n" +
                             std::string(r.answers) + "\r\n"});
    }
  }
  return records;
}

void CheckRoundTrip(std::string_view topic, const char* format) {
  fs::remove_all("from");
  fs::remove_all("to");
  fs::create_directories("from/tems");
  fs::create_directories("to/tems");
  qelm::fuzz::WriteFileBytes("from/tems/101.tem", topic);
  std::string out;
  Check(Run("from", {"export", "--format", format}, out) <= 1, "export: status 2");
  qelm::fuzz::WriteFileBytes("bank.out", out);
  Check(Run("to", {"import", "--format", format, "../bank.out"}, out) <= 1, "import: status 2");

  std::vector<Record> back;
  for (const auto& e : fs::directory_iterator("to/tems")) {
    Check(back.empty(), "round trip: more than one topic");
    back = RecordsOf(Read(e.path()));
  }
  // A topic with an error (records out of step, cut short, no header line...) is promised
  // nothing; of one with warnings alone, each record that none of them names comes back.
  const std::vector<qelm::cli::Finding> findings = qelm::cli::CheckTopic(topic).findings;
  std::set<std::size_t> warned;
  for (const qelm::cli::Finding& f : findings) warned.insert(f.line);
  const bool topicWarned = qelm::cli::HasError(findings) || warned.count(1) > 0;
  std::size_t at = 0;
  for (const Record& r : RecordsOf(topic)) {
    if (topicWarned || warned.lower_bound(r.first) != warned.upper_bound(r.last)) continue;
    const auto found = std::find_if(back.begin() + static_cast<std::ptrdiff_t>(at), back.end(),
                                    [&](const Record& b) { return b.bytes == r.bytes; });
    Check(found != back.end(), "round trip: a record without a warning did not come back");
    at = static_cast<std::size_t>(found - back.begin()) + 1;
  }
}

// Whether every line that a record added holds no more than a reader keeps of it, and the
// records stand where records stand.
void CheckAdded(std::string_view added) {
  Check(qelm::text::ReadableText(added).size() == added.size(), "a byte 26 added");
  std::size_t lines = 0;
  for (std::size_t from = 0; from < added.size(); ++lines) {
    const std::size_t cr = added.find('\r', from);
    Check(cr != std::string_view::npos && cr + 1 < added.size() && added[cr + 1] == '\n',
          "a line added without its CR LF");
    const std::string_view line = added.substr(from, cr - from);
    Check(line.find('\n') == std::string_view::npos, "an LF within a line added");
    Check(line.size() <= qelm::text::kMaxLineText, "a line added too long to be read whole");
    Check(lines % 3 != 0 || line == qelm::bank::kQuestionMarker, "a record added out of step");
    from = cr + 2;
  }
  Check(lines % 3 == 0, "a record added cut short");
}

void CheckImport(std::string_view gift) {
  fs::remove_all("bank");
  fs::create_directories("bank/tems");
  const std::string old = "Name tem: T\r\n@New Vopros@\r\nq\r\na;b\r\n";
  qelm::fuzz::WriteFileBytes("bank/tems/101.tem", old);
  qelm::fuzz::WriteFileBytes("in.gift", gift);
  std::string out;
  const int status = Run("bank", {"import", "--into", "1", "../in.gift"}, out);
  Check(status <= 1, "import: status 2");
  std::size_t added = 0;
  for (const auto& e : fs::directory_iterator("bank/tems")) {
    const std::string bytes = Read(e.path());
    if (e.path().filename() == "101.tem") {
      Check(bytes.substr(0, old.size()) == old, "the topic's old text was not kept");
      CheckAdded(std::string_view(bytes).substr(old.size()));
      added += qelm::bank::CountRecords(bytes) - 1;
      continue;
    }
    const std::size_t header = bytes.find("\r\n");
    Check(header != std::string::npos && qelm::bank::TopicNameOf(bytes.substr(0, header)),
          "a new topic without its header line");
    CheckAdded(std::string_view(bytes).substr(header + 2));
    Check(!qelm::cli::HasError(qelm::cli::CheckTopic(bytes).findings), "a new topic with an error");
    added += qelm::bank::CountRecords(bytes);
  }
  const std::string summary = std::to_string(added) + (added == 1 ? " question" : " questions");
  Check(out.rfind(summary + " added to ") != std::string::npos, "the summary miscounts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  qelm::fuzz::InScratchDir scratch;
  CheckRoundTrip(in, "gift");
  CheckRoundTrip(in, "xml");
  CheckImport(in);
  return 0;
}
