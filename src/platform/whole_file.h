// Reading a file of the bank whole, for the tools that look at a file at once rather than line
// by line on a screen. Nothing here stops the program: failures come back as codes.
#pragma once

#include <string>
#include <string_view>

namespace qelm::platform {

// Reads the file at path whole into bytes (a symbolic link to a regular file is followed).
// Returns 0, an errno (EISDIR for a directory), or fsys::kNotRegularFile: anything but a regular
// file is refused without blocking (a FIFO with no writer would wait for one). bytes is empty
// after a failure. fsys::ErrorText tells the reason in words.
int ReadWholeFile(std::string_view path, std::string& bytes);

}  // namespace qelm::platform
