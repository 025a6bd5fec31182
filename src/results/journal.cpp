#include "results/journal.h"

#include "bank/parse_integer.h"

namespace qelm::results {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::string> JournalPath(std::string_view typed) {
  if (typed.size() < 5) return std::nullopt;
  for (const std::size_t k : {0u, 1u, 3u, 4u}) {
    if (!IsDigit(typed[k])) return std::nullopt;
  }
  std::string path = "user/";
  path += typed.substr(0, 2);
  path += typed.substr(3, 2);
  path += ".txt";
  return path;
}

std::uint16_t CountRecords(console::TextFile& journal) {
  std::uint16_t count = 0;
  do {
    if (console::ReadLineText(journal, kTopicPrefix.size()) == kTopicPrefix) ++count;
  } while (!console::AtEnd(journal));
  return count;
}

std::uint16_t ReadCount(console::TextFile& journal) {
  const bank::ParsedInteger n = bank::ParseInteger(console::ReadLineText(journal));
  return static_cast<std::uint16_t>(n.value);  // 0 when it is no number
}

std::optional<std::uint32_t> Percentage(std::uint16_t part, std::uint16_t total) {
  if (total == 0) return std::nullopt;
  return (200u * std::uint32_t{part} + total) / (2u * std::uint32_t{total});
}

}  // namespace qelm::results
