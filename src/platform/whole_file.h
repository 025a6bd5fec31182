// Reading a file of the bank whole, for the tools that look at a file at once rather than line
// by line on a screen. Nothing here stops the program: failures come back as codes.
#pragma once

#include <string>
#include <string_view>

namespace qelm::platform {

// Codes beside the system's errno values, for files that are refused though the system would
// open them.
inline constexpr int kNotRegularFile = 0x10000;  // a FIFO, a socket, a device, a directory

// Reads the file at path whole into bytes (a symbolic link to a regular file is followed).
// Returns 0, an errno, or kNotRegularFile; anything but a regular file is refused without
// blocking (a FIFO with no writer would wait for one). bytes is empty after a failure.
int ReadWholeFile(std::string_view path, std::string& bytes);

// The reason for a code in words: the system's text for an errno ("No such file or
// directory"), or ours for the codes above.
std::string FileErrorText(int code);

}  // namespace qelm::platform
