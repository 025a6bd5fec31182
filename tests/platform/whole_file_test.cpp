/*
 * Checks that files are read whole, from their start, in parts and in pieces, using real files,
 * links, FIFOs and directories made in a scratch directory for each test. The calls return 0 or an
 * error number and hand the bytes back through a string of the caller. That string is reused from
 * read to read, so the expectations also show that old content is replaced. An open file is one
 * object that serves many reads.
 */
#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::platform {
namespace {

TEST(WholeFileTest, ReadsRegularFilesAndLinksToThemWhole) {
  testing::ScratchDir scratch;
  std::string big(300 * 1024, 'x');
  // The length 7 is given because the literal holds a zero byte, at which a plain conversion would
  // stop after three bytes. Byte 26 and the zero must come through like the rest.
  big += std::string("\r\n\x1a\0end", 7);
  { std::ofstream("f", std::ios::binary) << big; }
  ASSERT_EQ(symlink("f", "link"), 0);
  { std::ofstream("empty", std::ios::binary); }
  std::string bytes;
  EXPECT_EQ(ReadWholeFile("f", bytes), 0);
  EXPECT_EQ(bytes, big);
  EXPECT_EQ(ReadWholeFile("link", bytes), 0);
  EXPECT_EQ(bytes, big);
  // The string still holds the big text here, so an empty result shows that the read replaced it.
  EXPECT_EQ(ReadWholeFile("empty", bytes), 0);
  EXPECT_EQ(bytes, "");
}

TEST(WholeFileTest, ReadsTheStartOfAFile) {
  testing::ScratchDir scratch;
  { std::ofstream("f", std::ios::binary) << std::string(5000, 'a') << "tail"; }
  { std::ofstream("short", std::ios::binary) << "abc"; }
  std::string bytes;
  EXPECT_EQ(ReadFileStart("f", 265, bytes), 0);
  EXPECT_EQ(bytes, std::string(265, 'a'));
  // The file has 5004 bytes, so a limit beyond its end gives all of it and still returns 0.
  EXPECT_EQ(ReadFileStart("f", 6000, bytes), 0);
  EXPECT_EQ(bytes, std::string(5000, 'a') + "tail");
  EXPECT_EQ(ReadFileStart("short", 265, bytes), 0);
  EXPECT_EQ(bytes, "abc");
  EXPECT_EQ(ReadFileStart("short", 0, bytes), 0);
  EXPECT_EQ(bytes, "");
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  EXPECT_EQ(ReadFileStart("fifo", 265, bytes), fsys::kNotRegularFile);
}

TEST(WholeFileTest, ReadsPartsAndPiecesOfAnOpenFile) {
  testing::ScratchDir scratch;
  std::string content;
  for (int k = 0; k < 1000; ++k) content += std::to_string(k) + ",";
  { std::ofstream("f", std::ios::binary) << content; }
  ReadOnlyFile file;
  ASSERT_EQ(OpenReadOnly("f", file), 0);
  EXPECT_EQ(file.size, content.size());
  std::string part;
  EXPECT_EQ(ReadFilePart(file, 10, 20, part), 0);
  EXPECT_EQ(part, content.substr(10, 20));
  EXPECT_EQ(ReadFilePart(file, content.size() - 5, 20, part), 0);  // cut by the file's end
  EXPECT_EQ(part, content.substr(content.size() - 5));
  // A start past the end is no error: the call succeeds and empties the string.
  EXPECT_EQ(ReadFilePart(file, content.size() + 5, 20, part), 0);
  EXPECT_EQ(part, "");
  for (const std::size_t pieceSize : {1u, 7u, 4096u, 1u << 20}) {
    std::string buffer, joined;
    std::size_t pieces = 0;
    // Read twice: the pieces come from the start each time.
    for (int pass = 0; pass < 2; ++pass) {
      joined.clear();
      ASSERT_EQ(ReadFileInPieces(file, pieceSize, buffer,
                                 [&](std::string_view piece) {
                                   EXPECT_LE(piece.size(), pieceSize);
                                   EXPECT_FALSE(piece.empty());
                                   joined += piece;
                                   ++pieces;
                                 }),
                0);
      EXPECT_EQ(joined, content);
    }
    // A pass takes the size divided by pieceSize, rounded up: the content has 3890 bytes, so
    // pieces of 7 make 556 a pass and 1112 in all.
    EXPECT_EQ(pieces, 2 * ((content.size() + pieceSize - 1) / pieceSize));
  }
  ReadOnlyFile fifo;
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  EXPECT_EQ(OpenReadOnly("fifo", fifo), fsys::kNotRegularFile);
  // A refused open leaves no descriptor behind to close.
  EXPECT_EQ(fifo.fd, -1);
  EXPECT_EQ(OpenReadOnly("missing", fifo), ENOENT);
}

TEST(WholeFileTest, RefusesWhatIsNoRegularFileWithoutBlocking) {
  testing::ScratchDir scratch;
  ASSERT_EQ(mkfifo("fifo", 0644), 0);  // no writer: a blocking open would wait for good
  ASSERT_EQ(mkdir("dir", 0755), 0);
  // Starts with text so that the failed read is seen to clear it.
  std::string bytes = "old";
  EXPECT_EQ(ReadWholeFile("fifo", bytes), fsys::kNotRegularFile);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(ReadWholeFile("dir", bytes), EISDIR);
  EXPECT_EQ(ReadWholeFile("missing", bytes), ENOENT);
}

}  // namespace
}  // namespace qelm::platform
