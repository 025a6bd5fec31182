// Where a command's words go: standard output for what it produces, standard error for the rest.
// Buffered; written to a descriptor, or kept in a string for the tests.
#pragma once

#include <string>
#include <string_view>

namespace qelm::toolkit {

class Output {
 public:
  // Writes to a descriptor; whether it is a terminal, and how wide, is asked once. Output to a
  // terminal, and all of it when lineBuffered (standard error), goes out at each line end.
  explicit Output(int fd, bool lineBuffered = false);
  // Keeps everything in sink; terminal and columns say what the command is to believe.
  explicit Output(std::string& sink, bool terminal = false, int columns = 80);
  ~Output();  // Flush
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view bytes);
  Output& operator<<(std::string_view bytes) {
    Write(bytes);
    return *this;
  }
  Output& operator<<(char c) {
    Write(std::string_view(&c, 1));
    return *this;
  }
  Output& operator<<(long long n);

  // Writes out what is buffered. False once a write has failed (a closed pipe, a full disk);
  // what comes after a failure is dropped.
  bool Flush();
  bool Failed() const { return errno_ != 0; }
  int Errno() const { return errno_; }

  bool IsTerminal() const { return terminal_; }
  // The terminal's width in columns; 80 when it is no terminal or does not say.
  int Columns() const { return columns_; }

 private:
  void WriteOut(std::string_view bytes);  // to the descriptor, all of it unless it fails

  int fd_ = -1;
  std::string* sink_ = nullptr;
  std::string buffer_;
  int errno_ = 0;
  bool terminal_ = false;
  bool lineBuffered_ = false;
  int columns_ = 80;
};

}  // namespace qelm::toolkit
