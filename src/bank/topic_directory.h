// The topic directory as the catalogue sees it, for the tools: which entries are examined as
// possible topics, in which order. Nothing here stops the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelm::bank {

// The entries of a directory whose names end in ".tem" and do not start with "." (hidden), that
// are ordinary files or subdirectories (a symbolic link counts as what it names; one that names
// nothing is listed, so that opening it shows the failure), sorted by the bytes of their names.
// Returns 0 or the errno of a listing that failed; a directory that is missing, or a path that is
// no directory, lists nothing and is no failure.
int ListTopicEntries(std::string_view directory, std::vector<std::string>& names);

}  // namespace qelm::bank
