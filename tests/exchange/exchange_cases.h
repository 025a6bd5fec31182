// A table of interchange files and what reading them must give: the questions and the
// problems, every field compared.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/exchange.h"

namespace qelm::testing {

// Expect compares an ExchangeRead with its ExchangeCase, questions first and then problems. Both
// lists are matched by position, so a case must list them in the order the reader gives them.
struct ExpectedQuestion {
  long line;
  std::string category, title, text;
  std::vector<std::string> answers;
};

struct ExpectedProblem {
  long line, column;
  bool error;
  std::string reason;
  // The default lets a row leave this out, which then demands that the reader did not set it.
  bool warning = false;  // the question was taken
};

struct ExchangeCase {
  std::string name, in;
  std::vector<ExpectedQuestion> questions;
  std::vector<ExpectedProblem> problems;
};

inline void Expect(const ExchangeCase& c, const exchange::ExchangeRead& r) {
  SCOPED_TRACE(c.name);
  // Guards the indexing of r.questions below. A mismatch returns from Expect alone: the problems
  // go uncompared, but the calling test carries on.
  ASSERT_EQ(r.questions.size(), c.questions.size());
  for (std::size_t i = 0; i < c.questions.size(); ++i) {
    const ExpectedQuestion& want = c.questions[i];
    const exchange::ExchangeQuestion& got = r.questions[i];
    EXPECT_EQ(got.line, want.line) << i;
    EXPECT_EQ(got.category, want.category) << i;
    EXPECT_EQ(got.title, want.title) << i;
    EXPECT_EQ(got.text, want.text) << i;
    EXPECT_EQ(got.answers, want.answers) << i;
  }
  ASSERT_EQ(r.problems.size(), c.problems.size());
  for (std::size_t i = 0; i < c.problems.size(); ++i) {
    const ExpectedProblem& want = c.problems[i];
    const exchange::ExchangeProblem& got = r.problems[i];
    EXPECT_EQ(got.line, want.line) << i;
    EXPECT_EQ(got.column, want.column) << i;
    EXPECT_EQ(got.error, want.error) << i;
    EXPECT_EQ(got.reason, want.reason) << i;
    EXPECT_EQ(got.warning, want.warning) << i;
  }
}

}  // namespace qelm::testing
