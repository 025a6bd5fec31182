// What the history and undo commands share: the CHANGE argument, and a change's record read with
// its failure reported.
#pragma once

#include <string>
#include <string_view>

#include "bank/history.h"
#include "cli/commands.h"

namespace qelm::cli {

// A CHANGE: a number from 1. False with the reason in error.
bool ParseChangeNumber(std::string_view text, long long& number, std::string& error);
// Reads a change's record (headOnly: what a listing shows); false after naming the failure
// (a change the history does not hold, or a record that cannot be read).
bool ReadChange(long long number, bool headOnly, bank::history::Change& change, Output& err);

}  // namespace qelm::cli
