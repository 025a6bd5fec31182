/*
 * Checks the topic files as the screens use them: loading the catalogue from "tems", creating a
 * topic file and appending question records. LoadTopicCatalogue lists the entries in byte order,
 * reads the header lines of the first sixteen and fills the shared Catalogue(). A file that cannot
 * be read or written ends in a ProgramStop exception whose status the tests compare, while
 * CreateTopicFile reports a file it cannot create through its result and code. Set faults and the
 * last I/O code outlive a call, so tests with several failing cases reset both between them.
 */
#include "bank/topic_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "bank/bank_fixture.h"
#include "bank/topic_directory.h"
#include "console/stop.h"
#include "console/textfile.h"
#include "platform/cp866.h"
#include "platform/fsys.h"

namespace qelm::bank {
namespace {

using fixture::DirectoryOrder;
using testing::ReadFileBytes;
using testing::WriteFileBytes;
namespace fsys = platform::fsys;
namespace io = console::io;

const std::string kCrLf = "\r\n";

// The constructor of std::string from a string_view is explicit, so the code page texts need this
// to fill a std::string field in a braced list.
std::string S(std::string_view text) {
  return std::string(text);
}

class TopicFilesTest : public fixture::InTempDir {
 protected:
  void SetUp() override {
    // The base class comes first, since "tems" is a relative path and has to be made inside the
    // temporary folder.
    fixture::InTempDir::SetUp();
    ASSERT_TRUE(std::filesystem::create_directory("tems"));
  }

  // The .tem entries of the topic directory in the order of their names' bytes.
  static std::vector<std::string> TemOrder() {
    // Works out the expected order without ListTopicEntries, so that the tests do not check the
    // listing against itself. It goes by names alone: a pipe or directory with a matching name is
    // included, and the caller has to take out what is not listed.
    std::vector<std::string> names;
    for (const std::string& n : DirectoryOrder("tems")) {
      // The length is tested first, so front() is never called on an empty name.
      if (n.size() > 4 && n.front() != '.' && n.ends_with(".tem")) names.push_back(n);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(
          a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // Where char is signed, comparing plain chars would put a byte such as 0x8F in front
            // of the ASCII letters.
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
          });
    });
    return names;
  }

  // Both vectors count from 0 and the catalogue from 1: with two files, entries 1 and 2 are
  // compared with files[0] and files[1], and the rest up to kMaxTopics must be empty. The names
  // must be as many as the files. The count is asserted first, which keeps the indexes inside the
  // vectors.
  static void ExpectCatalogue(const std::vector<std::string>& files,
                              const std::vector<std::string>& names) {
    const TopicCatalogue& c = Catalogue();
    ASSERT_EQ(c.TopicCount, static_cast<int>(files.size()));
    for (int k = 1; k <= kMaxTopics; ++k) {
      const auto i = static_cast<std::size_t>(k);
      if (k <= c.TopicCount) {
        EXPECT_EQ(c.TopicFiles[i], files[i - 1]) << k;
        EXPECT_EQ(c.TopicNames[i], names[i - 1]) << k;
      } else {
        EXPECT_EQ(c.TopicFiles[i], "") << k;
        EXPECT_EQ(c.TopicNames[i], "") << k;
      }
    }
  }

  // Leaves something in every entry, so that a test sees the catalogue emptied.
  static void FillCatalogueWithLeftovers() {
    TopicCatalogue& c = Catalogue();
    c.TopicCount = kMaxTopics;
    for (std::size_t k = 1; k <= kMaxTopics; ++k) {
      c.TopicNames[k] = "old name";
      c.TopicFiles[k] = "old.tem";
    }
  }
};

// --- Header line ---

struct HeaderCase {
  // Shown with a failure, so that the case can be found in the table.
  const char* what;
  std::string bytes;
  bool isTopic;
  // Compared only when the file is a topic.
  std::string name;
};

// A topic file starts with exactly "Name tem: ", blank included. The name then runs to the first
// CR, byte 26, the end of the file or 255 characters, whichever comes first; a bare LF does not
// end it.
TEST_F(TopicFilesTest, HeaderLineDecidesWhetherAFileIsATopic) {
  const std::string a300(300, 'a');
  std::string lfLines;
  // This gives 500 characters, and the cut at 255 falls right behind the 51st line (51 * 5).
  for (int i = 0; i < 100; ++i) lfLines += "line\n";
  // The limit of 255 counts the name without its prefix of ten characters: the header line of 300
  // characters carries 290 letters, of which 255 remain, not 245. Byte 26 is written in octal
  // where a letter such as c follows, because an octal escape ends after three digits while \x1A
  // would take the c as another hex digit.
  const HeaderCase cases[] = {
      {"plain", S("Name tem: Физика\r\n@New Vopros@\r\nq\r\na;b\r\n"_cp), true,
       std::string("Физика"_cp)},
      {"empty name", "Name tem: \r\n", true, ""},
      {"no line end", "Name tem: abc", true, "abc"},
      {"bare prefix, no line end", "Name tem: ", true, ""},
      {"blanks kept", "Name tem:   two  words  \r\n", true, "  two  words  "},
      {"300 characters of name", "Name tem: " + a300 + kCrLf, true, std::string(255, 'a')},
      {"300-character header line", "Name tem: " + a300.substr(0, 290) + kCrLf, true,
       std::string(255, 'a')},
      {"bare LF runs on to the CR", "Name tem: abc\ndef\nghi\r\nrest\r\n", true, "abc\ndef\nghi"},
      {"bare LF runs on to 255", "Name tem: " + lfLines, true, lfLines.substr(0, 255)},
      {"bare LF runs on to byte 26", "Name tem: a\nb\032c\r\n", true, "a\nb"},
      {"byte 26 ends the name", "Name tem: ab\032cd\r\n", true, "ab"},
      {"small n", "name tem: x\r\n", false, ""},
      {"capitals", "NAME TEM: x\r\n", false, ""},
      {"no blank after the colon", "Name tem:x\r\n", false, ""},
      {"short first line", "Name tem:\r\nName tem: x\r\n", false, ""},
      {"prefix cut by end of file", "Name tem:", false, ""},
      {"prefix cut by byte 26", "Name\x1A tem: x\r\n", false, ""},
      {"blank in front", " Name tem: x\r\n", false, ""},
      {"header on the second line", "\r\nName tem: x\r\n", false, ""},
      {"empty file", "", false, ""},
      {"only byte 26", "\x1A", false, ""},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same file, so a load must also drop what the case before it left in
    // the catalogue.
    WriteFileBytes("tems/t.tem", c.bytes);
    EXPECT_EQ(LoadTopicCatalogue(), c.isTopic);
    if (c.isTopic) {
      ExpectCatalogue({"t.tem"}, {c.name});
    } else {
      ExpectCatalogue({}, {});
    }
  }
}

// --- Listing ---

TEST_F(TopicFilesTest, MissingOrEmptyTopicDirectoryGivesAnEmptyCatalogue) {
  // The leftovers are put back before the next load too; a load that returned false without
  // emptying the catalogue would otherwise go unnoticed.
  FillCatalogueWithLeftovers();
  EXPECT_FALSE(LoadTopicCatalogue());
  ExpectCatalogue({}, {});

  std::filesystem::remove("tems");
  FillCatalogueWithLeftovers();
  EXPECT_FALSE(LoadTopicCatalogue());
  ExpectCatalogue({}, {});

  // A plain file in the directory's place is treated like a missing directory and does not stop
  // the program.
  WriteFileBytes("tems", "Name tem: not a directory\r\n");
  EXPECT_FALSE(LoadTopicCatalogue());
  ExpectCatalogue({}, {});
}

// The files run from 200.tem to 216.tem, so 216.tem is seventeenth and must be missing from the
// catalogue.
TEST_F(TopicFilesTest, SeventeenTopicsListTheFirstSixteenByName) {
  for (int i = 0; i < 17; ++i) {
    WriteFileBytes("tems/" + std::to_string(200 + i) + ".tem",
                   "Name tem: topic " + std::to_string(200 + i) + kCrLf);
  }
  const std::vector<std::string> order = TemOrder();
  ASSERT_EQ(order.size(), 17u);
  std::vector<std::string> files(order.begin(), order.begin() + 16);
  std::vector<std::string> names;
  for (const std::string& f : files) names.push_back("topic " + f.substr(0, 3));

  FillCatalogueWithLeftovers();
  EXPECT_TRUE(LoadTopicCatalogue());
  ExpectCatalogue(files, names);
}

TEST_F(TopicFilesTest, EntriesThatAreNoTopicsCountTowardSixteen) {
  for (int i = 0; i < 20; ++i)
    WriteFileBytes("tems/n" + std::to_string(i) + ".tem", "no topic\r\n");
  // The places come from the sorted names, not from the loop's numbers: n10.tem to n19.tem sort
  // before n2.tem, so the last four are n6.tem to n9.tem.
  const std::vector<std::string> order = TemOrder();
  ASSERT_EQ(order.size(), 20u);

  // Only the four reported last are topics: none of them is looked at.
  for (std::size_t i = 16; i < 20; ++i) WriteFileBytes("tems/" + order[i], "Name tem: late\r\n");
  ASSERT_EQ(TemOrder(), order);
  FillCatalogueWithLeftovers();
  EXPECT_FALSE(LoadTopicCatalogue());
  ExpectCatalogue({}, {});

  // One topic among the first sixteen is found; the four behind still are not.
  WriteFileBytes("tems/" + order[5], "Name tem: early\r\n");
  EXPECT_TRUE(LoadTopicCatalogue());
  // The sixth entry becomes topic 1, because numbers are given to topics only.
  ExpectCatalogue({order[5]}, {"early"});
}

TEST_F(TopicFilesTest, HiddenOtherExtensionsAndOtherKindsAreNotListed) {
  const std::string header = "Name tem: x\r\n";
  for (const char* n :
       {".hidden.tem", ".tem", "a.TEM", "a.Tem", "a.tem.bak", "atem", "a.txt", "tem", "a.te"}) {
    WriteFileBytes(std::string("tems/") + n, header);
  }
  ASSERT_TRUE(std::filesystem::create_directory("tems/.dir.tem"));
  ASSERT_TRUE(std::filesystem::create_directory("tems/dir.txt"));
  // A named pipe would never give the reader its header line.
  ASSERT_EQ(mkfifo("tems/pipe.tem", 0644), 0);
  // None of these takes a place of the sixteen.
  for (int i = 0; i < 16; ++i) WriteFileBytes("tems/" + std::to_string(300 + i) + ".tem", header);

  const std::vector<std::string> order = TemOrder();
  std::vector<std::string> files;
  // TemOrder looks at names only, so the pipe is taken out here. Exactly sixteen topics remain: if
  // one of the other names took a place, a topic would be missing below.
  for (const std::string& n : order) {
    if (n != "pipe.tem") files.push_back(n);
  }
  ASSERT_EQ(files.size(), 16u);
  EXPECT_TRUE(LoadTopicCatalogue());
  ExpectCatalogue(files, std::vector<std::string>(16, "x"));
}

// A topic is told apart by its file, so equal names are neither merged nor refused.
TEST_F(TopicFilesTest, TwoTopicsMayShareAName) {
  WriteFileBytes("tems/1.tem", "Name tem: same\r\n");
  WriteFileBytes("tems/2.tem", "Name tem: same\r\n");
  EXPECT_TRUE(LoadTopicCatalogue());
  ExpectCatalogue(TemOrder(), {"same", "same"});
}

// Made in a scrambled order, listed by the bytes of their names: capitals before small
// letters, "10" before "9", names in other scripts (UTF-8 or code page 866 bytes) behind ASCII,
// whatever order the file system keeps and whatever the locale says.
TEST_F(TopicFilesTest, TopicsAreListedInTheOrderOfTheirFileNames) {
  const std::vector<std::string> sorted = {"10.tem", "457.tem", "9.tem",    "B.tem", "a.tem",
                                           "b.tem",  "z.tem",   "\x8f.tem", "я.tem"};
  // Every index occurs once, in an order unlike the sorted one, so a listing in order of creation
  // would fail.
  for (const std::size_t k : {5u, 8u, 0u, 3u, 7u, 1u, 6u, 2u, 4u}) {
    WriteFileBytes("tems/" + sorted[k],
                   "Name tem: " + sorted[k].substr(0, sorted[k].size() - 4) + kCrLf);
  }
  std::vector<std::string> names;
  EXPECT_EQ(ListTopicEntries(kTopicDirectory, names), 0);
  EXPECT_EQ(names, sorted);
  EXPECT_TRUE(LoadTopicCatalogue());
  std::vector<std::string> topicNames;
  for (const std::string& f : sorted) topicNames.push_back(f.substr(0, f.size() - 4));
  ExpectCatalogue(sorted, topicNames);
  EXPECT_EQ(Catalogue().Entries.size(), 9u);

  // A deletion or a new file moves no other topic.
  std::filesystem::remove("tems/B.tem");
  WriteFileBytes("tems/zz.tem", "no topic\r\n");
  EXPECT_TRUE(LoadTopicCatalogue());
  // Without B.tem, a.tem moves up from fifth to fourth. zz.tem is the seventh entry but gets no
  // number, so the eighth entry, \x8f.tem, is topic 7.
  EXPECT_EQ(Catalogue().TopicFiles[4], "a.tem");
  EXPECT_EQ(Catalogue().TopicFiles[7], "\x8f.tem");
  EXPECT_EQ(Catalogue().Entries.size(), 9u);
}

// The count of entries takes in every matching entry, also those past the sixteen examined.
TEST_F(TopicFilesTest, EntryCountIsEveryEntryListed) {
  for (int i = 0; i < 20; ++i) WriteFileBytes("tems/" + std::to_string(500 + i) + ".tem", "x");
  WriteFileBytes("tems/other.txt", "Name tem: x\r\n");
  EXPECT_FALSE(LoadTopicCatalogue());
  EXPECT_EQ(Catalogue().Entries.size(), 20u);
  std::filesystem::remove_all("tems");
  EXPECT_FALSE(LoadTopicCatalogue());
  EXPECT_EQ(Catalogue().Entries.size(), 0u);
}

// --- Entries that cannot be read ---

TEST_F(TopicFilesTest, MatchingSubdirectoryStopsWithAccessDenied) {
  // The directory has a matching name and is therefore listed, and reading its header line fails.
  // LoadTopicCatalogue stops on that, whereas ReadTopicDirectory would only note the error in the
  // entry.
  ASSERT_TRUE(std::filesystem::create_directory("tems/x.tem"));
  try {
    LoadTopicCatalogue();
    FAIL() << "no stop";
  } catch (const console::ProgramStop& stop) {
    EXPECT_EQ(stop.status, io::kAccessDenied);
  }
}

TEST_F(TopicFilesTest, FailureToOpenReadOrCloseAnEntryStops) {
  WriteFileBytes("tems/t.tem", "Name tem: x\r\n");
  struct Fault {
    fsys::Op op;
    int err;
    // 0 means here that the exact status is not checked, only that it is not 0.
    int status;
  };
  for (const Fault& fault :
       {Fault{fsys::Op::Open, EACCES, io::CodeOfErrno(EACCES, false)},
        Fault{fsys::Op::Read, EIO, io::CodeOfErrno(EIO, false)}, Fault{fsys::Op::Close, EIO, 0}}) {
    SCOPED_TRACE(static_cast<int>(fault.op));
    // The old fault has to go before a new one is set, and the call to IoResult takes away the
    // code left by the case before.
    fsys::ClearFaults();
    console::IoResult();
    fsys::FailNth(fault.op, 1, fault.err);
    try {
      // Called directly and not through LoadTopicCatalogue, whose first open, read and close
      // belong to the listing and would take the fault.
      ReadTopicHeader("t.tem");
      FAIL() << "no stop";
    } catch (const console::ProgramStop& stop) {
      if (fault.status != 0) {
        EXPECT_EQ(stop.status, fault.status);
      } else {
        EXPECT_NE(stop.status, 0);
      }
    }
  }
  fsys::ClearFaults();
  console::IoResult();
  // With the faults cleared the same file loads again, so the failed attempts left nothing that
  // blocks a later one.
  EXPECT_TRUE(LoadTopicCatalogue());
}

// A topic directory that is missing, or no directory, holds no topic; one whose listing fails
// stops the program like a topic file that cannot be read.
TEST_F(TopicFilesTest, AFailingListingStops) {
  WriteFileBytes("tems/t.tem", "Name tem: x\r\n");
  struct Fault {
    fsys::Op op;
    int err;
    int status;  // 0: no stop, an empty catalogue
  };
  // ENOENT and ENOTDIR say that there is no directory, hence no topics. The other errors could
  // hide topics that do exist, so they must not pass for an empty catalogue.
  for (const Fault& fault : {Fault{fsys::Op::Open, ENOENT, 0}, Fault{fsys::Op::Open, ENOTDIR, 0},
                             Fault{fsys::Op::Open, EACCES, io::kAccessDenied},
                             Fault{fsys::Op::Open, EMFILE, io::kTooManyOpenFiles},
                             Fault{fsys::Op::Read, EIO, io::kDiskReadError},
                             Fault{fsys::Op::Close, EIO, io::kDiskReadError}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(fault.op)) + " " + std::to_string(fault.err));
    fsys::ClearFaults();
    console::IoResult();
    fsys::FailNth(fault.op, 1, fault.err);  // the first of its kind is the listing's
    int status = 0;
    bool listed = false;
    try {
      listed = LoadTopicCatalogue();
    } catch (const console::ProgramStop& stop) {
      status = stop.status;
    }
    EXPECT_EQ(status, fault.status);
    // After a stop the call has returned nothing, and listed would only show its starting value.
    if (fault.status == 0) {
      EXPECT_FALSE(listed);
    }
  }
}

// --- Creating a topic file ---

TEST_F(TopicFilesTest, CreateTopicFileWritesTheHeaderLine) {
  // Starting from -1 shows that the code is really set to 0 on success. The later call leaves the
  // pointer out, which is allowed.
  int code = -1;
  EXPECT_TRUE(CreateTopicFile("457.tem", "Физика"_cp, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFileBytes("tems/457.tem"), "Name tem: Физика\r\n"_cp);

  EXPECT_TRUE(CreateTopicFile("458.tem", ""));
  // The blank behind the colon is written even without a name; without it the file would not be
  // recognised as a topic.
  EXPECT_EQ(ReadFileBytes("tems/458.tem"), "Name tem: \r\n");

  EXPECT_TRUE(LoadTopicCatalogue());
  std::vector<std::string> names;
  for (const std::string& f : TemOrder()) {
    names.push_back(f == "457.tem" ? std::string("Физика"_cp) : std::string());
  }
  ExpectCatalogue(TemOrder(), names);
}

TEST_F(TopicFilesTest, CreateTopicFileLeavesAnExistingFileAlone) {
  const std::string before = "Name tem: old\r\n@New Vopros@\r\nq\r\na;b\r\n";
  WriteFileBytes("tems/457.tem", before);
  int code = -1;
  EXPECT_FALSE(CreateTopicFile("457.tem", "new", &code));
  // The separate code lets a caller tell a name already taken from any other failure.
  EXPECT_EQ(code, io::kFileExists);
  EXPECT_EQ(ReadFileBytes("tems/457.tem"), before);
}

TEST_F(TopicFilesTest, CreateTopicFileTellsOtherFailures) {
  // No permission (the file layer's view of it).
  fsys::FailNth(fsys::Op::Open, 1, EACCES);
  int code = -1;
  EXPECT_FALSE(CreateTopicFile("457.tem", "x", &code));
  EXPECT_EQ(code, io::kAccessDenied);
  fsys::ClearFaults();
  // A failed open must not leave a file behind.
  EXPECT_FALSE(std::filesystem::exists("tems/457.tem"));

  // No topic directory.
  std::filesystem::remove("tems");
  code = -1;
  EXPECT_FALSE(CreateTopicFile("457.tem", "x", &code));
  EXPECT_NE(code, 0);
  EXPECT_NE(code, io::kFileExists);
  EXPECT_FALSE(std::filesystem::exists("tems"));
}

TEST_F(TopicFilesTest, CreateTopicFileStopsWhenWritingFails) {
  for (const fsys::Op op : {fsys::Op::Write, fsys::Op::Close}) {
    SCOPED_TRACE(static_cast<int>(op));
    // CreateTopicFile refuses an existing file before it writes anything, so the file of the
    // previous round would keep the fault from being reached.
    std::filesystem::remove("tems/457.tem");
    fsys::ClearFaults();
    console::IoResult();
    fsys::FailNth(op, 1, EIO);
    try {
      // Once the file is open, a failing write or close is no longer told by the result; it stops
      // the program.
      CreateTopicFile("457.tem", "x");
      FAIL() << "no stop";
    } catch (const console::ProgramStop& stop) {
      if (op == fsys::Op::Write) {
        EXPECT_EQ(stop.status, io::CodeOfErrno(EIO, true));
      } else {
        EXPECT_NE(stop.status, 0);
      }
    }
  }
}

// --- Appending a question record ---

TEST_F(TopicFilesTest, AppendQuestionRecordWritesThreeLines) {
  ASSERT_TRUE(CreateTopicFile("457.tem", "Физика"_cp));
  AppendQuestionRecord("457.tem", "Сила тока?"_cp, "ампер"_cp, "А;ампер"_cp);
  // The texts are joined as they stand: a ';' inside the answer is kept, and "a;b" with "c" gives
  // the line "a;b;c".
  AppendQuestionRecord("457.tem", "q2", "a;b", "c");
  EXPECT_EQ(ReadFileBytes("tems/457.tem"),
            "Name tem: Физика\r\n"
            "@New Vopros@\r\n"
            "Сила тока?\r\n"
            "ампер;А;ампер\r\n"
            "@New Vopros@\r\n"
            "q2\r\n"
            "a;b;c\r\n"_cp);
}

TEST_F(TopicFilesTest, AppendQuestionRecordEmptyTexts) {
  WriteFileBytes("tems/1.tem", "Name tem: x\r\n");
  AppendQuestionRecord("1.tem", "", "", "");
  // Empty texts still give all three lines and the ';', because records are found by counting
  // lines, and a missing line would shift all records behind it.
  EXPECT_EQ(ReadFileBytes("tems/1.tem"), "Name tem: x\r\n@New Vopros@\r\n\r\n;\r\n");
}

TEST_F(TopicFilesTest, AppendQuestionRecordReplacesATrailingByte26) {
  // Byte 26 ends the text for a reader, so a record written behind it would never be seen.
  // Appending therefore starts at the place of that byte.
  WriteFileBytes("tems/1.tem", "Name tem: x\r\n\x1A");
  AppendQuestionRecord("1.tem", "q", "a", "b");
  EXPECT_EQ(ReadFileBytes("tems/1.tem"), "Name tem: x\r\n@New Vopros@\r\nq\r\na;b\r\n");

  // Everything from the first byte 26 on is cut.
  WriteFileBytes("tems/2.tem", "Name tem: y\r\n\x1Ajunk\x1A");
  AppendQuestionRecord("2.tem", "q", "a", "b");
  EXPECT_EQ(ReadFileBytes("tems/2.tem"), "Name tem: y\r\n@New Vopros@\r\nq\r\na;b\r\n");
}

TEST_F(TopicFilesTest, AppendQuestionRecordStopsOnFailure) {
  try {
    // Appending never creates the file, since a file made that way would have no header line.
    AppendQuestionRecord("gone.tem", "q", "a", "b");
    FAIL() << "no stop";
  } catch (const console::ProgramStop& stop) {
    EXPECT_EQ(stop.status, io::kFileNotFound);
  }
  EXPECT_FALSE(std::filesystem::exists("tems/gone.tem"));
  // Takes away the code of the first failure, so that the second part starts clean.
  console::IoResult();

  WriteFileBytes("tems/1.tem", "Name tem: x\r\n");
  fsys::FailNth(fsys::Op::Write, 1, ENOSPC);
  try {
    AppendQuestionRecord("1.tem", "q", "a", "b");
    FAIL() << "no stop";
  } catch (const console::ProgramStop& stop) {
    EXPECT_EQ(stop.status, io::CodeOfErrno(ENOSPC, true));
  }
}

}  // namespace
}  // namespace qelm::bank
