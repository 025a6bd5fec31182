/*
 * Checks text file reading and writing on real files in a scratch folder. Reading takes lines that
 * end in CR or CR LF and stops at a byte 26; writing goes through a buffer that is emptied when
 * full, at a flush, at the close or when the TextFile is destroyed. A failed operation throws a
 * ProgramStop and also records its code, and until IoResult takes that code, reading stops with it
 * again; the Try calls return the code instead. Many failures are staged through fsys, whose call
 * counts and the recorded code have to be cleared between cases.
 */
#include "console/textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/stop.h"
#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::console {
namespace {

namespace fsys = platform::fsys;
using namespace std::string_literals;

// Writes the bytes past TextFile, in binary so that no line end is changed. Older content is
// replaced.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file gives an empty string too, so an empty result does not show that the file exists.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Runs the action and hands back a copy of the stop it threw, or nothing if it ran through. Other
// exceptions pass on to the test framework.
std::optional<ProgramStop> StopOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramStop& stop) {
    return stop;
  }
  return std::nullopt;
}

int StatusOf(const std::function<void()>& action) {
  const std::optional<ProgramStop> stop = StopOf(action);
  return stop ? stop->status : 0;
}

// Each test runs in a fresh directory of its own.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  // Staged failures, call counts and the recorded code live outside the TextFile and outlast a
  // test, so they are cleared on both sides of it. IoResult is called here for its effect of
  // taking the code away.
  static void Clean() {
    fsys::ClearFaults();
    IoResult();
  }

  qelm::testing::ScratchDir dir_;
};

// Stops after 100 lines, so an AtEnd that fails to turn true gives a wrong list instead of an
// endless loop.
std::vector<std::string> ReadAllLines(const std::string& path) {
  TextFile f;
  OpenForReading(f, path);
  std::vector<std::string> lines;
  while (!AtEnd(f) && lines.size() < 100) lines.push_back(ReadLineText(f));
  CloseFile(f);
  return lines;
}

// A line ends at a CR, and one LF right behind it goes with it. In "a CR CR LF b" the first CR
// ends a and the second, with the LF, an empty line. A byte 26 ends the file wherever it stands,
// and a last line without a line end still counts as a line.
TEST_F(TextFileTest, ReadsLinesByTheRules) {
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"one\ntwo\nthree\n", {"one\ntwo\nthree\n"}},  // a bare LF is an ordinary character
      {"a\r\n\nb\r\n", {"a", "\nb"}},                // only one LF behind the CR is skipped
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r\n\x1a"s + "b\r\n", {"a"}},
      {"ab\x1a"s + "cd\r\nef", {"ab"}},
      {"\x1a"s, {}},
      {"", {}},
      {"tail", {"tail"}},
  };
  for (const auto& c : cases) {
    Put("t", c.bytes);
    EXPECT_EQ(ReadAllLines("t"), c.lines) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(TextFileTest, ALongLineGives255CharactersThenTheNextLine) {
  // The 45 characters beyond 255 are skipped up to the line end; they do not come back as a line
  // of their own.
  Put("t", std::string(300, 'x') + "\r\nnext\r\n");
  TextFile f;
  OpenForReading(f, "t");
  EXPECT_EQ(ReadLineText(f), std::string(255, 'x'));
  EXPECT_EQ(ReadLineText(f), "next");
  EXPECT_TRUE(AtEnd(f));
}

TEST_F(TextFileTest, ReadTextStaysOnTheLine) {
  Put("t", "Name tem: Physics\r\nab\r\n");
  TextFile f;
  OpenForReading(f, "t");
  // ReadText stops at its limit or in front of the CR and leaves the CR unread. Further calls
  // therefore give an empty string until SkipLine moves on, and ReadChar at the end still finds
  // the CR.
  EXPECT_EQ(ReadText(f, 10), "Name tem: ");
  EXPECT_EQ(ReadText(f, 255), "Physics");
  EXPECT_EQ(ReadText(f, 5), "");
  SkipLine(f);
  EXPECT_EQ(ReadText(f, 10), "ab");
  EXPECT_EQ(ReadChar(f), '\r');
}

// The rules hold where lines, line ends and the byte 26 meet the edges of what one read takes.
TEST_F(TextFileTest, LinesAcrossReadsKeepTheRules) {
  // The first read takes 4096 bytes. With 4095 letters the CR is its last byte and the LF comes
  // with the next read; with 4094 the pair just fits. 70000 letters run past the 65536-byte
  // buffer.
  const std::string longRun(70000, 'a');
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {std::string(4095, 'a') + "\r\nb", {std::string(255, 'a'), "b"}},  // CR | LF
      {std::string(4094, 'a') + "\r\nb", {std::string(255, 'a'), "b"}},
      {longRun + "\r\nb\r\n", {std::string(255, 'a'), "b"}},
      {longRun + "\x1a\r\nb", {std::string(255, 'a')}},
      {"x\r\n" + longRun + "c\r\n\x1a" + "d",
       {
           "x",
           std::string(255, 'a'),
       }},
  };
  for (const auto& c : cases) {
    Put("t", c.bytes);
    EXPECT_EQ(ReadAllLines("t"), c.lines) << c.bytes.size() << " bytes";
  }
}

TEST_F(TextFileTest, SetReadPositionReadsOnFromThatByte) {
  Put("t", std::string(70000, 'a') + "\r\nnext\r\nlast");
  TextFile f;
  OpenForReading(f, "t");
  EXPECT_EQ(ReadLineText(f, 3), "aaa");
  // The first line is 70000 letters and two bytes of line end, so "next" starts at 70002 and
  // "last" six bytes on, at 70008. The move back to 0 works although reading has gone far beyond
  // the start.
  SetReadPosition(f, 70002);
  EXPECT_EQ(ReadLineText(f), "next");
  SetReadPosition(f, 0);
  EXPECT_EQ(ReadText(f, 2), "aa");
  SetReadPosition(f, 70008);
  EXPECT_EQ(ReadLineText(f), "last");
  EXPECT_TRUE(AtEnd(f));
}

TEST_F(TextFileTest, ReadCharGivesEveryByteAnd26AtTheEnd) {
  Put("t", "a\r\n\nb\x1a"s + "c");
  TextFile f;
  OpenForReading(f, "t");
  std::string got;
  while (!AtEnd(f)) got += ReadChar(f);
  // The byte 26 itself is the end: the c behind it is not read, and further reads repeat 26
  // instead of stopping the program.
  EXPECT_EQ(got, "a\r\n\nb");
  EXPECT_EQ(ReadChar(f), 26);
  EXPECT_EQ(ReadChar(f), 26);
  SkipLine(f);
  EXPECT_EQ(ReadChar(f), 26) << "nothing is read past the byte 26";

  Put("u", "x");
  OpenForReading(f, "u");
  EXPECT_EQ(ReadChar(f), 'x');
  EXPECT_TRUE(AtEnd(f));
  EXPECT_EQ(ReadChar(f), 26);
}

TEST_F(TextFileTest, AHundredThousandQuestionsGoThroughFewCalls) {
  constexpr int kQuestions = 100000;
  TextFile out;
  CreateForWriting(out, "big.tem");
  WriteFileLine(out, "Name tem: big");
  for (int i = 0; i < kQuestions; ++i) {
    WriteFileLine(out, "@New Vopros@");
    WriteFileLine(out, "Question " + std::to_string(i));
    WriteFileLine(out, "answer;more");
  }
  CloseFile(out);
  const auto size = static_cast<int>(std::filesystem::file_size("big.tem"));
  // Full buffers of 64 KiB and one last write at the close; a write for each line would make
  // 300001 calls.
  EXPECT_LE(fsys::CallCount(fsys::Op::Write), size / 65536 + 1);

  // The header line alone takes one page of the file, however long the file is.
  TextFile header;
  OpenForReading(header, "big.tem");
  EXPECT_EQ(ReadLineText(header), "Name tem: big");
  EXPECT_EQ(lseek(header.fd, 0, SEEK_CUR), 4096);
  CloseFile(header);

  // Also sets the call counts back to 0, so the limit below covers the second reading alone.
  fsys::ClearFaults();
  TextFile in;
  OpenForReading(in, "big.tem");
  int lines = 0;
  std::string last;
  while (!AtEnd(in)) {
    last = ReadLineText(in);
    ++lines;
  }
  EXPECT_EQ(lines, 1 + 3 * kQuestions);
  EXPECT_EQ(last, "answer;more");
  // Buffer-sized reads, after a first one of 4 KiB.
  EXPECT_LE(fsys::CallCount(fsys::Op::Read), size / 65536 + 3);
}

TEST_F(TextFileTest, OpenFailuresGiveTheirCodesAndTryClearsThem) {
  Put("file", "x");
  ASSERT_EQ(mkdir("dir", 0755), 0);
  const struct {
    const char* path;
    int code;
  } cases[] = {{"missing", 2}, {"dir/missing", 2}, {"file/inner", 3}, {"dir", 5}, {"file", 0}};
  for (const auto& c : cases) {
    TextFile f;
    // The Try form returns the code and leaves none recorded. A file used as a folder, file/inner,
    // gives 3, while a missing name gives 2 at either level.
    EXPECT_EQ(TryOpenForReading(f, c.path), c.code) << c.path;
    EXPECT_EQ(PendingIoError(), 0) << c.path;
    EXPECT_EQ(f.mode, c.code == 0 ? FileMode::Input : FileMode::Closed) << c.path;
  }
  // A failed Try leaves nothing behind for the next operation.
  TextFile f;
  TextFile other;
  OpenForReading(other, "file");
  EXPECT_EQ(TryOpenForReading(f, "missing"), 2);
  EXPECT_EQ(ReadLineText(other), "x");
}

TEST_F(TextFileTest, AMissingFileStopsWithCode2AtTheCallersPlace) {
  // The place in the message is made from the source line, so Site::current() and the open below
  // must share one line; formatting is switched off there to keep them together.
  TextFile f;
  // clang-format off
  const Site here = Site::current(); const auto stop = StopOf([&] { OpenForReading(f, "missing"); });
  // clang-format on
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->status, 2);
  EXPECT_TRUE(std::regex_match(stop->message,
                               std::regex("^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}!\r\n$")))
      << stop->message;
  EXPECT_EQ(stop->message, RuntimeErrorMessage(2, here));

  const auto again = StopOf([&] { OpenForReading(f, "missing"); });
  ASSERT_TRUE(again);
  EXPECT_NE(again->message, stop->message) << "two places in the program";
}

TEST_F(TextFileTest, ADirectoryOpenedAsAFileStopsWith5) {
  ASSERT_EQ(mkdir("dir", 0755), 0);
  TextFile f;
  EXPECT_EQ(StatusOf([&] { OpenForReading(f, "dir"); }), 5);
  EXPECT_EQ(StatusOf([&] { CreateForWriting(f, "dir"); }), 5);
  EXPECT_EQ(StatusOf([&] { OpenForAppending(f, "dir"); }), 5);
  EXPECT_EQ(f.fd, -1);
}

// Only regular files are used, and nothing at a name can make an open wait: a FIFO with no
// other end, a socket, a device, a directory are refused as access denied, each with its reason.
TEST_F(TextFileTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkdir("dir", 0755), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  // Links are followed: what they lead to decides, so a link to a FIFO or a device is refused and
  // a link to a file is opened.
  ASSERT_EQ(symlink("fifo", "fifo-link"), 0);
  ASSERT_EQ(symlink("/dev/null", "device-link"), 0);
  Put("file", "x\r\n");
  ASSERT_EQ(symlink("file", "file-link"), 0);
  const std::string kNotRegular = "Not a regular file";
  const std::string kDirectory = std::strerror(EISDIR);
  const struct {
    const char* path;
    std::function<void(TextFile&, const std::string&)> open;
    std::string reason;  // empty: opened
  } cases[] = {
      {"dir", [](TextFile& f, const std::string& p) { OpenForReading(f, p); }, kDirectory},
      {"dir", [](TextFile& f, const std::string& p) { CreateForWriting(f, p); }, kDirectory},
      {"fifo", [](TextFile& f, const std::string& p) { OpenForReading(f, p); }, kNotRegular},
      {"fifo", [](TextFile& f, const std::string& p) { CreateForWriting(f, p); }, kNotRegular},
      {"fifo", [](TextFile& f, const std::string& p) { OpenForAppending(f, p); }, kNotRegular},
      {"fifo-link", [](TextFile& f, const std::string& p) { OpenForReading(f, p); }, kNotRegular},
      {"device-link", [](TextFile& f, const std::string& p) { OpenForReading(f, p); }, kNotRegular},
      {"device-link", [](TextFile& f, const std::string& p) { CreateForWriting(f, p); },
       kNotRegular},
      {"file-link", [](TextFile& f, const std::string& p) { OpenForReading(f, p); }, ""},
      {"file-link", [](TextFile& f, const std::string& p) { OpenForAppending(f, p); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TextFile f;
    const std::optional<ProgramStop> stop = StopOf([&] { c.open(f, c.path); });
    IoResult();
    if (c.reason.empty()) {
      ASSERT_FALSE(stop);
      // Not waiting at the open must not leave O_NONBLOCK set on the descriptor that is then used
      // for reading or writing.
      EXPECT_EQ(fcntl(f.fd, F_GETFL) & O_NONBLOCK, 0) << "a regular file is read as usual";
      continue;
    }
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->status, 5);
    EXPECT_EQ(stop->errorLine.Text(), "qelm-edit: "s + c.path + ": " + c.reason + "\n");
    EXPECT_EQ(f.fd, -1);
  }
  // A FIFO whose other end is open is refused as well, and gets nothing.
  const int reader = open("fifo", O_RDONLY | O_NONBLOCK);
  // With a reader present even a non-blocking open for writing succeeds, so here the refusal has
  // to come from the kind of file.
  ASSERT_GE(reader, 0);
  TextFile f;
  EXPECT_EQ(StatusOf([&] { CreateForWriting(f, "fifo"); }), 5);
  char byte;
  // No writer is left, so read gives 0 or an error; a positive count would mean that a byte went
  // through.
  EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written to it";
  close(reader);
  EXPECT_EQ(TryOpenForReading(f, "fifo"), 5);
  EXPECT_EQ(PendingIoError(), 0);
  // The refused name must still be the FIFO, neither removed nor replaced by a file.
  EXPECT_TRUE(S_ISFIFO([] {
    struct stat st {};
    stat("fifo", &st);
    return st.st_mode;
  }()));
}

TEST_F(TextFileTest, ErrnoCodes) {
  const struct {
    int err;
    bool writing;
    int code;
  } cases[] = {
      {ENOENT, false, 2},
      {ENOTDIR, false, 3},
      {EMFILE, false, 4},
      {ENFILE, true, 4},
      {EACCES, true, 5},
      {EPERM, false, 5},
      {EISDIR, true, 5},
      {EEXIST, true, 80},
      {EROFS, true, 150},
      {ENOSPC, true, 101},
      {EDQUOT, true, 101},
      {EFBIG, true, 101},
      {EIO, true, 101},
      {EIO, false, 100},
      {fsys::kNotRegularFile, false, 5},
      {fsys::kSeveralLinks, true, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(io::CodeOfErrno(c.err, c.writing), c.code) << c.err << " " << c.writing;
  }
}

TEST_F(TextFileTest, TryCreateNewLeavesAnExistingFileAlone) {
  Put("457.tem", "old\r\n");
  TextFile f;
  EXPECT_EQ(TryCreateNew(f, "457.tem"), 80);
  EXPECT_EQ(PendingIoError(), 0);
  EXPECT_EQ(f.mode, FileMode::Closed);
  EXPECT_EQ(Get("457.tem"), "old\r\n");

  EXPECT_EQ(TryCreateNew(f, "458.tem"), 0);
  WriteFileLine(f, "Name tem: new");
  CloseFile(f);
  EXPECT_EQ(Get("458.tem"), "Name tem: new\r\n");

  // Made, but its state cannot be read: the new file does not stay behind.
  fsys::FailNth(fsys::Op::Stat, fsys::CallCount(fsys::Op::Stat) + 1, EIO);
  EXPECT_EQ(TryCreateNew(f, "459.tem"), 101);
  EXPECT_FALSE(std::filesystem::exists("459.tem"));
}

TEST_F(TextFileTest, WritesExactlyTheBytesGiven) {
  Put("out", "an older and longer content");
  TextFile f;
  CreateForWriting(f, "out");
  WriteFileText(f, "Name tem: ");
  // Bytes above 127 go out as they are, and the LF inside a line below gets no CR: a line end
  // comes from WriteFileLine alone.
  WriteFileText(f, "\x94\xa8\xa7\xa8\xaa\xa0");
  WriteFileLine(f, "");
  WriteFileLine(f, "a\nb");
  WriteFileText(f, "");
  CloseFile(f);
  EXPECT_EQ(Get("out"), "Name tem: \x94\xa8\xa7\xa8\xaa\xa0\r\na\nb\r\n");
}

TEST_F(TextFileTest, FlushToDiskWritesTheBufferOut) {
  TextFile f;
  CreateForWriting(f, "out");
  WriteFileLine(f, "kept");
  // The line still waits in the buffer; FlushToDisk writes it and calls fsync once, and the close
  // must not write it again.
  EXPECT_EQ(Get("out"), "");
  FlushToDisk(f);
  EXPECT_EQ(Get("out"), "kept\r\n");
  EXPECT_EQ(fsys::CallCount(fsys::Op::Fsync), 1);
  CloseFile(f);
  EXPECT_EQ(Get("out"), "kept\r\n");
}

TEST_F(TextFileTest, AppendingCutsAtTheFirstByte26OfTheLast128) {
  const std::string a126(126, 'a');
  const std::string a127(127, 'a');
  const std::string a200(200, 'a');
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"H\r\n\x1a", "H\r\nL\r\n"},
      {"H\r\n\x1a\x1a\x1a", "H\r\nL\r\n"},
      {"H\r\n\x1a"s + "junk", "H\r\nL\r\n"},
      {"H\r\n", "H\r\nL\r\n"},
      {"", "L\r\n"},
      {"\x1a" + a200, "\x1a" + a200 + "\r\nL\r\n"},           // too far from the end
      {a200 + "\x1a" + "b\x1a", a200 + "\r\nL\r\n"},          // the first of the last 128
      {"\x1a" + a126 + "\x1a", "L\r\n"},                      // 128 bytes: all are looked at
      {"\x1a" + a127 + "\x1a", "\x1a" + a127 + "\r\nL\r\n"},  // 129 bytes: the first is not
  };
  // Positions count from the end of the file. A byte 26 before 200 letters is the 201st byte from
  // the end, stays as text, and the unended line gets a CR LF. In a file of 128 bytes with one at
  // both ends the first one cuts, which empties the file; with 129 the first is out of reach and
  // the last one cuts.
  for (const auto& c : cases) {
    Put("t.tem", c.before);
    TextFile f;
    OpenForAppending(f, "t.tem");
    WriteFileLine(f, "L");
    CloseFile(f);
    EXPECT_EQ(Get("t.tem"), c.after) << ::testing::PrintToString(c.before);
  }
}

// A file whose last line has no line end (edited by hand) gets one first: the text appended
// starts a line of its own instead of running on from that line.
TEST_F(TextFileTest, AppendingEndsALastLineThatHasNoLineEnd) {
  const std::string a129(129, 'a');
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"H", "H\r\nL\r\n"},
      {"H\r\n", "H\r\nL\r\n"},
      {"H\r", "H\rL\r\n"},      // a CR alone ends a line for readers
      {"H\n", "H\n\r\nL\r\n"},  // an LF alone does not
      {"\n", "\n\r\nL\r\n"},
      {"\r\n", "\r\nL\r\n"},
      {"H\r\n\x1a"
       "junk",
       "H\r\nL\r\n"},
      {"H\x1a", "H\r\nL\r\n"},
      {a129 + "\r\n\x1a", a129 + "\r\nL\r\n"},  // the line end just before the last 128 bytes
      {"", "L\r\n"},
  };
  // The look at the line end comes after the cut: H and a byte 26 become H, which then gets its CR
  // LF. An empty file gets none.
  for (const auto& c : cases) {
    Put("t.tem", c.before);
    TextFile f;
    OpenForAppending(f, "t.tem");
    WriteFileLine(f, "L");
    CloseFile(f);
    EXPECT_EQ(Get("t.tem"), c.after) << ::testing::PrintToString(c.before);
  }
  // A failed append takes the added line end back with the rest.
  Put("t.tem", "H");
  // Sets the write count back to 0, so that the failure hits the append below and not a number
  // already used up by the loop.
  fsys::ClearFaults();
  fsys::FailNth(fsys::Op::Write, 1, EIO);
  TextFile f;
  EXPECT_EQ(StatusOf([&] {
              OpenForAppending(f, "t.tem");
              WriteFileLine(f, "L");
              CloseFile(f);
            }),
            101);
  EXPECT_EQ(Get("t.tem"), "H");
}

TEST_F(TextFileTest, AppendingToAMissingFileStopsWith2AndCreatesNothing) {
  TextFile f;
  EXPECT_EQ(StatusOf([&] { OpenForAppending(f, "gone.tem"); }), 2);
  EXPECT_FALSE(std::filesystem::exists("gone.tem"));
}

// A write that fails part way, on a disk that filled up or with an error, takes back all that
// the appending wrote: the file is left as it was after its byte 26 was cut off. A file made
// anew keeps what went out before the failure.
TEST_F(TextFileTest, AFailedAppendLeavesNoPartOfItsText) {
  const std::string big(100 * 1024, 'x');  // more than a buffer: written before the close
  // The long text overflows the buffer and fails inside WriteFileLine; the short one is held until
  // CloseFile and fails there.
  for (const bool early : {false, true}) {
    // Bytes the disk still takes. The numbers are smaller than the 14 bytes of the short line, so
    // a part of it goes out before the failure with 1 and 7, and nothing with 0.
    for (const long long fits : {0LL, 1LL, 7LL}) {
      SCOPED_TRACE(std::to_string(early) + " " + std::to_string(fits));
      Put("t.tem", "Name tem: x\r\n\x1a");
      const int status = StatusOf([&] {  // the stop unwinds past the file, as in the program
        TextFile f;
        OpenForAppending(f, "t.tem");
        fsys::FillDiskAfter(fits);
        WriteFileLine(f, early ? big : "@New Vopros@");
        CloseFile(f);
      });
      EXPECT_EQ(status, 101);
      EXPECT_EQ(Get("t.tem"), "Name tem: x\r\n");
      fsys::ClearFaults();
      IoResult();
    }
  }
  EXPECT_EQ(StatusOf([&] {
              TextFile f;
              CreateForWriting(f, "new");
              fsys::FillDiskAfter(3);
              WriteFileLine(f, "abcdef");
              CloseFile(f);
            }),
            101);
  EXPECT_EQ(Get("new"), "abc");
}

TEST_F(TextFileTest, InjectedFaultsStopWithTheirCodes) {
  Put("in", "line\r\n\x1a");
  const struct {
    const char* name;
    std::function<void(TextFile&)> action;
    int code;
    const char* line;  // on standard error
  } cases[] = {
      {"the second write fails for want of space",
       [](TextFile& f) {
         CreateForWriting(f, "out");
         fsys::FailNth(fsys::Op::Write, 2, ENOSPC);
         WriteFileText(f, "x");  // the buffer goes out first, then the rest at once
         WriteFileText(f, std::string(200 * 1024, 'x'));
       },
       101, "out: No space left on device"},
      {"writing out at close fails",
       [](TextFile& f) {
         CreateForWriting(f, "out");
         WriteFileLine(f, "x");
         fsys::FailNth(fsys::Op::Write, 1, EFBIG);
         CloseFile(f);
       },
       101, "out: File too large"},
      {"a read fails",
       [](TextFile& f) {
         OpenForReading(f, "in");
         // Opening does not read, so the first read is the one made by ReadLineText.
         fsys::FailNth(fsys::Op::Read, 1, EIO);
         ReadLineText(f);
       },
       100, "in: Input/output error"},
      {"fsync fails",
       [](TextFile& f) {
         CreateForWriting(f, "out");
         fsys::FailNth(fsys::Op::Fsync, 1, EIO);
         FlushToDisk(f);
       },
       101, "out: Input/output error"},
      {"read-only file system",
       [](TextFile& f) {
         fsys::FailNth(fsys::Op::Open, 1, EROFS);
         CreateForWriting(f, "out");
       },
       150, "out: Read-only file system"},
      {"too many open files",
       [](TextFile& f) {
         fsys::FailNth(fsys::Op::Open, 1, EMFILE);
         OpenForReading(f, "in");
       },
       4, "in: Too many open files"},
      {"access denied",
       [](TextFile& f) {
         fsys::FailNth(fsys::Op::Open, 1, EACCES);
         OpenForReading(f, "in");
       },
       5, "in: Permission denied"},
      {"reading the tail before appending fails",
       [](TextFile& f) {
         // Appending reads the end of the file first to look for a byte 26, hence a reading code
         // from an open for writing.
         fsys::FailNth(fsys::Op::Read, 1, EIO);
         OpenForAppending(f, "in");
       },
       100, "in: Input/output error"},
      {"cutting at the byte 26 fails",
       [](TextFile& f) {
         fsys::FailNth(fsys::Op::Truncate, 1, EIO);
         OpenForAppending(f, "in");
       },
       101, "in: Input/output error"},
      {"rename fails",
       [](TextFile&) {
         fsys::FailNth(fsys::Op::Rename, 1, EACCES);
         RenameFile("in", "in2");
       },
       5, "in: Permission denied"},
      {"the file's state cannot be read",
       [](TextFile& f) {
         fsys::FailNth(fsys::Op::Stat, 1, EIO);
         OpenForReading(f, "in");
       },
       100, "in: Input/output error"},
      {"closing a file that is not open", [](TextFile& f) { CloseFile(f); }, 103, "File not open"},
      {"reading a file after its close",
       [](TextFile& f) {
         OpenForReading(f, "in");
         CloseFile(f);
         // The name outlives the close and appears in the error line; the file in the case above
         // was not opened at all and has none to show.
         ReadLineText(f);
       },
       103, "in: File not open"},
  };
  for (const auto& c : cases) {
    // Starts the counts again, so call number 1 or 2 in a case means a call made by that case.
    fsys::ClearFaults();
    TextFile f;
    const std::optional<ProgramStop> stop = StopOf([&] { c.action(f); });
    ASSERT_TRUE(stop) << c.name;
    EXPECT_EQ(stop->status, c.code) << c.name;
    EXPECT_EQ(stop->errorLine.Text(), "qelm-edit: "s + c.line + "\n") << c.name;
    // The stop also left its code recorded; taking it here checks it and clears the way for the
    // next case.
    EXPECT_EQ(IoResult(), c.code) << c.name;
  }
  EXPECT_EQ(Get("in"), "line\r\n\x1a") << "a failed append leaves the file as it was";
}

TEST_F(TextFileTest, AFailedCloseStopsAndClosesTheFile) {
  Put("in", "x");
  const struct {
    bool writing;
    int code;
  } cases[] = {{false, 100}, {true, 101}};
  for (const auto& c : cases) {
    TextFile f;
    if (c.writing) {
      CreateForWriting(f, "out");
    } else {
      OpenForReading(f, "in");
    }
    // Kept because CloseFile sets f.fd to -1 even when it fails.
    const int fd = f.fd;
    // Counts run on through this loop, so the next close is the count so far plus 1.
    fsys::FailNth(fsys::Op::Close, fsys::CallCount(fsys::Op::Close) + 1, EIO);
    EXPECT_EQ(StatusOf([&] { CloseFile(f); }), c.code);
    EXPECT_EQ(f.mode, FileMode::Closed);
    EXPECT_EQ(f.fd, -1);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is released all the same";
    IoResult();
  }
}

TEST_F(TextFileTest, UsingAFileInTheWrongModeStops) {
  Put("in", "x");
  const struct {
    const char* name;
    FileMode mode;
    std::function<void(TextFile&)> action;
    // 103 is for a file that is not open, 104 for one not open for reading, 105 for one not open
    // for writing.
    int code;
  } cases[] = {
      {"read a closed file", FileMode::Closed, [](TextFile& f) { ReadChar(f); }, 103},
      {"close a closed file", FileMode::Closed, [](TextFile& f) { CloseFile(f); }, 103},
      {"write a closed file", FileMode::Closed, [](TextFile& f) { WriteFileLine(f, "x"); }, 103},
      {"read an output file", FileMode::Output, [](TextFile& f) { ReadText(f, 5); }, 104},
      {"test the end of an output file", FileMode::Output, [](TextFile& f) { AtEnd(f); }, 104},
      {"write an input file", FileMode::Input, [](TextFile& f) { WriteFileText(f, "x"); }, 105},
      {"flush an input file", FileMode::Input, [](TextFile& f) { FlushToDisk(f); }, 105},
  };
  for (const auto& c : cases) {
    TextFile f;
    if (c.mode == FileMode::Input) OpenForReading(f, "in");
    if (c.mode == FileMode::Output) CreateForWriting(f, "out");
    EXPECT_EQ(StatusOf([&] { c.action(f); }), c.code) << c.name;
    IoResult();
  }
}

TEST_F(TextFileTest, WhileACodeIsRecordedReadingDoesNothingButOpeningRuns) {
  Put("in", "abc\r\n");
  ASSERT_EQ(mkdir("dir", 0755), 0);
  TextFile f;
  OpenForReading(f, "in");
  TextFile g;
  // StatusOf swallows the stop but leaves the code 2 recorded, which is the state this test needs.
  ASSERT_EQ(StatusOf([&] { OpenForReading(g, "missing"); }), 2);
  ASSERT_EQ(PendingIoError(), 2);

  fsys::ClearFaults();
  EXPECT_EQ(StatusOf([&] { ReadChar(f); }), 2);
  EXPECT_EQ(StatusOf([&] { AtEnd(f); }), 2);
  EXPECT_EQ(fsys::CallCount(fsys::Op::Read), 0) << "reading did nothing";

  EXPECT_EQ(StatusOf([&] { OpenForReading(g, "dir"); }), 5) << "a new failure replaces the code";
  EXPECT_EQ(StatusOf([&] { OpenForReading(g, "in"); }), 5) << "the code stays after an open";
  EXPECT_EQ(g.mode, FileMode::Input) << "the open ran all the same";

  // Gives the last code and clears it, after which f reads on from where it stood.
  EXPECT_EQ(IoResult(), 5);
  EXPECT_EQ(ReadLineText(f), "abc") << "nothing was consumed";
}

TEST_F(TextFileTest, AFileGoingOutOfScopeKeepsWhatWasWritten) {
  {
    TextFile f;
    CreateForWriting(f, "plain");
    WriteFileText(f, "abc");
  }
  EXPECT_EQ(Get("plain"), "abc");

  // f is destroyed while the stop from g unwinds, with code 2 recorded, and must still write out
  // its line.
  const auto stop = StopOf([] {
    TextFile f;
    CreateForWriting(f, "out");
    WriteFileLine(f, "kept");
    TextFile g;
    OpenForReading(g, "missing");
  });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->status, 2);
  EXPECT_EQ(Get("out"), "kept\r\n");
  IoResult();

  // Output whose write failed is not written again on the way out.
  const auto failed = StopOf([] {
    TextFile f;
    CreateForWriting(f, "short");
    // One byte short of the 65536 of the buffer, so yy forces it out. That write fails once; a
    // second try from the destructor would succeed and leave x's in the file, which the empty
    // result rules out.
    WriteFileText(f, std::string(65535, 'x'));
    fsys::ClearFaults();
    fsys::FailNth(fsys::Op::Write, 1, ENOSPC);
    WriteFileText(f, "yy");
  });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 101);
  EXPECT_EQ(Get("short"), "");
}

TEST_F(TextFileTest, RenamingAndRemoving) {
  Put("a", "x");
  RenameFile("a", "b");
  EXPECT_EQ(Get("b"), "x");
  EXPECT_FALSE(std::filesystem::exists("a"));
  TextFile f;
  EXPECT_EQ(StatusOf([] { RenameFile("a", "c"); }), 2);
  IoResult();
  RemoveFileQuietly("b");
  EXPECT_FALSE(std::filesystem::exists("b"));
  RemoveFileQuietly("b");
  EXPECT_EQ(PendingIoError(), 0);
}

}  // namespace
}  // namespace qelm::console
