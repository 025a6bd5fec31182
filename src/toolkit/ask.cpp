#include "toolkit/ask.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "toolkit/i18n.h"

namespace qelm::toolkit {

namespace {

TerminalStandIn* standInAnswers = nullptr;

constexpr std::size_t kMaxReply = 256;

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A line from the terminal, without its line end; false at the end of input with nothing read.
bool ReadReply(int fd, std::string& reply) {
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    any = true;
    if (c == '\n') return true;
    if (reply.size() < kMaxReply) reply += c;
  }
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

}  // namespace

bool MeansYes(std::string_view reply) {
  std::string word = Trimmed(reply);
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The Russian yes in UTF-8, small or capital: д, да, Д, ДА, Да.
  return word == "y" || word == "yes" || word == "\xD0\xB4" || word == "\xD0\xB4\xD0\xB0" ||
         word == "\xD0\x94" || word == "\xD0\x94\xD0\x90" || word == "\xD0\x94\xD0\xB0";
}

void AnswerFrom(TerminalStandIn* standIn) {
  standInAnswers = standIn;
}

Answer AskOnTerminal(std::string_view question) {
  if (standInAnswers != nullptr) {
    standInAnswers->questions.emplace_back(question);
    const std::size_t k = standInAnswers->questions.size() - 1;
    return k < standInAnswers->answers.size() ? standInAnswers->answers[k] : Answer::NoTerminal;
  }
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Answer::NoTerminal;
  // TRANSLATORS: a yes/no question; MeansYes takes y, yes, д and да for yes in every language.
  const std::string prompt = Fill(Tr("{0} [y/N] "), {question});
  Answer answer = Answer::No;
  std::string reply;
  if (!WriteAll(fd, prompt)) {
    answer = Answer::NoTerminal;
  } else if (!ReadReply(fd, reply)) {
    WriteAll(fd, "\n");  // the end of input (Ctrl-D) left the cursor behind the question
  } else if (MeansYes(reply)) {
    answer = Answer::Yes;
  }
  close(fd);
  return answer;
}

}  // namespace qelm::toolkit
