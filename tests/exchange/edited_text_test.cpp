// A topic's text form coming back from the editor: what it gives, and every error it can hold,
// with its line and column.
#include "exchange/edited_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli/topic_check.h"
#include "exchange/text_form.h"
#include "platform/cp866.h"
#include "support/screen_test.h"

namespace qelm::exchange {
namespace {

using testing::Cp866;

// Runs ReadEditedText on three kinds of input. One table pairs sound texts with the bytes and
// question count they must give, another pairs faulty texts with their errors, and the last test
// sends whole topics through AppendTextForm and back. The tables pin down single rules, while the
// round trip looks for characters and combinations that no row names. In both tables SCOPED_TRACE
// puts the row's name into a failure, as the rows share the same assertions.
TEST(EditedTextTest, ASoundTextGivesTheTopicFile) {
  struct Case {
    const char* name;
    std::string text;   // UTF-8
    std::string bytes;  // the topic file, as UTF-8 with CR LF (converted below)
    std::size_t questions;
  };
  // The longest line here sits exactly on the limit: the 10 characters of "Name tem: " and 245
  // more make 255. The row whose name starts with "glyphs" holds its expected bytes raw, since
  // \xB0 alone is not valid UTF-8, and the loop picks it out by that name, so renaming the row
  // changes how it is compared.
  const Case cases[] = {
      {"one question", "Name tem: Физика\n@New Vopros@\nЧто такое сила?\nвектор;сила\n",
       "Name tem: Физика\r\n@New Vopros@\r\nЧто такое сила?\r\nвектор;сила\r\n", 1},
      {"CR LF line ends", "Name tem: Физика\r\n@New Vopros@\r\nq\r\na;b\r\n",
       "Name tem: Физика\r\n@New Vopros@\r\nq\r\na;b\r\n", 1},
      {"a last line without its LF", "Name tem: x\n@New Vopros@\nq\na;b",
       "Name tem: x\r\n@New Vopros@\r\nq\r\na;b\r\n", 1},
      {"the header alone", "Name tem: x\n", "Name tem: x\r\n", 0},
      {"an empty name", "Name tem: ", "Name tem: \r\n", 0},
      {"empty lines where a marker is due are dropped",
       "Name tem: x\n\n\n@New Vopros@\nq\na;b\n\n@New Vopros@\nr\nc;d\n\n\n",
       "Name tem: x\r\n@New Vopros@\r\nq\r\na;b\r\n@New Vopros@\r\nr\r\nc;d\r\n", 2},
      {"empty question and answers lines stay", "Name tem: x\n@New Vopros@\n\n\n",
       "Name tem: x\r\n@New Vopros@\r\n\r\n\r\n", 1},
      {"typographic characters in their plain form",
       "Name tem: «Война и мир»\n@New Vopros@\nКто — автор…?\nТолстой;‘Л. Н.’\n",
       "Name tem: \"Война и мир\"\r\n@New Vopros@\r\nКто - автор...?\r\nТолстой;'Л. Н.'\r\n", 1},
      {"glyphs of control bytes and a tab", "Name tem: x\n@New Vopros@\n☺\t♥\n⌂;░\n",
       "Name tem: x\r\n@New Vopros@\r\n\x01\t\x03\r\n\x7F;\xB0\r\n", 1},
      {"a line of 255 characters", "Name tem: " + std::string(245, 'n') + "\n",
       "Name tem: " + std::string(245, 'n') + "\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EditedTopic topic = ReadEditedText(c.text);
    // front() is safe to stream because the message is evaluated only when the assertion fails,
    // that is, when there is an error. A failure leaves the whole test, so later rows do not run.
    ASSERT_TRUE(topic.errors.empty())
        << topic.errors.front().line << ": " << topic.errors.front().message;
    // The expected bytes are written in UTF-8 apart from the raw bytes of the glyphs' case.
    const std::string expected =
        std::string(c.name).starts_with("glyphs") ? c.bytes : Cp866(c.bytes);
    EXPECT_EQ(topic.bytes, expected);
    EXPECT_EQ(topic.questions, c.questions);
  }
}

TEST(EditedTextTest, EveryErrorWithItsLineAndColumn) {
  // Lines and columns count from 1, and column 0 marks an error that belongs to a whole line or to
  // something missing. Columns count characters, not UTF-8 bytes: in "Цена в €?" the euro sign is
  // at 8.
  struct Expected {
    std::size_t line;
    std::size_t column;
    std::string words;  // a part of the message
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<Expected> errors;
  };
  const std::string head = "Name tem: x\n";
  // A wrong header is reported where it first departs from "Name tem: ", so "Name tem:x" gives
  // column 10 and "Name" gives 5, just past its end. A long line is reported at the character that
  // crosses 255, counted after replacement: 253 letters and an ellipsis make 253 + 3 = 256, and
  // the column is the ellipsis's own, 254. A question cut short is reported at its marker's line,
  // not at the end of the text.
  const Case cases[] = {
      {"an empty text", "", {{1, 0, "the text is empty"}}},
      {"only empty lines", "\n\n", {{1, 1, "header line"}}},
      {"no header line", "@New Vopros@\nq\na;b\n", {{1, 0, "the header line is missing"}}},
      {"another first line", "Физика\n@New Vopros@\nq\na;b\n", {{1, 1, "header line"}}},
      {"the prefix in other letter case", "name tem: x\n", {{1, 1, "header line"}}},
      {"no blank behind the colon", "Name tem:x\n", {{1, 10, "header line"}}},
      {"a first line too short", "Name\n", {{1, 5, "header line"}}},
      {"a byte-order mark",
       "\xEF\xBB\xBFName tem: x\n",
       {{1, 1, "byte-order mark"}, {1, 1, "'\xEF\xBB\xBF' (U+FEFF) is not in code page 866"}}},
      {"a line where a marker is due",
       head + "@New Vopros@\nq\na;b\nnote\n",
       {{5, 0, "\"@New Vopros@\" expected"}}},
      {"a question without its marker: one error for the run of lines",
       head + "q\na;b\n@New Vopros@\nr\nc;d\nstray\n",
       {{2, 0, "\"@New Vopros@\" expected"}, {7, 0, "\"@New Vopros@\" expected"}}},
      {"a marker with a blank behind it",
       head + "@New Vopros@ \nq\na;b\n",
       {{2, 0, "\"@New Vopros@\" expected"}}},
      {"a text that ends after a marker",
       head + "@New Vopros@\n",
       {{2, 0, "the question and its answers line are missing"}}},
      {"a text that ends before the answers line",
       head + "@New Vopros@\nq\n",
       {{2, 0, "answers line"}}},
      {"a character that code page 866 lacks",
       head + "@New Vopros@\nЦена в €?\nа;б\n",
       {{3, 8, "'€' (U+20AC) is not in code page 866"}}},
      {"two of them, and a refused glyph",
       head + "@New Vopros@\n€ и ✓\nа◙б;в\n",
       {{3, 1, "U+20AC"}, {3, 5, "U+2713"}, {4, 2, "'◙' (U+25D9) would give byte 10"}}},
      {"the glyph of byte 13",
       head + "@New Vopros@\n♪\na;b\n",
       {{3, 1, "would give byte 13, which would break the line"}}},
      {"the glyph of byte 26",
       head + "@New Vopros@\nq\n→;b\n",
       {{4, 1, "'→' (U+2192) would give byte 26, the end-of-file mark"}}},
      {"the end-of-file byte itself",
       head + "@New Vopros@\nq\x1A\na;b\n",
       {{3, 2, "U+001A would give byte 26"}}},
      {"a CR inside a line",
       head + "@New Vopros@\nq\ra\na;b\n",
       {{3, 2, "U+000D would give byte 13"}}},
      {"bytes that are no UTF-8",
       head + "@New Vopros@\nq\xFF\xFEr\na;b\n",
       {{3, 2, "not a UTF-8"}, {3, 3, "not a UTF-8"}}},
      {"a line of 256 characters",
       head + "@New Vopros@\n" + std::string(256, 'q') + "\na;b\n",
       {{3, 256, "256 characters long"}}},
      {"an ellipsis that takes a line past 255",
       head + "@New Vopros@\n" + std::string(253, 'q') + "…\na;b\n",
       {{3, 254, "256 characters long"}}},
      {"a long header line",
       "Name tem: " + std::string(300, 'n') + "\n",
       {{1, 256, "310 characters long"}}},
      {"errors of several kinds, in their order",
       "Name tem: €\nq\n@New Vopros@\n",
       {{1, 11, "U+20AC"}, {2, 0, "expected"}, {3, 0, "missing"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EditedTopic topic = ReadEditedText(c.text);
    // One error is enough to withhold the whole topic file, even when other questions are sound.
    EXPECT_TRUE(topic.bytes.empty());
    // Must stop the test on a mismatch, because the loop below indexes topic.errors by the row's
    // count.
    ASSERT_EQ(topic.errors.size(), c.errors.size());
    for (std::size_t k = 0; k < c.errors.size(); ++k) {
      EXPECT_EQ(topic.errors[k].line, c.errors[k].line) << k;
      EXPECT_EQ(topic.errors[k].column, c.errors[k].column) << k;
      // Looks for a part of the message only, so the wording around it can change without touching
      // the table.
      EXPECT_NE(topic.errors[k].message.find(c.errors[k].words), std::string::npos)
          << topic.errors[k].message;
    }
  }
}

// Whether check finds nothing in a topic file that keeps its text form from giving it back.
bool TextFormGivesItBack(const std::string& bytes) {
  const cli::TopicCheck check = cli::CheckTopic(bytes);
  if (!check.topic) return false;
  // Findings that do not affect the round trip are let through, so a topic with other warnings
  // still gets tested.
  for (const cli::Finding& f : check.findings) {
    if (cli::SpoilsTextRoundTrip(f.kind)) return false;
  }
  return true;
}

// The text form of a topic, unchanged, comes back in as the topic file byte for byte: the
// sample bank's topics, and random topics of every character the code page has (a byte that
// would break a line, or that check warns of, aside).
TEST(EditedTextTest, ATopicsTextFormComesBackAsTheTopic) {
  std::vector<std::string> topics;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(QELM_SOURCE_DIR) / "examples/tems")) {
    topics.push_back(testing::ReadFileBytes(entry.path().string()));
  }
  // The fixed seed lets a failing topic come up again on the next run of the same build.
  std::mt19937 random(866);
  std::string alphabet;
  // Starting at 32 keeps CR, LF and byte 26 out of the random lines. The counter is an int because
  // a char could not reach 256.
  for (int b = 32; b < 256; ++b) alphabet += static_cast<char>(b);
  auto text = [&](std::size_t max) {
    std::string t;
    // The length runs from 0 to max inclusive, so empty names, questions and answers turn up too.
    for (std::size_t n = random() % (max + 1); n > 0; --n)
      t += alphabet[random() % alphabet.size()];
    return t;
  };
  for (int k = 0; k < 200; ++k) {
    // The longest lines stay well below 255: 10 + 71 = 81 for the header, 120 for a question and
    // 60 + 1 + 60 = 121 for its answers.
    std::string bytes = "Name tem: " + text(71) + "\r\n";
    for (int q = static_cast<int>(random() % 5); q > 0; --q) {
      bytes += "@New Vopros@\r\n" + text(120) + "\r\n" + text(60) + ";" + text(60) + "\r\n";
    }
    topics.push_back(bytes);
  }
  int checked = 0;
  for (const std::string& bytes : topics) {
    if (!TextFormGivesItBack(bytes)) continue;
    ++checked;
    // Declared inside the loop because AppendTextForm adds to what the string already holds.
    std::string form;
    AppendTextForm(form, bytes);
    const EditedTopic back = ReadEditedText(form);
    ASSERT_TRUE(back.errors.empty()) << back.errors.front().message << "\n" << form;
    EXPECT_EQ(back.bytes, bytes) << form;
  }
  // Without a lower bound the test would pass even if the filter above skipped every topic.
  EXPECT_GE(checked, 50);
}

}  // namespace
}  // namespace qelm::exchange
