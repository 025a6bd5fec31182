// convert: a topic saved in another encoding rewritten in code page 866, all or nothing; what
// check, list and export say of it before.
#include <gtest/gtest.h>

#include <string>

#include "cli/run_command.h"
#include "support/screen_test.h"

namespace qelm::cli {
namespace {

using testing::Cp866;
using testing::MakeDir;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// In UTF-8, with angle quotes, a dash and an ellipsis, none of which code page 866 has.
const std::string kTopic =
    "Name tem: Химия\r\n@New Vopros@\r\n«Вода» — это…?\r\nH2O;Доп. ответы не записаны!\r\n";
const std::string kConverted = Cp866(
    "Name tem: Химия\r\n@New Vopros@\r\n\"Вода\" - это...?\r\nH2O;Доп. ответы не записаны!\r\n");

TEST(ConvertCommandTest, ATopicInAnotherEncodingIsFoundAndConvertedAllOrNothing) {
  // An empty from leaves convert to find the encoding itself. KOI8-R lacks the typographic
  // characters, so its bytes carry the plain ones already, and all three cases must end in the
  // same kConverted.
  const struct {
    std::string name, bytes, from, encoding;
  } cases[] = {
      {"UTF-8", kTopic, "", "UTF-8"},
      {"Windows-1251",
       "Name tem: \xD5\xE8\xEC\xE8\xFF\r\n@New Vopros@\r\n\xAB\xC2\xEE\xE4\xE0\xBB \x97 "
       "\xFD\xF2\xEE\x85?\r\nH2O;"
       "\xC4\xEE\xEF. \xEE\xF2\xE2\xE5\xF2\xFB \xED\xE5 \xE7\xE0\xEF\xE8\xF1\xE0\xED\xFB!\r\n",
       "", "Windows-1251"},
      {"KOI8-R, named",
       "Name tem: \xE8\xC9\xCD\xC9\xD1\r\n@New Vopros@\r\n\"\xF7\xCF\xC4\xC1\" - "
       "\xDC\xD4\xCF...?\r\nH2O;"
       "\xE4\xCF\xD0. \xCF\xD4\xD7\xC5\xD4\xD9 \xCE\xC5 \xDA\xC1\xD0\xC9\xD3\xC1\xCE\xD9!\r\n",
       "koi8-r", "KOI8-R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    MakeDir("tems");
    WriteFileBytes("tems/101.tem", c.bytes);
    CliOutcome r = RunCli({"check"});
    EXPECT_EQ(r.status, 1);
    // The match stops at the opening quote of the misread name, because that text differs with the
    // encoding.
    EXPECT_NE(r.out.find("tems/101.tem:1: error: the file is in " + c.encoding +
                         ", not in code page 866: the screens and the quiz program show its topic "
                         "name \"Химия\" as \""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("; 'qelm-edit convert tems/101.tem' converts it all or nothing\n"),
              std::string::npos);
    r = RunCli({"list"});
    // The name is listed readably even before the conversion, decoded from the encoding that was
    // found.
    EXPECT_NE(r.out.find("Химия  (in " + c.encoding + ", not code page 866: see check)"),
              std::string::npos)
        << r.out;
    r = RunCli({"export", "--format", "xml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qelm-edit: tems/101.tem: not exported: the file is in " + c.encoding +
                         ", not in code page 866 ('qelm-edit convert tems/101.tem' converts it)\n");
    // Nothing of the refused topic, not even its header, may appear in the exported text.
    EXPECT_EQ(r.out.find("Name"), std::string::npos);

    // The number 1 works on the unconverted file because "Name tem: " is plain ASCII, the same
    // bytes in all these encodings, so the header line is recognised.
    r = c.from.empty() ? RunCli({"convert", "1"}) : RunCli({"convert", "--from", c.from, "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "qelm-edit: tems/101.tem: converted from " + c.encoding +
                         " to code page 866 (1 question)\n");
    EXPECT_EQ(ReadFileBytes("tems/101.tem"), kConverted);
    r = RunCli({"check"});
    EXPECT_EQ(r.out, "checked 1 file: no problems found\n");
    // A second run finds code page 866 and leaves the file alone with status 0, so converting
    // twice does not garble it.
    r = RunCli({"convert", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "qelm-edit: tems/101.tem: already in code page 866 as far as its letters tell: "
              "nothing converted (--from names the encoding it is in)\n");
  }
}

TEST(ConvertCommandTest, ACharacterTheCodePageLacksConvertsNothing) {
  ScratchDir scratch;
  MakeDir("tems");
  const std::string bytes = "\xEF\xBB\xBFName tem: Химия\r\n@New Vopros@\r\nЦена в €?\r\n5 €;◙\r\n";
  WriteFileBytes("tems/101.tem", bytes);
  // The topic is named by its path: with the byte-order mark in front, the first line is no header
  // line and the topic has no number yet.
  CliOutcome r = RunCli({"convert", "tems/101.tem"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "tems/101.tem:3:8: error: '€' (U+20AC), which code page 866 lacks\n"
            "tems/101.tem:4:3: error: '€' (U+20AC), which code page 866 lacks\n"
            "tems/101.tem:4:5: error: '◙' (U+25D9), which would be byte 10 and break the file's "
            "lines\n"
            "qelm-edit: tems/101.tem: 3 characters cannot be converted from UTF-8: nothing "
            "converted\n");
  // Even the byte-order mark is still there: one character that cannot be converted keeps the
  // whole file as it was.
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), bytes);
  // Mended, the topic converts, its byte-order mark dropped: check named the command.
  WriteFileBytes("tems/101.tem", "\xEF\xBB\xBF" + kTopic);
  EXPECT_NE(RunCli({"check"}).out.find("byte-order mark: it is in UTF-8, not in code page 866, and "
                                       "to the screens its first line is not a header line; "
                                       "'qelm-edit convert tems/101.tem' converts it"),
            std::string::npos);
  r = RunCli({"convert", "tems/101.tem"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes("tems/101.tem"), kConverted);
  // Now the number works, since the converted file starts with its header. The encoding's name is
  // refused as a usage error, status 2, not 1 as for text that cannot be converted.
  r = RunCli({"convert", "--from", "latin1", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "qelm-edit: --from takes utf-8, cp1251 or koi8-r, not 'latin1'\n"
            "usage: qelm-edit [-C DIR] convert [--from utf-8|cp1251|koi8-r] TOPIC...\n");
}

}  // namespace
}  // namespace qelm::cli
