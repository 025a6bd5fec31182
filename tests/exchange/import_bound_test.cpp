// The bound on a run of an imported file: passed as soon as the run under way is longer than the
// bound, wherever the pieces cut it; never by runs that lie within a piece.
#include "exchange/import_bound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelm::exchange {
namespace {

// The number of the piece in which the bound is passed, or -1.
int PassedIn(bool xml, const std::vector<std::string>& pieces) {
  RunBound bound;
  bound.xml = xml;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (PassesBound(bound, pieces[k])) return static_cast<int>(k);
  }
  return -1;
}

TEST(ImportBoundTest, ALineOfGiftPassesTheBoundOnceItIsLongerThanIt) {
  const std::string piece(kBoundPiece, 'x');
  const std::string justOver = std::string(kBoundPiece - 1, 'x') + "\n";
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    int passedIn;
  };
  const Case cases[] = {
      {"short lines", {"a\nb\r\nc\rd", "e\n"}, -1},
      {"a line of exactly the bound", {piece, "\n"}, -1},
      {"one byte more", {piece, "x\n"}, 1},
      {"a line with no end at all", {piece, piece, piece}, 1},
      {"the open line and the next piece's start",
       {"a\n" + std::string(kBoundPiece - 2, 'x'), std::string(3, 'x') + "\n"},
       1},
      {"ended by a CR alone", {"a\n" + std::string(kBoundPiece - 2, 'x'), "\r" + piece}, -1},
      {"ended by its CR LF cut by the pieces",
       {std::string(kBoundPiece - 1, 'x') + "\r", justOver},
       -1},
      {"lines ending each piece", {justOver, justOver, justOver}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(PassedIn(false, c.pieces), c.passedIn) << c.what;
}

TEST(ImportBoundTest, MoodleXmlRunsEndAtEachTagAndMayBeFarLonger) {
  const std::string piece(kBoundPiece, 'x');
  std::vector<std::string> runs(kLongestXmlRun / kBoundPiece, piece);
  EXPECT_EQ(PassedIn(true, runs), -1) << "as long as the bound, and no line end counts";
  runs.push_back("x<a>");
  EXPECT_EQ(PassedIn(true, runs), static_cast<int>(runs.size() - 1));
  runs.back() = "<a>" + piece.substr(3);
  EXPECT_EQ(PassedIn(true, runs), -1);
  EXPECT_EQ(PassedIn(true, {"<q>\n" + std::string(kBoundPiece - 4, '\n')}), -1);
}

}  // namespace
}  // namespace qelm::exchange
