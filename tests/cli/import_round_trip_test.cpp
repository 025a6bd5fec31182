// Round trips through the interchange formats: topics exported as GIFT and as Moodle XML and
// imported into an empty bank give back byte for byte every record of a topic that check passes
// without any warning: the sample bank, and topics made at random with everything the formats
// escape, fold or leave out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bank/topic_format.h"
#include "cli/run_command.h"
#include "cli/topic_check.h"
#include "platform/text_lines.h"
#include "support/screen_test.h"

namespace qelm::cli {
namespace {

namespace fs = std::filesystem;
using qelm::testing::ReadFileBytes;
using qelm::testing::ScratchDir;
using qelm::testing::WriteFileBytes;

// Runs the command line in a folder, and comes back.
CliOutcome RunIn(const fs::path& dir, const std::vector<std::string>& args) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  CliOutcome r = RunCli(args);
  fs::current_path(before);
  return r;
}

struct Record {
  std::size_t first = 0, last = 0;  // its lines as an editor counts them, as check names them
  std::string bytes;                // its three lines, each ended by CR LF
};

// The name and records of a topic file, as the screens read it.
std::pair<std::string, std::vector<Record>> TopicOf(std::string_view bytes) {
  const std::string_view readable = text::ReadableText(bytes);
  const bank::TopicText topic = bank::ReadTopicText(readable);
  const auto lineAt = [&](const char* at) {
    const std::string_view before =
        readable.substr(0, static_cast<std::size_t>(at - readable.data()));
    return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  };
  std::vector<Record> records;
  for (const bank::TopicRecord& r : topic.records) {
    if (r.lines < 3) continue;
    records.push_back({lineAt(r.marker.data()), lineAt(r.answers.data() + r.answers.size()),
                       std::string(r.marker) + "\r\n" + std::string(r.question) + "\r\n" +
                           std::string(r.answers) + "\r\n"});
  }
  return {std::string(*bank::TopicNameOf(topic.header)), records};
}

// Exports the bank in from/ in the format, imports it into an empty bank in to/, and expects
// every record without a warning of check back in its topic, in its order. Returns how many
// records came back so.
std::size_t ExpectRoundTrip(std::string_view format) {
  SCOPED_TRACE(format);
  const CliOutcome exported = RunIn("from", {"export", "--format", std::string(format)});
  EXPECT_LE(exported.status, 1) << exported.err;
  const std::string file = format == "gift" ? "bank.gift" : "bank.xml";
  WriteFileBytes(file, exported.out);
  fs::remove_all("to");
  fs::create_directories("to/tems");
  const CliOutcome imported = RunIn("to", {"import", "../" + file});
  EXPECT_LE(imported.status, 1) << imported.err;

  std::map<std::string, std::vector<Record>> back;
  for (const auto& e : fs::directory_iterator("to/tems")) {
    auto [name, records] = TopicOf(ReadFileBytes(e.path().string()));
    EXPECT_TRUE(back.emplace(name, std::move(records)).second) << "two topics " << name;
  }
  std::size_t same = 0;
  for (const auto& e : fs::directory_iterator("from/tems")) {
    const std::string bytes = ReadFileBytes(e.path().string());
    const auto [name, records] = TopicOf(bytes);
    const std::vector<Finding> findings = CheckTopic(bytes).findings;
    EXPECT_FALSE(HasError(findings)) << e.path().filename();
    std::set<std::size_t> warned;
    for (const Finding& f : findings) warned.insert(f.line);
    const std::vector<Record>& got = back[name];
    std::size_t at = 0;
    for (const Record& r : records) {
      if (warned.lower_bound(r.first) != warned.upper_bound(r.last)) continue;
      const auto found = std::find_if(got.begin() + static_cast<std::ptrdiff_t>(at), got.end(),
                                      [&](const Record& g) { return g.bytes == r.bytes; });
      EXPECT_TRUE(found != got.end())
          << e.path().filename() << ":" << r.first << " did not come back: " << r.bytes;
      if (found == got.end()) continue;
      at = static_cast<std::size_t>(found - got.begin()) + 1;
      ++same;
    }
  }
  return same;
}

TEST(ImportRoundTripTest, TheSampleBankComesBackWhole) {
  ScratchDir scratch;
  fs::create_directories("from");
  fs::copy(fs::path(QELM_SOURCE_DIR) / "examples" / "tems", "from/tems",
           fs::copy_options::recursive);
  const CliOutcome check = RunIn("from", {"check"});
  ASSERT_EQ(check.out.substr(check.out.find("checked")),
            "checked " +
                std::to_string(
                    std::distance(fs::directory_iterator("from/tems"), fs::directory_iterator{})) +
                " files: no problems found\n");
  for (const std::string_view format : {"gift", "xml"}) {
    ExpectRoundTrip(format);
    // Every topic with questions comes back as the same file, its header line too.
    for (const auto& e : fs::directory_iterator("from/tems")) {
      const std::string bytes = ReadFileBytes(e.path().string());
      if (bank::CountRecords(bytes) == 0) continue;
      bool found = false;
      for (const auto& g : fs::directory_iterator("to/tems")) {
        found = found || ReadFileBytes(g.path().string()) == bytes;
      }
      EXPECT_TRUE(found) << format << ": " << e.path().filename();
    }
  }
}

// Texts made of what the formats must escape, fold, trim or leave out, among Cyrillic and
// box-drawing characters.
class TextMaker {
 public:
  explicit TextMaker(unsigned seed) : random_(seed) {}

  std::string Text(bool answer) {
    static const std::vector<std::string> pieces = {"\\",
                                                    "~",
                                                    "=",
                                                    "#",
                                                    "{",
                                                    "}",
                                                    ":",
                                                    "::",
                                                    "*",
                                                    "\\*",
                                                    "[html]",
                                                    "[plain]",
                                                    "//",
                                                    "->",
                                                    "$CATEGORY:",
                                                    "%100%",
                                                    "<b>",
                                                    "&amp;",
                                                    "]]>",
                                                    "\"",
                                                    "'",
                                                    "  ",
                                                    " ",
                                                    "\t",
                                                    "\x01",
                                                    "\x7F",
                                                    "\xFF",
                                                    "\xF0",
                                                    "\xB0\xCD",
                                                    "@New Vopros@",
                                                    "Доп. ответы не записаны!",
                                                    "<p>",
                                                    "&",
                                                    "T",
                                                    "FALSE",
                                                    "####",
                                                    "\xEF\xBB\xBF"};
    std::string t;
    const int parts = Pick(8) + 1;
    for (int k = 0; k < parts; ++k) {
      const int kind = Pick(4);
      if (kind == 0) {
        t += pieces[static_cast<std::size_t>(Pick(static_cast<int>(pieces.size())))];
      } else if (kind == 1) {
        for (int n = Pick(6); n >= 0; --n) t += static_cast<char>(0x80 + Pick(48));  // А to п
      } else if (kind == 2) {
        for (int n = Pick(6); n >= 0; --n) t += static_cast<char>(0xE0 + Pick(18));  // р to ё
      } else {
        for (int n = Pick(6); n >= 0; --n) t += static_cast<char>(' ' + 1 + Pick(94));
      }
    }
    if (Pick(30) == 0) t = std::string(static_cast<std::size_t>(200 + Pick(60)), 'x');
    if (answer) std::replace(t.begin(), t.end(), ';', ',');
    return t.substr(0, 255);
  }
  std::string AnswersLine() {
    std::string line = Text(true);
    const int more = Pick(4);
    if (more == 0) return line + ";" + std::string(bank::kNoExtraAnswers);
    for (int k = 0; k < more; ++k) line += ";" + Text(true);
    return line.substr(0, 255);
  }
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

 private:
  std::mt19937 random_;
};

TEST(ImportRoundTripTest, GeneratedTopicsComeBackRecordForRecord) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    ScratchDir scratch;
    fs::create_directories("from/tems");
    TextMaker make(seed);
    for (int k = 0; k < 8; ++k) {
      std::string topic = "Name tem: " + qelm::testing::Cp866("Тема ") + std::to_string(k) +
                          (k % 2 == 0 ? "/{x}" : " [a]") + "\r\n";
      for (int n = 0; n < 150; ++n) {
        topic += "@New Vopros@\r\n" + make.Text(false) + "\r\n" + make.AnswersLine() + "\r\n";
      }
      WriteFileBytes("from/tems/" + std::to_string(101 + k) + ".tem", topic);
    }
    for (const std::string_view format : {"gift", "xml"}) {
      EXPECT_GT(ExpectRoundTrip(format), 100u) << "too few records without a warning";
    }
  }
}

}  // namespace
}  // namespace qelm::cli
